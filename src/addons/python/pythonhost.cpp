#include "python/pythonhost.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QWaitCondition>

#include "python/emulatedmodules.h"
#include "utilities/utilities.h"
#include "xbmc/xbmcitemrecord.h"

// Never destroyed: a script thread left running at exit may still use them.
QMutex& interpreterMutex = *new QMutex;
QList<XbmcItemRecord*>& sharedPlayListItems = *new QList<XbmcItemRecord*>;

namespace {

// How long the end of the program waits for the runs and threads that
// scripts leave, once everything else is done.
constexpr int kExitWaitMilliseconds = 3000;

QMutex startMutex;
bool started = false;
PyThreadState* mainThreadState = nullptr;
thread_local PyGILState_STATE gilState;
thread_local bool holdsGil = false;
// The folders of the add-ons that ran, and of the last run; under the lock.
QStringList addOnFolders;
QString lastRunFolder;

// Which run the add-on model is open to; never destroyed, like the above.
struct ModelAdmission
{
    QMutex mutex;
    QWaitCondition drained;
    const QThread* run = nullptr;
    // Thread states are numbered as they are made: the run's own is the
    // first of those that belong to it.
    quint64 firstThreadId = 0;
    int callsInside = 0;
    bool closedForGood = false;
    bool refusalLogged = false;
};
ModelAdmission& admission = *new ModelAdmission;

// What the end of the program waits for; never destroyed.
struct ExitWaits
{
    std::mutex mutex;
    std::condition_variable changed;
    int pendingInterrupts = 0;
    QList<QThread*> abandonedRuns;
};
ExitWaits& exitWaits = *new ExitWaits;

std::chrono::milliseconds remaining(const QDeadlineTimer& deadline)
{
    return std::chrono::milliseconds(qMax<qint64>(0, deadline.remainingTime()));
}

// With the interpreter lock held: whether a thread other than the GUI's and
// the caller's still has a Python thread state.
bool hasOtherThreads(PyThreadState* caller)
{
    PyInterpreterState* interpreter = PyThreadState_GetInterpreter(mainThreadState);
    for (PyThreadState* state = PyInterpreterState_ThreadHead(interpreter); state != nullptr;
         state = PyThreadState_Next(state)) {
        if (state != mainThreadState && state != caller) {
            return true;
        }
    }
    return false;
}

// Whether, before the deadline, the runs left at exit have ended and the
// interpreter is free, with no thread in it but the GUI's. The interpreter
// lock is taken on a thread of its own: C code of a script may hold it for
// ever, and then that thread is left waiting.
bool interpreterIsIdle(const QDeadlineTimer& deadline)
{
    QList<QThread*> runs;
    {
        std::unique_lock<std::mutex> lock(exitWaits.mutex);
        if (!exitWaits.changed.wait_for(lock, remaining(deadline),
                                        [] { return exitWaits.pendingInterrupts == 0; })) {
            return false;
        }
        runs = exitWaits.abandonedRuns;
    }
    for (QThread* run : qAsConst(runs)) {
        if (!run->wait(deadline)) {
            return false;
        }
    }
    struct Probe
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool idle = false;
    };
    auto probe = std::make_shared<Probe>();
    std::thread([probe] {
        const PyGILState_STATE state = PyGILState_Ensure();
        const bool idle = !hasOtherThreads(PyThreadState_Get());
        PyGILState_Release(state);
        std::lock_guard<std::mutex> lock(probe->mutex);
        probe->finished = true;
        probe->idle = idle;
        probe->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(probe->mutex);
    return probe->done.wait_for(lock, remaining(deadline), [&probe] { return probe->finished; }) &&
           probe->idle;
}

void finaliseInterpreter()
{
    if (!isInterpreterStarted()) {
        return;
    }
    closeModelForGood();
    if (!interpreterIsIdle(QDeadlineTimer(kExitWaitMilliseconds))) {
        // Finalising would wait for them, for ever if they never end.
        qDebug() << "finaliseInterpreter: a script or a thread it started still runs, the "
                    "interpreter is left as it is";
        return;
    }
    QMutexLocker locker(&startMutex);
    PyEval_RestoreThread(mainThreadState);
    qDeleteAll(sharedPlayListItems);
    sharedPlayListItems.clear();
    forgetEmulatedModules();
    addOnFolders.clear();
    lastRunFolder.clear();
    Py_FinalizeEx();
    mainThreadState = nullptr;
    started = false;
}

PyObject* mainDictionary()
{
    PyObject* main = PyImport_AddModule("__main__"); // borrowed
    return main != nullptr ? PyModule_GetDict(main) : nullptr;
}

QString runCompiled(PyObject* code)
{
    PyObject* globals = mainDictionary();
    if (code == nullptr || globals == nullptr) {
        return pythonExceptionText();
    }
    PyObject* result = PyEval_EvalCode(code, globals, globals);
    if (result == nullptr) {
        return pythonExceptionText();
    }
    Py_DECREF(result);
    return QString();
}

// Compiles the bytes as Python's own compile() does: encoding declarations,
// a byte-order mark and null bytes are handled as by the interpreter.
PyObject* compileSource(const QByteArray& source, const QString& fileName)
{
    PyObject* builtins = PyEval_GetBuiltins(); // borrowed
    PyObject* compile = builtins != nullptr ? PyDict_GetItemString(builtins, "compile") : nullptr;
    if (compile == nullptr) {
        PyErr_SetString(PyExc_RuntimeError, "compile() is missing");
        return nullptr;
    }
    PyObject* bytes = PyBytes_FromStringAndSize(source.constData(), source.size());
    PyObject* name = pythonString(fileName);
    PyObject* code = bytes != nullptr && name != nullptr
                         ? PyObject_CallFunction(compile, "OOsii", bytes, name, "exec", 0, 1)
                         : nullptr;
    Py_XDECREF(bytes);
    Py_XDECREF(name);
    return code;
}

// A path with its links resolved, or cleaned when it does not exist.
QString resolvedPath(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(path).absolutePath()) : canonical;
}

// Whether a resolved path is one of the resolved folders or lies below one.
bool isInAnyOf(const QString& path, const QStringList& folders)
{
    for (const QString& folder : folders) {
        if (path == folder || path.startsWith(folder + QLatin1Char('/'))) {
            return true;
        }
    }
    return false;
}

constexpr int kMostPackageFolders = 1000;

// Whether a module was loaded from one of the folders: its file, or for a
// package without __init__.py the folders it spans.
bool isModuleFrom(PyObject* module, const QStringList& folders)
{
    PyObject* names = PyModule_GetDict(module); // borrowed
    PyObject* file = PyDict_GetItemString(names, "__file__");
    if (file != nullptr && PyUnicode_Check(file) &&
        isInAnyOf(resolvedPath(pythonObjectText(file)), folders)) {
        return true;
    }
    PyObject* path = PyDict_GetItemString(names, "__path__");
    PyObject* entries = path != nullptr ? PyObject_GetIter(path) : nullptr;
    bool found = false;
    // A package spans a few folders; a script's own __path__ may be endless.
    for (int i = 0; entries != nullptr && !found && i < kMostPackageFolders; ++i) {
        PyObject* entry = PyIter_Next(entries);
        if (entry == nullptr) {
            break;
        }
        found = PyUnicode_Check(entry) && isInAnyOf(resolvedPath(pythonObjectText(entry)), folders);
        Py_DECREF(entry);
    }
    Py_XDECREF(entries);
    PyErr_Clear();
    return found;
}

// Most add-ons keep their code in a package named "resources": modules that
// another add-on loaded would be found instead of this one's own.
void forgetModulesFrom(const QStringList& folders)
{
    PyObject* loaded = PyImport_GetModuleDict(); // borrowed
    PyObject* names = PyDict_Keys(loaded);
    if (names == nullptr) {
        PyErr_Clear();
        return;
    }
    // All are looked at before any leaves: a package without __init__.py
    // finds its folders through its parent.
    QStringList packages;
    QList<PyObject*> leaving; // borrowed from names
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(names); ++i) {
        PyObject* name = PyList_GET_ITEM(names, i);
        PyObject* module = PyDict_GetItemWithError(loaded, name); // borrowed
        // __main__ is the scripts' own namespace: it carries over.
        if (module != nullptr && PyModule_Check(module) && PyUnicode_Check(name) &&
            PyUnicode_CompareWithASCIIString(name, "__main__") != 0 &&
            isModuleFrom(module, folders)) {
            leaving << name;
            packages << pythonObjectText(name) + QLatin1Char('.');
        }
    }
    // What was loaded below a package that leaves could not be found again.
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(names); ++i) {
        PyObject* name = PyList_GET_ITEM(names, i);
        if (leaving.contains(name) || !PyUnicode_Check(name)) {
            continue;
        }
        const QString text = pythonObjectText(name);
        for (const QString& package : qAsConst(packages)) {
            if (text.startsWith(package)) {
                leaving << name;
                break;
            }
        }
    }
    for (PyObject* name : qAsConst(leaving)) {
        PyDict_DelItem(loaded, name);
    }
    Py_DECREF(names);
    PyErr_Clear();
}

// sys.path: the add-on's folder and its library folder first, then what
// else is there but the folders of other add-ons (a package with
// __init__.py would win over this add-on's own anywhere on the path).
void setSearchPath(const QStringList& own, const QStringList& others)
{
    PyObject* path = PySys_GetObject("path"); // borrowed
    if (path == nullptr || !PyList_Check(path)) {
        return;
    }
    PyObject* entries = PyList_New(0);
    if (entries == nullptr) {
        PyErr_Clear();
        return;
    }
    for (const QString& folder : own) {
        PyObject* entry = pythonString(folder);
        if (entry != nullptr) {
            PyList_Append(entries, entry);
            Py_DECREF(entry);
        }
    }
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(path); ++i) {
        PyObject* entry = PyList_GET_ITEM(path, i);
        if (PyUnicode_Check(entry)) {
            const QString text = pythonObjectText(entry);
            if (own.contains(text) ||
                (!others.isEmpty() && isInAnyOf(resolvedPath(text), others))) {
                continue;
            }
        }
        PyList_Append(entries, entry);
    }
    PyList_SetSlice(path, 0, PyList_GET_SIZE(path), entries);
    Py_DECREF(entries);
    PyErr_Clear();
}

// A run of another add-on than the last one sees none of the modules or
// folders that others brought in; runs of one add-on keep what they loaded.
void enterAddOn(const QString& folder)
{
    QStringList own{folder};
    const QString library = folder + QStringLiteral("/resources/lib");
    if (QFileInfo(library).isDir()) {
        own << library;
    }
    QStringList others;
    if (folder != lastRunFolder) {
        const QString resolvedOwn = resolvedPath(folder);
        for (const QString& other : qAsConst(addOnFolders)) {
            const QString resolved = resolvedPath(other);
            if (other != folder && resolved != resolvedOwn) {
                others << resolved;
            }
        }
        forgetModulesFrom(others);
        if (!addOnFolders.contains(folder)) {
            addOnFolders << folder;
        }
        lastRunFolder = folder;
    }
    setSearchPath(own, others);
}

bool isCleanExit(PyObject* type, PyObject* value)
{
    if (!PyErr_GivenExceptionMatches(type, PyExc_SystemExit) || value == nullptr) {
        return false;
    }
    PyObject* code = PyObject_GetAttrString(value, "code");
    if (code == nullptr) {
        PyErr_Clear();
        return false;
    }
    bool clean = code == Py_None;
    if (!clean && PyLong_Check(code)) {
        int overflow = 0;
        clean = PyLong_AsLongAndOverflow(code, &overflow) == 0 && overflow == 0;
        PyErr_Clear();
    }
    Py_DECREF(code);
    return clean;
}

void logTraceback(PyObject* traceback)
{
    for (auto* entry = reinterpret_cast<PyTracebackObject*>(traceback); entry != nullptr;
         entry = entry->tb_next) {
        PyCodeObject* code = PyFrame_GetCode(entry->tb_frame);
        qDebug() << QStringLiteral(" at '%1'(%2) : %3")
                        .arg(pythonObjectText(code->co_filename))
                        .arg(entry->tb_lineno)
                        .arg(pythonObjectText(code->co_name));
        Py_DECREF(code);
    }
}

} // namespace

void startInterpreter()
{
    QMutexLocker locker(&startMutex);
    if (started) {
        return;
    }
    registerEmulatedModules();
    // The isolated configuration: no PYTHON* variables of the user's shell,
    // no user site folder, and no signal handlers taken from the program.
    PyConfig config;
    PyConfig_InitIsolatedConfig(&config);
    config.install_signal_handlers = 0;
    PyStatus status =
        PyConfig_SetBytesString(&config, &config.program_name, FENNOW_PYTHON_EXECUTABLE);
    if (!PyStatus_Exception(status)) {
        status = Py_InitializeFromConfig(&config);
    }
    PyConfig_Clear(&config);
    if (PyStatus_Exception(status)) {
        qWarning() << "startInterpreter: Python cannot start:"
                   << (status.err_msg != nullptr ? status.err_msg : "");
        return;
    }
    // The GUI thread lets go of the interpreter lock; runs take it in turn.
    mainThreadState = PyEval_SaveThread();
    started = true;
    if (QCoreApplication::instance() != nullptr) {
        qAddPostRoutine(finaliseInterpreter);
    } else {
        std::atexit(finaliseInterpreter);
    }
}

bool isInterpreterStarted()
{
    QMutexLocker locker(&startMutex);
    return started;
}

void lockInterpreter()
{
    interpreterMutex.lock();
    startInterpreter();
    holdsGil = isInterpreterStarted();
    if (holdsGil) {
        gilState = PyGILState_Ensure();
    }
}

void unlockInterpreter()
{
    if (holdsGil) {
        PyGILState_Release(gilState);
        holdsGil = false;
    }
    // Once the interpreter lock is let go (threads of the run still inside a
    // call may need it to finish, and one the run left may hold it for
    // ever), and before the next run may begin.
    closeModelToRun(QThread::currentThread());
    interpreterMutex.unlock();
}

void abandonRun(QThread* run)
{
    std::lock_guard<std::mutex> lock(exitWaits.mutex);
    exitWaits.abandonedRuns.append(run);
}

void interruptPythonThread(unsigned long pythonThreadId)
{
    if (pythonThreadId == 0 || !isInterpreterStarted()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(exitWaits.mutex);
        ++exitWaits.pendingInterrupts;
    }
    std::thread([pythonThreadId] {
        const PyGILState_STATE state = PyGILState_Ensure();
        PyThreadState_SetAsyncExc(pythonThreadId, PyExc_KeyboardInterrupt);
        PyGILState_Release(state);
        std::lock_guard<std::mutex> lock(exitWaits.mutex);
        --exitWaits.pendingInterrupts;
        exitWaits.changed.notify_all();
    }).detach();
}

void openModelToRun(const QThread* run)
{
    const quint64 first = PyThreadState_GetID(PyThreadState_Get());
    QMutexLocker locker(&admission.mutex);
    if (!admission.closedForGood) {
        admission.run = run;
        admission.firstThreadId = first;
        admission.refusalLogged = false;
    }
}

void closeModelToRun(const QThread* run)
{
    QMutexLocker locker(&admission.mutex);
    if (admission.run != run) {
        return;
    }
    admission.run = nullptr;
    admission.refusalLogged = false;
    while (admission.callsInside > 0) {
        admission.drained.wait(&admission.mutex);
    }
}

void closeModelForGood()
{
    QMutexLocker locker(&admission.mutex);
    admission.closedForGood = true;
    admission.run = nullptr;
    while (admission.callsInside > 0) {
        admission.drained.wait(&admission.mutex);
    }
}

ModelCall::ModelCall(const char* function)
    : m_function(function)
{
    const quint64 caller = PyThreadState_GetID(PyThreadState_Get());
    bool logRefusal = false;
    {
        QMutexLocker locker(&admission.mutex);
        m_admitted = admission.run != nullptr && caller >= admission.firstThreadId;
        if (m_admitted) {
            ++admission.callsInside;
        } else if (!admission.refusalLogged) {
            admission.refusalLogged = true;
            logRefusal = true;
        }
    }
    // Once per run: a thread left behind may call in a loop.
    if (logRefusal && QCoreApplication::instance() != nullptr) {
        qWarning().noquote() << QStringLiteral("ModelCall::ModelCall: %1 refused: the add-on run "
                                               "of the calling thread has ended")
                                    .arg(QString::fromLatin1(function));
    }
}

ModelCall::~ModelCall()
{
    if (m_admitted) {
        QMutexLocker locker(&admission.mutex);
        if (--admission.callsInside == 0) {
            admission.drained.wakeAll();
        }
    }
}

PyObject* ModelCall::refuse() const
{
    PyErr_Format(PyExc_RuntimeError, "%s: the add-on run of this thread has ended", m_function);
    return nullptr;
}

QString containedScriptPath(const QString& folder, const QString& scriptFile)
{
    if (scriptFile.isEmpty() || QDir::isAbsolutePath(scriptFile) ||
        scriptFile.split(QLatin1Char('/')).contains(QStringLiteral(".."))) {
        return QString();
    }
    const QString candidate = QDir::cleanPath(QDir(folder).absoluteFilePath(scriptFile));
    const QFileInfo info(candidate);
    if (!info.exists()) {
        return candidate;
    }
    if (!utilities::isInsideFolder(candidate, folder)) {
        return QString();
    }
    return info.canonicalFilePath();
}

QString runScriptFile(const QString& scriptFile, const QString& path, const QStringList& argv)
{
    const QString error = runPythonString(QStringLiteral("import xbmc\nimport sys\n"));
    if (!error.isEmpty()) {
        return error;
    }
    // Names go in as Python objects, so quotes or line feeds in them are just
    // characters of a name.
    PyObject* file = pythonString(path + QLatin1Char('/') + scriptFile);
    PyDict_SetItemString(mainDictionary(), "__file__", file);
    Py_XDECREF(file);
    enterAddOn(path);
    setPythonArgv(argv);

    if (scriptFile.isEmpty()) {
        return QStringLiteral("Invalid file name");
    }
    const QString scriptPath = containedScriptPath(path, scriptFile);
    if (scriptPath.isEmpty()) {
        return QStringLiteral("Invalid file name");
    }
    QFile script(scriptPath);
    if (!script.open(QIODevice::ReadOnly)) {
        return QStringLiteral("Cannot open the file");
    }
    PyObject* code = compileSource(script.readAll(), scriptPath);
    const QString result = runCompiled(code);
    Py_XDECREF(code);
    return result;
}

QString runPythonString(const QString& code)
{
    PyObject* globals = mainDictionary();
    if (globals == nullptr) {
        return pythonExceptionText();
    }
    PyObject* result =
        PyRun_StringFlags(code.toUtf8().constData(), Py_file_input, globals, globals, nullptr);
    if (result == nullptr) {
        return pythonExceptionText();
    }
    Py_DECREF(result);
    return QString();
}

QString pythonExceptionText()
{
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    if (type == nullptr) {
        return QString();
    }
    PyErr_NormalizeException(&type, &value, &traceback);
    QString text;
    if (!isCleanExit(type, value)) {
        PyObject* description = value != nullptr ? PyObject_Str(value) : nullptr;
        if (description == nullptr) {
            PyErr_Clear();
        }
        text = pythonObjectText(description);
        Py_XDECREF(description);
        // A failure must never read as success: an exception without a
        // message is named by its type.
        if (text.isEmpty() && PyType_Check(type)) {
            text = QString::fromUtf8(reinterpret_cast<PyTypeObject*>(type)->tp_name);
        }
        qDebug() << QStringLiteral("Python Exception: %1").arg(text);
        logTraceback(traceback);
    }
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    return text;
}

void setPythonArgv(const QStringList& argv)
{
    if (argv.isEmpty()) {
        return;
    }
    PyObject* list = PyList_New(argv.size());
    if (list == nullptr) {
        PyErr_Clear();
        return;
    }
    for (int i = 0; i < argv.size(); ++i) {
        PyList_SET_ITEM(list, i, pythonString(argv.at(i)));
    }
    // sys.argv only: sys.path keeps the folders the prologue chose.
    PySys_SetObject("argv", list);
    Py_DECREF(list);
}

QString pythonObjectText(PyObject* object)
{
    if (object == nullptr) {
        return QString();
    }
    if (PyUnicode_Check(object)) {
        Py_ssize_t size = 0;
        const char* utf8 = PyUnicode_AsUTF8AndSize(object, &size);
        if (utf8 == nullptr) {
            PyErr_Clear(); // a lone surrogate has no UTF-8 form
            return QString();
        }
        return QString::fromUtf8(utf8, int(size));
    }
    if (PyBytes_Check(object)) {
        return QString::fromUtf8(PyBytes_AS_STRING(object), int(PyBytes_GET_SIZE(object)));
    }
    return QString();
}

PyObject* pythonString(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return PyUnicode_DecodeUTF8(utf8.constData(), utf8.size(), "replace");
}

PyObject* addPythonModule(const char* name, PyMethodDef* methods)
{
    if (name == nullptr || *name == '\0' || methods == nullptr) {
        return nullptr;
    }
    // Python keeps pointing at a module's definition: it lives to the end.
    static std::list<PyModuleDef> definitions;
    definitions.push_back(PyModuleDef{PyModuleDef_HEAD_INIT, name, nullptr, -1, methods, nullptr,
                                      nullptr, nullptr, nullptr});
    return PyModule_Create(&definitions.back());
}

bool addPythonIntConstant(PyObject* module, const char* name, int value)
{
    if (module == nullptr || name == nullptr || *name == '\0') {
        return false;
    }
    return PyModule_AddIntConstant(module, name, value) == 0;
}

void initPythonTypeObject(PyTypeObject* type)
{
    *type = PyTypeObject{};
    Py_SET_REFCNT(type, 1);
}

void initPythonTypeObject(PyTypeObject* type, const char* name, Py_ssize_t size,
                          PyMethodDef* methods)
{
    initPythonTypeObject(type);
    type->tp_name = name;
    type->tp_basicsize = size;
    type->tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    type->tp_methods = methods;
}
