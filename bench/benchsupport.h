#pragma once

#include <cstdio>

#include <QString>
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
