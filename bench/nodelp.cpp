// Node LP benchmark: the LP work of a branch-and-bound node on MIPLIB3 problems, without the rest
// of the search. For each problem the LP relaxation is solved once (no preprocessing, no scaling, so
// that internal columns and bounds are the user's); then, for the first fractional integer columns
// of its optimum:
//  - strong branching: CLP::STRBR_estimateObjDecrease on the up and the down branch of each column
//    with the pivot limit of the search near the root, each from the solved state;
//  - node re-solves: the down branch and then the up branch of each column solved to optimality by
//    CLP::dualSimplex from the solved partition, as a child node does, each from the solved state.
// It prints the CPU time of the thread per estimate and per re-solve, the dual iterations per
// second of the re-solves and a check sum of the statuses, iterations and objectives: two builds
// that make the same pivots print the same check sums, so the times of such builds compare the
// same work.
//
// usage: bench_nodelp [--cands N] [--pivots K] [--repeat R] [--data DIR] [name ...]
//        (default: air04 air05; N = 20 columns, K = 6 pivots, R = 3 rounds of each measurement,
//        of which the fastest is printed)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "lp.h"
#include "lu.h"
#include "mpsBuild.h"
#include "mpsData.h"
#include "mpsMarkers.h"

namespace {

// Integer columns whose value lies further than this from an integer count as fractional.
constexpr double FRACTIONALITY = 1e-6;
// The arguments of the dual simplex that the node solves of the search use.
constexpr int MAX_ITS = 1000000000;
constexpr int PRTB_FREQ = 250;
constexpr int PRTB_PCT = 90;

double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return 1e3 * static_cast<double>(ts.tv_sec) + 1e-6 * static_cast<double>(ts.tv_nsec);
}

// The solved LP relaxation and the state each measured call starts from.
class SolvedLp {
public:
    explicit SolvedLp(const testmps::Problem& p) : m_lp(p.name.c_str()) {
        m_lp.beSilent(true);
        m_lp.preprocOff();
        m_lp.m_iScalingMethod = 2; // no scaling
        testmps::build(p, m_lp);
        m_lp.closeMatrix();
        const double t0 = cpuMs();
        m_lp.optimize();
        m_rootMs = cpuMs() - t0;
        m_ok = (m_lp.m_uState & CLP::STATE_OPTIMAL) != 0;
        if (!m_ok) return;
        m_lp.updateSolution();
        m_rowState.assign(m_lp.m_piRowState, m_lp.m_piRowState + m_lp.m_iRowNum);
        m_colState.assign(m_lp.m_piColState, m_lp.m_piColState + m_lp.m_iColNum);
        m_lo.assign(p.colLo.begin(), p.colLo.end());
        m_up.assign(p.colUp.begin(), p.colUp.end());
    }
    bool ok() const { return m_ok; }
    double rootMs() const { return m_rootMs; }
    CLP& lp() { return m_lp; }

    // Back to the solved state: the bounds of column j, the partition, a fresh factorisation and
    // its solution.
    void reset(int j) {
        m_lp.setVarBounds(j, m_lo[j], m_up[j]);
        m_lp.restoreBasis(m_rowState.data(), m_colState.data());
        m_lp.updateSolution();
        m_lp.m_bDualFeasible = true;
    }

private:
    CLP m_lp;
    bool m_ok = false;
    double m_rootMs = 0.0;
    std::vector<int> m_rowState, m_colState;
    std::vector<double> m_lo, m_up;
};

struct Figures {
    double ms = 1e300; // fastest round
    int calls = 0;
    long long its = 0;
    double sum = 0.0; // check sum of one round
};

// One branch of column j at value x: up raises the lower bound, else lowers the upper bound.
void branch(CLP& lp, int j, double x, bool up) {
    if (up) lp.setVarLoBound(j, std::floor(x) + 1.0);
    else lp.setVarUpBound(j, std::floor(x));
}

// Runs `repeat` rounds over both branches of every listed column (value[c] is the LP value of list[c]),
// each from the solved state, and gives the figures of the fastest round: solve does one branch's LP
// work and is timed, account adds its result to the round's figures afterwards.
template <class Solve, class Account>
Figures fastestRound(int repeat, SolvedLp& s, const std::vector<int>& list, const std::vector<double>& value,
                     Solve solve, Account account) {
    Figures best;
    for (int r = 0; r < repeat; ++r) {
        Figures a;
        a.ms = 0.0;
        for (size_t c = 0; c < list.size(); ++c) {
            for (int up = 0; up < 2; ++up) {
                const double t0 = cpuMs();
                branch(s.lp(), list[c], value[c], up != 0);
                const int status = solve();
                a.ms += cpuMs() - t0;
                account(a, status);
                ++a.calls;
                s.reset(list[c]);
            }
        }
        if (a.ms < best.ms) best = a;
    }
    return best;
}

void runProblem(const std::string& dir, const std::string& name, int cands, int pivots, int repeat) {
    testmps::Problem p;
    std::string err;
    if (!testmps::readMip(dir + "/" + name + ".mps.gz", p, err)) {
        std::printf("%-10s read error: %s\n", name.c_str(), err.c_str());
        return;
    }
    SolvedLp s(p);
    if (!s.ok()) {
        std::printf("%-10s root LP not solved\n", name.c_str());
        return;
    }
    CLP& lp = s.lp();
    std::vector<int> list;
    std::vector<double> value;
    for (int j = 0; j < p.cols() && static_cast<int>(list.size()) < cands; ++j) {
        const double x = lp.getVarValue(j);
        if (p.colInt[j] && std::fabs(x - std::round(x)) > FRACTIONALITY) {
            list.push_back(j);
            value.push_back(x);
        }
    }
    const Figures sb = fastestRound(repeat, s, list, value,
                                    [&]() { return lp.STRBR_estimateObjDecrease(-CLP::INF, pivots); },
                                    [&](Figures& a, int status) { a.sum += status + lp.m_dObjVal; });
    const Figures node = fastestRound(
        repeat, s, list, value, [&]() { return lp.dualSimplex(-CLP::INF, MAX_ITS, 0, true, true, PRTB_FREQ, PRTB_PCT); },
        [&](Figures& a, int status) {
            a.its += lp.m_iItNum;
            a.sum += status + lp.m_iItNum + lp.m_dObjVal;
        });
    const double perSb = sb.calls > 0 ? 1e3 * sb.ms / sb.calls : 0.0;
    const double perNode = node.calls > 0 ? node.ms / node.calls : 0.0;
    const double itsPerS = node.ms > 0.0 ? 1e3 * static_cast<double>(node.its) / node.ms : 0.0;
    std::printf("%-10s root %8.1f ms | strbr %4d calls %9.1f us/call sum %.6e | node %4d solves %8.2f ms/solve "
                "%7lld its %9.0f its/s sum %.6e\n",
                name.c_str(), s.rootMs(), sb.calls, perSb, sb.sum, node.calls, perNode, node.its, itsPerS,
                node.sum);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    std::string dir = std::string(ZORVA_BENCH_DATA) + "/miplib3";
    int cands = 20, pivots = 6, repeat = 3;
    std::vector<std::string> names;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--cands" && a + 1 < argc) cands = std::atoi(argv[++a]);
        else if (arg == "--pivots" && a + 1 < argc) pivots = std::atoi(argv[++a]);
        else if (arg == "--repeat" && a + 1 < argc) repeat = std::atoi(argv[++a]);
        else if (arg == "--data" && a + 1 < argc) dir = argv[++a];
        else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "usage: bench_nodelp [--cands N] [--pivots K] [--repeat R] [--data DIR] [name ...]\n");
            return 2;
        } else names.push_back(arg);
    }
    if (names.empty()) names = {"air04", "air05"};
    if (repeat < 1) repeat = 1;
    for (const std::string& name : names) {
        try {
            runProblem(dir, name, cands, pivots, repeat);
        } catch (CException* e) {
            std::printf("%-10s exception: %s\n", name.c_str(), e->m_cpMsg);
            delete e;
        }
    }
    return 0;
}
