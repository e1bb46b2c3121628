// How soon after the last downloaded byte the streamed extraction of a RAR
// archive ends, against extracting the same archive with bsdtar once it is
// downloaded. The archive is served by a local server in a child process and
// goes the program's whole way: download list, scheduler, task, downloader,
// extraction while it downloads.

#include <cstdio>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include "benchsupport.h"
#include "model/downloadcollectionmodel.h"
#include "rarfixturewriter.h"
#include "settings/definitions.h"
#include "task/dlmanager.h"
#include "task/dltask.h"
#include "testhttpserver.h"

namespace {

const qint64 kMiB = 1024 * 1024;
const QByteArray kNotes = "A note after the movie, so the archive does not end with it.\n";

QByteArray movieBytes(qint64 size)
{
    return testsupport::TestHttpServer::patternBytes(0, size);
}

QByteArray sha1Of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(&file);
    return hash.result();
}

int serve(const QString& archive, qint64 bytesPerSecond)
{
    QFile file(archive);
    if (!file.open(QIODevice::ReadOnly)) {
        return 1;
    }
    testsupport::TestHttpServer server;
    if (!server.listen()) {
        return 1;
    }
    testsupport::HttpRoute route =
        testsupport::HttpRoute::ok(file.readAll(), "application/octet-stream");
    route.bytesPerSecond = bytesPerSecond;
    server.setRoute("/movie.rar", route);
    std::printf("%d\n", int(server.port()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

struct StreamedRun
{
    bool ok = false;
    double downloadSeconds = 0; // from the start to the last byte
    double extractionStart = 0; // seconds after the start of the download
    double lagSeconds = 0;      // from the last byte to the end of the extraction
};

StreamedRun runStreamed(const QUrl& url, const QString& folder, const QByteArray& movieHash)
{
    StreamedRun run;
    QDir().mkpath(folder);
    settings::LocalSettings_VideoFolder.setValue(folder);
    DownloadCollectionModel model;
    DLManager manager(&model);
    model.addUrls({url}, false);
    TreeItem* item = model.getItem(model.index(0, 0));
    const QString movie = QDir(folder).filePath(QStringLiteral("movie.avi"));

    QElapsedTimer clock;
    QEventLoop loop;
    qint64 lastByte = -1;
    qint64 extractionStarted = -1;
    qint64 extractionEnded = -1;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] {
        if (lastByte < 0 && item->status() == Complete) {
            lastByte = clock.nsecsElapsed();
        }
        if (extractionStarted < 0 && !item->extractedFileName().isEmpty()) {
            extractionStarted = clock.nsecsElapsed();
        }
        if (item->status() == Failed) {
            loop.quit();
        }
    });
    clock.start();
    manager.startLoad();
    QList<DLTask*> tasks = manager.findChildren<DLTask*>();
    if (tasks.size() != 1) {
        out() << "  no task was started" << Qt::endl;
        return run;
    }
    // The task is retired once its extraction has ended.
    QObject::connect(tasks.constFirst(), &QObject::destroyed, [&] {
        extractionEnded = clock.nsecsElapsed();
        loop.quit();
    });
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    loop.exec();

    if (item->status() != Complete || lastByte < 0 || extractionEnded < 0) {
        out() << "  the download or its extraction did not end" << Qt::endl;
        return run;
    }
    run.ok = sha1Of(movie) == movieHash;
    if (!run.ok) {
        out() << "  the extracted movie is not the archived one" << Qt::endl;
    }
    run.downloadSeconds = lastByte / 1e9;
    run.extractionStart = extractionStarted / 1e9;
    run.lagSeconds = (extractionEnded - lastByte) / 1e9;
    return run;
}

double runBsdtar(const QString& archive, const QString& folder, const QByteArray& movieHash,
                 bool* ok)
{
    const BsdtarRun run = extractWithBsdtar(archive, folder);
    *ok =
        run.status == 0 && sha1Of(QDir(folder).filePath(QStringLiteral("movie.avi"))) == movieHash;
    return run.wallSeconds;
}

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(quietDebug);
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    arguments.removeFirst();

    qint64 sizeMiB = 200;
    qint64 rateMiB = 100;
    int runs = 3;
    QString folder;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--serve")) {
            return serve(arguments.value(i + 1), arguments.value(i + 2).toLongLong());
        }
        if (argument == QLatin1String("--size")) {
            sizeMiB = arguments.value(++i).toLongLong();
        } else if (argument == QLatin1String("--rate")) {
            rateMiB = arguments.value(++i).toLongLong();
        } else if (argument == QLatin1String("--runs")) {
            runs = arguments.value(++i).toInt();
        } else if (argument == QLatin1String("--folder")) {
            folder = arguments.value(++i);
        } else {
            out() << "usage: bench_streamedrar [--size MiB] [--rate MiB/s] [--runs N] "
                     "[--folder DIR]"
                  << Qt::endl;
            return 2;
        }
    }
    if (sizeMiB <= 0 || sizeMiB > 1024 || rateMiB < 0 || runs <= 0) {
        out() << "size must lie within 1 to 1024 MiB, runs must be positive" << Qt::endl;
        return 2;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("bsdtar")).isEmpty()) {
        out() << "bsdtar is not installed" << Qt::endl;
        return 1;
    }
    QTemporaryDir temporary(folder.isEmpty() ? QDir::tempPath() + QStringLiteral("/fennow-bench")
                                             : folder + QStringLiteral("/fennow-bench"));
    if (!temporary.isValid()) {
        out() << "cannot create a working folder" << Qt::endl;
        return 1;
    }
    // A data folder of its own: the download list must not be the user's.
    qputenv("XDG_DATA_HOME", temporary.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", temporary.filePath(QStringLiteral("config")).toLocal8Bit());
    settings::LocalSettings_AutoPlay.setValue(false);

    const QString source = temporary.filePath(QStringLiteral("source"));
    QDir().mkpath(source);
    QString archive;
    QByteArray movieHash;
    {
        const QByteArray movie = movieBytes(sizeMiB * kMiB);
        movieHash = QCryptographicHash::hash(movie, QCryptographicHash::Sha1);
        testsupport::RarFixtureWriter writer(testsupport::RarFixtureWriter::Format::Rar5);
        writer.addFile("movie.avi", movie);
        writer.addFile("notes.txt", kNotes);
        archive = writer.write(source, QStringLiteral("movie")).value(0);
    }
    if (archive.isEmpty()) {
        out() << "cannot write the archive" << Qt::endl;
        return 1;
    }

    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(app.applicationFilePath(),
                 {QStringLiteral("--serve"), archive, QString::number(rateMiB * kMiB)});
    if (!server.waitForReadyRead(60000)) {
        out() << "the local server did not start" << Qt::endl;
        return 1;
    }
    const int port = server.readLine().trimmed().toInt();
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/movie.rar").arg(port));

    out() << "archive " << QFileInfo(archive).size() / kMiB << " MiB, served at "
          << (rateMiB > 0 ? QString::number(rateMiB) + QStringLiteral(" MiB/s")
                          : QStringLiteral("full speed"))
          << ", " << runs << " run(s), in " << temporary.path() << Qt::endl;
    bool ok = true;
    double worstLag = 0;
    double bestBsdtar = 0;
    for (int i = 0; i < runs; ++i) {
        const QString runFolder = temporary.filePath(QStringLiteral("run%1/").arg(i + 1));
        const StreamedRun streamed =
            runStreamed(url, runFolder + QStringLiteral("downloads/"), movieHash);
        bool bsdtarOk = false;
        const double bsdtar = runBsdtar(runFolder + QStringLiteral("downloads/movie.rar"),
                                        runFolder + QStringLiteral("bsdtar"), movieHash, &bsdtarOk);
        ok = ok && streamed.ok && bsdtarOk;
        out() << QStringLiteral("  run %1: download %2 s, extraction began at %3 s, ended %4 ms "
                                "after the last byte; bsdtar afterwards %5 ms")
                     .arg(i + 1)
                     .arg(streamed.downloadSeconds, 0, 'f', 2)
                     .arg(streamed.extractionStart, 0, 'f', 2)
                     .arg(streamed.lagSeconds * 1000, 0, 'f', 0)
                     .arg(bsdtar * 1000, 0, 'f', 0)
              << Qt::endl;
        worstLag = std::max(worstLag, streamed.lagSeconds);
        bestBsdtar = bestBsdtar == 0 ? bsdtar : std::min(bestBsdtar, bsdtar);
        QDir(runFolder).removeRecursively();
    }
    server.kill();
    server.waitForFinished();

    out() << QStringLiteral("streamed extraction: ends at most %1 ms after the last byte "
                            "(goal: within 1000 ms)")
                 .arg(worstLag * 1000, 0, 'f', 0)
          << Qt::endl;
    out()
        << QStringLiteral("bsdtar -xf after the download: %1 ms").arg(bestBsdtar * 1000, 0, 'f', 0)
        << Qt::endl;
    if (!ok) {
        out() << "a run failed or its files do not hold the archived bytes" << Qt::endl;
        return 1;
    }
    return worstLag <= 1.0 ? 0 : 1;
}
