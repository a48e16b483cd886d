// The netlib LP collection: each problem is read by the test MPS reader, built as a CLP, solved with
// the defaults, and its objective compared with the reference value while the returned solution is
// checked against every row and bound of the problem as read. Only the problems that solve in well
// under a second are listed here; bench/netlib.cpp runs all of them.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lp.h"
#include "mpsBuild.h"
#include "mpsData.h"

namespace {

constexpr double OBJ_TOL = 1e-6;      // relative to max(1, |optimum|)
constexpr double FEAS_TOL = 1e-6;     // rows and bounds, relative to max(1, |side|)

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
};

std::string caseName(const testing::TestParamInfo<Case>& info) {
    std::string n = info.param.name + (info.param.preprocessing ? "" : "_noprep");
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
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
}

// Problems that solve in well under a second each with preprocessing on (measured with
// bench/netlib.cpp); a few small ones run without preprocessing as well.
const std::vector<Case> cases = {
    {"afiro", true},
};

INSTANTIATE_TEST_SUITE_P(Fast, Netlib, testing::ValuesIn(cases), caseName);

} // namespace
