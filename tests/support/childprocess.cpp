/*
 * Runs this same executable again with --child and a scenario name, and turns the key=value lines
 * the child prints into a ChildRun. The parent either blocks in waitForFinished or, when serving,
 * spins a local event loop so its own objects keep answering the child. Both ways give up after
 * 120 s. isolatedEnvironment points the XDG folders at a test root, and printChildValue is how the
 * child reports.
 */
#include "childprocess.h"

#include <cstdio>
#include <cstring>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

namespace testsupport {

namespace {

const int kChildTimeoutMs = 120000;

ChildRun runChildProcess(const QString& scenario, const QProcessEnvironment& environment,
                         bool serving)
{
    QProcess child;
    child.setProcessEnvironment(environment.isEmpty() ? QProcessEnvironment::systemEnvironment()
                                                      : environment);
    // The child's standard error goes straight to the parent's, which leaves standard output for
    // the key=value lines alone.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), scenario});
    bool finished = false;
    if (serving) {
        QEventLoop loop;
        QObject::connect(&child, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
                         &loop, &QEventLoop::quit);
        QObject::connect(&child, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QTimer::singleShot(kChildTimeoutMs, &loop, &QEventLoop::quit);
        // The loop is entered only while the child runs: a child that has already stopped sends no
        // further signal, so the loop would sit until the timeout.
        if (child.state() != QProcess::NotRunning) {
            loop.exec();
        }
        // The loop may have ended through the timeout instead, so the child's state decides.
        finished = child.state() == QProcess::NotRunning;
    } else {
        finished = child.waitForFinished(kChildTimeoutMs);
    }
    ChildRun run;
    // A timeout or crash kills and reaps the child, then returns exitCode -1 with no values.
    if (!finished || child.exitStatus() != QProcess::NormalExit) {
        child.kill();
        child.waitForFinished();
        return run;
    }
    run.exitCode = child.exitCode();
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const int equals = line.indexOf(QLatin1Char('='));
        // Lines with no '=' or with an empty key are skipped. The line a=b=c gives key a and value
        // b=c, and a repeated key keeps its last value.
        if (equals > 0) {
            run.values.insert(line.left(equals), line.mid(equals + 1));
        }
    }
    return run;
}

} // namespace

ChildRun runChild(const QString& scenario, const QProcessEnvironment& environment)
{
    return runChildProcess(scenario, environment, false);
}

ChildRun runChildServing(const QString& scenario, const QProcessEnvironment& environment)
{
    return runChildProcess(scenario, environment, true);
}

QProcessEnvironment isolatedEnvironment(const QString& root)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QStringList folders = {QStringLiteral("XDG_DATA_HOME"), QStringLiteral("XDG_CONFIG_HOME"),
                                 QStringLiteral("XDG_CACHE_HOME")};
    for (const QString& folder : folders) {
        // For example, root /tmp/r sets XDG_CACHE_HOME to /tmp/r/xdg_cache_home.
        const QString path = root + QLatin1Char('/') + folder.toLower();
        QDir().mkpath(path);
        environment.insert(folder, path);
    }
    return environment;
}

bool isChildRun(int argc, char* argv[], QString* scenario)
{
    if (argc != 3 || std::strcmp(argv[1], "--child") != 0) {
        return false;
    }
    *scenario = QString::fromLocal8Bit(argv[2]);
    return true;
}

void printChildValue(const QString& key, const QString& value)
{
    std::fputs((key + QLatin1Char('=') + value + QLatin1Char('\n')).toUtf8().constData(), stdout);
    // The output is flushed after each line, so nothing stays buffered when the child ends.
    std::fflush(stdout);
}

} // namespace testsupport
