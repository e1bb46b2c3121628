#include "python/emulatedmodules.h"

#include "baseplugin.h"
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

} // namespace

void registerEmulatedModules()
{
    for (const ModuleEntry& module : kModules) {
        PyImport_AppendInittab(module.name, module.init);
    }
}

void importEmulatedModules()
{
    for (const ModuleEntry& module : kModules) {
        PyObject* imported = PyImport_ImportModule(module.name);
        if (imported == nullptr) {
            PyErr_Clear(); // the script's own import reports it
        }
        Py_XDECREF(imported);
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
