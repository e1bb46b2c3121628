// The emulated module xbmcaddon: the Addon type, which always stands for the
// active add-on, whatever id it was made with.

#include "baseplugin.h"
#include "python/emulatedmodules.h"
#include "python/pythonhost.h"
#include "xbmc/xbmcplugin.h"

namespace {

// The type object of xbmcaddon.Addon, static for the whole process and readied once by
// initXbmcAddonModule.
PyTypeObject addonType{};

// The id must be a string but is otherwise unused: construction succeeds whenever an add-on is
// active. The ModelCall is scoped to end before raiseNoAddOn runs, keeping that Python work
// outside the admitted call.
int addonInit(PyObject*, PyObject* args, PyObject* kwargs)
{
    static const char* const names[] = {"id", nullptr};
    const char* id = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s", keywords(names), &id)) {
        return -1;
    }
    bool found = false;
    {
        ModelCall call("xbmcaddon.Addon");
        if (!call) {
            // refuse() sets the RuntimeError; its null result is dropped because tp_init reports
            // failure with -1.
            call.refuse();
            return -1;
        }
        found = currentPlugin != nullptr;
    }
    if (!found) {
        raiseNoAddOn("xbmcaddon.Addon");
        return -1;
    }
    return 0;
}

PyObject* getLocalizedString(PyObject*, PyObject* args, PyObject* kwargs)
{
    static const char* const names[] = {"id", nullptr};
    int id = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "i", keywords(names), &id)) {
        return nullptr;
    }
    QString text;
    // The text is copied out inside the callback, and the Python str is built only after
    // withXbmcPlugin returns.
    if (!withXbmcPlugin("xbmcaddon.Addon.getLocalizedString",
                        [&](XbmcPlugin* plugin) { text = plugin->localizedString(id); })) {
        return nullptr;
    }
    return pythonString(text);
}

PyObject* getSetting(PyObject*, PyObject* args, PyObject* kwargs)
{
    static const char* const names[] = {"id", nullptr};
    const char* id = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s", keywords(names), &id)) {
        return nullptr;
    }
    QString value;
    if (!withXbmcPlugin("xbmcaddon.Addon.getSetting", [&](XbmcPlugin* plugin) {
            // effectiveValue is handed the plugin, so the value is resolved against the active
            // add-on.
            value = plugin->setting(QString::fromUtf8(id)).effectiveValue(plugin);
        })) {
        return nullptr;
    }
    return pythonString(value);
}

PyObject* setSetting(PyObject*, PyObject* args, PyObject* kwargs)
{
    static const char* const names[] = {"id", "value", nullptr};
    const char* id = nullptr;
    PyObject* value = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "sO", keywords(names), &id, &value)) {
        return nullptr;
    }
    // The record, and the text read from the Python value, are made before withXbmcPlugin, keeping
    // Python work out of the callback; a value that is neither str nor bytes is stored as empty
    // text.
    XbmcSettingRecord record;
    record.id = QString::fromUtf8(id);
    record.type = XbmcSettingRecord::kAddedByScript;
    record.value = pythonObjectText(value);
    if (!withXbmcPlugin("xbmcaddon.Addon.setSetting", [&](XbmcPlugin* plugin) {
            plugin->setSetting(record); // an empty id changes nothing
        })) {
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyObject* getAddonInfo(PyObject*, PyObject* args, PyObject* kwargs)
{
    static const char* const names[] = {"id", nullptr};
    const char* key = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s", keywords(names), &key)) {
        return nullptr;
    }
    QString answer;
    // Keys are compared in lower case, so "Path" and "path" both give the add-on's path.
    const QString name = QString::fromUtf8(key).toLower();
    if (!withXbmcPlugin("xbmcaddon.Addon.getAddonInfo", [&](XbmcPlugin* plugin) {
            // A key matched by none of these branches leaves answer empty.
            if (name == QLatin1String("id")) {
                answer = plugin->id();
            } else if (name == QLatin1String("name")) {
                answer = plugin->name();
            } else if (name == QLatin1String("path")) {
                answer = plugin->path();
            } else if (name == QLatin1String("version")) {
                answer = plugin->version();
            }
        })) {
        return nullptr;
    }
    // profile and stars do not read the plugin, yet they are answered only after withXbmcPlugin
    // has succeeded; stars is an int, not a str.
    if (name == QLatin1String("profile")) {
        return pythonString(XbmcPlugin::profilePath());
    }
    if (name == QLatin1String("stars")) {
        return PyLong_FromLong(0);
    }
    return pythonString(answer);
}

PyMethodDef addonMethods[] = {
    {"getLocalizedString", withKeywords(getLocalizedString), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"getSetting", withKeywords(getSetting), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"setSetting", withKeywords(setSetting), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"openSettings", withKeywords(answerNone), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"getAddonInfo", withKeywords(getAddonInfo), METH_VARARGS | METH_KEYWORDS, nullptr},
    {nullptr, nullptr, 0, nullptr}};

// The module has no functions of its own; its only content is the Addon type added below.
PyMethodDef noFunctions[] = {{nullptr, nullptr, 0, nullptr}};

} // namespace

PyObject* initXbmcAddonModule()
{
    // A failed PyType_Ready leaves ready false, so a later import tries again; once it succeeds,
    // the type is never set up a second time.
    static bool ready = false;
    if (!ready) {
        // The instance size of a bare PyObject gives Addon objects no state of their own, so every
        // method reaches the active add-on.
        initPythonTypeObject(&addonType, "xbmcaddon.Addon", sizeof(PyObject), addonMethods);
        addonType.tp_new = PyType_GenericNew;
        addonType.tp_init = addonInit;
        ready = PyType_Ready(&addonType) == 0;
        if (!ready) {
            return nullptr;
        }
    }
    PyObject* module = addPythonModule("xbmcaddon", noFunctions);
    if (module == nullptr) {
        return nullptr;
    }
    // PyModule_AddObject takes over the reference only on success, so on failure it is given back
    // by hand along with the module.
    Py_INCREF(&addonType);
    if (PyModule_AddObject(module, "Addon", reinterpret_cast<PyObject*>(&addonType)) < 0) {
        Py_DECREF(&addonType);
        Py_DECREF(module);
        return nullptr;
    }
    PyModule_AddStringConstant(module, "__author__", "Fennow");
    PyModule_AddStringConstant(module, "__date__", "1 May 2010");
    PyModule_AddStringConstant(module, "__version__", "1.0");
    PyModule_AddStringConstant(module, "__credits__", "Fennow's emulation of the XBMC modules");
    PyModule_AddStringConstant(module, "__platform__", "XBOX");
    return module;
}
