// The netlib LP collection: each problem is read by the test MPS reader, built as a CLP, solved with
// the defaults (a few from the primal start as well), and its objective compared with the reference
// value while the returned solution is checked against every row and bound of the problem as read.
// Only the problems that solve in well under a second are listed here; bench/netlib.cpp runs all
// of them.
#include <gtest/gtest.h>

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

struct Case {
    std::string name;
    bool preprocessing;
    bool primal = false; // solved from the primal start (the big-M solve) instead of the dual one
};

std::string caseName(const testing::TestParamInfo<Case>& info) {
    std::string n = info.param.name + (info.param.preprocessing ? "" : "_noprep");
    if (info.param.primal) n += "_primal";
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name << (c.preprocessing ? "" : " without preprocessing") << (c.primal ? " by the primal method" : "");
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

} // namespace
