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

class QThread;

// Whoever holds it may use the interpreter.
extern QMutex& interpreterMutex;
// The items behind every xbmc.PlayList object; touched only by scripts.
extern QList<XbmcItemRecord*>& sharedPlayListItems;

// Starts the interpreter when it is not running yet; call it on the GUI
// thread. It is finalised at the end of the application, after the last run
// and after everything else the program does at its end: the threads that
// scripts leave behind are waited for a few seconds at most, and when they
// have not ended by then, or C code holds the interpreter lock, the
// interpreter is left as it is under them.
void startInterpreter();
bool isInterpreterStarted();
// Takes interpreterMutex and the interpreter lock of the calling thread.
void lockInterpreter();
// Lets both go; a run's thread closes the add-on model to its run on the way.
void unlockInterpreter();
// A run still going when the program quits: the end of the program waits for
// it as for the threads scripts started.
void abandonRun(QThread* run);
// Raises KeyboardInterrupt in the Python thread (its ident) from any thread,
// without waiting: C code may hold the interpreter lock for ever.
void interruptPythonThread(unsigned long pythonThreadId);

// The add-on model (the active add-on, its listing and settings, the shared
// play list) is open only to the run in progress: to its own thread and to
// the threads started while it runs. Threads that a run leaves behind keep
// running in the interpreter, but their calls are refused once their run
// has ended, so that nothing they hand over lands in another add-on's
// listing, nor in one the window reads or deletes.
// On the run's thread, with the interpreter lock, before the script runs;
// the threads already there belong to earlier runs.
void openModelToRun(const QThread* run);
// At the run's end (unlockInterpreter does it), without the interpreter lock:
// returns once the calls still inside are out. Nothing for another run.
void closeModelToRun(const QThread* run);
// At the program's end: no call gets in any more, whichever run it is of.
void closeModelForGood();

// One call of a script into the add-on model, for as long as it lasts; with
// the interpreter lock. Keep Python code out of its length: the end of a run
// waits for the calls inside.
class ModelCall
{
public:
    explicit ModelCall(const char* function);
    ~ModelCall();
    ModelCall(const ModelCall&) = delete;
    ModelCall& operator=(const ModelCall&) = delete;

    explicit operator bool() const { return m_admitted; }
    // A RuntimeError for a refused call; null, for the caller to return.
    PyObject* refuse() const;

private:
    const char* m_function;
    bool m_admitted = false;
};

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
