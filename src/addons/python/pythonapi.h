#pragma once

// Python's headers before Qt's: Qt's "slots" macro would break a member of
// that name in them, and Python wants to come first for its feature macros.
#pragma push_macro("slots")
#undef slots
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#pragma pop_macro("slots")
