// The record (best solution found): CRecord with its vector block, the record operations of CMIP
// (_changeRecord, the default changeRecord, changeObjBound) and the result getters.
//
// A bound given in advance (changeObjBound) becomes the record value, so that it cuts the search
// off like a record, but it is no solution: it does not count in m_iSolNum and has no vector. A
// search that ends with nothing better leaves the record count at 0, so isSolution and
// isSolutionOptimal are false; the state then says that the search was complete
// (isObjBoundUnbeaten), and the printers say that no solution better than the bound was found.
//
// The bound is the user's value V in the file's sense, objective constant included, and it means
// that whatever preparation did to the objective: it is kept as given (m_dUserObjBound) and put
// into the record anew whenever the units of the internal objective change (preparation with its
// preprocessing and scaling, a restart of the root), and on a problem that preparation solved
// alone it is held against that solution at once. The search cuts a node off at the record plus
// m_dObjDelta, the least improvement a solution can make: on an objective whose values lie on a
// grid (integral costs on integer columns, m_dObjDelta just below the step) a record is a grid
// value, and V, which need not be one, stands in the record as the grid value at or below it
// (objBoundRecord), so that the first grid value above V passes the cut-off and no value at or
// below V does. Without a grid m_dObjDelta is the row tolerance, below the scatter of the values
// of points that hold their rows only within the tolerances: V stands in the record raised by ten
// row tolerances of its size (1e-5 relative, by default), so that an optimum equal to V is not
// taken for a better one at a point slightly off it. Its report gives V itself
// (userRecordValue).
//
// Values inside the record are internal: scaled and in the maximisation sense. The getters turn
// them into user units and sense. While the search runs the record is guarded by its
// reader-writer lock; the lock is released before the tree's cut-off is raised, so no thread holds
// it while it takes a tree lock.
//
// A new record changes the stored vector first: only when the vector has been grown and copied do
// the value and the count change, so a failed growth leaves the previous record whole.
//
// The vector of a record found at an LP point (a node's LP, a dive) is that point in user units,
// extended to the caller's whole problem through the postsolve records. The simplex holds its
// lines within the tolerances in scaled units only, and the postsolve passes the misses of rows on
// to the removed columns, so the point is first polished as the LP solve polishes its optimum
// (polishLpPoint, polish.h).
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "alloc.h"
#include "cmip.h"
#include "mipLocks.h"
#include "polish.h"
#include "tree.h"

namespace {

constexpr size_t SOL_ENTRY_BYTES = sizeof(double) + sizeof(int); // one value and one handle
constexpr int SOL_GROWTH_DIVISOR = 3; // a grown vector gets a third more room than asked for

} // namespace

// ---------------------------------------------------------------------------------------
// CRecord
// ---------------------------------------------------------------------------------------

CRecord::CRecord() : m_dRecord(-CLP::INF) {}

CRecord::~CRecord() { delete[] m_pSolMem; }

void CRecord::allocate(int cap, char* msgBuf, const char* prefix) {
    zorva::checkCount(cap, msgBuf, prefix);
    char* block = zorva::allocBlock(cap, static_cast<long long>(SOL_ENTRY_BYTES), msgBuf, prefix);
    delete[] m_pSolMem;
    m_pSolMem = block;
    m_iSolCap = cap;
    m_pdSolX = reinterpret_cast<double*>(block);
    m_piSolHd = reinterpret_cast<int*>(m_pdSolX + cap);
}

void CRecord::borrow(int len, double* x, int* hd) {
    delete[] m_pSolMem;
    m_pSolMem = nullptr;
    m_iSolLen = m_iSolCap = len;
    m_pdSolX = x;
    m_piSolHd = hd;
}

// Borrowed vectors are never written: the first store into a record with borrowed vectors makes
// an owned block.
bool CRecord::reserve(int n) {
    if (n < 0) n = 0;
    if (m_pSolMem != nullptr && n <= m_iSolCap) return true;
    long long cap = n > m_iSolCap ? static_cast<long long>(n) + n / SOL_GROWTH_DIVISOR : m_iSolCap;
    if (cap > INT_MAX) cap = INT_MAX;
    const size_t bytes = static_cast<size_t>(cap > 0 ? cap : 1) * SOL_ENTRY_BYTES;
    char* block = new (std::nothrow) char[bytes];
    if (block == nullptr) return false;
    delete[] m_pSolMem;
    m_pSolMem = block;
    m_iSolCap = static_cast<int>(cap);
    m_pdSolX = reinterpret_cast<double*>(block);
    m_piSolHd = reinterpret_cast<int*>(m_pdSolX + cap);
    return true;
}

void CRecord::store(int n, const double* x, const int* hd) {
    if (n < 0) n = 0;
    if (n > 0 && x != nullptr) std::memcpy(m_pdSolX, x, static_cast<size_t>(n) * sizeof(double));
    if (n > 0 && hd != nullptr) std::memcpy(m_piSolHd, hd, static_cast<size_t>(n) * sizeof(int));
    m_iSolLen = n;
}

// ---------------------------------------------------------------------------------------
// Record operations of CMIP
// ---------------------------------------------------------------------------------------

double CMIP::userObjValue(double internal) const {
    if (internal > 1 - INF) {
        const double u = getNotScaledObjVal(internal);
        return m_bMaximize ? u : -u;
    }
    return m_bMaximize ? -INF : INF;
}

void CMIP::_changeRecord(double value, int n, const double* x, const int* hd) {
    CRecord* rec = m_pRecord;
    if (rec == nullptr) return;
    WriteGuard guard(rec->m_pRecordLock);
    m_dRecordVal = rec->m_dRecord;
    if (!(value > rec->m_dRecord)) return;
    const double u = getNotScaledObjVal(value);
    changeRecord(m_bMaximize ? u : -u, n, x, hd);
    rec->m_dRecord = m_dRecordVal = value;
    if (rec->m_iSolNum < INT_MAX) ++rec->m_iSolNum; // a count of improvements, kept at its ceiling
    if (m_cpSolFile != nullptr && m_cpSolFile[0] != '\0') printSolution(m_cpSolFile);
    guard.release();
    if (m_pTree != nullptr) m_pTree->setLowerBound(this, value + m_dObjDelta, treeMessagesOn());
}

// Work arrays: refineBasicSolution borrows m_pdAuxBuf[0 .. m-1] and leaves it cleared; the solves
// use what the simplex loops use.
bool CMIP::polishLpPoint(double bound) {
    for (int pass = 0; pass < MAX_POLISH_PASSES; ++pass) {
        if (m_iExtraRowNum == 0) refineBasicSolution();
        const double viol = userPrimalViolation();
        if (!(viol > zorva::polishTarget(*this))) break;
        int status;
        {
            zorva::CTightFeasibility tight(*this, zorva::polishFactor(*this, viol));
            status = resolveLP(bound);
        }
        if (status != STATUS_OPTIMAL || !m_bPrimeFeasible || !m_bDualFeasible) {
            // A point that holds only within the usual tolerances (rows that meet at a node's
            // bounds within them) is the best there is: it is solved for again as it was.
            status = resolveLP(bound);
            m_iFracVarNum = getFracVarNum();
            return status == STATUS_OPTIMAL && m_bPrimeFeasible && m_bDualFeasible;
        }
        if (m_iExtraRowNum == 0 && pass + 1 == MAX_POLISH_PASSES) refineBasicSolution();
    }
    m_iFracVarNum = getFracVarNum();
    return true;
}

namespace {

// Factor by which the feasibility tolerances are tightened for the LP of settled integers.
constexpr double SETTLE_TIGHTENING = 1e3;

// The largest magnitude that the feasibility tests of the LP compare at its current point, in
// internal units: a column's value, or a term a_ij x_j of a row's sum. A double holds such a value
// only to one unit of rounding of it (DBL_EPSILON times its magnitude), and a basic value that
// the LU computes from such terms carries at least that error.
double largestTermMagnitude(const CMIP& mip) {
    double largest = 0.0;
    for (int j = 0; j < mip.m_iColNum; ++j) {
        const double x = std::fabs(mip.getVarValue(j));
        largest = std::max(largest, x);
        for (int e = mip.m_piColFirst[j]; e >= 0; e = mip.m_piColNext[e])
            largest = std::max(largest, std::fabs(mip.m_pdEntryVal[e]) * x);
    }
    return largest;
}

// The factor by which a tolerance tol is tightened for the settled LP: SETTLE_TIGHTENING, but no
// further than to one unit of rounding of the largest magnitude compared, and at least 1.
double settleTightening(double tol, double magnitude) {
    const double roundingUnit = DBL_EPSILON * magnitude;
    if (!(roundingUnit * SETTLE_TIGHTENING > tol)) return SETTLE_TIGHTENING;
    return std::max(1.0, tol / roundingUnit);
}

} // namespace

CMIP::enSettle CMIP::settleRoundedIntegers(double bound) {
    for (int j = 0; j < m_iColNum; ++j) {
        const unsigned int type = m_puVarType[j];
        if (!(type & VAR_INTEGER) || (type & VAR_FIXED)) continue;
        const double r = std::min(std::max(std::floor(getVarValue(j) + 0.5), loBoundOf(j)), upBoundOf(j));
        setVarBounds(j, r, r);
    }
    // Held columns may have moved to their new bounds: sums, values and objective follow.
    computeBasicColumnSum();
    computeX(nullptr, -1);
    m_dObjVal = computeObjValue(false);
    m_bPrimeFeasible = false;
    // A fixed column may stay basic up to the feasibility tolerance away from its value, which is
    // what broke the row: the settled LP is solved with the tolerances tightened, so that the rows
    // see the fixed integers. They are tightened no further than the rounding of the values the
    // tests compare allows (with integers near 1e7 and rows that sum terms near 1e9, a tolerance of
    // 1e-9 lies below one unit of rounding, and a cut that holds the point only within its own
    // tolerance leaves no room at all).
    int status;
    {
        const double factor = settleTightening(std::min(m_dCtrTol, m_dVarTol), largestTermMagnitude(*this));
        zorva::CTightFeasibility tight(*this, factor);
        status = nodeSimplex(bound);
    }
    // An LP without a point under the tightened tolerances may still have one within the usual
    // ones: only these decide that no point with these integers meets the rows.
    if (status == STATUS_INFEASIBLE) status = nodeSimplex(bound);
    if (status == STATUS_INFEASIBLE) return SETTLED_INFEASIBLE;
    if (status == STATUS_OBJ_BOUND) return SETTLED_BOUND;
    if (status != STATUS_OPTIMAL || !m_bPrimeFeasible || !m_bDualFeasible) return SETTLE_FAILED;
    m_iFracVarNum = getFracVarNum();
    double breakValue = 0.0;
    const bool holds = m_iFracVarNum == 0 && getRoundingBreakColumn(breakValue) == ROUNDING_HOLDS;
    return holds ? SETTLED : SETTLE_FAILED;
}

void CMIP::keepIntegerBounds() {
    const size_t need = 2 * static_cast<size_t>(m_iColNum);
    if (m_vdIntegerBounds.size() < need) m_vdIntegerBounds.resize(need);
    for (int j = 0; j < m_iColNum; ++j) {
        m_vdIntegerBounds[2 * j] = loBoundOf(j);
        m_vdIntegerBounds[2 * j + 1] = upBoundOf(j);
    }
}

void CMIP::restoreIntegerBounds() {
    const int n = std::min(m_iColNum, static_cast<int>(m_vdIntegerBounds.size() / 2));
    for (int j = 0; j < n; ++j) {
        if (!(m_puVarType[j] & VAR_INTEGER)) continue;
        const double lo = m_vdIntegerBounds[2 * j], up = m_vdIntegerBounds[2 * j + 1];
        if (loBoundOf(j) != lo || upBoundOf(j) != up) setVarBounds(j, lo, up);
    }
}

void CMIP::changeRecord(double, int n, const double* x, const int* hd) {
    CRecord* rec = m_pRecord;
    if (rec == nullptr) return;
    if (!rec->reserve(n)) throw new CMemoryException("CMIP::changeRecord()");
    rec->store(n, x, hd);
}

namespace {

// A user's bound within this share of the grid step below a grid value counts as that value (the
// cut-off margin, OBJ_MARGIN_TOLS row tolerances of the step, is a hundred times wider).
constexpr double GRID_SNAP = 1e-6;
// The cut-off margin is this many row tolerances (relative) below the grid step (mipClassify.cpp).
constexpr double GRID_MARGIN_TOLS = 100;
// Without a grid a solution beats a bound only by more than this many row tolerances of the
// bound's size: the values of points that hold their rows within the tolerances scatter by about
// that much around those of the exact points.
constexpr double BOUND_MARGIN_TOLS = 10;

} // namespace

double CMIP::objBoundRecord(double u) const {
    if (!m_bObjGrid) {
        // The size of the bound: its magnitude, or that of its part beyond the objective constant
        // when that is smaller (a large constant carries no scatter of its own).
        const double size = std::max(1.0, std::min(std::fabs(u), std::fabs(u - m_dObjConst)));
        return getScaledObjVal(u + BOUND_MARGIN_TOLS * m_dCtrTol * size);
    }
    const double a = getScaledObjVal(u);
    const double step = m_dObjDelta / (1.0 - GRID_MARGIN_TOLS * m_dCtrTol);
    const double k = std::floor(a / step + GRID_SNAP);
    // Beyond the precision of the grid's count (2^53 steps) the value stays as it is.
    if (!(std::fabs(k) < 1.0 / DBL_EPSILON)) return a;
    return std::min(a, k * step);
}

double CMIP::userRecordValue() const {
    const CRecord* rec = m_pRecord;
    if (rec == nullptr || !(rec->m_dRecord > 1 - INF)) return -INF;
    if (rec->m_iSolNum == 0 && m_bObjBoundGiven) return userObjBound();
    return getNotScaledObjVal(rec->m_dRecord);
}

double CMIP::shownGap(double internalRecord, double internalBound) const {
    if (!(internalRecord > 1 - INF)) return INF;
    const double r = getNotScaledObjVal(internalRecord);
    const double u = internalBound > 1 - INF && internalBound < INF - 1 ? getNotScaledObjVal(internalBound)
                                                                       : internalBound;
    return relativeGap(r, u, m_dZeroTol);
}

void CMIP::applyObjBound(bool keepSolutions) {
    if (!m_bObjBoundGiven) return;
    const double a = objBoundRecord(userObjBound());
    CRecord* rec = m_pRecord;
    {
        WriteGuard guard(rec != nullptr ? rec->m_pRecordLock : nullptr);
        if (rec != nullptr && rec->m_iSolNum != 0) {
            if (keepSolutions || rec->m_dRecord > a + m_dObjDelta) return;
            rec->m_iSolNum = 0;
        }
        m_dRecordVal = a;
        if (rec != nullptr) {
            rec->m_iSolLen = 0;
            rec->m_dRecord = a;
        }
    }
    if (m_pTree != nullptr) m_pTree->setLowerBound(this, a + m_dObjDelta, treeMessagesOn());
}

// Before the problem is prepared the bound is only kept: preparation puts it into the record.
// A problem that preparation proved infeasible stays so. Otherwise a solution in the record that
// does not beat the bound is dropped (equalling it is not beating it): on a problem that was
// solved, completely, the bound is then what nothing beats.
void CMIP::changeObjBound(double v) {
    if (!std::isfinite(v) || std::fabs(v) >= INF) {
        // An infinite bound is no bound; a solution already found stays.
        if (m_pRecord != nullptr && m_pRecord->m_iSolNum == 0) m_pRecord->m_dRecord = m_dRecordVal = -INF;
        m_bObjBoundGiven = false;
        return;
    }
    m_dUserObjBound = v;
    m_bObjBoundGiven = true;
    if (!(m_uState & STATE_PREPARED) || (m_uState & STATE_INFEASIBLE)) return;
    applyObjBound(false);
}

// ---------------------------------------------------------------------------------------
// Getters
// ---------------------------------------------------------------------------------------

int CMIP::getSolution(double*& x, int*& hd) {
    if (m_pRecord == nullptr) {
        x = nullptr;
        hd = nullptr;
        return 0;
    }
    x = m_pRecord->m_pdSolX;
    hd = m_pRecord->m_piSolHd;
    return m_pRecord->m_iSolLen;
}

double CMIP::getObjVal() {
    const double u = userRecordValue();
    if (u > 1 - INF) return m_bMaximize ? u : -u;
    return m_bMaximize ? -INF : INF;
}

// Once the search has ended, fixSolutionState has put the final bound, in the caller's units and
// sense, into m_dObjVal (the report prints it from there): it is returned as it stands.
double CMIP::getObjBound() { return (m_uState & STATE_SOLVED) ? m_dObjVal : searchObjBound(); }

double CMIP::searchObjBound() { return userBoundValue(internalSearchBound()); }

double CMIP::userBoundValue(double internal) const {
    const double b = internal > 1 - INF && internal < INF - 1 ? getNotScaledObjVal(internal) : internal;
    return m_bMaximize ? b : -b;
}

double CMIP::internalSearchBound() {
    double b = m_dObjVal;
    const bool open = m_pTree != nullptr && m_pTree->getNumberOfLeaves() > 0;
    if (open) b = m_pTree->getUpperBound();
    // The subtrees of nodes dropped undecided were never searched: their bound still holds.
    if (searchIncomplete()) b = open ? std::max(b, m_dDroppedBound) : m_dDroppedBound;
    return b;
}

double CMIP::getObjLowerBound() const { return m_pRecord != nullptr ? m_pRecord->m_dRecord : -INF; }

double CMIP::safeGetObjLowerBound() const {
    if (m_pRecord == nullptr) return -INF;
    ReadGuard guard(m_pRecord->m_pRecordLock);
    return m_pRecord->m_dRecord;
}

int CMIP::getSolNum() const { return m_pRecord != nullptr ? m_pRecord->m_iSolNum : 0; }

int CMIP::safeGetSolNum() const {
    if (m_pRecord == nullptr) return 0;
    ReadGuard guard(m_pRecord->m_pRecordLock);
    return m_pRecord->m_iSolNum;
}

double CMIP::getUpperBound() const { return m_pTree != nullptr ? m_pTree->getUpperBound() : -INF; }

int CMIP::getNoOfActiveNodes() const { return m_pTree != nullptr ? m_pTree->getNumberOfLeaves() : 0; }

bool CMIP::isSolution() const {
    return (m_uState & STATE_SOLVED) != 0 && (m_uState & STATE_INFEASIBLE) == 0 && m_pRecord != nullptr &&
           m_pRecord->m_iSolNum != 0;
}

// The search sets STATE_OPTIMAL when it ends complete with a finite record value; without a
// solution that value is the bound given in advance.
bool CMIP::isObjBoundUnbeaten() const {
    return (m_uState & STATE_SOLVED) != 0 && (m_uState & (STATE_INFEASIBLE | STATE_OPTIMAL)) == STATE_OPTIMAL &&
           !isSolution() && m_pRecord != nullptr && m_pRecord->m_dRecord > 1 - INF;
}

// A search that ended complete (optimal: without a solution, the bound given in advance is
// unbeaten) did not end on an unbounded relaxation, whatever the last LP solved says.
bool CMIP::isUnboundedEnd() const {
    if (!(m_uState & STATE_SOLVED) || (m_uState & STATE_OPTIMAL) || isSolution() || !isLpUnbounded()) return false;
    // A time limit that stopped a bounded search says nothing about the relaxation.
    return (m_uState & STATE_INFEASIBLE) != 0 || !(m_uState & STATE_TIME_LIMIT);
}
