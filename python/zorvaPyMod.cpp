// The Python module zorva: the classes CLP and CMIP with their constructors and methods, each
// calling the member of the solver core of the same purpose, and the module entry.
//
// Each Python object owns its core object alone and deletes it through the virtual destructor
// when it is collected. Every call runs with the interpreter lock held. Results are read one
// element at a time: setSolution (or setCertificate for an infeasible LP) stages them by handle,
// getOptVarValue and getShadowPrice read them; a handle outside the staged range raises
// IndexError. A solver exception (a CException thrown as a pointer) that leaves a method is
// deleted and raised as RuntimeError "Caught an unknown exception!".
#include <pybind11/pybind11.h>

#include <exception>

#include "cmip.h"
#include "lp.h"
#include "pyVersion.h"

namespace py = pybind11;

namespace {

constexpr const char* MODULE_DOC = "ZORVA MIP-solver";
constexpr const char* UNKNOWN_EXCEPTION = "Caught an unknown exception!";

// Reads a staged value, raising IndexError for a handle outside the staged range.
double stagedColumn(const CLP& lp, int h) {
    if (h < 0 || h >= lp.getStagedColNum()) throw py::index_error("column handle out of the staged range");
    return lp.getOptVarValue(h);
}

double stagedRow(const CLP& lp, int h) {
    if (h < 0 || h >= lp.getStagedRowNum()) throw py::index_error("row handle out of the staged range");
    return lp.getShadowPrice(h);
}

// Turns a solver exception into the Python error; the exception object is deleted here.
void translateSolverException(std::exception_ptr p) {
    try {
        if (p) std::rethrow_exception(p);
    } catch (CException* e) {
        delete e;
        PyErr_SetString(PyExc_RuntimeError, UNKNOWN_EXCEPTION);
    }
}

void defineModule(py::module_& m) {
    m.doc() = MODULE_DOC;
    py::register_exception_translator(&translateSolverException);

    py::class_<CLP>(m, "CLP")
        .def(py::init<const char*>())
        .def("openMatrix", &CLP::openMatrix)
        .def("closeMatrix", &CLP::closeMatrix)
        .def("addVar", &CLP::addVar)
        .def("addCtr", &CLP::addCtr)
        .def("addEntry", &CLP::addEntry)
        .def("setObjCoeff", &CLP::setObjCoeff)
        .def("setObjSense", &CLP::setObjSense)
        .def("beSilent", &CLP::beSilent)
        .def("preprocOff", &CLP::preprocOff)
        .def("optimize", &CLP::optimize)
        .def("isSolution", &CLP::isSolution)
        .def("isInfeasible", &CLP::isLpInfeasible)
        .def("isUnbounded", &CLP::isLpUnbounded)
        .def("setSolution", &CLP::setSolution)
        .def("setCertificate", &CLP::setInconsistCertificate)
        .def("getObjVal", &CLP::getObjVal)
        .def("getOptVarValue", &stagedColumn)
        .def("getShadowPrice", &stagedRow)
        .def("allowNormCtrs", &CLP::allowNormCtrs)
        .def("startNormCtr", &CLP::startNormCtr)
        .def("addNormVar", &CLP::addNormVar);

    py::class_<CMIP, CLP>(m, "CMIP")
        .def(py::init<const char*>())
        .def("skipSymmetrySearch", &CMIP::skipSymmetrySearch)
        .def("openMatrix", &CMIP::openMatrix)
        .def("closeMatrix", &CMIP::closeMatrix)
        .def("optimize", &CMIP::optimize)
        .def("isSolution", &CMIP::isSolution)
        .def("isSolutionOptimal", &CMIP::isSolutionOptimal)
        .def("isInfeasible", &CMIP::isInfeasible)
        .def("timeLimitStop", &CMIP::timeLimitStop)
        .def("getObjVal", &CMIP::getObjVal)
        .def("setSolution", &CMIP::setSolution)
        .def("getOptVarValue", &stagedColumn)
        .def("setVarPriority", &CMIP::setVarPriority)
        .def("setAutoCutPattern", &CMIP::setAutoCutPattern);
}

py::module_::module_def moduleDef;

} // namespace

ZORVA_PY_ENTRY(zorva) {
    if (!zorvapy::interpreterMatches()) ZORVA_PY_FAIL;
    py::detail::get_internals();
    try {
        py::module_ m = py::module_::create_extension_module("zorva", nullptr, &moduleDef);
        defineModule(m);
        ZORVA_PY_RETURN(m.release().ptr());
    } catch (py::error_already_set& e) {
        PyErr_SetString(PyExc_ImportError, e.what());
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_ImportError, e.what());
    }
    ZORVA_PY_FAIL;
}
