// The Python module zorva for Python 2.7, written on the interpreter's C interface (pybind11 no
// longer supports Python 2): the classes CLP and CMIP (CMIP a subtype of CLP) with their
// constructors and the methods of the lists in zorvaMethods.h, in the order of the lists, and the
// module entry initzorva. It behaves as the pybind11 binding of zorvaPyMod.cpp does: the same
// module doc text, the same argument conversions and TypeErrors (pyConvert.h, pyMethod.h), the
// same errors for solver exceptions, and the same ImportError when the running interpreter is
// not the version the module was built for (pyVersion.h).
//
// Each Python object owns its core object alone: __init__ creates it (a CMIP for an instance of
// CMIP or of a Python subclass of CMIP, otherwise a CLP; a second __init__ replaces it), and the
// object's deallocation deletes it through the virtual destructor. Python subclasses of both
// classes are allowed, and the objects accept weak references, as pybind11's objects do.
#include <Python.h>

#include <cstddef>
#include <string>
#include <tuple>
#include <utility>

#include "pyMethod.h"
#include "pyVersion.h"
#include "zorvaMethods.h"

namespace {

using zorvapy::Instance;

// One entry type per row of the method lists: the Python name, the class as Python names it and
// the callable.
#define ZORVA_PY2_ENTRY(cls, name, fn)                           \
    struct cls##_##name {                                        \
        static constexpr const char* pyName = #name;             \
        static constexpr const char* className = zorvapy::PyClassName<cls>::text; \
        static constexpr auto function = fn;                     \
    };
ZORVA_CLP_METHODS(ZORVA_PY2_ENTRY)
ZORVA_CMIP_METHODS(ZORVA_PY2_ENTRY)
#undef ZORVA_PY2_ENTRY

// The method tables of the two classes, in the order of the lists.
#define ZORVA_PY2_METHOD(cls, name, fn) zorvapy::methodDefOf<cls##_##name>(),
PyMethodDef clpMethods[] = {ZORVA_CLP_METHODS(ZORVA_PY2_METHOD){nullptr, nullptr, 0, nullptr}};
PyMethodDef cmipMethods[] = {ZORVA_CMIP_METHODS(ZORVA_PY2_METHOD){nullptr, nullptr, 0, nullptr}};
#undef ZORVA_PY2_METHOD

// The module has no functions of its own.
PyMethodDef moduleFunctions[] = {{nullptr, nullptr, 0, nullptr}};

// The two types; set up by readyType when the module is first imported.
PyTypeObject clpType;
PyTypeObject cmipType;

// __init__(name): makes the core object of the instance's class from a str or None.
int initInstance(PyObject* self, PyObject* args, PyObject* kwargs) {
    const bool isMip = PyObject_TypeCheck(self, &cmipType) != 0;
    std::tuple<zorvapy::ArgLoader<const char*>> name;
    if (!zorvapy::loadArguments(name, args, kwargs, std::index_sequence_for<const char*>())) {
        const char* cls = isMip ? zorvapy::PyClassName<CMIP>::text : zorvapy::PyClassName<CLP>::text;
        zorvapy::raiseIncompatible("__init__", "constructor", std::string(cls) + "(arg0: str)", self, args, kwargs);
        return -1;
    }
    Instance* instance = reinterpret_cast<Instance*>(self);
    try {
        const char* text = std::get<0>(name).value;
        CLP* core = isMip ? new CMIP(text) : new CLP(text);
        delete instance->core;
        instance->core = core;
    } catch (...) {
        zorvapy::raiseCurrentException();
        return -1;
    }
    return 0;
}

void deallocInstance(PyObject* self) {
    Instance* instance = reinterpret_cast<Instance*>(self);
    if (instance->weakrefs) PyObject_ClearWeakRefs(self);
    delete instance->core;
    instance->core = nullptr;
    Py_TYPE(self)->tp_free(self);
}

// Fills in a type object and readies it; false with a Python error set on failure.
bool readyType(PyTypeObject& type, const char* name, PyMethodDef* methods, PyTypeObject* base) {
    if (type.tp_flags & Py_TPFLAGS_READY) return true;
    // A static type object holds one reference of its own, so no count of references to it
    // ever reaches zero.
    Py_REFCNT(&type) = 1;
    type.tp_name = name;
    type.tp_basicsize = sizeof(Instance);
    type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    type.tp_methods = methods;
    type.tp_base = base;
    type.tp_new = PyType_GenericNew;
    type.tp_init = initInstance;
    type.tp_dealloc = deallocInstance;
    type.tp_weaklistoffset = offsetof(Instance, weakrefs);
    return PyType_Ready(&type) == 0;
}

// Adds a type to the module under its short name; the module takes a reference of its own.
bool addType(PyObject* module, const char* shortName, PyTypeObject& type) {
    Py_INCREF(&type);
    return PyModule_AddObject(module, shortName, reinterpret_cast<PyObject*>(&type)) == 0;
}

} // namespace

ZORVA_PY_ENTRY(zorva) {
    if (!zorvapy::interpreterMatches()) ZORVA_PY_FAIL;
    if (!readyType(clpType, zorvapy::PyClassName<CLP>::text, clpMethods, nullptr) ||
        !readyType(cmipType, zorvapy::PyClassName<CMIP>::text, cmipMethods, &clpType))
        ZORVA_PY_FAIL;
    PyObject* module = Py_InitModule3(zorvapy::MODULE_NAME, moduleFunctions, zorvapy::MODULE_DOC);
    if (!module) ZORVA_PY_FAIL;
    if (!addType(module, "CLP", clpType) || !addType(module, "CMIP", cmipType)) ZORVA_PY_FAIL;
    ZORVA_PY_RETURN(module);
}
