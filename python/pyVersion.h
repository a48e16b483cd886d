// The layer between a module entry and the Python version it is built for: the name and result
// type of the module entry, and the check that the running interpreter is the version the module
// was compiled for. Both bindings (pybind11 for Python 3, zorvaPy2Mod.cpp for Python 2.7) start
// their entry with this check, which calls only what every interpreter version has, so that it
// runs and refuses a wrong interpreter even where the module's other references to the
// interpreter stay unresolved.
#ifndef ZORVA_PY_VERSION_H
#define ZORVA_PY_VERSION_H

#include <Python.h>

#include <cstdio>

namespace zorvapy {

// The text of the ImportError raised when the interpreter's major.minor differs from the one the
// module was compiled for, and when the interpreter's version text does not start with two numbers.
constexpr const char* VERSION_MISMATCH =
    "Python version mismatch: module was compiled for version %i.%i, while the interpreter is running version %i.%i.";
constexpr const char* VERSION_UNPARSABLE = "Can't parse Python version.";
// Room for the mismatch text with four numbers of any size.
constexpr int VERSION_TEXT_LEN = 160;

// Compares the running interpreter's version with the compiled one. On a difference (or an
// unreadable version text) sets ImportError and returns false.
inline bool interpreterMatches() {
    int major = 0, minor = 0;
    if (std::sscanf(Py_GetVersion(), "%i.%i", &major, &minor) != 2) {
        PyErr_SetString(PyExc_ImportError, VERSION_UNPARSABLE);
        return false;
    }
    if (major != PY_MAJOR_VERSION || minor != PY_MINOR_VERSION) {
        char text[VERSION_TEXT_LEN];
        std::snprintf(text, sizeof(text), VERSION_MISMATCH, PY_MAJOR_VERSION, PY_MINOR_VERSION, major, minor);
        PyErr_SetString(PyExc_ImportError, text);
        return false;
    }
    return true;
}

} // namespace zorvapy

// The module entry: Python 3 calls PyInit_<name>, which returns the module or null with an
// exception set; Python 2 calls init<name>, which returns nothing and leaves an exception set on
// failure. ZORVA_PY_ENTRY(name) declares the entry; ZORVA_PY_RETURN(module) and
// ZORVA_PY_FAIL end it in the form the version expects.
#if PY_MAJOR_VERSION >= 3
#define ZORVA_PY_ENTRY(name) extern "C" __attribute__((visibility("default"))) PyObject* PyInit_##name()
#define ZORVA_PY_RETURN(module) return (module)
#define ZORVA_PY_FAIL return nullptr
#else
#define ZORVA_PY_ENTRY(name) extern "C" __attribute__((visibility("default"))) void init##name()
#define ZORVA_PY_RETURN(module) \
    do {                        \
        (void)(module);         \
        return;                 \
    } while (0)
#define ZORVA_PY_FAIL return
#endif

#endif
