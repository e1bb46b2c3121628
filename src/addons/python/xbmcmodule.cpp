// The emulated module xbmc: fixed answers of the media centre, special
// paths, sleeping, the player and the shared play list.

#include <climits>

#include <QDir>

#include "baseplugin.h"
#include "python/emulatedmodules.h"
#include "python/pythonhost.h"
#include "python/xbmcthread.h"
#include "utilities/eventtimer.h"
#include "utilities/stringcrc32.h"
#include "utilities/utilities.h"
#include "xbmc/xbmcitemrecord.h"
#include "xbmc/xbmcplugin.h"

namespace {

// PlayList instance layout. items points at sharedPlayListItems and does not own it: no tp_dealloc
// is set, and only clear deletes records through it.
struct PlayListObject
{
    PyObject base;
    QList<XbmcItemRecord*>* items;
};

PyTypeObject playerType{};
PyTypeObject playListType{};

// Sets a ValueError naming the function and returns null, so a caller can return its result
// directly.
PyObject* refuseEmptyText(const char* function)
{
    PyErr_Format(PyExc_ValueError, "%s() needs a text that is not empty", function);
    return nullptr;
}

// Backs both output and log. It checks that msg is a str and level an int (default 2) and then
// discards them, so nothing is written anywhere.
PyObject* logMessage(PyObject*, PyObject* args, PyObject* kwargs)
{
    static const char* const names[] = {"msg", "level", nullptr};
    const char* message = nullptr;
    int level = 2;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s|i", keywords(names), &message, &level)) {
        return nullptr;
    }
    Py_RETURN_NONE;
}

// Requires exactly one str command and carries nothing out.
PyObject* executeBuiltin(PyObject*, PyObject* args)
{
    const char* command = nullptr;
    if (!PyArg_ParseTuple(args, "s", &command)) {
        return nullptr;
    }
    Py_RETURN_NONE;
}

// Milliseconds for a wait: negatives count as 0, values beyond a timer's
// range as the longest timer.
int sleepMilliseconds(PyObject* value)
{
    // PyLong_AsLongLongAndOverflow sets overflow to +1 or -1 when the value does not fit in long
    // long. So 2**70 gives INT_MAX and -2**70 gives 0. In range, -5 is clamped to 0 and 3000000000
    // to 2147483647.
    int overflow = 0;
    const long long requested = PyLong_AsLongLongAndOverflow(value, &overflow);
    if (overflow != 0) {
        return overflow > 0 ? INT_MAX : 0;
    }
    return int(qBound(0LL, requested, static_cast<long long>(INT_MAX)));
}

PyObject* sleep(PyObject*, PyObject* args)
{
    PyObject* value = nullptr;
    if (!PyArg_ParseTuple(args, "O", &value)) {
        return nullptr;
    }
    // bool is a subclass of int, so sleep(True) passes as 1 ms, while a float such as 1.5 raises
    // TypeError.
    if (!PyLong_Check(value)) {
        return raiseTypeError("argument must be a bool(integer) value");
    }
    const int milliseconds = sleepMilliseconds(value);
    bool interrupted = false;
    // Only the script thread waits; it lets go of the interpreter meanwhile
    // (no other script can start: interpreterMutex stays held).
    PyThreadState* state = PyEval_SaveThread();
    {
        // The timer and the Wait live in an inner block, so both are destroyed before
        // PyEval_RestoreThread. The interruption is checked first, so an already interrupted
        // thread does not wait at all.
        utilities::EventTimer timer;
        XbmcThread::Wait wait(&timer);
        interrupted = wait.interrupted();
        if (!interrupted) {
            timer.wait(milliseconds);
            // Checked again after the wait. When there is no current XbmcThread, the wait never
            // counts as interrupted.
            interrupted =
                XbmcThread::current() != nullptr && XbmcThread::current()->isInterrupted();
        }
    }
    // The thread state must be restored before any Python API call, including raising the
    // exception below.
    PyEval_RestoreThread(state);
    if (interrupted) {
        // An interrupted wait reaches the script as KeyboardInterrupt.
        PyErr_SetNone(PyExc_KeyboardInterrupt);
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyObject* getSkinDir(PyObject*, PyObject*, PyObject*)
{
    QString folder;
    // If withXbmcPlugin returns false, null is returned and the lambda's result is not used.
    // Otherwise the answer is the add-on path with "/skin" appended.
    if (!withXbmcPlugin("xbmc.getSkinDir", [&](XbmcPlugin* plugin) { folder = plugin->path(); })) {
        return nullptr;
    }
    return pythonString(folder + QStringLiteral("/skin"));
}

PyObject* getLanguage(PyObject*, PyObject*, PyObject*)
{
    return pythonString(QStringLiteral("English"));
}

PyObject* getInfoLabel(PyObject*, PyObject* args)
{
    const char* tag = nullptr;
    if (!PyArg_ParseTuple(args, "s", &tag)) {
        return nullptr;
    }
    // The tag is lower-cased before the comparison, so 'System.BuildVersion' matches as well.
    // Emptiness is checked after the conversion.
    const QString text = QString::fromUtf8(tag).toLower();
    if (text.isEmpty()) {
        return refuseEmptyText("getInfoLabel");
    }
    // This is the only label with an answer; every other non-empty tag gives ''.
    if (text == QLatin1String("system.buildversion")) {
        return pythonString(QStringLiteral("10.1") + QStringLiteral(" Git:") +
                            QStringLiteral("Unknown"));
    }
    return pythonString(QString());
}

PyObject* getInfoImage(PyObject*, PyObject* args)
{
    const char* tag = nullptr;
    if (!PyArg_ParseTuple(args, "s", &tag)) {
        return nullptr;
    }
    // Emptiness is tested on the first byte of the UTF-8 argument; any non-empty tag gives ''.
    if (*tag == '\0') {
        return refuseEmptyText("getInfoImage");
    }
    return pythonString(QString());
}

PyObject* getCondVisibility(PyObject*, PyObject* args)
{
    const char* condition = nullptr;
    if (!PyArg_ParseTuple(args, "s", &condition)) {
        return nullptr;
    }
    // Every condition is reported as false.
    return truthValue(false);
}

PyObject* getCacheThumbName(PyObject*, PyObject* args)
{
    PyObject* value = nullptr;
    if (!PyArg_ParseTuple(args, "O", &value)) {
        return nullptr;
    }
    const QString text = pythonObjectText(value);
    if (text.isEmpty()) {
        return refuseEmptyText("getCacheThumbName");
    }
    utilities::StringCrc32 crc;
    // The CRC is taken over the lower-cased text, so names that differ only in case get the same
    // thumbnail name: the CRC result in decimal followed by ".tbn".
    crc.addLowerCase(text);
    return pythonString(QString::number(crc.result()) + QStringLiteral(".tbn"));
}

PyObject* translatePath(PyObject*, PyObject* args)
{
    PyObject* value = nullptr;
    if (!PyArg_ParseTuple(args, "O", &value)) {
        return nullptr;
    }
    QString text = pythonObjectText(value);
    if (text.isEmpty()) {
        return refuseEmptyText("translatePath");
    }
    QString addOnFolder;
    bool found = false;
    {
        // currentPlugin is read only while the ModelCall guard is alive. When the guard refuses,
        // call.refuse() supplies the return value and no path is built.
        ModelCall call("xbmc.translatePath");
        if (!call) {
            return call.refuse();
        }
        if (currentPlugin != nullptr) {
            addOnFolder = currentPlugin->path();
            found = true;
        }
    }
    // With no current add-on, the error comes from raiseNoAddOn rather than a fallback path.
    if (!found) {
        return raiseNoAddOn("xbmc.translatePath");
    }
    const QString profile = XbmcPlugin::profilePath();
    const QString temporary = QDir::tempPath();
    const QString current = QDir::currentPath();
    static const QString kSpecial = QStringLiteral("special://");
    if (text.startsWith(kSpecial)) {
        text = text.mid(kSpecial.size());
    }
    auto matches = [&text](const QString& key) { return utilities::isSamePath(text, key); };
    QString answer;
    // The branches are tried in order and the first match wins. mid(4) and mid(7) drop the length
    // of the matched key ('path' and 'temp' are 4 characters, 'profile' is 7) and keep whatever
    // follows it.
    if (matches(QStringLiteral("path"))) {
        answer = addOnFolder + text.mid(4);
    } else if (matches(QStringLiteral("profile"))) {
        answer = profile + text.mid(7);
    } else if (matches(profile)) {
        answer = text;
    } else if (matches(QStringLiteral("temp"))) {
        answer = temporary + text.mid(4);
    } else if (matches(temporary) || matches(addOnFolder)) {
        answer = text;
    } else if (matches(current)) {
        // A text matching the current directory has that prefix replaced by the add-on folder, cut
        // by the length of current.
        answer = addOnFolder + text.mid(current.size());
    } else {
        // Any text that matches none of the keys maps to the add-on folder itself.
        answer = addOnFolder;
    }
    return pythonString(answer);
}

PyObject* getRegion(PyObject*, PyObject* args, PyObject* kwargs)
{
    static const char* const names[] = {"id", nullptr};
    const char* id = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s", keywords(names), &id)) {
        return nullptr;
    }
    // Each row pairs an id with its fixed answer. qstrcmp matches exactly and is case-sensitive,
    // so 'DateLong' is unknown and gives ''.
    static const char* const regions[][2] = {{"datelong", "%A %B %d %Y"}, {"dateshort", "%m %d %Y"},
                                             {"tempunit", "20027"},       {"speedunit", "20200"},
                                             {"time", "%H %M %S %I %p"},  {"meridiem", "am pm"}};
    for (const auto& region : regions) {
        if (qstrcmp(region[0], id) == 0) {
            return pythonString(QString::fromLatin1(region[1]));
        }
    }
    return pythonString(QString());
}

PyObject* skinHasImage(PyObject*, PyObject* args, PyObject* kwargs)
{
    static const char* const names[] = {"image", nullptr};
    const char* image = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s", keywords(names), &image)) {
        return nullptr;
    }
    // Every image is reported as missing.
    return truthValue(false);
}

// output and log share one handler.
PyMethodDef moduleMethods[] = {
    {"output", withKeywords(logMessage), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"log", withKeywords(logMessage), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"executebuiltin", executeBuiltin, METH_VARARGS, nullptr},
    {"sleep", sleep, METH_VARARGS, nullptr},
    {"getSkinDir", withKeywords(getSkinDir), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"getLanguage", withKeywords(getLanguage), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"getInfoLabel", getInfoLabel, METH_VARARGS, nullptr},
    {"getInfoImage", getInfoImage, METH_VARARGS, nullptr},
    {"getCondVisibility", getCondVisibility, METH_VARARGS, nullptr},
    {"getCacheThumbName", getCacheThumbName, METH_VARARGS, nullptr},
    {"translatePath", translatePath, METH_VARARGS, nullptr},
    {"getRegion", withKeywords(getRegion), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"skinHasImage", withKeywords(skinHasImage), METH_VARARGS | METH_KEYWORDS, nullptr},
    {nullptr, nullptr, 0, nullptr}};

// Player

int playerInit(PyObject*, PyObject* args, PyObject*)
{
    int core = 0;
    // Player accepts only an optional int player core, which it does not keep.
    return PyArg_ParseTuple(args, "|i", &core) ? 0 : -1;
}

PyObject* playerPlay(PyObject*, PyObject* args, PyObject* kwargs)
{
    static const char* const names[] = {"item", "listitem", "windowed", nullptr};
    PyObject* item = nullptr;
    PyObject* listItem = nullptr;
    // Format "b" fills an unsigned char and rejects values outside 0..255.
    unsigned char windowed = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OOb", keywords(names), &item, &listItem,
                                     &windowed)) {
        return nullptr;
    }
    // What goes to the listing, taken from the script's objects first.
    QList<XbmcItemRecord> records;
    bool fromPlayList = false;
    // There are four cases. With item and listitem, the ListItem's record is copied and gets item
    // as its path if it has none. A str or bytes item becomes a record holding only a path. A
    // PlayList item offers the whole shared list. Anything else, including no arguments, returns
    // None and lists nothing.
    if (item != nullptr && listItem != nullptr) {
        const XbmcItemRecord* given = listItemRecord(listItem);
        if (given == nullptr) {
            return raiseTypeError("play() takes an xbmcgui.ListItem as listitem");
        }
        // The record is copied, so the script's ListItem is not modified here.
        XbmcItemRecord record = *given;
        if (record.path.isEmpty()) {
            record.path = pythonObjectText(item);
        }
        records.append(record);
    } else if (item != nullptr && (PyUnicode_Check(item) || PyBytes_Check(item))) {
        XbmcItemRecord record;
        record.path = pythonObjectText(item);
        records.append(record);
    } else if (item != nullptr && PyObject_TypeCheck(item, &playListType)) {
        fromPlayList = true;
    } else {
        Py_RETURN_NONE;
    }
    // all stays true only if every addItem succeeds. Because the call comes before && all, every
    // playlist record is still offered after a failure. An empty playlist gives True.
    bool all = true;
    if (!withXbmcPlugin("xbmc.Player.play", [&](XbmcPlugin* plugin) {
            if (fromPlayList) {
                for (const XbmcItemRecord* record : qAsConst(sharedPlayListItems)) {
                    all = plugin->addItem(0, record, 1) && all;
                }
            } else {
                all = plugin->addItem(0, &records.first(), 1);
            }
        })) {
        return nullptr;
    }
    return truthValue(all);
}

PyMethodDef playerMethods[] = {
    {"play", withKeywords(playerPlay), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"isPlayingVideo", withKeywords(answerZero), METH_VARARGS | METH_KEYWORDS,
     "isPlayingVideo() -- returns True if xbmc is playing a video."},
    {nullptr, nullptr, 0, nullptr}};

// PlayList: every object shows the one shared list.

QList<XbmcItemRecord*>& itemsOf(PyObject* self)
{
    return *reinterpret_cast<PlayListObject*>(self)->items;
}

int playListInit(PyObject* self, PyObject* args, PyObject*)
{
    int number = 0;
    // The list number is required, and only 0 and 1 are accepted; both give the same shared list.
    if (!PyArg_ParseTuple(args, "i", &number)) {
        return -1;
    }
    if (number != 0 && number != 1) {
        // An unknown number raises TypeError, and -1 tells Python that construction failed.
        raiseTypeError("PlayList does not exist");
        return -1;
    }
    // playListNew already set this pointer, so an object made through __new__ alone still has a
    // valid list.
    reinterpret_cast<PlayListObject*>(self)->items = &sharedPlayListItems;
    return 0;
}

PyObject* playListNew(PyTypeObject* type, PyObject*, PyObject*)
{
    PyObject* self = type->tp_alloc(type, 0);
    if (self != nullptr) {
        reinterpret_cast<PlayListObject*>(self)->items = &sharedPlayListItems;
    }
    return self;
}

PyObject* playListAdd(PyObject* self, PyObject* args, PyObject* kwargs)
{
    static const char* const names[] = {"url", "listitem", "index", nullptr};
    PyObject* url = nullptr;
    PyObject* listItem = nullptr;
    // The default of -1 means append.
    long index = -1;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|Ol", keywords(names), &url, &listItem,
                                     &index)) {
        return nullptr;
    }
    const QString text = pythonObjectText(url);
    if (text.isEmpty()) {
        return refuseEmptyText("add");
    }
    // The shared list feeds the listings of later runs.
    if (ModelCall call("xbmc.PlayList.add"); !call) {
        return call.refuse();
    }
    // The shared list owns the new record, and playListClear frees it with qDeleteAll.
    auto* record = new XbmcItemRecord;
    // For an exact ListItem, the url is first written into the script's own record, so the
    // script's object changes too, and then copied. A missing ListItem, a subclass instance or any
    // other object gives a record whose label and path are both the url.
    if (isExactListItem(listItem)) {
        XbmcItemRecord* own = listItemRecord(listItem);
        own->path = text;
        *record = *own;
    } else {
        record->label = text;
        record->path = text;
    }
    QList<XbmcItemRecord*>& items = itemsOf(self);
    // An index outside the list appends. With 3 items, index 99 or -1 appends as the fourth item,
    // while index 1 inserts before the current second item.
    if (index < 0 || index >= items.size()) {
        items.append(record);
    } else {
        items.insert(int(index), record);
    }
    Py_RETURN_NONE;
}

PyObject* playListClear(PyObject* self, PyObject*, PyObject*)
{
    // A refused clear leaves the list untouched.
    if (ModelCall call("xbmc.PlayList.clear"); !call) {
        return call.refuse();
    }
    // The records are deleted before the pointers are dropped; the other order would lose the only
    // references to them.
    qDeleteAll(itemsOf(self));
    itemsOf(self).clear();
    Py_RETURN_NONE;
}

PyObject* playListSize(PyObject* self, PyObject*, PyObject*)
{
    // size() and len() read the same shared list.
    return PyLong_FromLong(itemsOf(self).size());
}

Py_ssize_t playListLength(PyObject* self)
{
    return itemsOf(self).size();
}

PyObject* playListItem(PyObject* self, PyObject* key)
{
    if (!PyLong_Check(key)) {
        return raiseTypeError("playlist indices must be integers");
    }
    Py_ssize_t index = PyLong_AsSsize_t(key);
    // -1 is also a valid result, so only a pending exception marks a failed conversion, such as a
    // value too large for Py_ssize_t.
    if (index == -1 && PyErr_Occurred()) {
        return nullptr;
    }
    const QList<XbmcItemRecord*>& items = itemsOf(self);
    // Negative indices count from the end; with 3 items, -1 becomes 2.
    if (index < 0) {
        index += items.size();
    }
    if (index < 0 || index >= items.size()) {
        // An index that is still outside the list raises TypeError, not IndexError.
        return raiseTypeError("array out of bound");
    }
    // Each read builds a fresh ListItem holding a copy, so edits to it leave the shared list
    // unchanged.
    return newListItem(*items.at(int(index)));
}

// Supports len() and indexing only; assigning to an item is not provided.
PyMappingMethods playListMapping = {playListLength, playListItem, nullptr};

PyMethodDef playListMethods[] = {
    {"add", withKeywords(playListAdd), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"load", withKeywords(answerNone), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"remove", withKeywords(answerNone), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"clear", withKeywords(playListClear), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"size", withKeywords(playListSize), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"shuffle", withKeywords(answerNone), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"unshuffle", withKeywords(answerNone), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"getposition", withKeywords(answerZero), METH_VARARGS | METH_KEYWORDS, nullptr},
    {nullptr, nullptr, 0, nullptr}};

bool readyTypes()
{
    // The same static flag as in xbmcgui: setup is skipped after one success and retried after a
    // failure.
    static bool ready = false;
    if (ready) {
        return true;
    }
    initPythonTypeObject(&playListType, "xbmc.PlayList", sizeof(PlayListObject), playListMethods);
    playListType.tp_as_mapping = &playListMapping;
    playListType.tp_new = playListNew;
    playListType.tp_init = playListInit;

    // Player objects carry no state, only the object header.
    initPythonTypeObject(&playerType, "xbmc.Player", sizeof(PyObject), playerMethods);
    playerType.tp_new = PyType_GenericNew;
    playerType.tp_init = playerInit;

    ready = PyType_Ready(&playListType) == 0 && PyType_Ready(&playerType) == 0;
    return ready;
}

struct IntConstant
{
    const char* name;
    int value;
};

// Integer constants added to the module under these names, for example PLAYLIST_VIDEO as 1 and
// LOGERROR as 4.
const IntConstant kConstants[] = {{"PLAYLIST_MUSIC", 0},
                                  {"PLAYLIST_VIDEO", 1},
                                  {"PLAYER_CORE_AUTO", 0},
                                  {"PLAYER_CORE_DVDPLAYER", 1},
                                  {"PLAYER_CORE_MPLAYER", 2},
                                  {"PLAYER_CORE_PAPLAYER", 3},
                                  {"LOGDEBUG", 0},
                                  {"LOGINFO", 1},
                                  {"LOGNOTICE", 2},
                                  {"LOGWARNING", 3},
                                  {"LOGERROR", 4},
                                  {"LOGSEVERE", 5},
                                  {"LOGFATAL", 6},
                                  {"LOGNONE", 7}};

} // namespace

PyObject* initXbmcModule()
{
    if (!readyTypes()) {
        return nullptr;
    }
    PyObject* module = addPythonModule("xbmc", moduleMethods);
    if (module == nullptr) {
        return nullptr;
    }
    // The references are taken before adding, because PyModule_AddObject takes them over on
    // success.
    Py_INCREF(&playerType);
    Py_INCREF(&playListType);
    if (PyModule_AddObject(module, "Player", reinterpret_cast<PyObject*>(&playerType)) < 0 ||
        PyModule_AddObject(module, "PlayList", reinterpret_cast<PyObject*>(&playListType)) < 0) {
        Py_DECREF(module);
        return nullptr;
    }
    for (const IntConstant& constant : kConstants) {
        addPythonIntConstant(module, constant.name, constant.value);
    }
    return module;
}
