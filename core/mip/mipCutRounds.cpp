// Cut-type settings and cut rounds: the names and parameter records of the cut types, the cut
// settings with their defaults, the per-node budget, the round itself and the user cut hooks.
#include <cstring>
#include <new>

#include "alloc.h"
#include "cmip.h"

const char CMIP::m_cpCutName[CMIP::CUT_TYPE_NUM][CMIP::CUT_NAME_LEN] = {
    "click",       "knapsack",      "mixed knapsack", "mir",       "flow cover", "sparse MOD2", "dense MOD2",
    "sparse Gomory", "dense Gomory", "parity",        "var bound", "disjunction", "user defined"};

namespace {

// A field that no separator of the type reads.
constexpr int UNUSED_FIELD = 0;

// Parameter records of the built-in types, in type order: slack, violation, rounds, cuts, length,
// node pattern (nodes, height), length percent, exponent spread.
const structCutProp DEFAULT_CUT_PROP[CMIP::BUILTIN_CUT_TYPE_NUM] = {
    {0.25, 0.01, 50, 1000, 500, 512, 10, 100, UNUSED_FIELD},  // click
    {10.0, 0.01, 50, 500, 1000, 512, 10, 100, UNUSED_FIELD},  // knapsack
    {0.01, 0.02, 50, 200, 10000, 512, 10, 50, 11},            // mixed knapsack
    {0.01, 0.02, 50, 400, 10000, 512, 10, 50, 11},            // mir
    {0.02, 0.02, 50, 250, 250, 256, 5, 25, UNUSED_FIELD},     // flow cover
    {0.1, 0.02, 50, 400, 1000, 512, 10, 10, 11},              // sparse MOD2
    {0.01, 0.02, 50, 50, 10000, 512, 10, 25, 8},              // dense MOD2
    {0.1, 0.02, 25, 250, 100, 512, 10, 10, 10},               // sparse Gomory
    {0.01, 0.025, 10, 20, 400, 16, 3, 25, 8},                 // dense Gomory
    {0.1, 0.02, 50, 200, 100, 512, 10, UNUSED_FIELD, 11},     // parity
    {0.1, 0.01, 50, 10000, 2, 512, 10, 100, UNUSED_FIELD},    // var bound
    {0.01, 0.02, 50, 200, 100, 512, 10, UNUSED_FIELD, 11},    // disjunction
};

constexpr double DEFAULT_POOL_TOL = 0.01;
constexpr double DEFAULT_CUT_TOL = 1e-4;
constexpr int DEFAULT_CUT_ROUNDS_DEEP = 20;
constexpr int DEFAULT_CUT_ROUNDS_TOP = 50;
constexpr int DEFAULT_CUT_LEN = 10000;
constexpr int DEFAULT_CUT_NODES = 512;
constexpr int DEFAULT_CUT_HEIGHT = 10;
constexpr double DEFAULT_TAIL_OFF_TOL = 0.02;
constexpr int DEFAULT_TAIL_OFF_ROUND_TOP = 4;
constexpr int DEFAULT_TAIL_OFF_ROUND_DEEP = 1;
constexpr int DEFAULT_MIN_CUT_LEN_LIMIT = 20;

} // namespace

// Every cut setting to its default and a new, zeroed statistics array; the array is made before
// anything changes, so a failure leaves the object as it was.
void CMIP::resetCutProperties() {
    int(*stat)[2] = nullptr;
    try {
        stat = new int[CUT_TYPE_NUM][2];
    } catch (const std::bad_alloc& e) {
        zorva::throwMemoryError(m_cpMsgBuf, "CMIP::resetCutProperties(): ", e.what());
    }
    std::memset(stat, 0, sizeof(int) * 2 * CUT_TYPE_NUM);
    if (m_iThreadIdx == 0) delete[] m_piCutStat;
    m_piCutStat = stat;
    m_dPoolTol = DEFAULT_POOL_TOL;
    m_dCutTol = DEFAULT_CUT_TOL;
    m_iMaxCutRoundsDeep = DEFAULT_CUT_ROUNDS_DEEP;
    m_iMaxCutRoundsTop = DEFAULT_CUT_ROUNDS_TOP;
    m_iMaxCutLenTop = m_iMaxCutLenDeep = DEFAULT_CUT_LEN;
    m_uUserCutTypes = 0;
    m_iCutNodes = DEFAULT_CUT_NODES;
    m_iCutHeight = DEFAULT_CUT_HEIGHT;
    m_dTailOffTolTop = m_dTailOffTolDeep = DEFAULT_TAIL_OFF_TOL;
    m_iTailOffRoundTop = DEFAULT_TAIL_OFF_ROUND_TOP;
    m_iTailOffRoundDeep = DEFAULT_TAIL_OFF_ROUND_DEEP;
    m_iMinCutLenLimit = DEFAULT_MIN_CUT_LEN_LIMIT;
    m_bLocalCuts = false;
    m_uPoolCutTypes = 0;
    std::memset(m_iCutTypeRounds, 0, sizeof(m_iCutTypeRounds));
    std::memcpy(m_sCutProp, DEFAULT_CUT_PROP, sizeof(m_sCutProp));
}

// The cut-round family fills this; until then a node gets no cut budget.
void CMIP::resetNodeParam() {}

// The cut-round family fills this; until then a round adds nothing.
void CMIP::generateCuts(int*, double*, int&, int&, int*) {}

// The cut-round family fills this; until then the built-in separators add nothing.
int CMIP::autoCuts() { return 0; }

bool CMIP::genCut1(int, const double*, const int*) {
    m_uGenFlags &= ~GEN_USER_CUT1;
    return false;
}

bool CMIP::genCut2(int, const double*, const int*) {
    m_uGenFlags &= ~GEN_USER_CUT2;
    return false;
}
