// What the module zorva registers, written once for every binding: the module's doc text, the
// classes CLP and CMIP (CMIP a subtype of CLP, each constructed from one string or None), and
// for each class the list of its methods in the order of registration, each as
// (class, Python name, C++ callable). The pybind11 binding (zorvaPyMod.cpp) and the binding on
// the interpreter's C interface (zorvaPy2Mod.cpp) expand the same lists, so the two cannot
// register different methods, in a different order or calling different members.
//
// A callable is a member of the core class or a free function taking the object first. The
// staged readers check the handle first and throw std::out_of_range for one outside the staged
// range, which both bindings raise as IndexError.
#ifndef ZORVA_METHODS_H
#define ZORVA_METHODS_H

#include <stdexcept>

#include "cmip.h"
#include "lp.h"

namespace zorvapy {

constexpr const char* MODULE_NAME = "zorva";
constexpr const char* MODULE_DOC = "ZORVA MIP-solver";
// The text of the RuntimeError raised for a solver exception, and for any exception that is
// not one of the standard library's.
constexpr const char* UNKNOWN_EXCEPTION = "Caught an unknown exception!";

// The name Python gives each core class: module name and class name.
template <typename C>
struct PyClassName;
template <>
struct PyClassName<CLP> {
    static constexpr const char* text = "zorva.CLP";
};
template <>
struct PyClassName<CMIP> {
    static constexpr const char* text = "zorva.CMIP";
};

// Reads a staged column value, refusing a handle outside the staged range.
inline double stagedColumn(const CLP& lp, int h) {
    if (h < 0 || h >= lp.getStagedColNum()) throw std::out_of_range("column handle out of the staged range");
    return lp.getOptVarValue(h);
}

// Reads a staged row value, refusing a handle outside the staged range.
inline double stagedRow(const CLP& lp, int h) {
    if (h < 0 || h >= lp.getStagedRowNum()) throw std::out_of_range("row handle out of the staged range");
    return lp.getShadowPrice(h);
}

// How the last optimize of a MIP ended, named: "optimal", "infeasible", "time limit", "gap reached"
// (a solution within the gap asked for), "solution" (one that the search did not prove optimal),
// "unbounded relaxation" (the relaxation has a ray that every norm cone allows, so the problem is
// unbounded or infeasible), "not solved", or, when the relaxation decided nothing, the name of
// the LP status that stopped it.
inline const char* mipStatus(const CMIP& mip) {
    if (!(mip.m_uState & CLP::STATE_SOLVED)) return "not solved";
    if (mip.isSolutionOptimal()) return "optimal";
    if (mip.isInfeasible()) return "infeasible";
    if (mip.m_uState & CMIP::STATE_TIME_LIMIT) return "time limit";
    if (mip.m_uState & CMIP::STATE_GAP_REACHED) return "gap reached";
    if (mip.isSolution()) return "solution";
    if (mip.isUnboundedEnd()) return "unbounded relaxation";
    return mip.solveStatusName();
}

} // namespace zorvapy

// The methods of CLP, in the order of registration. Each row is M(class, name, callable).
#define ZORVA_CLP_METHODS(M)                                  \
    M(CLP, openMatrix, &CLP::openMatrix)                      \
    M(CLP, closeMatrix, &CLP::closeMatrix)                    \
    M(CLP, addVar, &CLP::addVar)                              \
    M(CLP, addCtr, &CLP::addCtr)                              \
    M(CLP, addEntry, &CLP::addEntry)                          \
    M(CLP, setObjCoeff, &CLP::setObjCoeff)                    \
    M(CLP, setObjSense, &CLP::setObjSense)                    \
    M(CLP, beSilent, &CLP::beSilent)                          \
    M(CLP, preprocOff, &CLP::preprocOff)                      \
    M(CLP, optimize, &CLP::optimize)                          \
    M(CLP, isSolution, &CLP::isSolution)                      \
    M(CLP, isInfeasible, &CLP::isLpInfeasible)                \
    M(CLP, isUnbounded, &CLP::isLpUnbounded)                  \
    M(CLP, getStatus, &CLP::solveStatusName)                  \
    M(CLP, setSolution, &CLP::setSolution)                    \
    M(CLP, setCertificate, &CLP::setInconsistCertificate)     \
    M(CLP, getObjVal, &CLP::getObjVal)                        \
    M(CLP, getOptVarValue, &zorvapy::stagedColumn)            \
    M(CLP, getShadowPrice, &zorvapy::stagedRow)               \
    M(CLP, allowNormCtrs, &CLP::allowNormCtrs)                \
    M(CLP, startNormCtr, &CLP::startNormCtr)                  \
    M(CLP, addNormVar, &CLP::addNormVar)

// The methods of CMIP, in the order of registration; a name CLP also has replaces the CLP
// method for CMIP objects, every other CLP method is inherited.
#define ZORVA_CMIP_METHODS(M)                                 \
    M(CMIP, skipSymmetrySearch, &CMIP::skipSymmetrySearch)    \
    M(CMIP, openMatrix, &CMIP::openMatrix)                    \
    M(CMIP, closeMatrix, &CMIP::closeMatrix)                  \
    M(CMIP, optimize, &CMIP::optimize)                        \
    M(CMIP, isSolution, &CMIP::isSolution)                    \
    M(CMIP, isSolutionOptimal, &CMIP::isSolutionOptimal)      \
    M(CMIP, isInfeasible, &CMIP::isInfeasible)                \
    M(CMIP, timeLimitStop, &CMIP::timeLimitStop)              \
    M(CMIP, getStatus, &zorvapy::mipStatus)                   \
    M(CMIP, getObjVal, &CMIP::getObjVal)                      \
    M(CMIP, setSolution, &CMIP::setSolution)                  \
    M(CMIP, getOptVarValue, &zorvapy::stagedColumn)           \
    M(CMIP, setVarPriority, &CMIP::setVarPriority)            \
    M(CMIP, setAutoCutPattern, &CMIP::setAutoCutPattern)      \
    M(CMIP, changeObjBound, &CMIP::changeObjBound)            \
    M(CMIP, isObjBoundUnbeaten, &CMIP::isObjBoundUnbeaten)

#endif
