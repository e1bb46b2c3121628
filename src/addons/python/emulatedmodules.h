#pragma once

#include <functional>

#include <QString>

#include "python/pythonapi.h"

struct XbmcItemRecord;

// The emulated modules xbmc, xbmcaddon, xbmcgui and xbmcplugin.

// Makes them known to the interpreter; before it starts.
void registerEmulatedModules();
// Readies them in the order the scripts expect, as they were first made;
// every run.
void importEmulatedModules();
// Before the interpreter is finalised.
void forgetEmulatedModules();

PyObject* initXbmcPluginModule();
PyObject* initXbmcGuiModule();
PyObject* initXbmcModule();
PyObject* initXbmcAddonModule();

// xbmcgui.ListItem, shared by the modules that take or give list items.
// The record of a ListItem or of an instance of a subclass; null otherwise.
XbmcItemRecord* listItemRecord(PyObject* object);
// Whether the object is a ListItem itself (not of a subclass).
bool isExactListItem(PyObject* object);
// A new ListItem holding a copy of the record.
PyObject* newListItem(const XbmcItemRecord& record);

// Raises TypeError with the message; returns null for the caller to return.
PyObject* raiseTypeError(const char* message);
// For a function called with no add-on to work on: a RuntimeError naming it.
PyObject* raiseNoAddOn(const char* function);

// Keyword lists as the argument parser wants them.
inline char** keywords(const char* const* names)
{
    return const_cast<char**>(names);
}

// A function taking keywords, in the form of a method table's entry.
template <typename Function> PyCFunction withKeywords(Function function)
{
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void*>(function));
}

// Functions that accept anything and answer a fixed value.
PyObject* answerNone(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* answerZero(PyObject* self, PyObject* args, PyObject* kwargs);

// Truth values of the modules are the integers 0 and 1.
PyObject* truthValue(bool value);

class XbmcPlugin;
// The active add-on when it is an XBMC add-on, else null. Read it, and
// currentPlugin, only inside a ModelCall.
XbmcPlugin* currentXbmcPlugin();
// Runs work on the active XBMC add-on within one ModelCall named function.
// False, with the Python error set, when the calling run has ended (the
// call's refusal) or no XBMC add-on is active (raiseNoAddOn). Keep Python
// code out of work: the end of a run waits for the calls inside.
bool withXbmcPlugin(const char* function, const std::function<void(XbmcPlugin*)>& work);
