#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include "python/pythonapi.h"

struct XbmcItemRecord;

// The one embedded interpreter of the process. It is started once, on the
// GUI thread, which then gives up the interpreter lock; each script run takes
// it on its own thread inside interpreterMutex, so one script runs at a time.

// Whoever holds it may use the interpreter.
extern QMutex& interpreterMutex;
// The items behind every xbmc.PlayList object; touched only by scripts.
extern QList<XbmcItemRecord*> sharedPlayListItems;

// Starts the interpreter when it is not running yet; call it on the GUI
// thread. It is finalised at the end of the application, after the last run.
void startInterpreter();
bool isInterpreterStarted();
// Takes interpreterMutex and the interpreter lock of the calling thread.
void lockInterpreter();
void unlockInterpreter();
// A run whose thread could not be joined at exit: the interpreter is then
// left as it is instead of being finalised under it.
void abandonRun();

// The script file of an add-on folder: empty when the name is absolute,
// climbs out with "..", or leads out of the folder through a link.
QString containedScriptPath(const QString& folder, const QString& scriptFile);

// Runs the add-on's script in __main__ after the prologue, which imports xbmc
// and sys, sets __file__ and extends sys.path. Returns the error text, empty
// on success. Called with the lock held.
QString runScriptFile(const QString& scriptFile, const QString& path, const QStringList& argv);
// Runs code as a module-level program in the namespace of __main__.
QString runPythonString(const QString& code);
// Takes the pending exception, logs it with its traceback and returns its
// text; empty when none is pending or the script ended with sys.exit(0).
QString pythonExceptionText();
void setPythonArgv(const QStringList& argv);

// Texts between Python and Qt: a str is read as its characters, bytes as
// UTF-8, anything else as the empty text.
QString pythonObjectText(PyObject* object);
// A new reference to a str holding the text.
PyObject* pythonString(const QString& text);

// A built-in module with the given functions (the table lives as long as the
// process); null when the name is empty or the table null.
PyObject* addPythonModule(const char* name, PyMethodDef* methods);
bool addPythonIntConstant(PyObject* module, const char* name, int value);
// Clears a type object and gives it one reference, ready for the module to
// fill in before PyType_Ready; each type is readied once per process.
void initPythonTypeObject(PyTypeObject* type);
// The same, then the type's name, size and methods; scripts may subclass it.
void initPythonTypeObject(PyTypeObject* type, const char* name, Py_ssize_t size,
                          PyMethodDef* methods);
