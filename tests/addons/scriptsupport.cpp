/*
 * Evaluates a Python expression in the globals of `__main__` while holding the interpreter lock.
 * It returns the `str()` of the result, or the pending exception text wrapped in `"<error: ...>"`.
 */
#include "scriptsupport.h"

#include "python/pythonhost.h"

QString pythonValue(const QString& expression)
{
    startInterpreter();
    lockInterpreter();
    PyObject* main = PyImport_AddModule("__main__");
    PyObject* globals = PyModule_GetDict(main);
    PyObject* result =
        PyRun_String(expression.toUtf8().constData(), Py_eval_input, globals, globals);
    QString text;
    if (result == nullptr) {
        text = QStringLiteral("<error: %1>").arg(pythonExceptionText());
    } else {
        PyObject* description = PyObject_Str(result);
        text = pythonObjectText(description);
        Py_XDECREF(description);
        Py_DECREF(result);
    }
    // The lock is released on both the success and the error path before the text is returned.
    unlockInterpreter();
    return text;
}
