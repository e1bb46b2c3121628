#pragma once

#include <memory>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include "model/downloadcollectionmodel.h"
#include "settings/definitions.h"
#include "task/dlmanager.h"

namespace testfixture {

const int kWaitMs = 20000;

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// The names in a folder, sorted; empty when it does not exist.
inline QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                  QDir::Name);
}

// A stand-in for the media player (the real one refuses to run as root):
// it writes its arguments, one a line, to "<folder>/played.args".
inline QString writeFakePlayer(const QString& folder)
{
    const QString path = folder + QStringLiteral("/fakeplayer");
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly)) {
        return QString();
    }
    script.write(QStringLiteral("#!/bin/sh\n"
                                "printf '%s\\n' \"$@\" > \"%1/played.args.tmp\"\n"
                                "mv \"%1/played.args.tmp\" \"%1/played.args\"\n"
                                "exec sleep 60\n")
                     .arg(folder)
                     .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// What the fake player of folder was given; empty until it has started.
inline QStringList playedArguments(const QString& folder)
{
    QString text = QString::fromUtf8(readFile(folder + QStringLiteral("/played.args")));
    text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// A download list and its scheduler over a download folder of their own
// inside a temporary folder (which holds other files the tests watch).
class TaskFixture
{
public:
    TaskFixture()
    {
        m_folder = m_root.path() + QStringLiteral("/downloads/");
        QDir().mkpath(m_folder);
        settings::LocalSettings_VideoFolder.setValue(m_folder);
        // A list an earlier test saved is not this one's.
        QFile::remove(DownloadCollectionModel::savedListPath());
        QFile::remove(DownloadCollectionModel::savedListPath() + QLatin1Char('-'));
        model = std::make_unique<DownloadCollectionModel>();
        manager = std::make_unique<DLManager>(model.get());
    }

    ~TaskFixture()
    {
        manager.reset();
        model.reset();
    }

    QString folder() const { return m_folder; }
    QString root() const { return m_root.path(); }

    // Adds the links as new items and returns their ids in order.
    QList<int> add(const QStringList& links)
    {
        const int first = model->rowCount();
        QList<QUrl> urls;
        for (const QString& link : links) {
            urls.append(QUrl(link));
        }
        model->addUrls(urls, false);
        QList<int> ids;
        for (int row = first; row < model->rowCount(); ++row) {
            ids.append(model->getItem(model->index(row, 0))->id());
        }
        return ids;
    }

    TreeItem* item(int id) const
    {
        return qobject_cast<TreeItem*>(model->rootItem())->findById(id);
    }

    int status(int id) const
    {
        const TreeItem* found = item(id);
        return found != nullptr ? found->status() : -1;
    }

    QModelIndex index(int id) const { return model->indexForItem(item(id), 0); }

    std::unique_ptr<DownloadCollectionModel> model;
    std::unique_ptr<DLManager> manager;

private:
    QTemporaryDir m_root;
    QString m_folder;
};

} // namespace testfixture
