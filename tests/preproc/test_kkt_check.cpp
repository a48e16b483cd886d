// The optimality check itself, on max x + y s.t. x + 2y <= 4, 3x + y <= 6, x, y >= 0, whose optimum
// is x = 1.6, y = 1.2 (objective 2.8) with row duals 0.4 and 0.2 and zero reduced costs.
#include <gtest/gtest.h>

#include "kktCheck.h"
#include "mpsData.h"

namespace {

testmps::Problem smallMax() {
    testmps::Problem p;
    std::string err;
    const char* text = "NAME small\nOBJSENSE\n MAX\nROWS\n N obj\n L a\n L b\nCOLUMNS\n x obj 1\n x a 1\n x b 3\n"
                       " y obj 1\n y a 2\n y b 1\nRHS\n rhs a 4\n rhs b 6\nENDATA\n";
    EXPECT_TRUE(testmps::readText(text, p, err)) << err;
    return p;
}

} // namespace

TEST(KktCheck, AcceptsTheOptimumAndRejectsEachBrokenCondition) {
    const testmps::Problem p = smallMax();
    struct Row {
        const char* what;
        std::vector<double> x;
        double obj;
        std::vector<double> y;
        bool ok;
    };
    const Row table[] = {
        {"optimum", {1.6, 1.2}, 2.8, {0.4, 0.2}, true},
        {"a row broken", {1.6, 1.3}, 2.9, {0.4, 0.2}, false},
        {"a vertex that is not optimal", {2.0, 0.0}, 2.0, {0.0, 1.0 / 3.0}, false},
        {"a dual of the wrong sign", {1.6, 1.2}, 2.8, {-0.4, 0.6}, false},
        {"a reported objective that is not cost.x", {1.6, 1.2}, 3.0, {0.4, 0.2}, false},
        {"duals that leave a reduced cost without its bound", {1.6, 1.2}, 2.8, {0.0, 0.0}, false},
    };
    for (const Row& r : table) {
        const kkt::Result res = kkt::check(p, r.x, r.obj, r.y, {});
        EXPECT_EQ(res.ok, r.ok) << r.what << ": " << res.why;
    }
    // A reported reduced cost must match c - A'y.
    EXPECT_TRUE(kkt::check(p, {1.6, 1.2}, 2.8, {0.4, 0.2}, {0.0, 0.0}).ok);
    EXPECT_FALSE(kkt::check(p, {1.6, 1.2}, 2.8, {0.4, 0.2}, {0.1, 0.0}).ok);
}
