// The LP image of the state file: writing it from a prepared problem and reading it into a new
// object, which then goes on from the stored basis.
//
// Layout (raw host order, no padding; int and unsigned 4 bytes, double 8, bool 1 byte 0 or 1):
//   A  serializeMatrix: L, the name with its zero (L bytes, L <= 32), matrix order, n, base n,
//      column capacity, m, base m, row capacity, nz, base nz, entry capacity, objective
//      constant, maximize, preprocessing switches, objective scale exponent; costs (n), side
//      pairs (2m), bound pairs (2n), entry values, rows, columns, next of the row, next of the
//      column (nz each), row handles, row types (m), column handles, column types (n); with
//      PREP_ON the postsolve stack's image (prepStack.h).
//   B  serializeBasis: primal feasible, dual feasible, basis size, k, the k words of saveBasis.
//   C  serializeFlags: LP method, user separation rule, user pricing rule, LU capacity, log
//      frequency, preprocessing switches, scaling method, message mask.
//   D  serializeTolVars: the sixteen tolerances of kTolerances.
//   T  serializeLpTail, the end of the LP part: row scale exponents (m signed bytes), column
//      scale exponents (n signed bytes), objective multiplier, the caller's row and column counts,
//      generation switches, the postsolve handle table (count, handles), and whether the caller's
//      problem is kept, then that problem: m, n, entries, column starts (n + 1), rows, values,
//      costs, lower and upper bounds (n), left and right sides (m), the four flag arrays (one byte
//      each: lower, upper of the columns, left, right of the rows), row handles, column handles,
//      and the log of row operations of the postsolve stack, which serves the duals of that
//      problem (logging switch, loss flag, count, then kind, row, other row, sides as ints and the
//      factor, the bound before and the bound after as doubles for each; prepStack.h).
//   the trailer: the CRC-32 of the bytes above (imageIO.h); serialize writes and checks it, and
//      the MIP file puts its own behind the MIP parts instead.
// Values are internal (scaled, maximisation sense), as held. The stored next arrays are kept on
// reading, so the lists run in the order they had and a resumed solve pivots as the written one
// would; every list is checked to visit the entries of its line exactly once.
//
// Reading stages every part in an LpImageIn, checks it whole, and only then installs it; an
// install that fails part-way (memory, a basis word restoreBasis refuses) drops the problem again,
// so a damaged file leaves a new object new. A stored basis whose partition does not factorise is
// replaced by the slack basis, with both feasibility flags false.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "alloc.h"
#include "imageIO.h"
#include "lp.h"
#include "lpImage.h"
#include "misc.h"
#include "normCone.h"
#include "prepStack.h"

namespace {

// Tolerances of block D, in their order.
double CLP::* const kTolerances[] = {
    &CLP::m_dZeroTol,      &CLP::m_dCtrTol,      &CLP::m_dVarTol,        &CLP::m_dShadowPriceTol,
    &CLP::m_dRedCostTol,   &CLP::m_dPrimeRatioTol, &CLP::m_dDualRatioTol, &CLP::m_dAbsPivTol,
    &CLP::m_dRelPivTol,    &CLP::m_dMaxPivTol,   &CLP::m_dPivAbsDiffTol, &CLP::m_dPivRelDiffTol,
    &CLP::m_dPrimeDegenTol, &CLP::m_dDualDegenTol, &CLP::m_dSepCutoff,   &CLP::m_dPricingCutoff};
constexpr int kToleranceNum = sizeof kTolerances / sizeof kTolerances[0];
static_assert(kToleranceNum == 16, "block D holds sixteen tolerances");

// Bytes of the name field at most (31 characters and the zero).
constexpr int kNameBytes = 32;
// A capacity read may exceed its count by at most CAP_FACTOR times the count plus CAP_SLACK:
// far more than any growth rule or caller's reserve, and it keeps a flipped high byte from
// asking for gigabytes.
constexpr long long kCapFactor = 8;
constexpr long long kCapSlack = 1 << 20;
// Largest LU multiplicator capacity and objective scale exponent a file may give.
constexpr int kMaxLuCap = 1 << 20;
constexpr int kMaxScaleExp = 2100;
// Largest simplex method, separation rule, pricing rule and scaling method.
constexpr int kMaxLpMethod = 2;
constexpr int kMaxSepRule = CLP::SEP_STEEPEST;
constexpr int kMaxPricingRule = CLP::PRICING_STEEPEST;
constexpr int kMaxScalingMethod = 6;

bool plausibleCapacity(long long count, long long cap) { return cap >= count && cap <= count * kCapFactor + kCapSlack; }

// Tolerances 0 .. kCutoffFirst - 1 of block D are zero, feasibility, optimality and pivot
// tolerances: none reaches kMaxTolerance, at which every value would pass for zero or integral.
// The two cut-offs of the pricing (kCutoffFirst on) lie between 0 and the infinite side INF, their
// value when they are off.
constexpr int kCutoffFirst = 14;
constexpr double kMaxTolerance = 1.0;
// The objective multiplier is 1 or the product of objective steps above 1 (a MIP whose costs
// share a factor); from kMaxObjMult on the record bound INF in user units would overflow.
constexpr double kMinObjMult = 1.0;
constexpr double kMaxObjMult = 1e200;

bool toleranceInRange(int k, double t) {
    if (k < kCutoffFirst) return t >= 0.0 && t < kMaxTolerance;
    return t >= 0.0 && t <= CLP::INF;
}

// Names read from a file become file names (the log): only plain names in the working directory.
bool safeFileName(const char* name) {
    if (std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr) return false;
    return std::strstr(name, "..") == nullptr;
}

// Checks the lists of the owners (rows or columns, `owners` of them) through next over the entries
// with owner[e]: every next is -1 or an entry of the same owner, each entry is reached once, one
// head per owner. Fills first and len. False when the lists are damaged.
bool rebuildHeads(const std::vector<int>& next, const std::vector<int>& owner, int owners, std::vector<int>& first,
                  std::vector<int>& len) {
    const size_t nz = next.size();
    std::vector<char> pointed(nz, 0);
    for (size_t e = 0; e < nz; ++e) {
        const int t = next[e];
        if (t == -1) continue;
        if (t < 0 || static_cast<size_t>(t) >= nz || owner[static_cast<size_t>(t)] != owner[e] || pointed[static_cast<size_t>(t)])
            return false;
        pointed[static_cast<size_t>(t)] = 1;
    }
    first.assign(static_cast<size_t>(owners), -1);
    len.assign(static_cast<size_t>(owners), 0);
    for (size_t e = 0; e < nz; ++e) {
        if (pointed[e]) continue;
        const size_t o = static_cast<size_t>(owner[e]);
        if (first[o] != -1) return false; // two heads
        first[o] = static_cast<int>(e);
    }
    size_t reached = 0;
    for (int o = 0; o < owners; ++o) {
        for (int e = first[static_cast<size_t>(o)]; e != -1; e = next[static_cast<size_t>(e)]) {
            if (++reached > nz) return false;
            ++len[static_cast<size_t>(o)];
        }
    }
    return reached == nz; // entries on a cycle without head are never reached
}

// The caller's counts against the problem read: the kept problem is the caller's, so it gives
// both; otherwise the columns are those of the reduced problem as closed (baseN) and, with a
// postsolve stack, those it removed (its index offset counts the columns it started from). Rows
// removed by preprocessing leave no count behind: they are held within the bound of the
// capacities, which keeps a damaged count from sizing the vectors of the solution getters.
bool callerCountsHold(const CLP::LpImageIn& g) {
    if (g.orig != nullptr) return g.userRows == g.orig->m_iRowNum && g.userCols == g.orig->m_iColNum;
    const long long cols = g.stack != nullptr ? g.stack->m_iIndexOffset : g.baseN;
    if (g.userCols != cols) return false;
    if (g.stack == nullptr) return g.userRows <= g.baseM;
    return g.userRows <= (static_cast<long long>(g.baseM) + g.userCols + g.baseNz) * kCapFactor + kCapSlack;
}

// Whether no handle of v is given twice (among those at least 0 when callerOnly is set). A handle
// names one line: the solution getters return one value per handle. Rows with negative handles
// (rows the search made, kept over a restart) need not be told apart.
bool distinct(const std::vector<int>& v, bool callerOnly) {
    std::vector<int> sorted;
    sorted.reserve(v.size());
    for (int h : v)
        if (h >= 0 || !callerOnly) sorted.push_back(h);
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

bool allFinite(const std::vector<double>& v) {
    for (double x : v)
        if (!std::isfinite(x)) return false;
    return true;
}

bool noneNaN(const std::vector<double>& v) {
    for (double x : v)
        if (std::isnan(x)) return false;
    return true;
}

// Drops what an install put into the object unless it is told that the install succeeded.
class InstallGuard {
public:
    explicit InstallGuard(CLP& lp) : m_rLp(lp) {}
    ~InstallGuard() {
        if (m_bDone) return;
        m_rLp.dropProblem();
        m_rLp.m_pOrigLP.reset();
        m_rLp.m_iUserRowNum = m_rLp.m_iUserColNum = 0;
    }
    InstallGuard(const InstallGuard&) = delete;
    InstallGuard& operator=(const InstallGuard&) = delete;
    void done() { m_bDone = true; }

private:
    CLP& m_rLp;
    bool m_bDone = false;
};

// Clears the staged image pointer when serialize leaves.
class StagingScope {
public:
    StagingScope(CLP& lp, CLP::LpImageIn& image) : m_rLp(lp) { m_rLp.m_pImageIn = &image; }
    ~StagingScope() { m_rLp.m_pImageIn = nullptr; }
    StagingScope(const StagingScope&) = delete;
    StagingScope& operator=(const StagingScope&) = delete;

private:
    CLP& m_rLp;
};

CLP::LpImageIn& stagedImage(const CLP& lp, const char* where) {
    if (lp.m_pImageIn == nullptr) {
        char text[200];
        std::snprintf(text, sizeof text, "%s: a part of the state file is read only by serialize", where);
        throw new CDataException(text);
    }
    return *lp.m_pImageIn;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Preconditions
// ---------------------------------------------------------------------------------------

void CLP::requireNewObject(const char* where) const {
    if (m_uState != 0 || m_pColMem != nullptr || m_pRowMem != nullptr || m_iColNum != 0 || m_iRowNum != 0) {
        char text[200];
        std::snprintf(text, sizeof text, "%s: a state file is read only into a new object", where);
        throw new CDataException(text);
    }
}

void CLP::requireImageWritable(const char* where) const {
    char text[200];
    const char* why = nullptr;
    if (!(m_uState & STATE_PREPARED)) why = "the problem is not prepared";
    else if (m_piRowState == nullptr || m_piColState == nullptr || m_pLU == nullptr) why = "the problem has no basis";
    else if (m_pNormCone != nullptr && m_pNormCone->m_iCtrNum > 0) why = "norm cones are not stored in a state file";
    else if (m_bPrepHandleIds) why = "preprocessing is running";
    if (why == nullptr) return;
    std::snprintf(text, sizeof text, "%s: %s", where, why);
    throw new CDataException(text);
}

void CLP::requireStreamWritten(std::ostream& stream, const char* where) {
    stream.flush();
    if (stream) return;
    char text[200];
    std::snprintf(text, sizeof text, "%s: error writing the state file", where);
    throw new CException(text);
}

// ---------------------------------------------------------------------------------------
// Block A: the problem
// ---------------------------------------------------------------------------------------

void CLP::serializeMatrix(std::fstream& stream, bool write) {
    if (write) {
        zorva::ImageWriter w(stream);
        const int len = static_cast<int>(strnlen(m_cpProblemName, kNameBytes - 1)) + 1;
        w.put<int>(len);
        w.putArray(m_cpProblemName, len - 1);
        w.put<char>('\0');
        w.put(m_uMatrixOrder);
        for (int v : {m_iColNum, m_iBaseColNum, m_iMaxColNum, m_iRowNum, m_iBaseRowNum, m_iMaxRowNum, m_iEntryNum,
                      m_iBaseEntryNum, m_iMaxEntryNum})
            w.put<int>(v);
        w.put(m_dObjConst);
        w.putBool(m_bMaximize);
        w.put(m_uPrepFlags);
        w.put(m_iObjScaleExp);
        const long long n = m_iColNum, m = m_iRowNum, nz = m_iEntryNum;
        w.putArray(m_pdCost, n);
        w.putArray(m_pdCtrSide, 2 * m);
        w.putArray(m_pdVarBd, 2 * n);
        w.putArray(m_pdEntryVal, nz);
        w.putArray(m_piEntryRow, nz);
        w.putArray(m_piEntryCol, nz);
        w.putArray(m_piRowNext, nz);
        w.putArray(m_piColNext, nz);
        w.putArray(m_piCtrHd, m);
        w.putArray(m_puCtrType, m);
        w.putArray(m_piVarHd, n);
        w.putArray(m_puVarType, n);
        if (m_uPrepFlags & PREP_ON) {
            if (m_pPrepStack != nullptr) {
                m_pPrepStack->serialize(stream, true);
            } else {
                CPrepStack empty;
                empty.serialize(stream, true);
            }
        }
        return;
    }

    LpImageIn& g = stagedImage(*this, "CLP::serializeMatrix");
    zorva::ImageReader r(stream, "CLP::serializeMatrix");
    const int len = r.get<int>();
    if (len < 1 || len > kNameBytes) r.damaged("name length");
    r.bytes(g.name, len);
    if (g.name[len - 1] != '\0' || static_cast<int>(std::strlen(g.name)) != len - 1) r.damaged("name");
    if (!safeFileName(g.name)) r.damaged("the name is no plain file name");
    g.order = r.get<unsigned int>();
    int c[9];
    for (int& v : c) v = r.get<int>();
    g.n = c[0], g.baseN = c[1], g.maxN = c[2], g.m = c[3], g.baseM = c[4], g.maxM = c[5];
    g.nz = c[6], g.baseNz = c[7], g.maxNz = c[8];
    for (int k = 0; k < 9; k += 3) {
        static const char* const what[] = {"column counts", "row counts", "entry counts"};
        if (c[k] < 0 || c[k + 1] < 0 || c[k + 2] < 0) r.damaged(what[k / 3]);
        if (c[k + 1] > c[k]) r.damaged(what[k / 3]);
        if (!plausibleCapacity(c[k], c[k + 2])) r.damaged(what[k / 3]);
    }
    g.objConst = r.get<double>();
    if (!std::isfinite(g.objConst)) r.damaged("objective constant");
    g.maximize = r.getBool("sense");
    g.prepFlags = r.get<unsigned int>();
    g.objScaleExp = r.get<int>();
    if (g.objScaleExp < -kMaxScaleExp || g.objScaleExp > kMaxScaleExp) r.damaged("objective scale exponent");
    const long long n = g.n, m = g.m, nz = g.nz;
    r.getVector(g.cost, n, "costs");
    r.getVector(g.side, 2 * m, "sides");
    r.getVector(g.bound, 2 * n, "bounds");
    r.getVector(g.value, nz, "entries");
    r.getVector(g.entryRow, nz, "entries");
    r.getVector(g.entryCol, nz, "entries");
    r.getVector(g.rowNext, nz, "entries");
    r.getVector(g.colNext, nz, "entries");
    r.getVector(g.ctrHd, m, "row handles");
    r.getVector(g.ctrType, m, "row types");
    r.getVector(g.varHd, n, "column handles");
    r.getVector(g.varType, n, "column types");
    if (!allFinite(g.cost)) r.damaged("costs");
    if (!noneNaN(g.side)) r.damaged("sides");
    if (!noneNaN(g.bound)) r.damaged("bounds");
    if (!allFinite(g.value)) r.damaged("entry values");
    for (long long e = 0; e < nz; ++e) {
        if (g.entryRow[static_cast<size_t>(e)] < 0 || g.entryRow[static_cast<size_t>(e)] >= g.m) r.damaged("entry row");
        if (g.entryCol[static_cast<size_t>(e)] < 0 || g.entryCol[static_cast<size_t>(e)] >= g.n) r.damaged("entry column");
    }
    if (!distinct(g.ctrHd, true)) r.damaged("row handle given twice");
    if (!distinct(g.varHd, false)) r.damaged("column handle given twice");
    if (!rebuildHeads(g.rowNext, g.entryRow, g.m, g.rowFirst, g.rowLen)) r.damaged("row lists");
    if (!rebuildHeads(g.colNext, g.entryCol, g.n, g.colFirst, g.colLen)) r.damaged("column lists");
    if (g.prepFlags & PREP_ON) {
        try {
            g.stack.reset(new CPrepStack());
        } catch (const std::bad_alloc& e) {
            char text[256];
            zorva::throwMemoryError(text, "CLP::serializeMatrix: ", e.what());
        }
        g.stack->serialize(stream, false);
        const CPrepStack& s = *g.stack;
        if (s.m_iRecNum == 0 && s.m_iIndexOffset == 0) g.stack.reset(); // written for a missing stack
        else if (static_cast<long long>(g.baseN) + s.m_iColRecNum != s.m_iIndexOffset) r.damaged("postsolve stack offset");
    }
    g.haveMatrix = true;
}

// ---------------------------------------------------------------------------------------
// Block B: the basis
// ---------------------------------------------------------------------------------------

void CLP::serializeBasis(std::fstream& stream, bool write) {
    if (write) {
        zorva::ImageWriter w(stream);
        // Columns held through bound rows are written as held columns (the same basis).
        if (m_iExtraRowNum != 0) compressBasis();
        const int len = basisLength(m_iRowNum, m_iColNum);
        std::vector<int> words(static_cast<size_t>(len) + 1, 0);
        const int k = saveBasis(words.data());
        w.putBool(m_bPrimeFeasible);
        w.putBool(m_bDualFeasible);
        w.put(m_iBasisSize);
        w.put<int>(k);
        w.putArray(words.data(), k);
        return;
    }
    LpImageIn& g = stagedImage(*this, "CLP::serializeBasis");
    zorva::ImageReader r(stream, "CLP::serializeBasis");
    if (!g.haveMatrix) r.damaged("the basis comes before the problem");
    g.primeFeasible = r.getBool("primal feasibility flag");
    g.dualFeasible = r.getBool("dual feasibility flag");
    g.basisSize = r.get<int>();
    if (g.basisSize < 0 || g.basisSize > g.m || g.basisSize > g.n) r.damaged("basis size");
    const int k = r.get<int>();
    if (k != basisLength(g.m, g.n)) r.damaged("basis length");
    r.getVector(g.basis, k, "basis length");
    g.haveBasis = true;
}

// ---------------------------------------------------------------------------------------
// Blocks C and D: settings and tolerances
// ---------------------------------------------------------------------------------------

void CLP::serializeFlags(std::fstream& stream, bool write) {
    if (write) {
        zorva::ImageWriter w(stream);
        w.put(m_iLpMethod);
        w.put(m_iUserSepRule);
        w.put(m_iUserPricingRule);
        w.put(m_iLUCap);
        w.put(m_iLogFreq);
        w.put(m_uPrepFlags);
        w.put(m_iScalingMethod);
        w.put(m_uMsgMask);
        return;
    }
    LpImageIn& g = stagedImage(*this, "CLP::serializeFlags");
    zorva::ImageReader r(stream, "CLP::serializeFlags");
    g.lpMethod = r.get<int>();
    g.sepRule = r.get<int>();
    g.pricingRule = r.get<int>();
    g.luCap = r.get<int>();
    g.logFreq = r.get<int>();
    g.prepFlagsCopy = r.get<unsigned int>();
    g.scalingMethod = r.get<int>();
    g.msgMask = r.get<unsigned int>();
    if (g.lpMethod < 0 || g.lpMethod > kMaxLpMethod) r.damaged("LP method");
    if (g.sepRule < 0 || g.sepRule > kMaxSepRule) r.damaged("separation rule");
    if (g.pricingRule < 0 || g.pricingRule > kMaxPricingRule) r.damaged("pricing rule");
    if (g.luCap < 0 || g.luCap > kMaxLuCap) r.damaged("LU capacity");
    if (g.logFreq < 1) r.damaged("log frequency");
    if (g.scalingMethod < 0 || g.scalingMethod > kMaxScalingMethod) r.damaged("scaling method");
    if (g.haveMatrix && g.prepFlagsCopy != g.prepFlags) r.damaged("the two copies of the preprocessing switches differ");
    g.haveFlags = true;
}

void CLP::serializeTolVars(std::fstream& stream, bool write) {
    if (write) {
        zorva::ImageWriter w(stream);
        for (double CLP::* t : kTolerances) w.put(this->*t);
        return;
    }
    LpImageIn& g = stagedImage(*this, "CLP::serializeTolVars");
    zorva::ImageReader r(stream, "CLP::serializeTolVars");
    for (int k = 0; k < kToleranceNum; ++k) {
        g.tol[k] = r.get<double>();
        if (!toleranceInRange(k, g.tol[k])) r.damaged("tolerance out of its range");
    }
    g.haveTols = true;
}

// ---------------------------------------------------------------------------------------
// The tail of the LP part
// ---------------------------------------------------------------------------------------

void CLP::serializeLpTail(std::fstream& stream, bool write) {
    if (write) {
        zorva::ImageWriter w(stream);
        w.putArray(m_pcRowScale, m_iRowNum);
        w.putArray(m_pcColScale, m_iColNum);
        w.put(m_dObjMult);
        w.put(m_iUserRowNum);
        w.put(m_iUserColNum);
        w.put(m_uGenFlags);
        const std::vector<int> none;
        const std::vector<int>& handles = m_pPrepStack != nullptr ? m_pPrepStack->m_handles : none;
        w.put<int>(static_cast<int>(handles.size()));
        w.putVector(handles);
        const COriginalLP* o = m_pOrigLP.get();
        w.putBool(o != nullptr);
        if (o == nullptr) return;
        w.put(o->m_iRowNum);
        w.put(o->m_iColNum);
        w.put<int>(static_cast<int>(o->m_viRow.size()));
        w.putVector(o->m_viColStart);
        w.putVector(o->m_viRow);
        w.putVector(o->m_vdVal);
        w.putVector(o->m_vdCost);
        w.putVector(o->m_vdLo);
        w.putVector(o->m_vdUp);
        w.putVector(o->m_vdLhs);
        w.putVector(o->m_vdRhs);
        w.putVector(o->m_vcHasLo);
        w.putVector(o->m_vcHasUp);
        w.putVector(o->m_vcHasLhs);
        w.putVector(o->m_vcHasRhs);
        w.putVector(o->m_viRowHd);
        w.putVector(o->m_viColHd);
        const CPrepStack* stack = m_pPrepStack;
        w.putBool(stack != nullptr && stack->m_bRowOps);
        w.putBool(stack != nullptr && stack->m_bRowOpsLost);
        const int opNum = stack != nullptr ? static_cast<int>(stack->m_rowOps.size()) : 0;
        w.put<int>(opNum);
        for (int k = 0; k < opNum; ++k) {
            const CPrepStack::RowOp& op = stack->m_rowOps[static_cast<size_t>(k)];
            w.put(op.kind);
            w.put(op.row);
            w.put(op.other);
            w.put(op.sides);
            w.put(op.factor);
            w.put(op.bound);
            w.put(op.tightened);
        }
        return;
    }
    LpImageIn& g = stagedImage(*this, "CLP::serializeLpTail");
    zorva::ImageReader r(stream, "CLP::serializeLpTail");
    if (!g.haveMatrix) r.damaged("the tail comes before the problem");
    r.getVector(g.rowScale, g.m, "row scale exponents");
    r.getVector(g.colScale, g.n, "column scale exponents");
    g.objMult = r.get<double>();
    if (!(g.objMult >= kMinObjMult && g.objMult <= kMaxObjMult)) r.damaged("objective multiplier");
    g.userRows = r.get<int>();
    g.userCols = r.get<int>();
    if (g.userRows < 0 || g.userCols < 0) r.damaged("caller's counts");
    g.genFlags = r.get<unsigned int>();
    const int handleNum = r.get<int>();
    r.getVector(g.handles, handleNum, "handle table");
    if (g.stack == nullptr) {
        if (handleNum != 0) r.damaged("handle table without postsolve stack");
    } else if (handleNum > 0) {
        // Every column record names its handle through the table.
        const CPrepStack& s = *g.stack;
        int pos = s.m_iSize;
        while (pos > 0) {
            int tag = 0, terms = 0;
            double c = 0.0;
            int* idx = nullptr;
            double* coef = nullptr;
            s.pop(pos, tag, c, terms, idx, coef);
            if (tag >= handleNum) r.damaged("postsolve tag outside the handle table");
        }
    }
    if (r.getBool("kept problem flag")) {
        std::unique_ptr<COriginalLP> o;
        try {
            o.reset(new COriginalLP());
        } catch (const std::bad_alloc& e) {
            char text[256];
            zorva::throwMemoryError(text, "CLP::serializeLpTail: ", e.what());
        }
        o->m_iRowNum = r.get<int>();
        o->m_iColNum = r.get<int>();
        const int entries = r.get<int>();
        if (o->m_iRowNum < 0 || o->m_iColNum < 0 || entries < 0) r.damaged("kept problem counts");
        const long long om = o->m_iRowNum, on = o->m_iColNum;
        r.getVector(o->m_viColStart, on + 1, "kept problem");
        r.getVector(o->m_viRow, entries, "kept problem");
        r.getVector(o->m_vdVal, entries, "kept problem");
        r.getVector(o->m_vdCost, on, "kept problem");
        r.getVector(o->m_vdLo, on, "kept problem");
        r.getVector(o->m_vdUp, on, "kept problem");
        r.getVector(o->m_vdLhs, om, "kept problem");
        r.getVector(o->m_vdRhs, om, "kept problem");
        r.getVector(o->m_vcHasLo, on, "kept problem");
        r.getVector(o->m_vcHasUp, on, "kept problem");
        r.getVector(o->m_vcHasLhs, om, "kept problem");
        r.getVector(o->m_vcHasRhs, om, "kept problem");
        r.getVector(o->m_viRowHd, om, "kept problem");
        r.getVector(o->m_viColHd, on, "kept problem");
        g.rowOpsOn = r.getBool("row operation switch");
        g.rowOpsLost = r.getBool("row operation loss");
        const int opNum = r.get<int>();
        if (opNum < 0 || (opNum > 0 && g.stack == nullptr)) r.damaged("row operations");
        for (int k = 0; k < opNum; ++k) {
            CPrepStack::RowOp op{};
            op.kind = r.get<int>();
            op.row = r.get<int>();
            op.other = r.get<int>();
            op.sides = r.get<int>();
            op.factor = r.get<double>();
            op.bound = r.get<double>();
            op.tightened = r.get<double>();
            if (op.kind < CPrepStack::ROW_ADDED || op.kind > CPrepStack::BOUND_UPPER || op.sides < 0 ||
                op.sides > (CPrepStack::MERGED_LHS | CPrepStack::MERGED_RHS) || !std::isfinite(op.factor) ||
                std::isnan(op.bound) || std::isnan(op.tightened))
                r.damaged("row operations");
            try {
                g.rowOps.push_back(op);
            } catch (const std::bad_alloc& e) {
                char text[256];
                zorva::throwMemoryError(text, "CLP::serializeLpTail: ", e.what());
            }
        }
        if (o->m_viColStart[0] != 0 || o->m_viColStart[static_cast<size_t>(on)] != entries) r.damaged("kept problem columns");
        for (long long j = 0; j < on; ++j)
            if (o->m_viColStart[static_cast<size_t>(j)] > o->m_viColStart[static_cast<size_t>(j) + 1])
                r.damaged("kept problem columns");
        for (int i : o->m_viRow)
            if (i < 0 || i >= o->m_iRowNum) r.damaged("kept problem rows");
        for (const std::vector<char>* f : {&o->m_vcHasLo, &o->m_vcHasUp, &o->m_vcHasLhs, &o->m_vcHasRhs})
            for (char b : *f)
                if (b != 0 && b != 1) r.damaged("kept problem flags");
        if (!allFinite(o->m_vdVal) || !allFinite(o->m_vdCost) || !noneNaN(o->m_vdLo) || !noneNaN(o->m_vdUp) ||
            !noneNaN(o->m_vdLhs) || !noneNaN(o->m_vdRhs))
            r.damaged("kept problem values");
        g.orig = std::move(o);
    }
    if (!callerCountsHold(g)) r.damaged("caller's counts");
    g.haveTail = true;
}

// ---------------------------------------------------------------------------------------
// Installing a staged image
// ---------------------------------------------------------------------------------------

void CLP::installLpImage(LpImageIn& g) {
    if (!(g.haveMatrix && g.haveBasis && g.haveFlags && g.haveTols && g.haveTail))
        throw new CDataException("CLP::serialize: damaged state file (a part of the LP image is missing)");
    if (g.prepFlags != g.prepFlagsCopy)
        throw new CDataException("CLP::serialize: damaged state file (the two copies of the preprocessing switches differ)");

    InstallGuard guard(*this);
    std::memcpy(m_cpProblemName, g.name, sizeof m_cpProblemName);
    m_uMatrixOrder = g.order;
    m_dObjConst = g.objConst;
    m_bMaximize = g.maximize;
    m_uPrepFlags = g.prepFlags;
    m_iObjScaleExp = g.objScaleExp;
    m_iLpMethod = g.lpMethod;
    m_iUserSepRule = g.sepRule;
    m_iUserPricingRule = g.pricingRule;
    m_iLUCap = g.luCap; // before any array sized by it is made
    m_iLogFreq = g.logFreq;
    m_iScalingMethod = g.scalingMethod;
    m_uMsgMask = g.msgMask;
    for (int k = 0; k < kToleranceNum; ++k) this->*kTolerances[k] = g.tol[k];
    m_dObjMult = g.objMult;
    m_uGenFlags = g.genFlags;

    m_iMaxColNum = g.maxN;
    m_iMaxRowNum = g.maxM;
    m_iMaxEntryNum = g.maxNz;
    allocMemForProblem();
    m_iColNum = g.n;
    m_iBaseColNum = g.baseN;
    m_iRowNum = g.m;
    m_iBaseRowNum = g.baseM;
    m_iEntryNum = g.nz;
    m_iBaseEntryNum = g.baseNz;
    auto copy = [](auto* dst, const auto& src) {
        if (!src.empty()) std::memcpy(dst, src.data(), src.size() * sizeof(src[0]));
    };
    copy(m_pdCost, g.cost);
    copy(m_pdCtrSide, g.side);
    copy(m_pdVarBd, g.bound);
    copy(m_pdEntryVal, g.value);
    copy(m_piEntryRow, g.entryRow);
    copy(m_piEntryCol, g.entryCol);
    copy(m_piRowNext, g.rowNext);
    copy(m_piColNext, g.colNext);
    copy(m_piRowFirst, g.rowFirst);
    copy(m_piRowLen, g.rowLen);
    copy(m_piColFirst, g.colFirst);
    copy(m_piColLen, g.colLen);
    copy(m_piCtrHd, g.ctrHd);
    copy(m_puCtrType, g.ctrType);
    copy(m_piVarHd, g.varHd);
    copy(m_puVarType, g.varType);
    copy(m_pcRowScale, g.rowScale);
    copy(m_pcColScale, g.colScale);
    if (g.stack != nullptr) {
        g.stack->m_handles = std::move(g.handles);
        g.stack->m_rowOps = std::move(g.rowOps);
        g.stack->m_bRowOps = g.rowOpsOn;
        g.stack->m_bRowOpsLost = g.rowOpsLost;
        m_pPrepStack = g.stack.release();
    }
    m_pOrigLP = std::move(g.orig);
    m_iFullDualState = FULL_DUALS_UNTRIED;
    m_iOrigCertState = ORIG_CERT_UNTRIED;
    m_iUserRowNum = g.userRows;
    m_iUserColNum = g.userCols;

    m_uState = STATE_CLOSED | STATE_PREPARED;
    m_iCertLine = SHIFT;
    m_lStartTime = MISC::getTimeInMlSec();
    allocMemForSimplex();
    restoreBasis(g.basis.data());
    if (m_iBasisSize != g.basisSize)
        throw new CDataException("CLP::serialize: damaged state file (basis size differs from the basis words)");
    // A stored basis that the LU cannot factorise (a run the deadline cut short may leave one
    // behind) gives way to the slack basis, and the next solve starts from there.
    if (updateSolutionOrSlackBasis()) {
        m_bPrimeFeasible = g.primeFeasible;
        m_bDualFeasible = g.dualFeasible;
    }
    m_iSepRule = m_iUserSepRule;
    m_iPricingRule = m_iUserPricingRule;
    m_bRowNormsValid = false;
    m_bColNormsValid = false;
    guard.done();
}

// ---------------------------------------------------------------------------------------
// The whole LP image
// ---------------------------------------------------------------------------------------

void CLP::serialize(std::fstream& stream, bool write) {
    if (write) {
        requireImageWritable("CLP::serialize");
        zorva::CrcWriteTap tap(stream);
        serializeMatrix(stream, true);
        serializeBasis(stream, true);
        serializeFlags(stream, true);
        serializeTolVars(stream, true);
        serializeLpTail(stream, true);
        tap.release();
        zorva::ImageWriter(stream).put(tap.crc());
        requireStreamWritten(stream, "CLP::serialize");
        return;
    }
    requireNewObject("CLP::serialize");
    const zorva::ImageSpan span = zorva::verifyChecksum(stream, "CLP::serialize");
    LpImageIn image;
    {
        StagingScope staging(*this, image);
        serializeMatrix(stream, false);
        serializeBasis(stream, false);
        serializeFlags(stream, false);
        serializeTolVars(stream, false);
        serializeLpTail(stream, false);
    }
    zorva::expectImageEnd(stream, span, "CLP::serialize");
    installLpImage(image);
    openLogStream(nullptr);
}
