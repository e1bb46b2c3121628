/*
 * Runs the external player as a child process for one file at a time. play builds the arguments
 * from the settings, stops any earlier player, and starts a new one whose output and errors go to
 * the null device. m_process and m_file are cleared together. stop clears them when the player is
 * ended here, and delProc clears them when the process finishes or fails by itself.
 */
#include "playermanager.h"

#include <QDebug>
#include <QDir>
#include <QProcess>

#include "settings/definitions.h"

PlayerManager* PlayerManager::instance()
{
    // A function-local static, built on the first call and destroyed at exit, with no parent
    // object.
    static PlayerManager manager;
    return &manager;
}

QStringList PlayerManager::arguments(const QString& file, const QString& parameters)
{
    // Example: file "a/b.mkv" (in native separators) with parameters "-f  x" gives the six fixed
    // arguments, then "-f", "" and "x".
    QStringList result{
        QDir::toNativeSeparators(file),        QStringLiteral("-vvv"),
        QStringLiteral("--file-caching=2000"), QStringLiteral("--no-drop-late-frames"),
        QStringLiteral("--no-skip-frames"),    QStringLiteral("VLC://quit")};
    if (!parameters.isEmpty()) {
        result += parameters.split(QLatin1Char(' '));
    }
    return result;
}

void PlayerManager::play(const QString& file)
{
    qDebug().noquote() << QStringLiteral("Start movie %1").arg(file);
    // The arguments are built before stop, and stop clears m_file, so m_file can only be set after
    // it.
    const QStringList args = arguments(file, settings::player__parameters.value());
    stop();
    m_file = file;
    startProcess(settings::player__path.value(), args);
}

void PlayerManager::startProcess(const QString& program, const QStringList& arguments)
{
    m_process = new QProcess;
    connect(m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &PlayerManager::delProc);
    connect(m_process, &QProcess::errorOccurred, this, &PlayerManager::delProc);
    // Nobody reads the player's output, and with -vvv it never stops coming.
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(QProcess::nullDevice());
    // start does not wait. A program that cannot start reports errorOccurred, which reaches
    // delProc.
    m_process->start(program, arguments, QIODevice::ReadWrite);
}

void PlayerManager::stop()
{
    if (m_process) {
        // Held in a local because close may run delProc, which nulls m_process and schedules the
        // deletion itself. Deleting only when m_process is unchanged keeps the process from being
        // deleted twice.
        QProcess* process = m_process;
        // Kills the player and waits for it; its finished() may reach delProc.
        process->close();
        if (m_process == process) {
            delete process;
        }
    }
    m_process = nullptr;
    m_file.clear();
}

void PlayerManager::stopIfPlaying(const QString& file)
{
    if (m_process && file == m_file) {
        stop();
    }
}

void PlayerManager::delProc()
{
    if (m_process) {
        // Disconnected first, so a second signal from the same process never reaches delProc.
        // deleteLater is used because delProc runs inside the process's own signal.
        m_process->disconnect(this);
        m_process->deleteLater();
        m_file.clear();
        m_process = nullptr;
    }
}

bool isAutoPlayEnabled()
{
    return settings::LocalSettings_AutoPlay.value();
}
