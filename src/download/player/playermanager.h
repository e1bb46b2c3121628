#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QProcess;

// The one controller of the external media player: starts it for a file,
// stops it, and forgets it when it ends. At most one player runs at a time.
// A player still running when the program exits keeps running.
class PlayerManager : public QObject
{
    Q_OBJECT

public:
    static PlayerManager* instance();

    // Plays file in a new player process, stopping the one started before.
    void play(const QString& file);
    // Stops the player when it plays exactly this file (as given to play).
    void stopIfPlaying(const QString& file);
    void stop();

    // The file being played as given to play; empty when no player runs.
    QString playingFile() const { return m_file; }

    // The program's options after the file: the fixed ones, then
    // player_parameters split at every single space, empty parts kept.
    static QStringList arguments(const QString& file, const QString& parameters);

private slots:
    void delProc();

private:
    PlayerManager() = default;
    ~PlayerManager() override = default;
    void startProcess(const QString& program, const QStringList& arguments);

    QString m_file;
    QProcess* m_process = nullptr;
};

// Whether a download plays a video by itself (LocalSettings/AutoPlay).
bool isAutoPlayEnabled();
