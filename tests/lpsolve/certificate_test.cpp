// The infeasibility certificate proves the problem as the caller built it infeasible, whether
// preprocessing reduced the problem before the simplex proved it, proved it itself, or was off:
// every certificate is checked against the caller's rows and bounds, through the getter, the
// staged multipliers and the certificate file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "certCheck.h"
#include "lp.h"
#include "randomLp.h"
#include "smallLp.h"
#include "envCount.h"

namespace {

using smalllp::kInf;

// Multipliers of these small cases are of unit size.
constexpr double kCertTol = 1e-9;
// The certificate file writes 6 significant digits.
constexpr double kPrintedCertTol = 1e-5;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kDefaultRandomCerts = 200; // the sanitizers slow every solve down many times
#else
constexpr int kDefaultRandomCerts = 600;
#endif

struct Case {
    const char* name;
    testmps::Problem p;
};

// Infeasible LPs whose contradiction preprocessing may rewrite, hide in a tightened bound or find
// by itself: scaled rows, singleton rows, fixed and free columns, equations and ranges.
std::vector<Case> handCases() {
    const double I = kInf;
    return {
        // -2y <= 7, 3x - 3y <= 0, 3x - 5y >= 8: preprocessing rescales the last row and bounds y
        {"scaled row",
         smalllp::dense(false, {1, 1}, {0, 0}, {I, I}, {{0, -2}, {3, -3}, {3, -5}}, {-I, -I, 8}, {7, 0, I})},
        {"two rows", smalllp::infeasible()},
        {"singleton rows",
         smalllp::dense(false, {1, 1}, {0, 0}, {I, I}, {{1, 0}, {1, 0}, {1, 1}}, {3, -I, -I}, {I, 1, 10})},
        {"row against bounds", smalllp::dense(true, {1, 1}, {0, 0}, {1, 2}, {{1, 1}}, {5}, {I})},
        {"fixed column", smalllp::dense(false, {1, 1}, {2, 0}, {2, 2}, {{1, 1}, {0, 1}}, {5, -I}, {I, 3})},
        {"equations", smalllp::dense(false, {1, 1}, {-I, 0}, {I, I}, {{1, 1}, {1, -1}}, {2, 4}, {2, 4})},
        {"parallel rows", smalllp::dense(false, {1, 1}, {0, 0}, {I, I}, {{2, 2}, {1, 1}}, {-I, 3}, {2, I})},
        {"free column",
         smalllp::dense(false, {0, 1, 1}, {-I, 0, 0}, {I, 1, 1}, {{1, -1, 0}, {1, 0, 1}}, {0, 5}, {0, I})},
        {"every column fixed", smalllp::dense(false, {1, 1}, {1, 1}, {1, 1}, {{1, 1}}, {3}, {I})},
        {"range", smalllp::dense(true, {1, 1}, {3, 0}, {I, I}, {{1, 2}, {0, 1}}, {1, -I}, {2, 4})},
        {"chain", smalllp::dense(false, {1, 1, 1}, {0, 0, 0}, {I, I, I},
                                 {{1, -1, 0}, {0, 1, -1}, {-1, 0, 1}, {1, 1, 1}}, {1, 1, 1, -I}, {I, I, I, 10})},
    };
}

// Solves p with handles that differ from the indices and checks its certificate.
testmps::Farkas solveAndCheck(const testmps::Problem& p, bool preprocessing, bool& infeasible) {
    CLP lp;
    smalllp::buildReversed(p, lp, preprocessing);
    infeasible = lp.isLpInfeasible();
    return testmps::checkLpCertificate(lp, p, kCertTol, smalllp::reversedHandles(p.rows()),
                                       smalllp::reversedHandles(p.cols()));
}

TEST(Certificates, HandCasesProveTheProblemAsBuilt) {
    for (const Case& c : handCases()) {
        for (bool prep : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (prep ? " with" : " without") + " preprocessing");
            bool infeasible = false;
            const testmps::Farkas f = solveAndCheck(c.p, prep, infeasible);
            EXPECT_TRUE(infeasible);
            EXPECT_TRUE(f.ok) << f.why << " (residual " << f.residual << ", total " << f.total << ")";
        }
    }
}

// ZORVA_RANDOM_CERTS sets the number of random problems, for longer runs by hand.
TEST(Certificates, RandomInfeasibleLpsProveTheProblemAsBuilt) {
    const int count = testenv::count("ZORVA_RANDOM_CERTS", kDefaultRandomCerts);
    int infeasible = 0, failures = 0;
    for (int s = 1; s <= count && failures < 10; ++s) {
        const testmps::Problem p = randlp::generate(static_cast<std::uint64_t>(s));
        for (bool prep : {false, true}) {
            bool isInfeasible = false;
            const testmps::Farkas f = solveAndCheck(p, prep, isInfeasible);
            if (!isInfeasible) continue;
            ++infeasible;
            if (f.ok) continue;
            ADD_FAILURE() << "seed " << s << (prep ? " with" : " without") << " preprocessing: " << f.why
                          << (failures == 0 ? "\n" + randlp::toMps(p) : std::string());
            ++failures;
        }
    }
    // The sweep means something only when infeasible problems are common in it.
    EXPECT_GT(infeasible, count / 20);
}

// The staged multipliers of a preprocessed LP are those of the caller's rows and columns.
TEST(Certificates, StagedByTheCallersHandles) {
    const testmps::Problem p = handCases()[0].p;
    CLP lp;
    smalllp::buildReversed(p, lp, true);
    ASSERT_TRUE(lp.isLpInfeasible());
    lp.setInconsistCertificate();
    const int m = p.rows(), n = p.cols();
    std::vector<double> y(m), z(n);
    for (int i = 0; i < m; ++i) y[i] = lp.getShadowPrice(m - 1 - i);
    for (int j = 0; j < n; ++j) z[j] = lp.getOptVarValue(n - 1 - j);
    const testmps::Farkas f = testmps::checkInfeasibility(p, y, z, kCertTol);
    EXPECT_TRUE(f.ok) << f.why;
}

// Reads the multipliers back from a certificate file (names by the default name getters: row
// handle h is "ctr_h", column handle h "x(h)") and the total it states.
bool readCertificateFile(const std::string& text, std::map<int, double>& rows, std::map<int, double>& cols,
                         double& total) {
    const std::string head = "Constraints are conradictory!\nInfeasibility Certificate:\n";
    if (text.compare(0, head.size(), head) != 0) return false;
    const size_t end = text.rfind(" =\n0 <= ");
    if (end == std::string::npos) return false;
    total = std::stod(text.substr(end + 8));
    static const std::regex rowTerm(R"(^ctr_(\d+): (\S+) \* \()");
    static const std::regex colTerm(R"(^(\S+) \* \((?:\S+ <= )?x\((\d+)\)(?: <= \S+)?\)$)");
    const std::string body = text.substr(head.size(), end - head.size());
    size_t pos = 0;
    while (pos <= body.size()) {
        size_t next = body.find(" + \n", pos);
        if (next == std::string::npos) next = body.size();
        const std::string term = body.substr(pos, next - pos);
        std::smatch mt;
        if (std::regex_search(term, mt, rowTerm)) rows[std::stoi(mt[1])] = std::stod(mt[2]);
        else if (std::regex_match(term, mt, colTerm)) cols[std::stoi(mt[2])] = std::stod(mt[1]);
        else return false;
        pos = next + 4;
    }
    return true;
}

// The certificate file of a preprocessed LP weighs the caller's rows and bounds, also when
// preprocessing found the contradiction itself.
TEST(Certificates, FileProvesTheProblemAsBuilt) {
    const std::vector<Case> cases = handCases();
    for (size_t c : {size_t(0), size_t(2), size_t(8)}) {
        const testmps::Problem& p = cases[c].p;
        SCOPED_TRACE(cases[c].name);
        CLP lp("certFile");
        smalllp::buildReversed(p, lp, true);
        ASSERT_TRUE(lp.isLpInfeasible());
        std::remove("certFile.sol");
        lp.printSolution(nullptr);
        std::ifstream in("certFile.sol");
        ASSERT_TRUE(static_cast<bool>(in)) << "no certificate file";
        std::ostringstream s;
        s << in.rdbuf();
        std::map<int, double> rows, cols;
        double total = 0.0;
        ASSERT_TRUE(readCertificateFile(s.str(), rows, cols, total)) << s.str();
        const int m = p.rows(), n = p.cols();
        std::vector<double> y(m, 0.0), z(n, 0.0);
        for (const auto& r : rows) {
            ASSERT_TRUE(r.first >= 0 && r.first < m) << s.str();
            y[m - 1 - r.first] = r.second;
        }
        for (const auto& col : cols) {
            ASSERT_TRUE(col.first >= 0 && col.first < n) << s.str();
            z[n - 1 - col.first] = col.second;
        }
        const testmps::Farkas f = testmps::checkInfeasibility(p, y, z, kPrintedCertTol);
        EXPECT_TRUE(f.ok) << f.why << "\n" << s.str();
        EXPECT_NEAR(total, f.total, kPrintedCertTol) << s.str();
        std::remove("certFile.sol");
    }
}

} // namespace
