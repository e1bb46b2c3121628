#pragma once

#include <QObject>

namespace download::detail {

// Page scripts pass error codes as plain numbers. QtWebKit turns a number
// into a parameter only when the parameter's type name is unknown to the
// meta-type system and names an enumerator of the object's meta-object, so
// the bridge writes its code type as "ERROR_CODES" (an alias of
// utilities::ErrorCode::ERROR_CODES) and this empty enumerator gives the web
// engine that name. The name "ERROR_CODES" must therefore never be registered
// as a meta-type; ScriptCallFilter tells everyone else (QSignalSpy, queued
// connections) the real type instead.
class ScriptBridgeEnums : public QObject
{
    Q_OBJECT

public:
    enum ERROR_CODES {};
    Q_ENUM(ERROR_CODES)

protected:
    using QObject::QObject;
};

// Every call that reaches the bridge through its meta-object (page scripts,
// string-based and queued connections) passes here first, so a script's
// emission of a signal can be checked before any receiver sees it. Direct
// emissions from C++ do not pass here.
class ScriptCallFilter : public ScriptBridgeEnums
{
public:
    int qt_metacall(QMetaObject::Call call, int id, void** arguments) override;

protected:
    using ScriptBridgeEnums::ScriptBridgeEnums;

    // false drops the call. methodIndex is absolute; arguments[1..] point to
    // the arguments.
    virtual bool acceptScriptCall(int methodIndex, void** arguments) = 0;
};

} // namespace download::detail
