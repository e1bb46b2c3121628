/*
 * Handles folder settings. A path has its home prefix expanded and is normalised before it is
 * stored, and each change records the folder it replaces in a companion map setting. That map
 * pairs each folder with an order number kept as text, where larger means more recent. setValue
 * and earlierFolders both read the map latest first and keep at most sixteen distinct folders
 * besides the current one.
 */
#include "property.h"

#include <algorithm>
#include <limits>

#include <QDir>
#include <QRegularExpression>

namespace settings {

namespace {

// Folders a download may still have its partial file in; older ones are
// forgotten, and their files are then never resumed or deleted.
const int kKeptEarlierFolders = 16;
const qint64 kLastOrder = std::numeric_limits<qint64>::max();

struct EarlierFolder
{
    QString folder;
    qint64 order;
};

// The latest first; a hand-made entry without a number counts as the oldest.
QList<EarlierFolder> byRecency(const QVariantMap& map)
{
    // Values that do not parse read as 0 and sort last. stable_sort keeps the map's key order
    // among equal numbers, so {"/a/": "2", "/b/": "5", "/c/": "x"} gives /b/, /a/, /c/.
    QList<EarlierFolder> folders;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        // An empty key names no folder and is skipped.
        if (!it.key().isEmpty()) {
            folders.append({it.key(), it.value().toString().toLongLong()});
        }
    }
    std::stable_sort(
        folders.begin(), folders.end(),
        [](const EarlierFolder& a, const EarlierFolder& b) { return a.order > b.order; });
    return folders;
}

} // namespace

// Runs of '/' or '\' collapse to the platform separator, and one is appended. On Unix
// "//home//me\films" gives "/home/me/films/", "a/b" gives "a/b/", and "///" gives "/". An empty
// text stays empty.
QVariant normalizeFolderPath(const QString& text)
{
    if (text.isEmpty()) {
        return QVariant(QString(""));
    }
    static const QRegularExpression separators(QStringLiteral("[/\\\\]+"));
    const QStringList parts = text.split(separators, Qt::SkipEmptyParts);
    const QString separator = QDir::separator();
    QString result = text.startsWith(separator) ? separator : QString("");
    if (!parts.isEmpty()) {
        result += parts.join(separator) + separator;
    } else if (result.isEmpty()) {
        result = separator;
    }
    return QVariant(result);
}

// Only a lone "~" or a "~/" prefix is expanded; "~user" is left as it is. "~/Videos" becomes the
// home path followed by "/Videos".
QString expandHomeFolder(const QString& text)
{
    if (text == QLatin1String("~") || text.startsWith(QLatin1String("~/"))) {
        return QDir::homePath() + text.mid(1);
    }
    return text;
}

FolderProperty::FolderProperty(const QString& key, DefaultFunction defaultFunction,
                               Property<QVariantMap>* earlier)
    : Property<QString>(key, std::move(defaultFunction))
    , m_earlier(earlier)
{}

void FolderProperty::setValue(const QString& text)
{
    const QString folder = normalizeFolderPath(expandHomeFolder(text)).toString();
    if (m_earlier != nullptr) {
        const QString previous = value();
        QList<EarlierFolder> folders = byRecency(m_earlier->value());
        // The replaced folder is recorded only when it differs from the new one and is not empty.
        // Its number is one above the latest, with the latest clamped first: 7 gives 8, a
        // hand-made -4 gives 1, and kLastOrder gives kLastOrder.
        if (previous != folder && !previous.isEmpty()) {
            const qint64 latest = folders.isEmpty() ? 0 : folders.first().order;
            folders.prepend({previous, qBound<qint64>(0, latest, kLastOrder - 1) + 1});
        }
        QVariantMap kept;
        // The list is latest first, so past sixteen entries the oldest drop. The new current
        // folder and older duplicates of an already kept folder are skipped.
        for (const EarlierFolder& earlier : qAsConst(folders)) {
            if (kept.size() < kKeptEarlierFolders && earlier.folder != folder &&
                !kept.contains(earlier.folder)) {
                kept.insert(earlier.folder, QString::number(earlier.order));
            }
        }
        m_earlier->setValue(kept);
    }
    // Assigned after the map is updated, so value() above still returned the previous folder.
    assign(folder);
}

QStringList FolderProperty::earlierFolders() const
{
    QStringList folders;
    if (m_earlier == nullptr) {
        return folders;
    }
    const QString current = value();
    // Stored entries are expanded here, so one saved with "~/" is compared with the current folder
    // in its expanded form.
    for (const EarlierFolder& earlier : byRecency(m_earlier->value())) {
        const QString folder = expandHomeFolder(earlier.folder);
        if (folders.size() < kKeptEarlierFolders && folder != current &&
            !folders.contains(folder)) {
            folders.append(folder);
        }
    }
    return folders;
}

} // namespace settings
