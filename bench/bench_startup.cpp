#include <algorithm>
#include <csignal>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QUrl>
#include <QVector>

#include "model/downloadcollectionmodel.h"
#include "model/itemdc.h"
#include "model/treeitem.h"

// Time from starting the program to its main window shown, with the built-in
// (unreachable) server and a saved list of 10,000 items; the same with a
// quarter of the items shows whether any step grows worse than linearly.
namespace {

constexpr int kItems = 10000;
constexpr int kRuns = 5;
constexpr qint64 kGoalMs = 1000;
constexpr int kGiveUpMs = 60000;
const char kShown[] = "Main window shown";

// A home of its own per list size: data, settings and the runtime folder
// of the single-instance lock, never the user's.
struct Home
{
    QTemporaryDir root;

    Home()
    {
        // A player is set, so that the start asks for none in a file dialog.
        QSettings player(path("config/Fennow/Player.conf"), QSettings::IniFormat);
        player.setValue(QStringLiteral("player_path"), QStringLiteral("/bin/true"));
    }

    QString path(const char* sub) const { return root.filePath(QString::fromLatin1(sub)); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), path("home"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }
};

// Completed downloads, so that nothing starts downloading at the first show.
void saveList(int items)
{
    DownloadCollectionModel model;
    QList<QUrl> urls;
    for (int i = 0; i < items; ++i) {
        urls.append(
            QUrl(QStringLiteral("http://host%1.example/videos/movie-%2.mkv").arg(i % 97).arg(i)));
    }
    model.addUrls(urls, false);
    for (int row = 0; row < items; ++row) {
        TreeItem* item = model.getItem(model.index(row, 0));
        item->assignStatus(ItemStatus::Complete);
        item->setSize(1500000000 + row);
        item->setSizeCurrDownl(1500000000 + row);
        item->setPercentDWL(100);
        item->setDownloadedFileName(QStringLiteral("/home/user/Videos/movie-%1.mkv").arg(row));
    }
    model.saveToFile();
}

// One start: milliseconds until the window showed, -1 when it never did.
qint64 timeToWindow(const Home& home, const QString& program)
{
    QProcess process;
    process.setProcessEnvironment(home.environment());
    QByteArray output;
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 shownAfter = -1;
    QObject::connect(&process, &QProcess::readyReadStandardError, [&] {
        output += process.readAllStandardError();
        if (shownAfter < 0 && output.contains(kShown)) {
            shownAfter = clock.elapsed();
            loop.quit();
        }
    });
    QObject::connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                     &QEventLoop::quit);
    QTimer::singleShot(kGiveUpMs, &loop, &QEventLoop::quit);
    clock.start();
    process.start(program, QStringList());
    loop.exec();
    if (process.state() != QProcess::NotRunning) {
        ::kill(pid_t(process.processId()), SIGTERM);
        if (!process.waitForFinished(kGiveUpMs)) {
            process.kill();
            process.waitForFinished();
        }
    }
    return shownAfter;
}

qint64 median(QVector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QString program = QDir(QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath())
                                .filePath(QStringLiteral("fennow"));
    QVector<qint64> medians;
    QVector<int> sizes = {kItems / 4, kItems};
    for (const int items : sizes) {
        Home home;
        for (const char* folder : {"home", "data", "config", "cache", "runtime"}) {
            QDir().mkpath(home.path(folder));
        }
        QFile::setPermissions(home.path("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The list is written where the program will look for it.
        qputenv("XDG_DATA_HOME", home.path("data").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", home.path("config").toLocal8Bit());
        saveList(items);
        QVector<qint64> times;
        for (int run = 0; run < kRuns; ++run) {
            const qint64 ms = timeToWindow(home, program);
            if (ms < 0) {
                out << "the main window never showed (" << program << ")\n";
                return 1;
            }
            times.append(ms);
        }
        medians.append(median(times));
        out << "start to main window, saved list of " << items << " items: median "
            << medians.last() << " ms of " << kRuns << " starts\n";
    }
    const qint64 full = medians.last();
    out << "goal under " << kGoalMs << " ms: " << (full < kGoalMs ? "ok" : "SLOW") << "\n";
    // Four times the items may cost at most four times the time.
    const double growth = double(full) / double(std::max<qint64>(1, medians.first()));
    out << "growth for four times the items: " << QString::number(growth, 'f', 2) << "x  "
        << (growth <= 4.0 ? "ok" : "WORSE THAN LINEAR") << "\n";
    return 0;
}
