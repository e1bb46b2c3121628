#pragma once

#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// A test that needs "the next run" of the program starts its own executable
// again as a child process: static initialisation, loading and saving then
// happen exactly as in a fresh start.
//
//     int main(int argc, char* argv[])
//     {
//         QCoreApplication app(argc, argv);
//         QString scenario;
//         if (testsupport::isChildRun(argc, argv, &scenario)) {
//             return runScenario(scenario); // prints with printChildValue
//         }
//         ...
//     }
namespace testsupport {

struct ChildRun
{
    int exitCode = -1; // -1 when it crashed or did not finish
    QMap<QString, QString> values;
};

// Runs this executable with "--child <scenario>" and the given environment
// (the parent's when empty) and collects the key=value lines it prints.
ChildRun runChild(const QString& scenario,
                  const QProcessEnvironment& environment = QProcessEnvironment());

// The same, with the parent's event loop running while the child works, so
// that a test server of the parent answers the child.
ChildRun runChildServing(const QString& scenario,
                         const QProcessEnvironment& environment = QProcessEnvironment());

// An environment of the parent with its own data and config folders, so the
// child sees only the files the test put there (created when missing).
QProcessEnvironment isolatedEnvironment(const QString& root);

bool isChildRun(int argc, char* argv[], QString* scenario);
// One line "key=value"; the value must hold no line break.
void printChildValue(const QString& key, const QString& value);

} // namespace testsupport
