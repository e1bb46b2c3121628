#pragma once

#include <QString>

#include "baseplugin.h"

// Makes an add-on the active one for the length of a scope, as the registry
// does while it is selected.
class ActivePlugin
{
public:
    explicit ActivePlugin(BasePlugin* plugin)
        : m_previous(currentPlugin)
    {
        currentPlugin = plugin;
    }
    ~ActivePlugin() { currentPlugin = m_previous; }
    ActivePlugin(const ActivePlugin&) = delete;
    ActivePlugin& operator=(const ActivePlugin&) = delete;

private:
    BasePlugin* m_previous;
};

// str() of a Python expression evaluated in __main__ on the calling thread,
// or "<error: ...>" when it raises.
QString pythonValue(const QString& expression);
