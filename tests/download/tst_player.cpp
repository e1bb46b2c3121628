/*
 * Checks how PlayerManager starts, stops and tracks an outside player, using generated shell
 * scripts in place of a real player. Each script writes its arguments and its process id into
 * files named after the movie it was given, then either sleeps for a minute or exits at once.
 * Tests call the PlayerManager singleton, poll those record files with QTRY macros, and test
 * whether a process is alive with kill and signal 0. initTestCase must run first to write the
 * scripts and save the default parameters; cleanup stops the player and restores both settings
 * after every test, so no state carries into the next test.
 */
#include <csignal>

#include <sys/types.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "player/playermanager.h"
#include "settings/definitions.h"

namespace {

// Records its arguments (one per line) and its process id under the name of
// the file it is asked to play, fills its output, then plays for a minute.
const char kFakePlayer[] = "#!/bin/sh\n"
                           "name=$(basename \"$1\")\n"
                           "printf '%s\\n' \"$@\" > \"%1/$name.args\"\n"
                           "echo $$ > \"%1/$name.pid\"\n"
                           "echo noise; echo noise >&2\n"
                           "%2\n";

// Fills %1 with the folder, so record files land beside the movies, and %2 with the script's last
// command; the printf "%s" in the template is not an arg() marker and stays as it is. Returns an
// empty path when the file cannot be created, which initTestCase checks.
QString writeScript(const QString& folder, const QString& name, const QString& ending)
{
    const QString path = QDir(folder).filePath(name);
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly)) {
        return QString();
    }
    script.write(QString::fromLatin1(kFakePlayer).arg(folder, ending).toUtf8());
    script.close();
    // Owner execute permission lets the manager start the script directly as the player program.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool processAlive(qint64 pid)
{
    // Signal 0 only tests whether the process exists; pids of zero or below are left out because
    // kill would then address process groups instead of one process.
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}

} // namespace

class PlayerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void argumentList_data();
    void argumentList();
    void secondPlayStopsTheFirst();
    void stopIfPlaying_data();
    void stopIfPlaying();
    void playerEndingByItself();
    void playerThatCannotStart();
    void outputIsDiscarded();
    void autoPlaySetting();

private:
    // The player's recorded arguments for a file, once it has started.
    QStringList recordedArguments(const QString& file) const;
    qint64 recordedPid(const QString& file) const;
    QString movie(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QString m_player;
    QString m_quitter;
    QString m_defaultParameters;
};

void PlayerTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // exec replaces the shell, so the recorded pid is the sleeping process itself and stays alive
    // until the manager ends it.
    m_player = writeScript(m_dir.path(), "fakeplayer", "exec sleep 60");
    m_quitter = writeScript(m_dir.path(), "quitter", "exit 0");
    QVERIFY(!m_player.isEmpty() && !m_quitter.isEmpty());
    settings::player__path.setValue(m_player);
    m_defaultParameters = settings::player__parameters.value();
    // The default row expects these defaults after the fixed arguments, so they must be present.
    QVERIFY(m_defaultParameters.contains("--one-instance"));
}

void PlayerTest::cleanup()
{
    PlayerManager::instance()->stop();
    settings::player__path.setValue(m_player);
    settings::player__parameters.setValue(m_defaultParameters);
}

QStringList PlayerTest::recordedArguments(const QString& file) const
{
    const QString args = m_dir.filePath(QFileInfo(file).fileName() + ".args");
    const QString pid = m_dir.filePath(QFileInfo(file).fileName() + ".pid");
    // The script writes the pid file after the args file, so once the pid file exists the argument
    // list is complete; until then an empty list keeps QTRY polling.
    if (!QFileInfo::exists(pid)) {
        return QStringList();
    }
    QString text = QString::fromUtf8(readFile(args));
    // Drops the newline that printf put after the last argument, so "a\nb\n" splits into ["a",
    // "b"] with no trailing empty item.
    text.chop(1);
    return text.split('\n');
}

qint64 PlayerTest::recordedPid(const QString& file) const
{
    const QByteArray text = readFile(m_dir.filePath(QFileInfo(file).fileName() + ".pid")).trimmed();
    // -1 while the script has not written its pid yet, so callers comparing with 0 keep waiting.
    return text.isEmpty() ? -1 : text.toLongLong();
}

void PlayerTest::argumentList_data()
{
    QTest::addColumn<bool>("setParameters");
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<QStringList>("extra");

    // Leaving the parameters unset keeps the stored defaults. An empty value must add no argument
    // at all. A double space is expected to yield an empty argument between the two, as a split on
    // single spaces would.
    QTest::newRow("default") << false << QString() << m_defaultParameters.split(' ');
    QTest::newRow("empty") << true << QString() << QStringList();
    QTest::newRow("two spaces") << true << QString("--first  --second")
                                << QStringList{"--first", "", "--second"};
}

void PlayerTest::argumentList()
{
    QFETCH(bool, setParameters);
    QFETCH(QString, parameters);
    QFETCH(QStringList, extra);

    settings::player__path.setValue(m_player);
    if (setParameters) {
        settings::player__parameters.setValue(parameters);
    }
    // The data tag in the name gives every row its own record files, so one row's records can
    // never satisfy another row's QTRY.
    const QString file = movie(QString("My Movie %1.avi").arg(QTest::currentDataTag()));
    PlayerManager::instance()->play(file);
    QCOMPARE(PlayerManager::instance()->playingFile(), file);

    // The movie comes first, and the fixed options always come before the configured parameters.
    const QStringList expected =
        QStringList{
            file,        "-vvv", "--file-caching=2000", "--no-drop-late-frames", "--no-skip-frames",
            "VLC://quit"} +
        extra;
    QTRY_COMPARE(recordedArguments(file), expected);
}

void PlayerTest::secondPlayStopsTheFirst()
{
    PlayerManager* player = PlayerManager::instance();
    player->play(movie("first.avi"));
    QTRY_VERIFY(recordedPid(movie("first.avi")) > 0);
    const qint64 first = recordedPid(movie("first.avi"));
    QVERIFY(processAlive(first));

    player->play(movie("second.avi"));
    // QVERIFY rather than QTRY: the first player must already be gone when play returns.
    QVERIFY(!processAlive(first));
    QCOMPARE(player->playingFile(), movie("second.avi"));
    QTRY_VERIFY(processAlive(recordedPid(movie("second.avi"))));
}

void PlayerTest::stopIfPlaying_data()
{
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("stops");
    const QString file = m_dir.filePath("sub/Film.avi");
    QString backslashes = file;
    backslashes.replace('/', '\\');
    // Only the identical path stops the player; the rows expect no folding of separators or letter
    // case.
    QTest::newRow("same") << file << true;
    QTest::newRow("other separators") << backslashes << false;
    QTest::newRow("other case") << m_dir.filePath("sub/film.avi") << false;
    QTest::newRow("other file") << m_dir.filePath("sub/Other.avi") << false;
}

void PlayerTest::stopIfPlaying()
{
    QFETCH(QString, asked);
    QFETCH(bool, stops);
    const QString file = m_dir.filePath("sub/Film.avi");
    // All rows play the same file, so the previous row's pid file is removed; otherwise QTRY would
    // pass at once on an old pid.
    QFile::remove(m_dir.filePath("Film.avi.pid"));
    PlayerManager* player = PlayerManager::instance();
    player->play(file);
    QTRY_VERIFY(recordedPid(file) > 0);
    const qint64 pid = recordedPid(file);

    player->stopIfPlaying(asked);
    QCOMPARE(processAlive(pid), !stops);
    QCOMPARE(player->playingFile(), stops ? QString() : file);
}

void PlayerTest::playerEndingByItself()
{
    settings::player__path.setValue(m_quitter);
    PlayerManager* player = PlayerManager::instance();
    player->play(movie("short.avi"));
    QTRY_VERIFY(recordedPid(movie("short.avi")) > 0);
    // The quitter exits by itself, and the manager must notice this and clear playingFile without
    // a stop call; a later stopIfPlaying on that file then changes nothing.
    QTRY_COMPARE(player->playingFile(), QString());
    player->stopIfPlaying(movie("short.avi"));
    QCOMPARE(player->playingFile(), QString());
}

void PlayerTest::playerThatCannotStart()
{
    settings::player__path.setValue(m_dir.filePath("no-such-player"));
    PlayerManager* player = PlayerManager::instance();
    player->play(movie("never.avi"));
    // A player path that does not exist still leaves the manager idle, and the next play must
    // start normally.
    QTRY_COMPARE(player->playingFile(), QString());
    // The next play works as usual.
    settings::player__path.setValue(m_player);
    player->play(movie("after.avi"));
    QTRY_VERIFY(recordedPid(movie("after.avi")) > 0);
}

void PlayerTest::outputIsDiscarded()
{
    PlayerManager::instance()->play(movie("quiet.avi"));
    QTRY_VERIFY(recordedPid(movie("quiet.avi")) > 0);
    // The /proc links of descriptors 1 and 2 show where the script's "noise" lines went; they stay
    // readable because the process exec'd into sleep under the same pid.
    const QString fds = QString("/proc/%1/fd/").arg(recordedPid(movie("quiet.avi")));
    QCOMPARE(QFileInfo(fds + "1").symLinkTarget(), QString("/dev/null"));
    QCOMPARE(QFileInfo(fds + "2").symLinkTarget(), QString("/dev/null"));
}

void PlayerTest::autoPlaySetting()
{
    QVERIFY(isAutoPlayEnabled());
    settings::LocalSettings_AutoPlay.setValue(false);
    QVERIFY(!isAutoPlayEnabled());
    // Restored here because cleanup resets only the player path and parameters.
    settings::LocalSettings_AutoPlay.setValue(true);
}

QTEST_GUILESS_MAIN(PlayerTest)
#include "tst_player.moc"
