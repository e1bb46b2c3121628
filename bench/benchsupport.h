#pragma once

#include <cstdio>

#include <sys/resource.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtGlobal>

// Where a benchmark prints its results.
inline QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

// A message handler that leaves out the program's debug lines, which would
// drown the results.
inline void quietDebug(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
}

// Before the application object: the benchmark's settings and data go to
// folders of its own, never the user's, also when it is started by hand, and
// a window bench runs headless unless a display is there.
inline void useFoldersOf(const QTemporaryDir& home, bool withWindows)
{
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    if (withWindows && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

// Processor time in seconds of this process (RUSAGE_SELF) or of its
// children that have ended (RUSAGE_CHILDREN).
inline double cpuSeconds(int who)
{
    rusage usage = {};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The archive benchmarks' peer: bsdtar -xf of archive into folder (made
// where missing), its status and its time on the clock and the processor.
struct BsdtarRun
{
    int status = -1;
    double wallSeconds = 0;
    double cpuSeconds = 0;
};

inline BsdtarRun extractWithBsdtar(const QString& archive, const QString& folder)
{
    QDir().mkpath(folder);
    BsdtarRun run;
    QElapsedTimer clock;
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    clock.start();
    run.status = QProcess::execute(QStringLiteral("bsdtar"),
                                   {QStringLiteral("-xf"), archive, QStringLiteral("-C"), folder});
    run.wallSeconds = clock.nsecsElapsed() / 1e9;
    run.cpuSeconds = cpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    return run;
}
