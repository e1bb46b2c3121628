#pragma once

#include <csignal>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>

// The built program run as a child process, as a user starts it, in a home
// of its own. FENNOW_BINARY names the program.
namespace apptest {

// The line the program logs when its main window first shows.
inline const QString kShown = QStringLiteral("Main window shown");

// A home of its own for the program under test: settings, data, cache and
// the runtime folder of the single-instance lock.
class Home
{
public:
    Home()
    {
        for (const char* folder : {"home", "data", "config", "cache", "runtime"}) {
            QDir().mkpath(path(QString::fromLatin1(folder)));
        }
        QFile::setPermissions(path(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A player is set, so that the start asks for none in a file dialog.
        QSettings player(path(QStringLiteral("config/Fennow/Player.conf")), QSettings::IniFormat);
        player.setValue(QStringLiteral("player_path"), QStringLiteral("/bin/true"));
    }

    QString path(const QString& sub) const { return m_root.filePath(sub); }
    QString dataFile(const QString& name) const
    {
        return path(QStringLiteral("data/Fennow/Fennow/")) + name;
    }

    // Values of Player.conf.
    void setPlayerValue(const QString& key, const QString& value) const
    {
        QSettings player(path(QStringLiteral("config/Fennow/Player.conf")), QSettings::IniFormat);
        player.setValue(key, value);
    }

    // A folder searched first for programs (the player).
    void prependToPath(const QString& folder) { m_extraPath = folder; }

    // A variable of the program's environment besides those of the home.
    void setVariable(const QString& name, const QString& value) { m_variables[name] = value; }

    // Values of Fennow.conf, as a user sets them by hand.
    void setRegistryValue(const QString& key, const QString& value) const
    {
        QSettings registry(path(QStringLiteral("config/Fennow/Fennow.conf")), QSettings::IniFormat);
        registry.setValue(key, value);
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (!m_extraPath.isEmpty()) {
            environment.insert(QStringLiteral("PATH"),
                               m_extraPath + QLatin1Char(':') +
                                   environment.value(QStringLiteral("PATH")));
        }
        for (auto variable = m_variables.cbegin(); variable != m_variables.cend(); ++variable) {
            environment.insert(variable.key(), variable.value());
        }
        return environment;
    }

private:
    QTemporaryDir m_root;
    QString m_extraPath;
    QMap<QString, QString> m_variables;
};

// One run of the built program, its diagnostics collected from stderr.
class FennowRun
{
public:
    explicit FennowRun(const Home& home) { m_process.setProcessEnvironment(home.environment()); }
    ~FennowRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

#ifdef FENNOW_TEST_PLUGINS
    // The program's modal dialogs are answered as tests/app/testinput/
    // dialoganswers.cpp describes: one answer a dialog, in the order they open.
    void answerDialogs(const QString& answers)
    {
        loadTestPlugin(QStringLiteral("fennowanswers:") + answers);
    }

    // The add-on of that id is picked in the add-on pane once it shows, as
    // tests/app/testinput/addonpicker.cpp describes.
    void pickAddOn(const QString& id)
    {
        loadTestPlugin(QStringLiteral("fennowaddonpicker:") + id);
    }

    // Once a page window shows, the main window goes into a tray, as
    // tests/app/testinput/tray.cpp describes.
    void closeMainWindowIntoTray()
    {
        loadTestPlugin(QStringLiteral("fennowtray:"));
    }
#endif

    // The folder the program starts in, as a desktop launcher's home
    // folder; the test's own by default.
    void setWorkingFolder(const QString& folder)
    {
        m_process.setWorkingDirectory(folder);
    }

    void start(const QStringList& arguments = {})
    {
        m_process.start(QStringLiteral(FENNOW_BINARY), arguments);
    }

    QString output()
    {
        m_output += QString::fromUtf8(m_process.readAllStandardError());
        return m_output;
    }
    int count(const QString& text) { return output().count(text); }
    bool has(const QString& text) { return output().contains(text); }
    bool finished() const { return m_process.state() == QProcess::NotRunning; }
    int exitCode() const
    {
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    void signal(int number) { ::kill(pid_t(m_process.processId()), number); }

private:
#ifdef FENNOW_TEST_PLUGINS
    void loadTestPlugin(const QString& plugin)
    {
        QProcessEnvironment environment = m_process.processEnvironment();
        const QString paths = environment.value(QStringLiteral("QT_PLUGIN_PATH"));
        if (!paths.split(QLatin1Char(':')).contains(QStringLiteral(FENNOW_TEST_PLUGINS))) {
            environment.insert(QStringLiteral("QT_PLUGIN_PATH"),
                               QStringLiteral(FENNOW_TEST_PLUGINS) +
                                   (paths.isEmpty() ? QString() : QLatin1Char(':') + paths));
        }
        const QString plugins = environment.value(QStringLiteral("QT_QPA_GENERIC_PLUGINS"));
        environment.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"),
                           plugins.isEmpty() ? plugin : plugins + QLatin1Char(',') + plugin);
        m_process.setProcessEnvironment(environment);
    }
#endif

    QProcess m_process;
    QString m_output;
};

} // namespace apptest
