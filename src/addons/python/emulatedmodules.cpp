#include "python/emulatedmodules.h"

#include <iterator>

#include <QDebug>

#include "baseplugin.h"
#include "python/pythonhost.h"
#include "xbmc/xbmcplugin.h"

namespace {

struct ModuleEntry
{
    const char* name;
    PyObject* (*init)();
};

// The order in which every run readies them.
const ModuleEntry kModules[] = {{"xbmcplugin", initXbmcPluginModule},
                                {"xbmcgui", initXbmcGuiModule},
                                {"xbmc", initXbmcModule},
                                {"xbmcaddon", initXbmcAddonModule}};

// Each module object and its contents as first made: every run gets them back
// as they were, so a script that deletes or rebinds a name harms no later run.
struct KeptModule
{
    PyObject* module = nullptr;
    PyObject* contents = nullptr;
};
KeptModule keptModules[std::size(kModules)];

} // namespace

void registerEmulatedModules()
{
    for (const ModuleEntry& module : kModules) {
        PyImport_AppendInittab(module.name, module.init);
    }
}

void importEmulatedModules()
{
    PyObject* loaded = PyImport_GetModuleDict(); // borrowed
    for (size_t i = 0; i < std::size(kModules); ++i) {
        KeptModule& kept = keptModules[i];
        if (kept.module == nullptr) {
            PyObject* module = PyImport_ImportModule(kModules[i].name);
            PyObject* contents =
                module != nullptr ? PyDict_Copy(PyModule_GetDict(module)) : nullptr;
            if (contents == nullptr) {
                PyErr_Clear(); // the script's own import reports it
                Py_XDECREF(module);
                continue;
            }
            kept = {module, contents};
            continue;
        }
        // In place: modules that imported it earlier see the fresh one too.
        PyObject* dictionary = PyModule_GetDict(kept.module);
        PyDict_Clear(dictionary);
        if (PyDict_Update(dictionary, kept.contents) < 0 ||
            PyDict_SetItemString(loaded, kModules[i].name, kept.module) < 0) {
            qWarning() << "importEmulatedModules: cannot restore" << kModules[i].name;
            PyErr_Clear();
        }
    }
}

void forgetEmulatedModules()
{
    for (KeptModule& kept : keptModules) {
        Py_CLEAR(kept.contents);
        Py_CLEAR(kept.module);
    }
}

PyObject* raiseTypeError(const char* message)
{
    PyErr_SetString(PyExc_TypeError, message);
    return nullptr;
}

PyObject* raiseNoAddOn(const char* function)
{
    PyErr_Format(PyExc_RuntimeError, "%s: no XBMC add-on is active", function);
    return nullptr;
}

PyObject* answerNone(PyObject*, PyObject*, PyObject*)
{
    Py_RETURN_NONE;
}

PyObject* answerZero(PyObject*, PyObject*, PyObject*)
{
    return PyLong_FromLong(0);
}

PyObject* truthValue(bool value)
{
    return PyLong_FromLong(value ? 1 : 0);
}

XbmcPlugin* currentXbmcPlugin()
{
    return dynamic_cast<XbmcPlugin*>(currentPlugin);
}

bool withXbmcPlugin(const char* function, const std::function<void(XbmcPlugin*)>& work)
{
    {
        ModelCall call(function);
        if (!call) {
            call.refuse();
            return false;
        }
        if (XbmcPlugin* plugin = currentXbmcPlugin()) {
            work(plugin);
            return true;
        }
    }
    raiseNoAddOn(function);
    return false;
}
