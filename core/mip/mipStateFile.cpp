// The state file of a CMIP: writeMIP, readMIP and the MIP parts of the image.
//
// File (raw host order, no padding): the LP image with its tail (lpStateFile.cpp); the MIP
// counters (serializeMatrix: pairs below, pairs above, parity equations, integer and binary
// columns, five ints); the MIP settings (serializeFlags: SETTINGS_BYTES bytes at the offsets of
// transferSettings); the MIP tolerances (serializeTolVars: objective delta, integrality, the bound
// given in advance in user units and the file's sense or 0, and an int of flags: 1 a bound was
// given, 2 the objective has a grid); the record (serializeRecSolution: count of records, value,
// length n, n values, n handles); the pool's image when the pool is used (poolImage.cpp); the
// tree's image (treeImage.cpp); and the search tail (serializeSearchTail: 2n' root bounds behind
// their count 2n', 0 when the search has none, the tree's counts of added and taken nodes, and
// the words of the implication table, always 0: no table is stored); and the trailer, the CRC-32
// of every byte before it (imageIO.h).
// A file whose checksum does not match is refused before any field is read; the field checks stay
// behind it for files that are consistent but wrong.
//
// Reading stages every part, checks each and then the parts against one another (node blocks
// against the rows, columns and pool, record and branching column against the columns), and only
// then installs the whole; a failure part-way through the install leaves the object new again.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <vector>

#include "alloc.h"
#include "cmip.h"
#include "imageIO.h"
#include "lpImage.h"
#include "pool.h"
#include "tree.h"

struct CMIP::MipImageIn {
    bool haveCounters = false, haveSettings = false, haveTols = false, haveRecord = false, haveTail = false;
    int counters[5] = {};
    std::vector<char> settings;
    double objDelta = 0.0, intTol = 0.0, userObjBound = 0.0;
    bool objBoundGiven = false, objGrid = false;
    int solNum = 0;
    double record = 0.0;
    std::vector<double> solX;
    std::vector<int> solHd;
    std::unique_ptr<CPool> pool;
    std::unique_ptr<CTree> tree;
    std::vector<double> rootBounds;
    int addedNodes = 0, takenNodes = 0;
};

namespace {

// Bytes of the MIP settings and of one cut-type record in them.
constexpr int SETTINGS_BYTES = 782;
constexpr int CUT_PROP_BYTES = 48;
constexpr int CUT_PROP_PAD_BYTES = 4;
// Flags behind the MIP tolerances: a bound was given in advance; the objective has a grid.
constexpr int OBJ_BOUND_GIVEN = 1;
constexpr int OBJ_GRID = 2;
// Offsets of the settings that reading checks.
constexpr int OFF_NODE_SEP_RULE = 0;
constexpr int OFF_NODE_PRICING_RULE = 4;
constexpr int OFF_TAIL_OFF_TOL_TOP = 36;
constexpr int OFF_TAIL_OFF_TOL_DEEP = 44;
constexpr int OFF_MAX_CUT_LEN_TOP = 60;
constexpr int OFF_MAX_CUT_LEN_DEEP = 64;
constexpr int OFF_POOL_TOL = 72;
constexpr int OFF_CUT_TOL = 80;
constexpr int OFF_CUT_PROP = 140;
constexpr int OFF_MIN_CUT_LEN_LIMIT = 764;
constexpr int OFF_USE_POOL = 768;
constexpr int OFF_OBJ_NZ_NUM = 773;
constexpr int OFF_INT_OBJ = 777;
constexpr int OFF_OBJ_BRANCH_VAR = 778;
// Offsets inside a cut-type record.
constexpr int PROP_MAX_SLACK = 0;
constexpr int PROP_MIN_VIOLATION = 8;
constexpr int PROP_MAX_CUTS = 20;
constexpr int PROP_MAX_LEN = 24;
constexpr int PROP_MAX_LEN_PERCENT = 36;
constexpr int PROP_MAX_EXP_SPREAD = 40;
// Words of the implication table in the search tail: the table is not stored (a search read from
// the file runs without one, as after a restart that drops it), and the word keeps its place.
constexpr int NO_IMPLICATION_TABLE = 0;
// Places of the integer and binary column counts among the MIP counters.
constexpr int MIP_COUNTER_INT = 3;
constexpr int MIP_COUNTER_BIN = 4;
// Relative tolerance of the record checks: a replayed value against the stored one, the record
// value against the objective at its point.
constexpr double RECORD_TOL = 1e-6;
// The record against the stored problem: a bound, a side or an integer value may be missed by at
// most this much, relative to the magnitude of the values compared (at least 1). It is far wider
// than the tolerances of the search, which found the point; a damaged value misses by far more.
constexpr double RECORD_FEAS_TOL = 1e-5;
// The row and column tolerances of a new object. The integrality tolerance starts as the column
// tolerance and the objective step as the row tolerance, and the solver keeps them when a caller
// changes the two later. A read integrality tolerance lies above 0 and at most at the larger of
// this and the stored row tolerance (the column tolerance never exceeds it): a larger one takes
// fractional points for integral, and 0 takes no point for integral that a rounding error touched.
constexpr double NEW_OBJECT_TOL = 1e-6;
// The objective step: a step above the row tolerance is the common step of the integer costs, less
// a margin of a hundred row tolerances of itself (the classification's). Every cost of the
// objective is then a whole multiple of the step within a share of it of OBJ_STEP_MARGIN plus
// OBJ_STEP_MARGIN_TOLS row tolerances; a continuous column's cost below OBJ_STEP_NEGLIGIBLE steps
// takes no part.
constexpr double OBJ_STEP_MARGIN = 1e-3;
constexpr double OBJ_STEP_MARGIN_TOLS = 200;
constexpr double OBJ_STEP_NEGLIGIBLE = 1e-6;
constexpr double OBJ_STEP_INTEGRAL_TOL = 1e-6;
// Largest length limit of a cut type in percent of the columns.
constexpr int MAX_LEN_PERCENT = 100;
// Node capacity a tree image may give beyond its used slots, and its largest buffer (ints): the
// growth rules stay far below, and the limits keep a damaged header from taking memory that the
// file cannot back (the node array is built element by element).
constexpr long long TREE_NODE_FACTOR = 64;
constexpr std::uint64_t TREE_BUFFER_LIMIT = std::uint64_t(1) << 32;
constexpr std::uint64_t TREE_BUFFER_FACTOR = 64;
constexpr std::uint64_t TREE_BUFFER_SLACK = std::uint64_t(1) << 20;
// Entry capacity a pool image may give beyond what its records and the problem need.
constexpr long long POOL_ENTRY_FACTOR = 8;
constexpr long long POOL_ENTRY_SLACK = 1 << 20;

template <class T> T at(const std::vector<char>& buf, int off) {
    T v;
    std::memcpy(&v, buf.data() + off, sizeof v);
    return v;
}

// Moves the MIP settings between the object and a SETTINGS_BYTES buffer, field by field in the
// order of the layout (toBuf: object to buffer). Reading installs only a checked buffer.
class SettingsCursor {
public:
    SettingsCursor(char* buf, bool toBuf) : m_p(buf), m_bToBuf(toBuf) {}
    template <class T> void field(T& v) {
        if (m_bToBuf) std::memcpy(m_p, &v, sizeof v);
        else std::memcpy(&v, m_p, sizeof v);
        m_p += sizeof v;
    }
    void flag(bool& v) {
        unsigned char c = v ? 1 : 0;
        field(c);
        v = c != 0;
    }
    void pad(int n) {
        if (m_bToBuf) std::memset(m_p, 0, static_cast<size_t>(n));
        m_p += n;
    }
    const char* position() const { return m_p; }

private:
    char* m_p;
    bool m_bToBuf;
};

void transferSettings(CMIP& o, char* buf, bool toBuf) {
    SettingsCursor c(buf, toBuf);
    c.field(o.m_iNodeSepRule);
    c.field(o.m_iNodePricingRule);
    c.field(o.m_iMaxProbePasses);
    c.field(o.m_iTreeProbePasses);
    c.field(o.m_uUserCutTypes);
    c.field(o.m_iCutNodes);
    c.field(o.m_iCutHeight);
    c.field(o.m_iMaxCutRoundsDeep);
    c.field(o.m_iMaxCutRoundsTop);
    c.field(o.m_dTailOffTolTop);
    c.field(o.m_dTailOffTolDeep);
    c.field(o.m_iTailOffRoundTop);
    c.field(o.m_iTailOffRoundDeep);
    c.field(o.m_iMaxCutLenTop);
    c.field(o.m_iMaxCutLenDeep);
    c.field(o.m_uPoolCutTypes);
    c.field(o.m_dPoolTol);
    c.field(o.m_dCutTol);
    for (int& r : o.m_iCutTypeRounds) c.field(r);
    for (structCutProp& p : o.m_sCutProp) {
        c.field(p.m_dMaxSlack);
        c.field(p.m_dMinViolation);
        c.field(p.m_iMaxRounds);
        c.field(p.m_iMaxCuts);
        c.field(p.m_iMaxLen);
        c.field(p.m_iNodes);
        c.field(p.m_iHeight);
        c.field(p.m_iMaxLenPercent);
        c.field(p.m_iMaxExpSpread);
        c.pad(CUT_PROP_PAD_BYTES);
    }
    for (int& r : o.m_iRoundCutNum) c.field(r);
    c.field(o.m_iMinCutLenLimit);
    c.flag(o.m_bUsePool);
    c.field(o.m_iRoundingRule);
    c.field(o.m_iObjNzNum);
    c.flag(o.m_bIntObj);
    c.field(o.m_iObjBranchVar);
}

// Checks a settings buffer of a problem with n columns.
void checkSettings(const zorva::ImageReader& r, const std::vector<char>& s, int n) {
    const int sep = at<int>(s, OFF_NODE_SEP_RULE), pricing = at<int>(s, OFF_NODE_PRICING_RULE);
    if (sep < 0 || sep > CLP::SEP_STEEPEST) r.damaged("node separation rule");
    if (pricing < 0 || pricing > CLP::PRICING_STEEPEST) r.damaged("node pricing rule");
    for (int off : {OFF_TAIL_OFF_TOL_TOP, OFF_TAIL_OFF_TOL_DEEP, OFF_POOL_TOL, OFF_CUT_TOL})
        if (std::isnan(at<double>(s, off))) r.damaged("cut tolerance");
    for (int off : {OFF_MAX_CUT_LEN_TOP, OFF_MAX_CUT_LEN_DEEP, OFF_MIN_CUT_LEN_LIMIT})
        if (at<int>(s, off) < 0) r.damaged("cut length limit");
    for (int k = 0; k < CMIP::BUILTIN_CUT_TYPE_NUM; ++k) {
        const int base = OFF_CUT_PROP + k * CUT_PROP_BYTES;
        if (std::isnan(at<double>(s, base + PROP_MAX_SLACK)) || std::isnan(at<double>(s, base + PROP_MIN_VIOLATION)))
            r.damaged("cut-type record");
        for (int off : {PROP_MAX_CUTS, PROP_MAX_LEN, PROP_MAX_LEN_PERCENT, PROP_MAX_EXP_SPREAD})
            if (at<int>(s, base + off) < 0) r.damaged("cut-type record");
        if (at<int>(s, base + PROP_MAX_LEN_PERCENT) > MAX_LEN_PERCENT) r.damaged("cut-type record");
    }
    for (int off : {OFF_USE_POOL, OFF_INT_OBJ})
        if (static_cast<unsigned char>(s[static_cast<size_t>(off)]) > 1) r.damaged("flag of the settings");
    const int nz = at<int>(s, OFF_OBJ_NZ_NUM);
    if (nz < 0 || nz > n) r.damaged("objective nonzeros");
    const int branchVar = at<int>(s, OFF_OBJ_BRANCH_VAR);
    if (branchVar != -1 && (branchVar < CLP::SHIFT || branchVar - CLP::SHIFT >= n)) r.damaged("objective branching column");
}

// Reads bytes at the stream's position and goes back to it.
void peek(std::iostream& stream, char* to, int bytes, zorva::ImageReader& r) {
    const std::streampos start = stream.tellg();
    r.bytes(to, bytes);
    stream.seekg(start);
    if (!stream) r.damaged("stream position");
}

// Holds what an install of the MIP parts made; unless told that it succeeded, it frees the
// search memory and drops the problem, so the object is new again.
class MipInstallGuard {
public:
    explicit MipInstallGuard(CMIP& mip, void (CMIP::*release)()) : m_rMip(mip), m_pRelease(release) {}
    ~MipInstallGuard() {
        if (m_bDone) return;
        (m_rMip.*m_pRelease)();
        m_rMip.dropProblem();
        m_rMip.m_pOrigLP.reset();
        m_rMip.m_iUserRowNum = m_rMip.m_iUserColNum = 0;
        m_rMip.m_bResumeSearch = false;
    }
    MipInstallGuard(const MipInstallGuard&) = delete;
    MipInstallGuard& operator=(const MipInstallGuard&) = delete;
    void done() { m_bDone = true; }

private:
    CMIP& m_rMip;
    void (CMIP::*m_pRelease)();
    bool m_bDone = false;
};

// Points the LP and MIP staging members at the images while the parts are read.
class MipStagingScope {
public:
    MipStagingScope(CMIP& mip, CLP::LpImageIn& lp, CMIP::MipImageIn& image) : m_rMip(mip) {
        m_rMip.m_pImageIn = &lp;
        m_rMip.m_pMipImageIn = &image;
    }
    ~MipStagingScope() {
        m_rMip.m_pImageIn = nullptr;
        m_rMip.m_pMipImageIn = nullptr;
    }
    MipStagingScope(const MipStagingScope&) = delete;
    MipStagingScope& operator=(const MipStagingScope&) = delete;

private:
    CMIP& m_rMip;
};

CMIP::MipImageIn& stagedMip(const CMIP& mip, const char* where) {
    if (mip.m_pMipImageIn == nullptr) {
        char text[200];
        std::snprintf(text, sizeof text, "%s: a part of the state file is read only by serialize", where);
        throw new CDataException(text);
    }
    return *mip.m_pMipImageIn;
}

// Restores a row count when it leaves.
class RowNumScope {
public:
    RowNumScope(CMIP& mip, int rows) : m_rMip(mip), m_iRows(mip.m_iRowNum) { m_rMip.m_iRowNum = rows; }
    ~RowNumScope() { m_rMip.m_iRowNum = m_iRows; }
    RowNumScope(const RowNumScope&) = delete;
    RowNumScope& operator=(const RowNumScope&) = delete;

private:
    CMIP& m_rMip;
    int m_iRows;
};

// Whether a node-block handle h of a pooled line names a live record of the pool.
bool poolHolds(const CPool* pool, int h) {
    if (h >= 0) return true; // the caller's own line, found through the caller's hooks
    const int k = ~h;
    if (pool == nullptr || k < 0 || k >= pool->m_iMaxCtrNum) return false;
    const int pos = pool->m_piHdPos[k];
    return pos >= 0 && pos < pool->m_iCtrNum && pool->m_pCtr[pos].m_iHd == k;
}

// The type words against the kinds that exist, on the staged problem: a binary column is integer,
// the integer and binary columns are those the counters count, and an SOS row is a row of the
// base problem of one kind (SOS1 or SOS2) whose members are all marked as SOS members (the search
// stores their bounds in the node words and branches on them; a row that only claims the kind
// would be branched on without end). Returns what is wrong, or null.
const char* typeWordDamage(const CLP::LpImageIn& lp, const int counters[]) {
    int ints = 0, bins = 0;
    for (unsigned int t : lp.varType) {
        if ((t & CMIP::VAR_BINARY) && !(t & CLP::VAR_INTEGER)) return "binary column not integer";
        if (t & CLP::VAR_INTEGER) ++ints;
        if (t & CMIP::VAR_BINARY) ++bins;
    }
    if (ints != counters[MIP_COUNTER_INT] || bins != counters[MIP_COUNTER_BIN]) return "integer column counts";
    std::vector<char> member(lp.varType.size(), 0);
    for (int i = 0; i < lp.m; ++i) {
        const unsigned int sos = lp.ctrType[static_cast<size_t>(i)] & (CMIP::CTR_SOS1 | CMIP::CTR_SOS2);
        if (sos == 0) continue;
        if (sos == (CMIP::CTR_SOS1 | CMIP::CTR_SOS2)) return "row of two SOS kinds";
        if (i >= lp.baseM) return "SOS row beyond the base rows";
        for (int e = lp.rowFirst[static_cast<size_t>(i)]; e >= 0; e = lp.rowNext[static_cast<size_t>(e)]) {
            const size_t j = static_cast<size_t>(lp.entryCol[static_cast<size_t>(e)]);
            if (!(lp.varType[j] & CMIP::VAR_SOS)) return "SOS row with a member not marked";
            member[j] = 1;
        }
    }
    // Only the SOS rows mark their members: a marked column outside every SOS row is the member of
    // a row that lost its kind, whose set the search would no longer branch on.
    for (size_t j = 0; j < lp.varType.size(); ++j)
        if ((lp.varType[j] & CMIP::VAR_SOS) && !member[j]) return "SOS member outside every SOS row";
    return nullptr;
}

// The integrality tolerance against its range, given the stored row tolerance.
bool intTolInRange(double intTol, double ctrTol) {
    return intTol > 0.0 && intTol <= std::max(NEW_OBJECT_TOL, ctrTol);
}

// The objective step objDelta (internal units) against the stored costs. A step no larger than the
// row tolerance (of a new object or the stored one, in the caller's units) prunes nothing that
// could hold a better point and needs no check. A larger one claims that every better point improves by a whole step: every cost of a
// column per unit of it (in internal units) must then be an integer column's, a whole multiple of
// the step within the margin the classification keeps. Returns what is wrong, or null.
const char* objectiveStepDamage(const CLP::LpImageIn& lp, double objDelta) {
    const double ctrTol = std::max(lp.tol[1], NEW_OBJECT_TOL);
    const double userDelta = std::ldexp(objDelta, -lp.objScaleExp) * lp.objMult;
    if (!(userDelta > ctrTol * (1.0 + OBJ_STEP_MARGIN))) return nullptr;
    const double margin = OBJ_STEP_MARGIN + OBJ_STEP_MARGIN_TOLS * ctrTol;
    bool costs = false;
    for (int j = 0; j < lp.n; ++j) {
        const double c = lp.cost[static_cast<size_t>(j)];
        if (c == 0.0) continue;
        const double q = std::fabs(std::ldexp(c, -lp.colScale[static_cast<size_t>(j)])) / objDelta;
        if (!(lp.varType[static_cast<size_t>(j)] & CLP::VAR_INTEGER)) {
            if (q < OBJ_STEP_NEGLIGIBLE) continue;
            return "objective step with a continuous cost";
        }
        costs = true;
        const double k = std::floor(q + OBJ_STEP_INTEGRAL_TOL * std::max(1.0, q));
        if (k < 1.0 || q - k > margin * k + OBJ_STEP_INTEGRAL_TOL * q)
            return "objective step does not divide the costs";
    }
    return costs ? nullptr : "objective step without integer costs";
}

// The indices of the pooled entries against the problem: a pooled row names columns, which lie
// below the column count (below the capacity when the search generates columns), and a pooled
// column names rows, below the row capacity.
void poolIndexCheck(const zorva::ImageReader& r, const CPool& pool, const CLP::LpImageIn& lp) {
    const int colLimit = (lp.genFlags & CLP::GEN_COLUMNS) ? lp.maxN : lp.n;
    for (int pos = 0; pos < pool.m_iCtrNum; ++pos) {
        const structCtr& c = pool.m_pCtr[pos];
        const int limit = c.m_iNode == CPool::OWNER_COLUMN ? lp.maxM : colLimit;
        for (int k = 0; k < c.m_iSize; ++k)
            if (c.m_pEntry[k].m_iCol >= limit) r.damaged(c.m_iNode == CPool::OWNER_COLUMN ? "pool entry row" : "pool entry column");
    }
}

// Whether v misses the interval [lo, up] by more than the record's tolerance.
bool outside(double v, double lo, double up) {
    const double tol = RECORD_FEAS_TOL * std::max(1.0, std::fabs(v));
    return v < lo - tol || v > up + tol;
}

// The record against the problem as installed: its count and value agree with its vector (a
// record without a solution has a value only when a bound was given in advance), the vector holds
// each column of the caller's problem once (the handles are those the postsolve
// replay gives), each of its values and each value the replay gives lies within the infinite
// bound, and when the replay of the record's values of the current columns gives back its values
// of the removed ones (the record was found in this reduced problem), its value is the objective
// at that point, and the point lies within the bounds, the integrality and the base rows of the
// problem. A record kept over a restart whose reductions it does not follow keeps the other checks
// only. Returns what is wrong, or null.
const char* recordDamage(CMIP& mip) {
    const CRecord& rec = *mip.m_pRecord;
    const int len = rec.m_iSolLen;
    const bool none = rec.m_dRecord == -CLP::INF;
    if (!none && !(std::fabs(rec.m_dRecord) < CLP::INF)) return "record value";
    // Without a solution the record holds nothing, or the bound given in advance.
    if (rec.m_iSolNum == 0 && (len != 0 || (!none && !mip.m_bObjBoundGiven))) return "record without a count";
    if (len == 0) return nullptr;
    if (none) return "record vector without a value";
    const int n = mip.m_iColNum;
    const CPrepStack* stack = mip.m_pPrepStack;
    const long long removed = stack != nullptr ? std::max(stack->m_iIndexOffset, stack->m_iColRecNum) : 0;
    const long long room = static_cast<long long>(n) + removed + 1;
    if (len > room) return "record length";
    std::vector<int> hd(static_cast<size_t>(room), 0);
    std::vector<double> x(static_cast<size_t>(room), 0.0);
    std::copy(mip.m_piVarHd, mip.m_piVarHd + n, hd.begin());
    // The record's position of each handle, sorted by handle.
    std::vector<std::pair<int, int>> byHandle(static_cast<size_t>(len));
    for (int k = 0; k < len; ++k) {
        // A value at or beyond the infinite bound is no value of a column.
        if (!(std::fabs(rec.m_pdSolX[k]) < mip.m_dVarInf)) return "record values";
        byHandle[static_cast<size_t>(k)] = {rec.m_piSolHd[k], k};
    }
    std::sort(byHandle.begin(), byHandle.end());
    for (int k = 1; k < len; ++k)
        if (byHandle[static_cast<size_t>(k)].first == byHandle[static_cast<size_t>(k) - 1].first)
            return "record handle given twice";
    auto positionOf = [&](int h) {
        const auto it = std::lower_bound(byHandle.begin(), byHandle.end(), std::make_pair(h, INT_MIN));
        return it != byHandle.end() && it->first == h ? it->second : -1;
    };
    for (int j = 0; j < n; ++j) {
        const int k = positionOf(hd[static_cast<size_t>(j)]);
        if (k < 0) return "record without a column of the problem";
        x[static_cast<size_t>(j)] = rec.m_pdSolX[k];
    }
    const std::vector<double> point(x.begin(), x.begin() + n);
    const int full = stack != nullptr ? stack->extendSolution(n, hd.data(), x.data()) : n;
    if (full != len) return "record length";
    // A transformation or split replayed on a current column changes its value: the record then
    // holds the caller's value there, not the value in the reduced problem that the objective needs.
    bool replayed = std::equal(point.begin(), point.end(), x.begin());
    for (int a = n; a < full; ++a) {
        const int k = positionOf(hd[static_cast<size_t>(a)]);
        if (k < 0) return "record without a column of the problem";
        // The replay of a point through sound records gives each removed column a value.
        if (!(std::fabs(x[static_cast<size_t>(a)]) < mip.m_dVarInf)) return "postsolve replay of the record";
        const double v = rec.m_pdSolX[k];
        if (!(std::fabs(x[static_cast<size_t>(a)] - v) <= RECORD_TOL * std::max(1.0, std::fabs(v)))) replayed = false;
    }
    if (!replayed) return nullptr;
    // A point of this problem: within the bounds of its columns, integral where they are integer,
    // and within the sides of the base rows (rows beyond them are cuts of the search, and a local
    // cut may cut the record off).
    // The bounds of the problem are those of the root of the search when it keeps them: the
    // bounds held are those of the last node loaded.
    const double* bounds = mip.m_pdRootBd != nullptr ? mip.m_pdRootBd : mip.m_pdVarBd;
    std::vector<double> internal(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
        const double v = std::ldexp(point[static_cast<size_t>(j)], -mip.m_pcColScale[j]);
        internal[static_cast<size_t>(j)] = v;
        if (outside(v, bounds[2 * j], bounds[2 * j + 1])) return "record value outside its bounds";
        if ((mip.m_puVarType[j] & CLP::VAR_INTEGER) && outside(v, std::round(v), std::round(v)))
            return "record value of an integer column not integral";
    }
    for (int i = 0; i < mip.m_iBaseRowNum; ++i) {
        double activity = 0.0, size = 0.0;
        for (int e = mip.m_piRowFirst[i]; e >= 0; e = mip.m_piRowNext[e]) {
            const double term = mip.m_pdEntryVal[e] * internal[static_cast<size_t>(mip.m_piEntryCol[e])];
            activity += term;
            size += std::fabs(term);
        }
        const double lhs = mip.m_pdCtrSide[2 * i], rhs = mip.m_pdCtrSide[2 * i + 1];
        const double tol = RECORD_FEAS_TOL * std::max({1.0, size, std::fabs(activity)});
        if (activity < lhs - tol || activity > rhs + tol) return "record outside the sides of a row";
    }
    double obj = 0.0, size = std::fabs(rec.m_dRecord);
    for (int j = 0; j < n; ++j) {
        const double term = mip.m_pdCost[j] * std::ldexp(point[static_cast<size_t>(j)], -mip.m_pcColScale[j]);
        obj += term;
        size += std::fabs(term);
    }
    if (!(std::fabs(obj - rec.m_dRecord) <= RECORD_TOL * std::max(1.0, size))) return "record value differs from its point";
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Blocks 2 to 5 and the search tail
// ---------------------------------------------------------------------------------------

void CMIP::serializeMatrix(std::fstream& stream, bool write) {
    int* const fields[] = {&m_iPairLoNum, &m_iPairUpNum, &m_iParityEqNum, &m_iIntVarNum, &m_iBinVarNum};
    if (write) {
        zorva::ImageWriter w(stream);
        for (int* f : fields) w.put(*f);
        return;
    }
    MipImageIn& g = stagedMip(*this, "CMIP::serializeMatrix");
    zorva::ImageReader r(stream, "CMIP::serializeMatrix");
    for (int& c : g.counters) {
        c = r.get<int>();
        if (c < 0) r.damaged("negative MIP counter");
    }
    g.haveCounters = true;
}

void CMIP::serializeFlags(std::fstream& stream, bool write) {
    if (write) {
        std::vector<char> buf(SETTINGS_BYTES, 0);
        transferSettings(*this, buf.data(), true);
        zorva::ImageWriter(stream).putVector(buf);
        return;
    }
    MipImageIn& g = stagedMip(*this, "CMIP::serializeFlags");
    zorva::ImageReader r(stream, "CMIP::serializeFlags");
    r.getVector(g.settings, SETTINGS_BYTES, "settings");
    g.haveSettings = true;
}

void CMIP::serializeTolVars(std::fstream& stream, bool write) {
    if (write) {
        zorva::ImageWriter w(stream);
        w.put(m_dObjDelta);
        w.put(m_dIntTol);
        w.put(m_bObjBoundGiven ? m_dUserObjBound : 0.0);
        w.put((m_bObjBoundGiven ? OBJ_BOUND_GIVEN : 0) | (m_bObjGrid ? OBJ_GRID : 0));
        return;
    }
    MipImageIn& g = stagedMip(*this, "CMIP::serializeTolVars");
    zorva::ImageReader r(stream, "CMIP::serializeTolVars");
    g.objDelta = r.get<double>();
    g.intTol = r.get<double>();
    g.userObjBound = r.get<double>();
    const int objFlags = r.get<int>();
    if (!std::isfinite(g.objDelta) || g.objDelta < 0) r.damaged("objective step");
    const double ctrTol = m_pImageIn != nullptr ? m_pImageIn->tol[1] : NEW_OBJECT_TOL;
    if (!intTolInRange(g.intTol, ctrTol)) r.damaged("integrality tolerance");
    if (objFlags < 0 || objFlags > (OBJ_BOUND_GIVEN | OBJ_GRID)) r.damaged("objective flags");
    g.objBoundGiven = (objFlags & OBJ_BOUND_GIVEN) != 0;
    g.objGrid = (objFlags & OBJ_GRID) != 0;
    // The bound given in advance, in user units: a number within the solver's range (0 without one).
    if (!(std::fabs(g.userObjBound) < INF)) r.damaged("objective bound");
    g.haveTols = true;
}

void CMIP::serializeRecSolution(std::fstream& stream, bool write) {
    if (write) {
        zorva::ImageWriter w(stream);
        const CRecord& rec = *m_pRecord;
        w.put(rec.m_iSolNum);
        w.put(rec.m_dRecord);
        w.put(rec.m_iSolLen);
        w.putArray(rec.m_pdSolX, rec.m_iSolLen);
        w.putArray(rec.m_piSolHd, rec.m_iSolLen);
        return;
    }
    MipImageIn& g = stagedMip(*this, "CMIP::serializeRecSolution");
    zorva::ImageReader r(stream, "CMIP::serializeRecSolution");
    g.solNum = r.get<int>();
    g.record = r.get<double>();
    const int len = r.get<int>();
    if (g.solNum < 0) r.damaged("record count");
    if (std::isnan(g.record)) r.damaged("record value");
    if (len < 0) r.damaged("record length");
    // The record grows to n + n / 3 entries; that capacity must be an int.
    const long long cap = static_cast<long long>(len) + len / 3;
    if (cap > INT_MAX) r.damaged("record length");
    r.getVector(g.solX, len, "record length");
    r.getVector(g.solHd, len, "record length");
    for (double x : g.solX)
        if (std::isnan(x)) r.damaged("record values");
    g.haveRecord = true;
}

void CMIP::serializeSearchTail(std::fstream& stream, bool write) {
    if (write) {
        zorva::ImageWriter w(stream);
        const int count = m_pdRootBd != nullptr ? 2 * m_iColNum : 0;
        w.put(count);
        w.putArray(m_pdRootBd, count);
        w.put(m_pTree->m_iAddedNodeNum);
        w.put(m_pTree->m_iTakenNodeNum);
        w.put(NO_IMPLICATION_TABLE);
        return;
    }
    MipImageIn& g = stagedMip(*this, "CMIP::serializeSearchTail");
    zorva::ImageReader r(stream, "CMIP::serializeSearchTail");
    const int count = r.get<int>();
    const int n = m_pImageIn != nullptr ? m_pImageIn->n : 0;
    if (count != 0 && count != 2 * n) r.damaged("root bounds");
    r.getVector(g.rootBounds, count, "root bounds");
    for (double b : g.rootBounds)
        if (std::isnan(b)) r.damaged("root bounds");
    g.addedNodes = r.get<int>();
    g.takenNodes = r.get<int>();
    if (g.addedNodes < 0 || g.takenNodes < 0) r.damaged("node counters");
    if (r.get<int>() != NO_IMPLICATION_TABLE) r.damaged("implication table");
    g.haveTail = true;
}

// ---------------------------------------------------------------------------------------
// The whole file
// ---------------------------------------------------------------------------------------

void CMIP::serialize(std::fstream& stream, bool write) {
    if (write) {
        requireImageWritable("CMIP::serialize");
        if (m_pTree == nullptr || m_pRecord == nullptr || (m_pRecord->m_pSolMem == nullptr && m_pRecord->m_iSolLen > 0))
            throw new CDataException("CMIP::serialize: the problem has no search tree or record of its own");
        if (m_bUsePool && m_pPool == nullptr) throw new CDataException("CMIP::serialize: the pool is missing");
        if (m_pdRootBd != nullptr && (m_uGenFlags & GEN_COLUMNS))
            throw new CDataException("CMIP::serialize: a search with generated columns is not stored");
        zorva::CrcWriteTap tap(stream);
        CLP::serializeMatrix(stream, true);
        CLP::serializeBasis(stream, true);
        CLP::serializeFlags(stream, true);
        CLP::serializeTolVars(stream, true);
        CLP::serializeLpTail(stream, true);
        serializeMatrix(stream, true);
        serializeFlags(stream, true);
        serializeTolVars(stream, true);
        serializeRecSolution(stream, true);
        if (m_bUsePool) {
            m_pPool->setTree(m_pTree);
            m_pPool->serialize(stream, true);
        }
        m_pTree->serialize(stream, true);
        m_pTree->setMipPtr(this);
        serializeSearchTail(stream, true);
        tap.release();
        zorva::ImageWriter(stream).put(tap.crc());
        requireStreamWritten(stream, "CMIP::serialize");
        return;
    }

    requireNewObject("CMIP::serialize");
    const zorva::ImageSpan span = zorva::verifyChecksum(stream, "CMIP::serialize");
    LpImageIn lp;
    MipImageIn g;
    {
        MipStagingScope staging(*this, lp, g);
        CLP::serializeMatrix(stream, false);
        CLP::serializeBasis(stream, false);
        CLP::serializeFlags(stream, false);
        CLP::serializeTolVars(stream, false);
        CLP::serializeLpTail(stream, false);
        serializeMatrix(stream, false);
        serializeFlags(stream, false);
        serializeTolVars(stream, false);
        serializeRecSolution(stream, false);
        zorva::ImageReader r(stream, "CMIP::serialize");
        if (!g.haveSettings) r.damaged("settings missing");
        checkSettings(r, g.settings, lp.n);
        const bool usePool = g.settings[OFF_USE_POOL] != 0;
        if (usePool) {
            char head[CPool::IMAGE_HEADER_BYTES];
            peek(stream, head, sizeof head, r);
            int maxCtr = 0, maxEntry = 0, entries = 0;
            std::memcpy(&maxCtr, head, 4);
            std::memcpy(&maxEntry, head + 4, 4);
            std::memcpy(&entries, head + 8, 4);
            const long long limit = std::max<long long>({static_cast<long long>(entries) * POOL_ENTRY_FACTOR,
                                              static_cast<long long>(CMIP::POOL_ENTRIES_PER_CTR) * maxCtr,
                                              static_cast<long long>(lp.maxNz)}) +
                                    POOL_ENTRY_SLACK;
            if (maxEntry > limit) r.damaged("pool entry capacity");
            g.pool.reset(new CPool());
            g.pool->serialize(stream, false);
        }
        {
            char head[CTree::IMAGE_HEADER_BYTES];
            peek(stream, head, sizeof head, r);
            int used = 0, maxNodes = 0;
            std::uint64_t bufferCap = 0;
            std::memcpy(&used, head, 4);
            std::memcpy(&maxNodes, head + 4, 4);
            std::memcpy(&bufferCap, head + 8, 8);
            std::uint64_t bufferLen = 0;
            std::memcpy(&bufferLen, head + 20, 8);
            const long long nodeLimit = std::max<long long>(used, CMIP::MAX_TREE_NODES) * TREE_NODE_FACTOR;
            if (maxNodes > nodeLimit) r.damaged("tree node capacity");
            // The buffer starts at the estimate for the problem and grows to a few times what its
            // blocks need; far beyond both it holds nothing but a request for memory.
            int ints = 0;
            for (unsigned int t : lp.varType)
                if (t & VAR_INTEGER) ++ints;
            const int nodes = treeNodeCapacity(lp.n);
            const std::uint64_t estimate = static_cast<std::uint64_t>(
                std::max(0, CTree::estimateMemSize(nodes, lp.m, 2 * lp.m, lp.n, 2 * lp.n, ints)));
            const std::uint64_t need = std::max(estimate, bufferLen);
            if (bufferCap > TREE_BUFFER_LIMIT || bufferCap > need * TREE_BUFFER_FACTOR + TREE_BUFFER_SLACK)
                r.damaged("tree buffer capacity");
            g.tree.reset(new CTree());
            g.tree->serialize(stream, false);
        }
        serializeSearchTail(stream, false);
        zorva::expectImageEnd(stream, span, "CMIP::serialize");

        // ---- the parts against one another ----
        if (!(g.haveCounters && g.haveTols && g.haveRecord && g.haveTail)) r.damaged("a MIP part is missing");
        for (int k : {3, 4})
            if (g.counters[k] > lp.n) r.damaged("integer column counts");
        if (g.counters[4] > g.counters[3]) r.damaged("integer column counts");
        const CTree& t = *g.tree;
        for (int s = 0; s < t.m_iUsedNodeNum; ++s) {
            const CNode& nd = t.m_pNode[s];
            if (nd.m_piData == nullptr) continue;
            if (nd.m_iRowNum < lp.baseM || nd.m_iColNum < lp.baseN) r.damaged("node line counts");
            if (nd.m_iColNum != lp.n && !(lp.genFlags & GEN_COLUMNS)) r.damaged("node column count");
            if (nd.m_iBasisLen != basisLength(nd.m_iRowNum, nd.m_iColNum)) r.damaged("node basis length");
            const long long extraRows = static_cast<long long>(nd.m_iRowNum) - lp.baseM;
            const long long extraCols = static_cast<long long>(nd.m_iColNum) - lp.baseN;
            if (static_cast<long long>(nd.m_iBasisLen) + extraRows + extraCols + 1 > nd.m_iDataLen)
                r.damaged("node data length");
            const int* handles = nd.m_piData + nd.m_iBasisLen;
            for (long long k = 0; k < extraRows + extraCols; ++k)
                if (!poolHolds(g.pool.get(), handles[k])) r.damaged("node line handle");
        }
        if (const char* damage = typeWordDamage(lp, g.counters)) r.damaged(damage);
        if (const char* damage = objectiveStepDamage(lp, g.objDelta)) r.damaged(damage);
        if (g.pool != nullptr) poolIndexCheck(r, *g.pool, lp);
        long long leaves = 0;
        for (int s = 0; s < t.m_iUsedNodeNum; ++s) {
            const CNode& nd = t.m_pNode[s];
            if (nd.m_iSplayParent != CTree::NONE) ++leaves;
            // The file is written outside the search, when no thread processes a node; a node read
            // as in process would never be finished, and the search would wait for it.
            else if (nd.m_iParent != CTree::NONE && nd.m_iRight != 0) r.damaged("node in process");
        }
        // Every open leaf and every node taken was added once.
        if (static_cast<long long>(g.takenNodes) + leaves > g.addedNodes) r.damaged("node counters");
    }

    // ---- install ----
    installLpImage(lp);
    MipInstallGuard guard(*this, &CMIP::freeMipMemory);
    m_iPairLoNum = g.counters[0];
    m_iPairUpNum = g.counters[1];
    m_iParityEqNum = g.counters[2];
    m_iIntVarNum = g.counters[3];
    m_iBinVarNum = g.counters[4];
    transferSettings(*this, g.settings.data(), false);
    m_iSepRule = m_iNodeSepRule;
    m_iPricingRule = m_iNodePricingRule;
    m_dObjDelta = g.objDelta;
    m_dIntTol = g.intTol;
    m_dUserObjBound = g.userObjBound;
    m_bObjBoundGiven = g.objBoundGiven;
    m_bObjGrid = g.objGrid;
    allocMemForBC();
    buildReadCtrLists();
    const int len = static_cast<int>(g.solX.size());
    if (!m_pRecord->reserve(len)) {
        char text[256];
        zorva::throwMemoryError(text, "CMIP::serializeRecSolution: ", "the record cannot grow");
    }
    if (len > 0) m_pRecord->store(len, g.solX.data(), g.solHd.data());
    m_pRecord->m_iSolNum = g.solNum;
    m_pRecord->m_dRecord = g.record;
    m_dRecordVal = g.record;
    delete m_pPool; // the pool refers to the tree: it goes first
    m_pPool = nullptr;
    delete m_pTree;
    m_pTree = g.tree.release();
    m_pTree->setMipPtr(this);
    m_pTree->m_pLogStream = m_pLogStream;
    m_pTree->m_iAddedNodeNum = g.addedNodes;
    m_pTree->m_iTakenNodeNum = g.takenNodes;
    if (g.pool != nullptr) {
        m_pPool = g.pool.release();
        m_pPool->setTree(m_pTree);
        m_pPool->m_dPoolViolTol = m_dPoolTol;
        m_pPool->m_pLogStream = m_pLogStream;
    }
    if (!g.rootBounds.empty()) {
        m_pdRootBd = zorva::allocArray<double>(static_cast<long long>(g.rootBounds.size()), m_cpMsgBuf,
                                               "CMIP::serializeSearchTail: ");
        std::memcpy(m_pdRootBd, g.rootBounds.data(), g.rootBounds.size() * sizeof(double));
    }
    // The node data words against the columns as installed, which give their layout.
    for (int slot = 0; slot < m_pTree->m_iUsedNodeNum; ++slot) {
        const CNode& nd = m_pTree->m_pNode[slot];
        if (nd.m_piData == nullptr) continue;
        const long long head = static_cast<long long>(nd.m_iBasisLen) + (nd.m_iRowNum - m_iBaseRowNum) +
                               (nd.m_iColNum - m_iBaseColNum);
        if (!nodeDataFits(nd.m_piData + head, nd.m_iDataLen - head - NODE_SLOT_WORDS))
            throw new CDataException("CMIP::serialize: damaged state file (node data words)");
    }
    if (const char* damage = recordDamage(*this)) {
        char text[200];
        std::snprintf(text, sizeof text, "CMIP::serializeRecSolution: damaged state file (%s)", damage);
        throw new CDataException(text);
    }
    m_bResumeSearch = storedSearchGoesOn(m_pTree->m_iLeafNum, m_pTree->m_iUsedNodeNum, m_pRecord->m_iSolNum);
    guard.done();
    openLogStream(nullptr);
    m_pTree->m_pLogStream = m_pLogStream;
    if (m_pPool != nullptr) m_pPool->m_pLogStream = m_pLogStream;
}

// The constraint-kind lists of a problem read with cut rows beyond its base rows: the base copies
// hold the base rows only, as they did for the writer, and the cut rows stand in front of them.
// Base copies that held cut rows would link those rows a second time whenever the search rebuilds
// the lists from the base, closing a cycle that the separators and branching rules walk.
void CMIP::buildReadCtrLists() {
    {
        const RowNumScope baseRows(*this, m_iBaseRowNum);
        buildCtrLists(false);
    }
    buildCtrLists(true);
}

// ---------------------------------------------------------------------------------------
// writeMIP, readMIP
// ---------------------------------------------------------------------------------------

void CMIP::writeMIP() {
    char name[sizeof m_cpProblemName + 8];
    std::snprintf(name, sizeof name, "%s.rst", m_cpProblemName);
    std::fstream file(name, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!file.is_open()) throw new CFileException("CMIP::writeMIP", name);
    try {
        serialize(file, true);
        file.close();
        if (file.fail()) throw new CException("CMIP::writeMIP: error writing the state file");
    } catch (...) {
        if (file.is_open()) file.close();
        std::remove(name); // never leave a truncated file behind
        throw;
    }
}

void CMIP::readMIP() {
    char name[sizeof m_cpProblemName + 8];
    std::snprintf(name, sizeof name, "%s.rst", m_cpProblemName);
    std::fstream file(name, std::ios::in | std::ios::binary);
    if (!file.is_open()) throw new CFileException("CMIP::readMIP", name);
    serialize(file, false);
}

// ---------------------------------------------------------------------------------------
// Resuming a stored search
// ---------------------------------------------------------------------------------------

// A search began when its root took a slot of the tree, and only a search finds records. An image
// that shows either holds a search that was stopped (open leaves remain) or that ended: both go
// on from the image, and an ended one reports at once what it stored, the record as the optimum
// or, without one, infeasibility. Starting afresh instead would solve the relaxation of whatever
// node the writer loaded last, with the record's cut-off, and could call the problem infeasible.
// An image with neither (written before optimize, or after a search that stopped in the
// relaxation or was abandoned) starts the search.
bool CMIP::storedSearchGoesOn(int openLeaves, int usedSlots, int solutions) {
    return openLeaves > 0 || usedSlots > 0 || solutions > 0;
}

// Takes the place of the root node in BranchAndCut: the open nodes of the stored tree are the
// search's nodes, the stored root bounds its root bounds. The tree's best bound is that of its
// open leaves.
//
// Every stored leaf is marked to be processed once more when it is first taken, as a node stored
// with an unsolved LP is (BranchAndCutWorker): it was processed under the writer's cut-off, pool
// and cut budget (a writer whose clock had passed the cut time limit, or whose deadline cut its
// last nodes short, stored them without cut rounds, and the pool drops the cuts no node holds).
// Processed again, the leaf gets the reduced-cost fixing of the record as it stands, the pool's
// cuts and the cut rounds and dive that the resumed search gives a node, or is dropped, before it
// is branched on. Without it a leaf stored without cuts is branched on a weak LP, and the search
// below it may grow by orders of magnitude (bell5: a hundred thousand nodes against two hundred).
// The cost is one more node LP, started from the leaf's own basis, per stored leaf.
void CMIP::resumeStoredSearch() {
    m_bResumeSearch = false;
    m_iCurNode = -1;
    m_iCurNodeHeight = 0;
    double upper = CTree::NO_BOUND;
    for (int s = 0; s < m_pTree->m_iUsedNodeNum; ++s) {
        CNode& nd = m_pTree->m_pNode[s];
        if (nd.m_iSplayParent == CTree::NONE) continue;
        if (nd.m_dBound > upper) upper = nd.m_dBound;
        // The block of a leaf was checked against the columns when the image was read: its node
        // data words begin with the layout word.
        if (nd.m_piData != nullptr) {
            const int head = nd.m_iBasisLen + (nd.m_iRowNum - m_iBaseRowNum) + (nd.m_iColNum - m_iBaseColNum);
            nd.m_piData[head] |= NODE_DATA_UNSOLVED;
        }
    }
    m_pTree->m_dUpperBound = upper;
}
