// The emulated module xbmcplugin: how a script hands its listing over.

#include "python/emulatedmodules.h"
#include "python/pythonhost.h"
#include "xbmc/xbmcitemrecord.h"
#include "xbmc/xbmcplugin.h"

namespace {

// Requires the exact ListItem type. A non-empty url overwrites the script's ListItem path in
// place, and isFolder is stored on it before the record is offered to the plugin with the given
// handle and totalItems.
PyObject* addDirectoryItem(PyObject*, PyObject* args, PyObject* kwargs)
{
    static const char* const names[] = {"handle",   "url",        "listitem",
                                        "isFolder", "totalItems", nullptr};
    int handle = 0;
    PyObject* url = nullptr;
    PyObject* listItem = nullptr;
    unsigned char isFolder = 0;
    long totalItems = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "iOO|bl", keywords(names), &handle, &url,
                                     &listItem, &isFolder, &totalItems)) {
        return nullptr;
    }
    // A subclass instance is rejected here, while addDirectoryItems and setResolvedUrl accept one.
    if (!isExactListItem(listItem)) {
        return raiseTypeError("addDirectoryItem() takes an xbmcgui.ListItem");
    }
    XbmcItemRecord* record = listItemRecord(listItem);
    const QString urlText = pythonObjectText(url);
    if (!urlText.isEmpty()) {
        record->path = urlText;
    }
    // isFolder defaults to 0, so an item is not a folder unless stated.
    record->isFolder = isFolder != 0;
    bool added = false;
    {
        // The plugin is looked up only while the guard is alive. With no current XBMC plugin the
        // call answers False instead of raising.
        ModelCall call("xbmcplugin.addDirectoryItem");
        if (!call) {
            return call.refuse();
        }
        XbmcPlugin* plugin = currentXbmcPlugin();
        added = plugin != nullptr && plugin->addItem(handle, record, int(totalItems));
    }
    return truthValue(added);
}

PyObject* addDirectoryItems(PyObject*, PyObject* args, PyObject* kwargs)
{
    static const char* const names[] = {"handle", "items", "totalItems", nullptr};
    // One name serves both the access check and the ModelCall, so errors from either report the
    // same function.
    static const char* const kFunction = "xbmcplugin.addDirectoryItems";
    int handle = 0;
    PyObject* items = nullptr;
    long totalItems = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "iO|l", keywords(names), &handle, &items,
                                     &totalItems)) {
        return nullptr;
    }
    if (!PyList_Check(items)) {
        return raiseTypeError("addDirectoryItems() takes the items as a list");
    }
    // Whether the active add-on is an XBMC add-on this thread may reach.
    if (!withXbmcPlugin(kFunction, [](XbmcPlugin*) {})) {
        return nullptr;
    }
    // The entries are read first (parsing them may run the script's code),
    // then handed over together; those before a bad one are delivered.
    QList<XbmcItemRecord> entries;
    bool failed = false;
    // The size is read on every pass, since the list can change while its entries are parsed. The
    // loop stops at the first bad entry.
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items) && !failed; ++i) {
        PyObject* entry = PyList_GET_ITEM(items, i);
        PyObject* url = nullptr;
        PyObject* listItem = nullptr;
        unsigned char isFolder = 0;
        // Each entry must be a tuple of url, ListItem and an optional isFolder. For example, [(u1,
        // li1), (u2, 5), (u3, li3)] delivers li1, raises TypeError on the second entry and never
        // reads the third.
        if (!PyTuple_Check(entry)) {
            raiseTypeError("addDirectoryItems() takes (url, listitem[, isFolder]) tuples");
            failed = true;
        } else if (!PyArg_ParseTuple(entry, "OO|b", &url, &listItem, &isFolder)) {
            failed = true;
        } else if (XbmcItemRecord* record = listItemRecord(listItem)) {
            record->isFolder = isFolder != 0;
            const QString urlText = pythonObjectText(url);
            if (!urlText.isEmpty()) {
                record->path = urlText;
            }
            entries.append(*record);
        } else {
            raiseTypeError("addDirectoryItems() takes xbmcgui.ListItem objects");
            failed = true;
        }
    }
    // This becomes true when at least one entry is accepted; each entry is offered with a total of
    // 0.
    bool accepted = false;
    {
        ModelCall call(kFunction);
        if (!call) {
            // Any pending parse error is dropped so that the refusal's own error is the one
            // reported.
            PyErr_Clear();
            return call.refuse();
        }
        XbmcPlugin* plugin = currentXbmcPlugin();
        for (const XbmcItemRecord& record : qAsConst(entries)) {
            if (plugin != nullptr && plugin->addItem(handle, &record, 0)) {
                accepted = true;
            }
        }
    }
    // Entries read before a failure have already been delivered; the parse error is still pending
    // and is raised now.
    if (failed) {
        return nullptr;
    }
    return truthValue(accepted);
}

PyObject* setResolvedUrl(PyObject*, PyObject* args, PyObject* kwargs)
{
    static const char* const names[] = {"handle", "succeeded", "listitem", nullptr};
    int handle = 0;
    unsigned char succeeded = 0;
    PyObject* listItem = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "ibO", keywords(names), &handle, &succeeded,
                                     &listItem)) {
        return nullptr;
    }
    // Subclasses are accepted, and the ListItem's path is what reaches the plugin.
    const XbmcItemRecord* record = listItemRecord(listItem);
    if (record == nullptr) {
        return raiseTypeError("setResolvedUrl() takes an xbmcgui.ListItem");
    }
    if (!withXbmcPlugin("xbmcplugin.setResolvedUrl",
                        [&](XbmcPlugin* plugin) { plugin->setResolvedUrl(record->path); })) {
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyObject* getSetting(PyObject*, PyObject* args, PyObject* kwargs)
{
    static const char* const names[] = {"handle", "id", nullptr};
    int handle = 0;
    const char* id = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "is", keywords(names), &handle, &id)) {
        return nullptr;
    }
    QString value;
    if (!withXbmcPlugin("xbmcplugin.getSetting", [&](XbmcPlugin* plugin) {
            // Looks up the setting by its id and answers its value text.
            value = plugin->setting(QString::fromUtf8(id)).value;
        })) {
        return nullptr;
    }
    return pythonString(value);
}

PyObject* setContent(PyObject*, PyObject* args, PyObject* kwargs)
{
    static const char* const names[] = {"handle", "content", nullptr};
    int handle = 0;
    const char* content = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "is", keywords(names), &handle, &content)) {
        return nullptr;
    }
    // The handle and the content string are checked for type and otherwise ignored.
    Py_RETURN_NONE;
}

// Functions bound to answerNone accept any arguments and do nothing.
PyMethodDef moduleMethods[] = {
    {"addDirectoryItem", withKeywords(addDirectoryItem), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"addDirectoryItems", withKeywords(addDirectoryItems), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"endOfDirectory", withKeywords(answerNone), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"setResolvedUrl", withKeywords(setResolvedUrl), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"addSortMethod", withKeywords(answerNone), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"getSetting", withKeywords(getSetting), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"setSetting", withKeywords(answerNone), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"setContent", withKeywords(setContent), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"setPluginCategory", withKeywords(answerNone), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"setPluginFanart", withKeywords(answerNone), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"setProperty", withKeywords(answerNone), METH_VARARGS | METH_KEYWORDS, nullptr},
    {nullptr, nullptr, 0, nullptr}};

struct SortMethod
{
    const char* name;
    int value;
};

// The values are not contiguous: 16, 19, 24, 25 and 32 to 34 have no name here.
const SortMethod kSortMethods[] = {{"SORT_METHOD_NONE", 0},
                                   {"SORT_METHOD_LABEL", 1},
                                   {"SORT_METHOD_LABEL_IGNORE_THE", 2},
                                   {"SORT_METHOD_DATE", 3},
                                   {"SORT_METHOD_SIZE", 4},
                                   {"SORT_METHOD_FILE", 5},
                                   {"SORT_METHOD_DRIVE_TYPE", 6},
                                   {"SORT_METHOD_TRACKNUM", 7},
                                   {"SORT_METHOD_DURATION", 8},
                                   {"SORT_METHOD_TITLE", 9},
                                   {"SORT_METHOD_TITLE_IGNORE_THE", 10},
                                   {"SORT_METHOD_ARTIST", 11},
                                   {"SORT_METHOD_ARTIST_IGNORE_THE", 12},
                                   {"SORT_METHOD_ALBUM", 13},
                                   {"SORT_METHOD_ALBUM_IGNORE_THE", 14},
                                   {"SORT_METHOD_GENRE", 15},
                                   {"SORT_METHOD_VIDEO_YEAR", 17},
                                   {"SORT_METHOD_VIDEO_RATING", 18},
                                   {"SORT_METHOD_PROGRAM_COUNT", 20},
                                   {"SORT_METHOD_PLAYLIST_ORDER", 21},
                                   {"SORT_METHOD_EPISODE", 22},
                                   {"SORT_METHOD_VIDEO_TITLE", 23},
                                   {"SORT_METHOD_PRODUCTIONCODE", 26},
                                   {"SORT_METHOD_SONG_RATING", 27},
                                   {"SORT_METHOD_MPAA_RATING", 28},
                                   {"SORT_METHOD_VIDEO_RUNTIME", 29},
                                   {"SORT_METHOD_STUDIO", 30},
                                   {"SORT_METHOD_STUDIO_IGNORE_THE", 31},
                                   {"SORT_METHOD_UNSORTED", 35},
                                   {"SORT_METHOD_BITRATE", 36}};

} // namespace

PyObject* initXbmcPluginModule()
{
    // Unlike the other two modules, this one defines no types, so there is nothing to ready first.
    PyObject* module = addPythonModule("xbmcplugin", moduleMethods);
    if (module == nullptr) {
        return nullptr;
    }
    for (const SortMethod& method : kSortMethods) {
        addPythonIntConstant(module, method.name, method.value);
    }
    return module;
}
