/*
 * Intercepts every meta-object call on the bridge. A script's invocation of one of its methods
 * must pass acceptScriptCall before it runs. A lookup of the argument type for a parameter written
 * as ERROR_CODES is answered with the real enum's meta-type.
 */
#include "scriptcallfilter.h"

#include <QMetaMethod>

#include "utilities/errorcode.h"

namespace download::detail {

int ScriptCallFilter::qt_metacall(QMetaObject::Call call, int id, void** arguments)
{
    if (id >= 0 && id < metaObject()->methodCount()) {
        if (call == QMetaObject::InvokeMetaMethod && !acceptScriptCall(id, arguments)) {
            // A negative return tells the caller the call was consumed, so a refused call reaches
            // no method and no receiver.
            return -1;
        }
        if (call == QMetaObject::RegisterMethodArgumentMetaType) {
            const int argument = *static_cast<int*>(arguments[1]);
            const QList<QByteArray> types = metaObject()->method(id).parameterTypes();
            if (types.value(argument) == "ERROR_CODES") {
                *static_cast<int*>(arguments[0]) = qMetaTypeId<utilities::ErrorCode::ERROR_CODES>();
                return -1;
            }
        }
    }
    return ScriptBridgeEnums::qt_metacall(call, id, arguments);
}

} // namespace download::detail
