// Node data words: a table of column kinds and bounds goes through storeNodeData and comes back
// exactly through restoreNodeData on another object, and the word counts follow the layout.
#include <gtest/gtest.h>

#include <vector>

#include "mipBuild.h"

namespace {

using testmip::Problem;

struct ColCase {
    unsigned int type; // CLP::VAR_INTEGER, CMIP::VAR_BINARY or 0 (continuous)
    double lo, up;     // bounds at closing (root)
    double nodeLo, nodeUp; // bounds the node stores
};

// Builds a closed problem of the given columns (one row over all of them), sets the node bounds,
// stores the words, resets the bounds of a second object and restores them there.
std::vector<int> roundTrip(const std::vector<ColCase>& cols, bool sosRow, CMIP& target) {
    Problem p;
    testmip::Row r{-CLP::INF, 1e6, {}, {}};
    for (size_t j = 0; j < cols.size(); ++j) {
        p.cols.push_back({cols[j].type, 1.0, cols[j].lo, cols[j].up});
        r.col.push_back(static_cast<int>(j));
        r.val.push_back(1.0 + static_cast<double>(j));
    }
    p.rows.push_back(r);
    CMIP source("src");
    testmip::buildClosed(p, source);
    testmip::buildClosed(p, target);
    if (sosRow)
        for (int j = 0; j < source.m_iColNum; ++j) {
            source.m_puVarType[j] |= CMIP::VAR_SOS;
            target.m_puVarType[j] |= CMIP::VAR_SOS;
        }
    for (size_t j = 0; j < cols.size(); ++j) source.setVarBounds(static_cast<int>(j), cols[j].nodeLo, cols[j].nodeUp);
    std::vector<int> words(source.nodeDataCapacity() + 1, -7);
    const int len = source.storeNodeData(words.data());
    words.resize(len);
    target.restoreNodeData(words.data());
    return words;
}

void expectBounds(const std::vector<ColCase>& cols, const CMIP& m) {
    for (size_t j = 0; j < cols.size(); ++j) {
        EXPECT_EQ(cols[j].nodeLo, m.getVarLoBound(static_cast<int>(j))) << "column " << j;
        EXPECT_EQ(cols[j].nodeUp, m.getVarUpBound(static_cast<int>(j))) << "column " << j;
    }
}

TEST(NodeData, SixteenBinariesFillOneWordAndASeventeenthStartsAnother) {
    for (int n : {16, 17}) {
        std::vector<ColCase> cols;
        for (int j = 0; j < n; ++j) cols.push_back({CMIP::VAR_BINARY, 0, 1, double(j % 3 == 0), double(j % 3 != 2)});
        CMIP target("t");
        const std::vector<int> words = roundTrip(cols, false, target);
        EXPECT_EQ(n == 16 ? 2 : 3, static_cast<int>(words.size())); // layout word + packed words
        EXPECT_EQ(CMIP::NODE_DATA_PACKED, words[0]);
        expectBounds(cols, target);
    }
}

TEST(NodeData, MixedKindsInterleaveInColumnOrder) {
    const double inf = CLP::VAR_INF;
    const std::vector<ColCase> cols = {
        {CMIP::VAR_BINARY, 0, 1, 1, 1},
        {CLP::VAR_INTEGER, 0, 15, 3, 12},        // 4-bit
        {CLP::VAR_INTEGER, -5, 40, -2, 7},       // full words (negative bound)
        {CLP::VAR_INTEGER, 0, 200, 16, 255 - 55}, // 8-bit
        {0, 0, 10, 0, 10},                        // continuous: nothing
        {CLP::VAR_INTEGER, 0, 9, 9, 9},           // 4-bit, shares the first 4-bit word
        {CLP::VAR_INTEGER, -inf, inf, -inf, inf}, // no bounds
        {CLP::VAR_INTEGER, 0, 3e12, 4e9, 1e12 - 1}, // beyond the int range
        {CMIP::VAR_BINARY, 0, 1, 0, 0},
    };
    CMIP target("t");
    const std::vector<int> words = roundTrip(cols, false, target);
    EXPECT_EQ(CMIP::NODE_DATA_PACKED, words[0]);
    // layout, 2-bit word, 4-bit word, full(4), 8-bit word, full(4), full(4)
    EXPECT_EQ(1 + 1 + 1 + 4 + 1 + 4 + 4, static_cast<int>(words.size()));
    expectBounds(cols, target);
    EXPECT_FALSE(target.m_puVarType[6] & CLP::VAR_HAS_LB);
    EXPECT_FALSE(target.m_puVarType[6] & CLP::VAR_HAS_UB);
}

// A packed column whose stored bound has left the range its bits claim (a bound written past the
// setters) cannot be packed: the whole node goes into the full layout, also the packed columns
// already passed, and comes back exactly.
TEST(NodeData, ABoundOutsideItsFieldSendsTheWholeNodeIntoTheFullLayout) {
    const std::vector<ColCase> cols = {
        {CMIP::VAR_BINARY, 0, 1, 1, 1},
        {CLP::VAR_INTEGER, 0, 15, 3, 12}, // 4-bit
        {0, 0, 10, 0, 10},                // continuous: nothing
        {CLP::VAR_INTEGER, 0, 15, 2, 15}, // 4-bit by its bits, stored up 20 below
        {CMIP::VAR_BINARY, 0, 1, 0, 1},
    };
    Problem p;
    testmip::Row r{-CLP::INF, 1e6, {}, {}};
    for (const ColCase& c : cols) {
        p.cols.push_back({c.type, 1.0, c.lo, c.up});
        r.col.push_back(static_cast<int>(r.col.size()));
        r.val.push_back(1.0);
    }
    p.rows.push_back(r);
    CMIP source("src"), target("t");
    testmip::buildClosed(p, source);
    testmip::buildClosed(p, target);
    for (size_t j = 0; j < cols.size(); ++j) source.setVarBounds(static_cast<int>(j), cols[j].nodeLo, cols[j].nodeUp);
    ASSERT_EQ(CMIP::FIELD_4BIT, source.nodeFieldKind(3));
    source.m_pdVarBd[2 * 3 + 1] = 20.0;
    std::vector<int> words(source.nodeDataCapacity() + 1, -7);
    words.resize(source.storeNodeData(words.data()));
    EXPECT_EQ(CMIP::NODE_DATA_FULL, words[0]);
    EXPECT_EQ(1 + 4 * CMIP::NODE_FULL_WORDS, static_cast<int>(words.size()));
    target.restoreNodeData(words.data());
    std::vector<ColCase> expected = cols;
    expected[3].nodeUp = 20.0;
    expectBounds(expected, target);
}

TEST(NodeData, SosMembersThatAreNotBinaryKeepTheirBounds) {
    const std::vector<ColCase> cols = {
        {0, 0, 8, 0.5, 3.25},  // continuous member with a positive lower bound
        {0, 0, 8, 0, 0},       // member branched to 0
        {CMIP::VAR_BINARY, 0, 1, 0, 1},
    };
    CMIP target("t");
    roundTrip(cols, true, target);
    expectBounds(cols, target);
}

// Loading a node leaves a column whose bounds already match alone; the type words (bound flags,
// VAR_FIXED, the integer range bits) must come out as if every bound had been set.
TEST(NodeData, RestoringOverEqualBoundsMatchesSettingEveryBound) {
    const std::vector<ColCase> cols = {
        {CMIP::VAR_BINARY, 0, 1, 1, 1},
        {CMIP::VAR_BINARY, 0, 1, 0, 1},
        {CLP::VAR_INTEGER, 0, 15, 3, 12},
        {CLP::VAR_INTEGER, 0, 15, 4, 4},
        {CLP::VAR_INTEGER, -5, 40, -2, 7},
        {CLP::VAR_INTEGER, 0, 200, 16, 200},
        {CLP::VAR_INTEGER, -CLP::VAR_INF, CLP::VAR_INF, -CLP::VAR_INF, CLP::VAR_INF},
        {CMIP::VAR_BINARY, 0, 1, 0, 0},
    };
    // Which columns of the target already hold the node's bounds before the node is loaded.
    for (int preset = 0; preset < 4; ++preset) {
        Problem p;
        testmip::Row r{-CLP::INF, 1e6, {}, {}};
        for (size_t j = 0; j < cols.size(); ++j) {
            p.cols.push_back({cols[j].type, 1.0, cols[j].lo, cols[j].up});
            r.col.push_back(static_cast<int>(j));
            r.val.push_back(1.0);
        }
        p.rows.push_back(r);
        CMIP source("src"), target("t"), reference("ref");
        testmip::buildClosed(p, source);
        testmip::buildClosed(p, target);
        testmip::buildClosed(p, reference);
        for (size_t j = 0; j < cols.size(); ++j) {
            const int c = static_cast<int>(j);
            source.setVarBounds(c, cols[j].nodeLo, cols[j].nodeUp);
            reference.setVarBounds(c, cols[j].nodeLo, cols[j].nodeUp);
            const bool same = preset == 3 || static_cast<int>(j % 3) == preset;
            if (same) target.setVarBounds(c, cols[j].nodeLo, cols[j].nodeUp);
        }
        std::vector<int> words(source.nodeDataCapacity() + 1, -7);
        words.resize(source.storeNodeData(words.data()));
        target.restoreNodeData(words.data());
        expectBounds(cols, target);
        for (size_t j = 0; j < cols.size(); ++j)
            EXPECT_EQ(reference.m_puVarType[j], target.m_puVarType[j]) << "preset " << preset << " column " << j;
        EXPECT_EQ(reference.m_iBinVarNum, target.m_iBinVarNum) << "preset " << preset;
    }
}

TEST(NodeData, UnknownLayoutWordIsRefused) {
    CMIP m("m");
    Problem p;
    p.cols.push_back({CMIP::VAR_BINARY, 1, 0, 1});
    p.rows.push_back({-CLP::INF, 1, {0}, {1.0}});
    testmip::buildClosed(p, m);
    int words[2] = {5, 0};
    try {
        m.restoreNodeData(words);
        FAIL() << "no exception";
    } catch (CException* e) {
        delete e;
    }
}

} // namespace
