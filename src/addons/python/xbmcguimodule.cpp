// The emulated module xbmcgui: list items, dialogs and windows.

#include <QMap>

#include "python/emulatedmodules.h"
#include "python/pythonhost.h"
#include "xbmc/xbmcitemrecord.h"

namespace {

struct ListItemObject
{
    PyObject base;
    // Owned by this object: listItemNew allocates it and listItemDealloc deletes it. newListItem
    // overwrites it by copy, and listItemRecord hands the raw pointer to the other modules, which
    // write path and isFolder straight into it.
    XbmcItemRecord* record;
};

// Python instance layout of xbmcgui.Window: the object header, the id given to the constructor,
// and a heap map of properties that exists from allocation to deallocation.
struct WindowObject
{
    PyObject base;
    int id;
    // clearProperty stores an empty string rather than removing the key, so a cleared key stays in
    // the map.
    QMap<QString, QString>* properties; // keys in lower case
};

// These start zeroed and readyTypes fills them. listItemRecord and isExactListItem treat a null
// tp_name on listItemType as not set up yet and report no match.
PyTypeObject listItemType{};
PyTypeObject dialogType{};
PyTypeObject windowType{};

// Casts without any type check, so the caller must already know that self is a ListItemObject.
XbmcItemRecord& recordOf(PyObject* self)
{
    return *reinterpret_cast<ListItemObject*>(self)->record;
}

// Serves ListItem.getProperty: ignores all arguments and returns an empty str, since
// ListItem.setProperty stores nothing.
PyObject* answerEmptyText(PyObject*, PyObject*, PyObject*)
{
    return pythonString(QString());
}

// ListItem

PyObject* listItemNew(PyTypeObject* type, PyObject*, PyObject*)
{
    PyObject* self = type->tp_alloc(type, 0);
    // A failed allocation returns null to Python and creates no record.
    if (self != nullptr) {
        reinterpret_cast<ListItemObject*>(self)->record = new XbmcItemRecord;
    }
    return self;
}

int listItemInit(PyObject* self, PyObject* args, PyObject* kwargs)
{
    // The order of these names matches the fields array below, and all five are optional,
    // positionally or by keyword.
    static const char* const names[] = {"label",          "label2", "iconImage",
                                        "thumbnailImage", "path",   nullptr};
    // Slots start null, so an argument the caller leaves out leaves its field as listItemNew
    // created it.
    PyObject* values[5] = {};
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OOOOO", keywords(names), &values[0],
                                     &values[1], &values[2], &values[3], &values[4])) {
        return -1;
    }
    XbmcItemRecord& record = recordOf(self);
    // Index i here pairs with names[i]. For example, ListItem("A", path="x") fills values[0] and
    // values[4] and sets only label and path.
    QString* fields[5] = {&record.label, &record.label2, &record.iconImage, &record.thumbnailImage,
                          &record.path};
    for (int i = 0; i < 5; ++i) {
        if (values[i] != nullptr) {
            *fields[i] = pythonObjectText(values[i]);
        }
    }
    return 0;
}

void listItemDealloc(PyObject* self)
{
    // The record is deleted before tp_free releases the memory that holds the pointer to it.
    delete reinterpret_cast<ListItemObject*>(self)->record;
    Py_TYPE(self)->tp_free(self);
}

PyObject* listItemGetLabel(PyObject* self, PyObject*, PyObject*)
{
    return pythonString(recordOf(self).label);
}

PyObject* listItemGetLabel2(PyObject* self, PyObject*, PyObject*)
{
    return pythonString(recordOf(self).label2);
}

// One body serves every plain text setter: the template argument selects the member, so setLabel
// writes label and setIconImage writes iconImage. Any object is accepted and turned into text by
// pythonObjectText.
template <QString XbmcItemRecord::*field> PyObject* listItemSetText(PyObject* self, PyObject* args)
{
    PyObject* value = nullptr;
    if (!PyArg_ParseTuple(args, "O", &value)) {
        return nullptr;
    }
    recordOf(self).*field = pythonObjectText(value);
    Py_RETURN_NONE;
}

// Registered as METH_O, so value is the single argument itself and no tuple parsing is needed.
PyObject* listItemSetPath(PyObject* self, PyObject* value)
{
    recordOf(self).path = pythonObjectText(value);
    Py_RETURN_NONE;
}

// Entries bound to answerNone, answerZero or answerEmptyText accept any arguments and keep
// nothing, so isSelected always gives 0 and getProperty always gives ''.
PyMethodDef listItemMethods[] = {
    {"getLabel", withKeywords(listItemGetLabel), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"setLabel", listItemSetText<&XbmcItemRecord::label>, METH_VARARGS, nullptr},
    {"getLabel2", withKeywords(listItemGetLabel2), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"setLabel2", listItemSetText<&XbmcItemRecord::label2>, METH_VARARGS, nullptr},
    {"setIconImage", listItemSetText<&XbmcItemRecord::iconImage>, METH_VARARGS, nullptr},
    {"setThumbnailImage", listItemSetText<&XbmcItemRecord::thumbnailImage>, METH_VARARGS, nullptr},
    {"select", withKeywords(answerNone), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"isSelected", withKeywords(answerZero), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"setInfo", withKeywords(answerNone), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"setProperty", withKeywords(answerNone), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"getProperty", withKeywords(answerEmptyText), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"addContextMenuItems", withKeywords(answerNone), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"setPath", listItemSetPath, METH_O, nullptr},
    {nullptr, nullptr, 0, nullptr}};

// Dialog: no window is shown; every question answers 0 at once.

int acceptAnything(PyObject*, PyObject*, PyObject*)
{
    // As tp_init it lets Dialog(...) take any arguments without error.
    return 0;
}

PyObject* dialogYesNo(PyObject*, PyObject* args)
{
    // The texts are parsed only to enforce between 2 and 6 positional arguments. Any other count
    // raises TypeError, and a valid call always answers 0.
    PyObject* texts[6] = {};
    if (!PyArg_ParseTuple(args, "OO|OOOO", &texts[0], &texts[1], &texts[2], &texts[3], &texts[4],
                          &texts[5])) {
        return nullptr;
    }
    return PyLong_FromLong(0);
}

PyObject* dialogSelect(PyObject*, PyObject* args)
{
    PyObject* heading = nullptr;
    PyObject* list = nullptr;
    int autoClose = 0;
    if (!PyArg_ParseTuple(args, "OO|i", &heading, &list, &autoClose)) {
        return nullptr;
    }
    // The choices must be a real list, so a tuple raises TypeError even though the answer is fixed
    // at 0, the first entry.
    if (!PyList_Check(list)) {
        return raiseTypeError("select() takes the choices as a list");
    }
    return PyLong_FromLong(0); // the first entry
}

PyObject* dialogOk(PyObject*, PyObject* args)
{
    PyObject* texts[4] = {};
    // ok() takes 2 to 4 positional arguments and, like yesno, always answers 0.
    if (!PyArg_ParseTuple(args, "OO|OO", &texts[0], &texts[1], &texts[2], &texts[3])) {
        return nullptr;
    }
    return PyLong_FromLong(0);
}

PyMethodDef dialogMethods[] = {{"yesno", dialogYesNo, METH_VARARGS, nullptr},
                               {"select", dialogSelect, METH_VARARGS, nullptr},
                               {"ok", dialogOk, METH_VARARGS, nullptr},
                               {nullptr, nullptr, 0, nullptr}};

// Window: a property map nobody reads back.

PyObject* windowNew(PyTypeObject* type, PyObject*, PyObject*)
{
    PyObject* self = type->tp_alloc(type, 0);
    if (self != nullptr) {
        // The map is made at allocation rather than in windowInit, so windowDealloc always has a
        // map to delete, even when windowInit fails on bad arguments.
        reinterpret_cast<WindowObject*>(self)->properties = new QMap<QString, QString>;
    }
    return self;
}

int windowInit(PyObject* self, PyObject* args, PyObject*)
{
    // Window() with no argument gets id 0.
    int id = 0;
    if (!PyArg_ParseTuple(args, "|i", &id)) {
        return -1;
    }
    reinterpret_cast<WindowObject*>(self)->id = id;
    return 0;
}

void windowDealloc(PyObject* self)
{
    delete reinterpret_cast<WindowObject*>(self)->properties;
    Py_TYPE(self)->tp_free(self);
}

PyObject* windowSetProperty(PyObject* self, PyObject* args, PyObject* kwargs)
{
    static const char* const names[] = {"key", "value", nullptr};
    const char* key = nullptr;
    PyObject* value = nullptr;
    // The "s" format requires the key to be a str without embedded NUL characters. The value may
    // be any object.
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "sO", keywords(names), &key, &value)) {
        return nullptr;
    }
    const QString text = pythonObjectText(value);
    // Empty text is refused with ValueError, so setProperty('k', '') fails and clearProperty is
    // the only way to blank a key.
    if (text.isEmpty()) {
        PyErr_SetString(PyExc_ValueError, "setProperty() needs a value with text");
        return nullptr;
    }
    // Keys are lower-cased, so 'Foo' and 'foo' share one entry, and insert replaces any earlier
    // value.
    reinterpret_cast<WindowObject*>(self)->properties->insert(QString::fromUtf8(key).toLower(),
                                                              text);
    Py_RETURN_NONE;
}

PyObject* windowClearProperty(PyObject* self, PyObject* args, PyObject* kwargs)
{
    static const char* const names[] = {"key", nullptr};
    const char* key = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s", keywords(names), &key)) {
        return nullptr;
    }
    reinterpret_cast<WindowObject*>(self)->properties->insert(QString::fromUtf8(key).toLower(),
                                                              QString());
    Py_RETURN_NONE;
}

PyMethodDef windowMethods[] = {
    {"setProperty", withKeywords(windowSetProperty), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"clearProperty", withKeywords(windowClearProperty), METH_VARARGS | METH_KEYWORDS, nullptr},
    {nullptr, nullptr, 0, nullptr}};

// Module-level functions with fixed answers: lock and unlock do nothing, and both window id
// queries give 0.
PyMethodDef moduleMethods[] = {
    {"lock", withKeywords(answerNone), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"unlock", withKeywords(answerNone), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"getCurrentWindowId", withKeywords(answerZero), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"getCurrentWindowDialogId", withKeywords(answerZero), METH_VARARGS | METH_KEYWORDS, nullptr},
    {nullptr, nullptr, 0, nullptr}};

bool readyTypes()
{
    // After one full success, later calls skip setup. A failure leaves the flag false, so the next
    // call repeats all three type setups.
    static bool ready = false;
    if (ready) {
        return true;
    }
    initPythonTypeObject(&listItemType, "xbmcgui.ListItem", sizeof(ListItemObject),
                         listItemMethods);
    listItemType.tp_new = listItemNew;
    listItemType.tp_init = listItemInit;
    listItemType.tp_dealloc = listItemDealloc;

    // Dialog objects carry no state beyond the object header, hence sizeof(PyObject).
    initPythonTypeObject(&dialogType, "xbmcgui.Dialog", sizeof(PyObject), dialogMethods);
    dialogType.tp_doc = "Dialog class.\n";
    dialogType.tp_new = PyType_GenericNew;
    dialogType.tp_init = acceptAnything;

    initPythonTypeObject(&windowType, "xbmcgui.Window", sizeof(WindowObject), windowMethods);
    windowType.tp_new = windowNew;
    windowType.tp_init = windowInit;
    windowType.tp_dealloc = windowDealloc;

    // && short-circuits, so if ListItem fails to ready, Dialog and Window are not readied in this
    // attempt.
    ready = PyType_Ready(&listItemType) == 0 && PyType_Ready(&dialogType) == 0 &&
            PyType_Ready(&windowType) == 0;
    return ready;
}

} // namespace

// PyObject_TypeCheck also accepts subclasses of ListItem. The returned pointer aims into the live
// object, is valid only while that object exists, and writes through it change the script's
// ListItem.
XbmcItemRecord* listItemRecord(PyObject* object)
{
    if (object == nullptr || listItemType.tp_name == nullptr ||
        !PyObject_TypeCheck(object, &listItemType)) {
        return nullptr;
    }
    return reinterpret_cast<ListItemObject*>(object)->record;
}

// Unlike listItemRecord, this accepts only the exact ListItem type, so an instance of a subclass
// gives false.
bool isExactListItem(PyObject* object)
{
    return object != nullptr && listItemType.tp_name != nullptr && Py_TYPE(object) == &listItemType;
}

// Builds a ListItem without running tp_init and then copy-assigns the whole record. The result is
// a new reference, or null if allocation failed.
PyObject* newListItem(const XbmcItemRecord& record)
{
    PyObject* item = listItemNew(&listItemType, nullptr, nullptr);
    if (item != nullptr) {
        recordOf(item) = record;
    }
    return item;
}

PyObject* initXbmcGuiModule()
{
    // The types must be ready before the module can expose them.
    if (!readyTypes()) {
        return nullptr;
    }
    PyObject* module = addPythonModule("xbmcgui", moduleMethods);
    if (module == nullptr) {
        return nullptr;
    }
    // Each overlay constant takes its index in this array as its value; for example,
    // ICON_OVERLAY_LOCKED is 3 and ICON_OVERLAY_HD is 8.
    static const char* const overlays[] = {
        "ICON_OVERLAY_NONE",      "ICON_OVERLAY_RAR",         "ICON_OVERLAY_ZIP",
        "ICON_OVERLAY_LOCKED",    "ICON_OVERLAY_HAS_TRAINER", "ICON_OVERLAY_TRAINED",
        "ICON_OVERLAY_UNWATCHED", "ICON_OVERLAY_WATCHED",     "ICON_OVERLAY_HD"};
    // The bound 9 equals the number of names in overlays.
    for (int i = 0; i < 9; ++i) {
        addPythonIntConstant(module, overlays[i], i);
    }
    struct Named
    {
        const char* name;
        PyTypeObject* type;
    };
    // PyModule_AddObject takes over the reference only on success. The reference is therefore
    // added first and given back on failure, together with the module, so nothing half-built is
    // returned.
    for (const Named& entry : {Named{"ListItem", &listItemType}, Named{"Dialog", &dialogType},
                               Named{"Window", &windowType}}) {
        Py_INCREF(entry.type);
        if (PyModule_AddObject(module, entry.name, reinterpret_cast<PyObject*>(entry.type)) < 0) {
            Py_DECREF(entry.type);
            Py_DECREF(module);
            return nullptr;
        }
    }
    return module;
}
