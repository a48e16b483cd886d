// The Python error of a solver exception, for both bindings (zorvaPyMod.cpp and, through
// pyMethod.h, zorvaPy2Mod.cpp).
//
// A solver exception (a CException thrown as a pointer) reaches Python as RuntimeError with the
// text "Caught an unknown exception!": that text is the error's only argument, so str(e) and
// e.args are exactly it. The solver's own text, which begins with the name of the call that
// refused (for example "CLP::setObjSense: the objective of a closed MIP cannot change ..."), is
// kept beside it in the attribute `detail` of the exception object; an interpreter with exception
// notes (3.11 and later) also shows it as a note under the error in a traceback. When the extras
// cannot be attached (no memory), the plain RuntimeError is raised all the same.
#ifndef ZORVA_PY_SOLVER_ERROR_H
#define ZORVA_PY_SOLVER_ERROR_H

#include <Python.h>

#include <cstring>

#include "zorvaMethods.h"

namespace zorvapy {

// The name of the attribute that holds the solver's text.
constexpr const char* DETAIL_ATTRIBUTE = "detail";

// A str of the solver's text; bytes that are no UTF-8 (a cut character, a file name) are
// replaced. Null, with a Python error set, on failure.
inline PyObject* solverText(const char* text) {
#if PY_MAJOR_VERSION >= 3
    return PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(std::strlen(text)), "replace");
#else
    return PyString_FromString(text);
#endif
}

// Sets the Python error for a solver exception whose text is detail.
inline void raiseSolverError(const char* detail) {
    PyObject* error = PyObject_CallFunction(PyExc_RuntimeError, const_cast<char*>("s"), UNKNOWN_EXCEPTION);
    if (!error) return; // the interpreter's own error (no memory) stands
    PyObject* text = solverText(detail);
    if (text) {
        PyObject_SetAttrString(error, DETAIL_ATTRIBUTE, text);
#if PY_VERSION_HEX >= 0x030B0000
        PyObject* noted = PyObject_CallMethod(error, "add_note", "O", text);
        Py_XDECREF(noted);
#endif
        Py_DECREF(text);
    }
    PyErr_Clear(); // a failure of the extras leaves the error as prescribed
    PyErr_SetObject(PyExc_RuntimeError, error);
    Py_DECREF(error);
}

} // namespace zorvapy

#endif
