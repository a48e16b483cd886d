// The netlib LP collection: each problem is read by the test MPS reader, built as a CLP, solved with
// the defaults (a few from the primal start as well), and its objective compared with the reference
// value while the returned solution is checked against every row and bound of the problem as read.
// Only the problems that solve in well under a second are listed here; bench/netlib.cpp runs all
// of them.  The same checks run for every scaling method on those problems and on pilot;
// ZORVA_NETLIB_ALL=1 runs every scaling method on every problem of the collection (by hand: a few
// minutes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kktCheck.h"
#include "lp.h"
#include "mpsBuild.h"
#include "mpsData.h"

namespace {

constexpr double OBJ_TOL = 1e-6;      // relative to max(1, |optimum|)
constexpr double FEAS_TOL = 1e-6;     // rows and bounds, relative to max(1, |side|)
const kkt::Tolerances KKT_TOL;        // the relative tolerances stated in kktCheck.h

std::string netlibDir() { return std::string(ZORVA_TEST_DATA) + "/netlib"; }

const std::map<std::string, double>& optima() {
    static std::map<std::string, double> table = [] {
        std::map<std::string, double> t;
        std::ifstream in(netlibDir() + "/optimal.tsv");
        std::string line;
        std::getline(in, line); // header
        while (std::getline(in, line)) {
            std::istringstream s(line);
            std::string name;
            double v;
            if (s >> name >> v) t[name] = v;
        }
        return t;
    }();
    return table;
}

// The solver's default scaling method (ideal scaling).
constexpr int DEFAULT_SCALING = 1;

struct Case {
    std::string name;
    bool preprocessing;
    bool primal = false; // solved from the primal start (the big-M solve) instead of the dual one
    int scaling = DEFAULT_SCALING;
};

std::string caseName(const testing::TestParamInfo<Case>& info) {
    std::string n = info.param.name + (info.param.preprocessing ? "" : "_noprep");
    if (info.param.primal) n += "_primal";
    if (info.param.scaling != DEFAULT_SCALING) n += "_scaling" + std::to_string(info.param.scaling);
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name << (c.preprocessing ? "" : " without preprocessing") << (c.primal ? " by the primal method" : "")
        << " with scaling method " << c.scaling;
}

class Netlib : public testing::TestWithParam<Case> {};

TEST_P(Netlib, SolvesToReferenceAndSatisfiesEveryRow) {
    const Case& c = GetParam();
    auto ref = optima().find(c.name);
    ASSERT_NE(ref, optima().end()) << "no reference value for " << c.name;
    testmps::Problem p;
    std::string err;
    ASSERT_TRUE(testmps::readFile(netlibDir() + "/" + c.name + ".mps.gz", p, err)) << err;

    CLP lp(c.name.c_str());
    lp.beSilent(true);
    if (!c.preprocessing) lp.preprocOff();
    if (c.primal) lp.m_iLpMethod = 1;
    lp.m_iScalingMethod = c.scaling;
    testmps::build(p, lp);
    lp.closeMatrix();
    lp.optimize();
    ASSERT_TRUE(lp.isSolution()) << "state " << lp.m_uState;
    EXPECT_LE(testmps::relError(lp.getObjVal(), ref->second), OBJ_TOL)
        << "objective " << lp.getObjVal() << " reference " << ref->second;

    double* x = nullptr;
    int* hd = nullptr;
    const int count = lp.getSolution(x, hd);
    std::vector<double> values;
    ASSERT_TRUE(testmps::valuesByHandle(p, count, x, hd, values, err)) << err;
    testmps::Check chk = testmps::checkPoint(p, values, FEAS_TOL);
    EXPECT_TRUE(chk.ok) << chk.worst << " (rows " << chk.maxRowViolation << ", bounds " << chk.maxBoundViolation
                        << ")";
    EXPECT_LE(testmps::relError(chk.objective, ref->second), OBJ_TOL)
        << "objective of the returned point " << chk.objective;

    // Optimality in user units, with the solve's own duals: with preprocessing they are those of
    // the caller's whole problem, every row and column included.
    const kkt::Answer answer = kkt::readAnswer(lp, p);
    ASSERT_TRUE(answer.complete()) << "the duals do not cover every row and column";
    const kkt::Answer& duals = answer;
    const kkt::Result opt = kkt::check(p, answer, duals, KKT_TOL);
    EXPECT_TRUE(opt.ok) << opt.why << " (primal " << opt.primalViolation << ", dual " << opt.dualViolation
                        << ", complementarity " << opt.complementarity << ", gap " << opt.gap << ")";
}

// Problems that solve in well under a second each with preprocessing on (measured with
// bench/netlib.cpp); a few small ones run without preprocessing as well.
const std::vector<Case> cases = {
    {"25fv47", true}, {"adlittle", true}, {"afiro", true}, {"agg", true}, {"agg2", true}, {"agg3", true}, {"bandm", true},
    {"beaconfd", true}, {"blend", true}, {"boeing1", true}, {"boeing2", true}, {"bore3d", true},
    {"brandy", true}, {"capri", true}, {"e226", true}, {"etamacro", true}, {"fffff800", true},
    {"finnis", true}, {"fit1d", true}, {"fit1p", true}, {"forplan", true}, {"ganges", true},
    {"gfrd-pnc", true}, {"israel", true}, {"kb2", true}, {"lotfi", true}, {"recipe", true}, {"sc105", true},
    {"sc205", true}, {"sc50a", true}, {"sc50b", true}, {"scagr25", true}, {"scagr7", true}, {"scfxm1", true},
    {"scorpion", true}, {"scsd1", true}, {"scsd6", true}, {"sctap1", true}, {"sctap2", true},
    {"sctap3", true}, {"seba", true}, {"share1b", true}, {"share2b", true}, {"shell", true},
    {"ship04l", true}, {"ship04s", true}, {"ship08l", true}, {"ship08s", true}, {"ship12s", true},
    {"sierra", true}, {"stair", true}, {"standata", true}, {"standgub", true}, {"standmps", true},
    {"stocfor1", true}, {"stocfor2", true}, {"tuff", true}, {"vtpbase", true},
    {"bnl1", true}, {"czprob", true}, {"degen2", true}, {"grow7", true}, {"modszk1", true}, {"pilot4", true},
    {"scfxm2", true}, {"scrs8", true}, {"scsd8", true}, {"wood1p", true}, {"woodw", true},
    // without preprocessing
    {"afiro", false}, {"adlittle", false}, {"blend", false}, {"boeing2", false}, {"brandy", false},
    {"finnis", false}, {"israel", false}, {"kb2", false}, {"recipe", false}, {"sc50a", false},
    {"share2b", false}, {"stocfor1", false},
    // from the primal start; on grow22 the big-M solve meets a basis that the LU cannot factorise
    // and must hand over to the dual start
    {"afiro", true, true}, {"adlittle", true, true}, {"scagr7", true, true}, {"grow7", true, true},
    {"grow22", true, true}, {"sc105", false, true},
};

INSTANTIATE_TEST_SUITE_P(Fast, Netlib, testing::ValuesIn(cases), caseName);

// The scaling methods of the solver: min-max (0), ideal (1) and the heuristic ones (3 to 6; 3 and
// 5 scale alike, as do 4 and 6). Method 2 leaves the problem unscaled.
const int scalingMethods[] = {0, 1, 3, 4, 5, 6};

bool everyProblem() {
    const char* v = std::getenv("ZORVA_NETLIB_ALL");
    return v != nullptr && *v != '\0' && std::atoi(v) != 0;
}

// Every scaling method on the problems of the table above that it solves with preprocessing, and
// on pilot, whose dense rows of widely spread coefficients the methods scale very differently;
// with ZORVA_NETLIB_ALL set, on every problem of the collection. The default method on the
// problems of the table above is that table's own case.
std::vector<Case> scalingCases() {
    std::vector<std::string> fast;
    for (const Case& c : cases)
        if (c.preprocessing && !c.primal && c.scaling == DEFAULT_SCALING) fast.push_back(c.name);
    std::vector<std::string> names = fast;
    names.push_back("pilot");
    if (everyProblem()) {
        names.clear();
        for (const auto& entry : optima()) names.push_back(entry.first);
    }
    std::vector<Case> out;
    for (const int method : scalingMethods)
        for (const std::string& name : names) {
            if (method == DEFAULT_SCALING && std::find(fast.begin(), fast.end(), name) != fast.end()) continue;
            out.push_back({name, true, false, method});
        }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Scaling, Netlib, testing::ValuesIn(scalingCases()), caseName);

} // namespace
