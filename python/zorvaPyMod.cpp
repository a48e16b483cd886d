// The Python module zorva for Python 3, written with pybind11: the classes CLP and CMIP with their
// constructors and the methods of the lists in zorvaMethods.h, each calling the member of the
// solver core of the same purpose, and the module entry. Python 2.7 has a binding of its own on
// the interpreter's C interface (zorvaPy2Mod.cpp) that registers the same lists.
//
// Each Python object owns its core object alone and deletes it through the virtual destructor
// when it is collected. Every call runs with the interpreter lock held. Results are read one
// element at a time: setSolution (or setCertificate for an infeasible LP) stages them by handle,
// getOptVarValue and getShadowPrice read them; a handle outside the staged range raises
// IndexError. A solver exception (a CException thrown as a pointer) that leaves a method is
// deleted and raised as RuntimeError "Caught an unknown exception!", with the solver's own text,
// which names the call, in the error's attribute detail (pySolverError.h).
#include <pybind11/pybind11.h>

#include <exception>
#include <string>

#include "pySolverError.h"
#include "pyVersion.h"
#include "zorvaMethods.h"

namespace py = pybind11;

namespace {

// Turns a solver exception into the Python error; the exception object is deleted here.
void translateSolverException(std::exception_ptr p) {
    try {
        if (p) std::rethrow_exception(p);
    } catch (CException* e) {
        const std::string detail = e->m_cpMsg;
        delete e;
        zorvapy::raiseSolverError(detail.c_str());
    }
}

// One row of a method list: .def(name, callable).
#define ZORVA_PYBIND_DEF(cls, name, fn) .def(#name, fn)

void defineModule(py::module_& m) {
    m.doc() = zorvapy::MODULE_DOC;
    py::register_exception_translator(&translateSolverException);

    py::class_<CLP>(m, "CLP").def(py::init<const char*>()) ZORVA_CLP_METHODS(ZORVA_PYBIND_DEF);
    py::class_<CMIP, CLP>(m, "CMIP").def(py::init<const char*>()) ZORVA_CMIP_METHODS(ZORVA_PYBIND_DEF);
}

#undef ZORVA_PYBIND_DEF

py::module_::module_def moduleDef;

} // namespace

ZORVA_PY_ENTRY(zorva) {
    if (!zorvapy::interpreterMatches()) ZORVA_PY_FAIL;
    py::detail::get_internals();
    try {
        py::module_ m = py::module_::create_extension_module(zorvapy::MODULE_NAME, nullptr, &moduleDef);
        defineModule(m);
        ZORVA_PY_RETURN(m.release().ptr());
    } catch (py::error_already_set& e) {
        PyErr_SetString(PyExc_ImportError, e.what());
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_ImportError, e.what());
    }
    ZORVA_PY_FAIL;
}
