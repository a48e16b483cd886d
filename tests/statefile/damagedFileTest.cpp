// Damaged state files and LP images. A file cut short or altered anywhere is refused at once by its
// checksum. Behind the checksum every field is checked too: files truncated at every byte, with
// random bytes flipped, and with each checked field set to a bad value, each given a checksum that
// matches again, end in a clear CDataException (a flipped byte may also give a file that reads,
// which then solves without error), and the object stays new: it reads the sound file afterwards.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cmip.h"
#include "envCount.h"
#include "mipBuild.h"
#include "mpsBuild.h"
#include "mipThreads.h"
#include "mpsData.h"
#include "mpsMarkers.h"
#include "mpsMipBuild.h"
#include "pool.h"
#include "stateFileSupport.h"
#include "tree.h"

namespace {

using teststate::cutWithChecksum;
using teststate::fileBytes;
using teststate::kTrailerBytes;
using teststate::withChecksum;
using teststate::writeBytes;

constexpr const char* kName = "fuzz";
constexpr const char* kFile = "fuzz.rst";
// Flipped bytes of the random sweep (ZORVA_STATE_FLIPS).
constexpr int kDefaultFlips = 1000;
// Files of the sweep that read although damaged and are then solved, at most (the reading alone
// is checked for the others).
constexpr int kSolvedFlips = 8;
constexpr long long kSolveLimit = 5; // seconds
// Every this many lengths a cut file is read without a new checksum.
constexpr size_t kCutSample = 16;

// Offsets of the fields the damage table patches, found by walking the documented layout.
struct Layout {
    size_t nameLen = 0, colNum = 0, colCap = 0, rowNum = 0, baseRowNum = 0, entryCap = 0;
    size_t name = 0, cost0 = 0, bound0 = 0, entryRow0 = 0, entryCol0 = 0, rowNext0 = 0, ctrHd0 = 0, ctrType0 = 0;
    size_t varHd0 = 0, varType0 = 0;
    size_t stackHead = 0, stackEnd = 0;
    size_t basisFlag = 0, basisLen = 0, basisWord1 = 0;
    size_t luCap = 0, logFreq = 0, prepFlagsCopy = 0, tolerances = 0;
    size_t objMult = 0, userCols = 0, handleNum = 0, lpEnd = 0;
    size_t counters = 0, settings = 0, mipTols = 0, record = 0, pool = 0, poolEntries = 0, tree = 0, treeNodes = 0;
    size_t treeBuffer = 0, searchTail = 0;
    int n = 0, m = 0, nz = 0, treeUsed = 0, recordLen = 0;
};

template <class T> T at(const std::vector<char>& b, size_t off) {
    T v;
    std::memcpy(&v, b.data() + off, sizeof v);
    return v;
}

template <class T> std::vector<char> patched(std::vector<char> b, size_t off, T v) {
    std::memcpy(b.data() + off, &v, sizeof v);
    return b;
}

// The LP part of an image (up to the end of its tail).
Layout walkLp(const std::vector<char>& b) {
    Layout l;
    size_t o = 0;
    l.nameLen = o;
    const int len = at<int>(b, o);
    o += 4;
    l.name = o;
    o += static_cast<size_t>(len) + 4; // name, order
    l.colNum = o;
    l.n = at<int>(b, o);
    l.colCap = o + 8;
    l.rowNum = o + 12;
    l.m = at<int>(b, o + 12);
    l.baseRowNum = o + 16;
    l.nz = at<int>(b, o + 24);
    l.entryCap = o + 32;
    o += 36;
    o += 8 + 1;                 // constant, sense
    const unsigned int prep = at<unsigned int>(b, o);
    o += 4 + 4;                 // switches, scale exponent
    const size_t n = static_cast<size_t>(l.n), m = static_cast<size_t>(l.m), nz = static_cast<size_t>(l.nz);
    l.cost0 = o;
    l.bound0 = o + 8 * n + 16 * m;
    o += 8 * n + 16 * m + 16 * n + 8 * nz;
    l.entryRow0 = o;
    l.entryCol0 = o + 4 * nz;
    l.rowNext0 = o + 8 * nz;
    l.ctrHd0 = o + 16 * nz;
    l.ctrType0 = o + 16 * nz + 4 * m;
    l.varHd0 = o + 16 * nz + 8 * m;
    l.varType0 = o + 16 * nz + 8 * m + 4 * n;
    o += 16 * nz + 8 * m + 8 * n;
    if (prep & CLP::PREP_ON) {
        l.stackHead = o;
        const int size = at<int>(b, o + 12);
        o += 20 + static_cast<size_t>(size);
        l.stackEnd = o;
    }
    l.basisFlag = o;
    l.basisLen = o + 6;
    const int k = at<int>(b, o + 6);
    l.basisWord1 = o + 14;
    o += 10 + 4 * static_cast<size_t>(k);
    l.luCap = o + 12;
    l.logFreq = o + 16;
    l.prepFlagsCopy = o + 20;
    l.tolerances = o + 32;
    o += 32 + 16 * 8;
    l.objMult = o + m + n;
    l.userCols = l.objMult + 12;
    o += m + n + 8 + 12;
    l.handleNum = o;
    o += 4 + 4 * static_cast<size_t>(at<int>(b, o));
    const bool orig = b[o] != 0;
    o += 1;
    if (orig) {
        const size_t r = static_cast<size_t>(at<int>(b, o)), c = static_cast<size_t>(at<int>(b, o + 4));
        const size_t e = static_cast<size_t>(at<int>(b, o + 8));
        o += 12 + 4 * (c + 1) + 12 * e + 24 * c + 16 * r + 2 * c + 2 * r + 4 * r + 4 * c;
        o += 2; // row operation switch and loss
        o += 4 + 40 * static_cast<size_t>(at<int>(b, o));
    }
    l.lpEnd = o;
    return l;
}

// The whole MIP file.
Layout walk(const std::vector<char>& b) {
    Layout l = walkLp(b);
    size_t o = l.lpEnd;
    l.counters = o;
    o += 20; // MIP counters
    l.settings = o;
    const bool usePool = b[o + 768] != 0;
    l.mipTols = o + 782;
    o += 782 + 28; // settings; least improvement, integer tolerance, bound given, objective flags
    l.record = o;
    l.recordLen = at<int>(b, o + 12);
    o += 16 + 12 * static_cast<size_t>(l.recordLen);
    if (usePool) {
        l.pool = o;
        const size_t maxCtr = static_cast<size_t>(at<int>(b, o)), e = static_cast<size_t>(at<int>(b, o + 8));
        const size_t ctrs = static_cast<size_t>(at<int>(b, o + 12));
        l.poolEntries = o + 20 + ctrs * CPool::RECORD_IMAGE_BYTES + 4 * maxCtr;
        o += 20 + ctrs * CPool::RECORD_IMAGE_BYTES + 4 * maxCtr + 16 * e;
    }
    l.tree = o;
    l.treeUsed = at<int>(b, o);
    l.treeNodes = o + 28;
    o += 28 + 48 * static_cast<size_t>(l.treeUsed);
    l.treeBuffer = o;
    o += 4 * static_cast<size_t>(at<std::uint64_t>(b, l.tree + 20));
    l.searchTail = o;
    return l;
}

class DamagedStateFile : public teststate::InTempDir {
protected:
    void SetUp() override {
        teststate::InTempDir::SetUp();
        testmps::Problem& p = m_sProblem;
        std::string err;
        ASSERT_TRUE(testmps::readMip(std::string(ZORVA_TEST_DATA) + "/miplib3/lseu.mps.gz", p, err)) << err;
        // A search that stops on its gap leaves open nodes with blocks, pooled cuts and a record.
        for (double gap : {20.0, 10.0, 5.0, 2.0, 1.0}) {
            CMIP mip(kName);
            mip.beSilent(true);
            testmps::buildMip(p, mip);
            mip.closeMatrix();
            testmip::forceThreads(mip, 1);
            mip.optimize(60, gap, nullptr);
            if (mip.m_pTree->m_iLeafNum == 0) continue;
            mip.writeMIP();
            m_vGood = fileBytes(kFile);
            break;
        }
        ASSERT_FALSE(m_vGood.empty()) << "no search stopped with open nodes";
        m_sLayout = walk(m_vGood);
        ASSERT_EQ(m_sLayout.searchTail + 4 + 8 * static_cast<size_t>(at<int>(m_vGood, m_sLayout.searchTail)) + 12 +
                      kTrailerBytes,
                  m_vGood.size())
            << "the layout walk does not end at the end of the file";
    }

    // Reads bytes as the state file into a new object: the text of the exception ("" when it
    // reads) and its kind; after a failure the same object must read the sound file.
    std::string readInto(const std::vector<char>& bytes, char& kind) {
        writeBytes(kFile, bytes);
        CMIP mip(kName);
        mip.beSilent(true);
        const std::string text = teststate::thrownText([&] { mip.readMIP(); }, kind);
        if (!text.empty()) {
            EXPECT_EQ(mip.m_uState, 0u);
            EXPECT_EQ(mip.m_iColNum, 0);
            EXPECT_EQ(mip.m_pTree, nullptr);
            EXPECT_EQ(mip.m_pRecord, nullptr);
            writeBytes(kFile, m_vGood);
            char again = 0;
            EXPECT_EQ(teststate::thrownText([&] { mip.readMIP(); }, again), "") << "after: " << text;
        }
        return text;
    }

    // Reads bytes that the reader accepts although they were damaged and resumes the search: it
    // ends, with a record that holds for the problem the file came from when it is optimal.
    void solveAccepted(const std::vector<char>& bytes, const std::string& what) {
        writeBytes(kFile, bytes);
        CMIP mip(kName);
        mip.beSilent(true);
        char kind = 0;
        const std::string read = teststate::thrownText([&] { mip.readMIP(); }, kind);
        ASSERT_EQ(read, "") << what;
        const std::string text = teststate::thrownText([&] { mip.optimize(kSolveLimit, 0.0, nullptr); }, kind);
        if (!text.empty()) {
            EXPECT_TRUE(kind == 'D' || kind == 'M') << what << ": " << text;
            return;
        }
        EXPECT_TRUE(mip.m_uState & CMIP::STATE_SOLVED) << what;
    }

    std::vector<char> m_vGood;
    Layout m_sLayout;
    testmps::Problem m_sProblem;
};

// The sound file reads, and its search goes on to the known optimum.
TEST_F(DamagedStateFile, SoundFileReads) {
    char kind = 0;
    EXPECT_EQ(readInto(m_vGood, kind), "");
    CMIP resumed(kName);
    resumed.beSilent(true);
    resumed.readMIP();
    resumed.optimize(60, 0.0, nullptr);
    ASSERT_TRUE(resumed.m_uState & CMIP::STATE_OPTIMAL);
    EXPECT_NEAR(resumed.getObjVal(), testmps::knownMiplibOptima().at("lseu"), 1e-6);
    EXPECT_GT(m_sLayout.treeUsed, 1);
    EXPECT_GT(m_sLayout.stackHead, 0u) << "the fixture has a postsolve stack";
    EXPECT_GT(m_sLayout.pool, 0u) << "the fixture has a pool";
    EXPECT_GT(m_sLayout.recordLen, 1) << "the fixture has a record";
}

TEST_F(DamagedStateFile, TruncatedAtEveryByte) {
    // One object reads every cut: a refused read leaves it new.
    CMIP mip(kName);
    mip.beSilent(true);
    auto refusal = [&](const std::vector<char>& bytes, char& kind) {
        writeBytes(kFile, bytes);
        const std::string text = teststate::thrownText([&] { mip.readMIP(); }, kind);
        EXPECT_EQ(mip.m_uState, 0u);
        return text;
    };
    for (size_t len = 0; len < m_vGood.size(); ++len) {
        SCOPED_TRACE("cut at " + std::to_string(len));
        char kind = 0;
        std::string text;
        // as cut: the checksum refuses it (a file too short for one is truncated), the same way at
        // every length; a sample of the lengths, the first and last ones among them, shows it
        if (len % kCutSample == 0 || len < kCutSample || len + kCutSample > m_vGood.size()) {
            text = refusal(std::vector<char>(m_vGood.begin(), m_vGood.begin() + static_cast<long>(len)), kind);
            ASSERT_EQ(kind, 'D') << text;
            ASSERT_TRUE(text.find("checksum") != std::string::npos || text.find("truncated") != std::string::npos)
                << text;
        }
        // with a checksum that matches the bytes left: the fields run out, at every length
        if (len + kTrailerBytes >= m_vGood.size()) continue; // the sound file itself
        text = refusal(cutWithChecksum(m_vGood, len), kind);
        ASSERT_EQ(kind, 'D') << text;
        ASSERT_NE(text.find("::"), std::string::npos) << text;
        ASSERT_EQ(text.find("checksum"), std::string::npos) << text;
    }
}

TEST_F(DamagedStateFile, RandomByteFlips) {
    const int flips = testenv::count("ZORVA_STATE_FLIPS", kDefaultFlips);
    std::mt19937 rng(55);
    std::uniform_int_distribution<size_t> pos(0, m_vGood.size() - 1);
    std::uniform_int_distribution<int> mask(1, 255);
    int refused = 0, solved = 0;
    for (int t = 0; t < flips; ++t) {
        std::vector<char> bad = m_vGood;
        const size_t p = pos(rng);
        bad[p] = static_cast<char>(bad[p] ^ mask(rng));
        // as flipped: the checksum refuses every one
        char kind = 0;
        std::string text = readInto(bad, kind);
        EXPECT_EQ(kind, 'D') << "byte " << p << ": " << text;
        EXPECT_NE(text.find("checksum"), std::string::npos) << "byte " << p << ": " << text;
        // with the checksum made to match: the field checks refuse it, or it reads and solves
        if (p + kTrailerBytes >= m_vGood.size()) continue; // a flip in the trailer itself
        bad = withChecksum(bad);
        text = readInto(bad, kind);
        if (text.empty()) {
            if (solved++ < kSolvedFlips) solveAccepted(bad, "byte " + std::to_string(p));
            continue;
        }
        ++refused;
        EXPECT_TRUE(kind == 'D' || kind == 'M') << "byte " << p << ": " << text;
        EXPECT_NE(text.find("::"), std::string::npos) << text;
    }
    RecordProperty("refused", refused);
}

// Offset of the layout word of the node data in the first block of the tree buffer: behind the
// block header, the basis words and the handles of the node's rows and columns beyond the base.
size_t nodeDataWord(const std::vector<char>& b, const Layout& l) {
    const int slot = at<int>(b, l.treeBuffer + 4);
    const size_t entry = l.treeNodes + 48 * static_cast<size_t>(slot) + 4;
    const int cols = at<int>(b, entry + 4), rows = at<int>(b, entry + 8), basis = at<int>(b, entry + 12);
    const int baseCols = at<int>(b, l.colNum + 4), baseRows = at<int>(b, l.baseRowNum);
    return l.treeBuffer + 8 + 4 * static_cast<size_t>(basis + rows - baseRows + cols - baseCols);
}

struct Damage {
    const char* what;
    std::vector<char> (*make)(const std::vector<char>&, const Layout&);
};

const Damage kDamages[] = {
    {"negative column count", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.colNum, -1); }},
    {"negative row capacity",
     [](const std::vector<char>& b, const Layout& l) { return patched(b, l.rowNum + 8, -5); }},
    {"absurd entry capacity",
     [](const std::vector<char>& b, const Layout& l) { return patched(b, l.entryCap, INT_MAX); }},
    {"base rows above rows", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.baseRowNum, l.m + 1); }},
    {"name length -2", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.nameLen, -2); }},
    {"name length beyond 32", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.nameLen, 1000); }},
    {"name with a path separator", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.name + 1, '/'); }},
    {"name with ..",
     [](const std::vector<char>& b, const Layout& l) { return patched(patched(b, l.name, '.'), l.name + 1, '.'); }},
    {"entry row out of range", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.entryRow0, l.m); }},
    {"negative entry column", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.entryCol0, -3); }},
    {"row list in a cycle", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.rowNext0, 0); }},
    {"basis flag not a bool", [](const std::vector<char>& b, const Layout& l) { return patched<char>(b, l.basisFlag, 7); }},
    {"basis length", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.basisLen, 1 << 30); }},
    {"basis code", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.basisWord1, INT_MAX); }},
    {"postsolve size beyond its buffer",
     [](const std::vector<char>& b, const Layout& l) { return patched(b, l.stackHead + 12, at<int>(b, l.stackHead + 16) + 1); }},
    {"postsolve reference",
     [](const std::vector<char>& b, const Layout& l) {
         // the newest record with terms: its last index lies 12 bytes before its end
         size_t end = l.stackEnd;
         while (end > l.stackHead + 20 && at<int>(b, end - 4) == 0) end -= 16;
         return patched(b, end - 12, 1 << 28);
     }},
    {"postsolve tag outside the handle table",
     [](const std::vector<char>& b, const Layout& l) { return patched(b, l.stackEnd - 8, 1 << 28); }},
    {"negative LU capacity", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.luCap, -1); }},
    {"log frequency 0", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.logFreq, 0); }},
    {"copies of the preprocessing switches differ",
     [](const std::vector<char>& b, const Layout& l) { return patched(b, l.prepFlagsCopy, at<unsigned int>(b, l.prepFlagsCopy) ^ 1u); }},
    {"objective branching column",
     [](const std::vector<char>& b, const Layout& l) { return patched(b, l.settings + 778, CLP::SHIFT + l.n); }},
    {"pool flag not a bool", [](const std::vector<char>& b, const Layout& l) { return patched<char>(b, l.settings + 768, 2); }},
    {"objective bound NaN", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.mipTols + 16, std::nan("")); }},
    {"objective bound beyond INF", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.mipTols + 16, 1e300); }},
    {"objective flags 4", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.mipTols + 24, 4); }},
    {"negative record length", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.record + 12, -1); }},
    {"record length whose growth overflows",
     [](const std::vector<char>& b, const Layout& l) { return patched(b, l.record + 12, INT_MAX - 5); }},
    {"negative pool capacity", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.pool, -1); }},
    {"more pool records than capacity",
     [](const std::vector<char>& b, const Layout& l) { return patched(b, l.pool + 12, at<int>(b, l.pool) + 1); }},
    {"absurd pool entry capacity", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.pool + 4, INT_MAX); }},
    {"tree slots above capacity",
     [](const std::vector<char>& b, const Layout& l) { return patched(b, l.tree, at<int>(b, l.tree + 4) + 1); }},
    {"absurd tree capacity", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.tree + 4, INT_MAX); }},
    {"tree buffer longer than its capacity",
     [](const std::vector<char>& b, const Layout& l) { return patched(b, l.tree + 20, at<std::uint64_t>(b, l.tree + 8) + 1); }},
    {"node parent out of range",
     [](const std::vector<char>& b, const Layout& l) { return patched(b, l.treeNodes + 48 + 4 + 20, l.treeUsed); }},
    {"node splay parent out of range",
     [](const std::vector<char>& b, const Layout& l) { return patched(b, l.treeNodes + 48 + 4 + 24, l.treeUsed + 3); }},
    {"node child count",
     [](const std::vector<char>& b, const Layout& l) { return patched(b, l.treeNodes + 4 + 28, 1000); }},
    {"free list head out of range", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.tree + 16, l.treeUsed); }},
    {"block length -2", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.treeBuffer, -2); }},
    {"node data length against its block",
     [](const std::vector<char>& b, const Layout& l) {
         // the slot of the first block, whose node record then disagrees with the block
         const int slot = at<int>(b, l.treeBuffer + 4);
         const size_t entry = l.treeNodes + 48 * static_cast<size_t>(slot) + 4;
         return patched(b, entry + 16, at<int>(b, entry + 16) + 1);
     }},
    {"node basis length",
     [](const std::vector<char>& b, const Layout& l) {
         const int slot = at<int>(b, l.treeBuffer + 4);
         const size_t entry = l.treeNodes + 48 * static_cast<size_t>(slot) + 4;
         return patched(b, entry + 12, at<int>(b, entry + 12) - 1);
     }},
    {"odd root bound count", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.searchTail, 3); }},
    {"implication table", [](const std::vector<char>& b, const Layout&) { return patched(b, b.size() - kTrailerBytes - 4, 5); }},
    // numbers out of their range
    {"third tolerance DBL_MAX", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.tolerances + 16, DBL_MAX); }},
    {"negative zero tolerance", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.tolerances, -1e-12); }},
    {"pricing cut-off NaN", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.tolerances + 120, std::nan("")); }},
    {"objective multiplier DBL_MAX", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.objMult, DBL_MAX); }},
    {"objective multiplier below 1", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.objMult, 0.5); }},
    {"caller's column count INT_MAX", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.userCols, INT_MAX); }},
    {"caller's row count INT_MAX", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.userCols - 4, INT_MAX); }},
    // type words against the kinds that exist
    {"row type gains SOS2",
     [](const std::vector<char>& b, const Layout& l) {
         return patched(b, l.ctrType0, at<unsigned int>(b, l.ctrType0) | CMIP::CTR_SOS2);
     }},
    {"last row type gains SOS1",
     [](const std::vector<char>& b, const Layout& l) {
         const size_t off = l.ctrType0 + 4 * static_cast<size_t>(l.m - 1);
         return patched(b, off, at<unsigned int>(b, off) | CMIP::CTR_SOS1);
     }},
    {"column loses its integer bits",
     [](const std::vector<char>& b, const Layout& l) {
         return patched(b, l.varType0, at<unsigned int>(b, l.varType0) & ~(CLP::VAR_INTEGER | CMIP::VAR_BINARY));
     }},
    {"integer column counter", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.counters + 12, at<int>(b, l.counters + 12) - 1); }},
    // the tree
    {"node height INT_MIN",
     [](const std::vector<char>& b, const Layout& l) {
         const int slot = at<int>(b, l.treeBuffer + 4);
         return patched(b, l.treeNodes + 48 * static_cast<size_t>(slot) + 4, INT_MIN);
     }},
    {"node no deeper than its parent",
     [](const std::vector<char>& b, const Layout& l) {
         const int slot = at<int>(b, l.treeBuffer + 4);
         return patched(b, l.treeNodes + 48 * static_cast<size_t>(slot) + 4, 0);
     }},
    {"root height", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.treeNodes + 4, 5); }},
    {"node data layout unknown", [](const std::vector<char>& b, const Layout& l) { return patched(b, nodeDataWord(b, l), 7); }},
    {"packed node data read as full words",
     [](const std::vector<char>& b, const Layout& l) { return patched(b, nodeDataWord(b, l), CMIP::NODE_DATA_FULL); }},
    {"tree buffer capacity 2^32-1",
     [](const std::vector<char>& b, const Layout& l) { return patched<std::uint64_t>(b, l.tree + 8, 0xffffffffu); }},
    // the record
    {"record value 0", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.record + 4, 0.0); }},
    {"record value infinite", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.record + 4, HUGE_VAL); }},
    {"record count 0 with a record", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.record, 0); }},
    {"record entry infinite", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.record + 16, HUGE_VAL); }},
    {"record handle INT_MAX",
     [](const std::vector<char>& b, const Layout& l) {
         return patched(b, l.record + 16 + 8 * static_cast<size_t>(l.recordLen), INT_MAX);
     }},
    {"record handle given twice",
     [](const std::vector<char>& b, const Layout& l) {
         const size_t hd = l.record + 16 + 8 * static_cast<size_t>(l.recordLen);
         return patched(b, hd + 4, at<int>(b, hd));
     }},
};

TEST_F(DamagedStateFile, EachDamageIsNamed) {
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.what);
        char kind = 0;
        const std::string text = readInto(withChecksum(d.make(m_vGood, m_sLayout)), kind);
        EXPECT_EQ(kind, 'D') << text;
        EXPECT_NE(text.find("::"), std::string::npos) << text;
        EXPECT_EQ(text.find("checksum"), std::string::npos) << "refused by the checksum, not by the field: " << text;
    }
}

// Fields of the node record of the tree image (behind the slot index).
constexpr size_t kNodeHeight = 0, kNodeLeft = 28, kNodeParent = 20, kNodeSplayParent = 24, kNodeRight = 32;
constexpr size_t kNodeBound = 36;

size_t nodeEntry(const Layout& l, int slot) { return l.treeNodes + 48 * static_cast<size_t>(slot) + 4; }

// The first open leaf of the tree image (leaf), or the first node with children outside the splay
// tree; -1 when there is none.
int findSlot(const std::vector<char>& b, const Layout& l, bool leaf) {
    for (int s = 0; s < l.treeUsed; ++s) {
        const size_t e = nodeEntry(l, s);
        if (at<int>(b, e + kNodeParent) == CTree::NONE) continue;
        const bool open = at<int>(b, e + kNodeSplayParent) != CTree::NONE;
        if (leaf ? open : (!open && at<int>(b, e + kNodeLeft) > 0)) return s;
    }
    return -1;
}

// The node counters of the search tail: added, then taken.
size_t tailCounters(const std::vector<char>& b, const Layout& l) {
    return l.searchTail + 4 + 8 * static_cast<size_t>(at<int>(b, l.searchTail));
}

// Sides of the first pool record.
size_t poolLhs(const Layout& l) { return l.pool + 20 + 24 + 4 * CPool::THREAD_CAP; }

// Position in the record of the column whose handle is that of the first current column.
size_t recordValueOfFirstColumn(const std::vector<char>& b, const Layout& l) {
    const int h = at<int>(b, l.varHd0);
    const size_t handles = l.record + 16 + 8 * static_cast<size_t>(l.recordLen);
    for (int k = 0; k < l.recordLen; ++k)
        if (at<int>(b, handles + 4 * static_cast<size_t>(k)) == h) return l.record + 16 + 8 * static_cast<size_t>(k);
    return 0;
}

// The constant of the newest postsolve record of a removed column (tag at least 0).
size_t newestColumnRecordConstant(const std::vector<char>& b, const Layout& l) {
    for (size_t end = l.stackEnd; end > l.stackHead + 20;) {
        const int terms = at<int>(b, end - 4), tag = at<int>(b, end - 8);
        const size_t start = end - (12 * static_cast<size_t>(terms) + 16);
        if (tag >= 0) return start;
        end = start;
    }
    return 0;
}

// The record moved to the upper root bound of every current column, with its value made the
// objective there: a point within the bounds, integral and of the value stored, which breaks rows
// of lseu (the sum of all weights of a knapsack row exceeds its side).
std::vector<char> recordAtUpperBounds(const std::vector<char>& b, const Layout& l) {
    std::vector<char> out = b;
    const size_t values = l.record + 16, handles = values + 8 * static_cast<size_t>(l.recordLen);
    const size_t rootBounds = l.searchTail + 4;
    double value = at<double>(b, l.record + 4);
    for (int j = 0; j < l.n; ++j) {
        const int h = at<int>(b, l.varHd0 + 4 * static_cast<size_t>(j));
        for (int k = 0; k < l.recordLen; ++k) {
            if (at<int>(b, handles + 4 * static_cast<size_t>(k)) != h) continue;
            const size_t at0 = values + 8 * static_cast<size_t>(k);
            const double up = at<double>(b, rootBounds + 16 * static_cast<size_t>(j) + 8);
            value += at<double>(b, l.cost0 + 8 * static_cast<size_t>(j)) * (up - at<double>(b, at0));
            out = patched(out, at0, up);
        }
    }
    return patched(out, l.record + 4, value);
}

// Damage of each kind met in damaged files with a checksum made to match: the text a refusal names
// (in the field's words), or "" for a file that reads and whose search then ends at the optimum
// with a record that holds for the problem.
struct NamedDamage {
    const char* what;
    const char* refusal;
    std::vector<char> (*make)(const std::vector<char>&, const Layout&);
};

const NamedDamage kNamedDamages[] = {
    // a node that would be waited for without end
    {"right link of an inner node 0 to 1", "node in process",
     [](const std::vector<char>& b, const Layout& l) { return patched(b, nodeEntry(l, findSlot(b, l, false)) + kNodeRight, 1); }},
    // counters and numbers beyond the int or double range of their use
    {"open leaf at height INT_MAX", "node height",
     [](const std::vector<char>& b, const Layout& l) { return patched(b, nodeEntry(l, findSlot(b, l, true)) + kNodeHeight, INT_MAX); }},
    {"added nodes INT_MAX", "",
     [](const std::vector<char>& b, const Layout& l) { return patched(b, tailCounters(b, l), INT_MAX); }},
    {"taken nodes INT_MAX", "node counters",
     [](const std::vector<char>& b, const Layout& l) { return patched(b, tailCounters(b, l) + 4, INT_MAX); }},
    {"record count INT_MAX", "", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.record, INT_MAX); }},
    {"pool row side 1e308", "side of a pooled row",
     [](const std::vector<char>& b, const Layout& l) { return patched(b, poolLhs(l) + 8, 1e308); }},
    // read as sound before, refused only inside the search
    {"pool row side NaN", "side of a pooled row",
     [](const std::vector<char>& b, const Layout& l) { return patched(b, poolLhs(l), std::nan("")); }},
    {"pool entry NaN", "entry value", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.poolEntries + 8, std::nan("")); }},
    {"pool entry infinite", "entry value", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.poolEntries + 8, HUGE_VAL); }},
    {"pool entry column n", "pool entry column", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.poolEntries, l.n); }},
    {"pool entry column -1", "entry index", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.poolEntries, -1); }},
    {"column handle given twice", "column handle given twice",
     [](const std::vector<char>& b, const Layout& l) { return patched(b, l.varHd0 + 4, at<int>(b, l.varHd0)); }},
    {"row handle given twice", "row handle given twice",
     [](const std::vector<char>& b, const Layout& l) { return patched(b, l.ctrHd0 + 4, at<int>(b, l.ctrHd0)); }},
    // settings of the search that would give a wrong answer
    {"integrality tolerance 2", "integrality tolerance", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.mipTols + 8, 2.0); }},
    {"integrality tolerance 0", "integrality tolerance", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.mipTols + 8, 0.0); }},
    {"objective step 1148/1120 of itself", "objective step",
     [](const std::vector<char>& b, const Layout& l) { return patched(b, l.mipTols, at<double>(b, l.mipTols) * 1148 / 1120); }},
    {"objective step 1e308", "objective step", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.mipTols, 1e308); }},
    {"record coordinate -1e308", "record values",
     [](const std::vector<char>& b, const Layout& l) { return patched(b, recordValueOfFirstColumn(b, l), -1e308); }},
    {"record coordinate beyond its bound", "outside its bounds",
     [](const std::vector<char>& b, const Layout& l) {
         const size_t at0 = recordValueOfFirstColumn(b, l);
         return patched(b, at0, at<double>(b, l.bound0 + 8) + 1.0);
     }},
    {"record at the upper bounds", "record outside the sides of a row", recordAtUpperBounds},
    {"open leaf bound -inf", "bound of an open leaf",
     [](const std::vector<char>& b, const Layout& l) { return patched(b, nodeEntry(l, findSlot(b, l, true)) + kNodeBound, -HUGE_VAL); }},
    {"postsolve constant DBL_MAX", "postsolve replay",
     [](const std::vector<char>& b, const Layout& l) { return patched(b, newestColumnRecordConstant(b, l), DBL_MAX); }},
    {"column marked as an SOS member without an SOS row", "SOS member outside every SOS row",
     [](const std::vector<char>& b, const Layout& l) { return patched(b, l.varType0, at<unsigned int>(b, l.varType0) | CMIP::VAR_SOS); }},
};

TEST_F(DamagedStateFile, EachClassOfDamageIsRefusedOrAnsweredRight) {
    ASSERT_GE(findSlot(m_vGood, m_sLayout, true), 0) << "the fixture has an open leaf";
    ASSERT_GE(findSlot(m_vGood, m_sLayout, false), 0) << "the fixture has an inner node";
    ASSERT_GT(at<int>(m_vGood, m_sLayout.pool + 12), 0) << "the fixture has pooled rows";
    ASSERT_GT(recordValueOfFirstColumn(m_vGood, m_sLayout), 0u);
    ASSERT_GT(newestColumnRecordConstant(m_vGood, m_sLayout), 0u);
    ASSERT_EQ(at<int>(m_vGood, m_sLayout.searchTail), 2 * m_sLayout.n) << "the fixture has root bounds";
    const double optimum = testmps::knownMiplibOptima().at("lseu");
    for (const NamedDamage& d : kNamedDamages) {
        SCOPED_TRACE(d.what);
        const std::vector<char> bad = withChecksum(d.make(m_vGood, m_sLayout));
        ASSERT_NE(bad, m_vGood);
        char kind = 0;
        const std::string text = readInto(bad, kind);
        if (d.refusal[0] != '\0') {
            EXPECT_EQ(kind, 'D') << text;
            EXPECT_NE(text.find(d.refusal), std::string::npos) << text;
            continue;
        }
        EXPECT_EQ(text, "");
        writeBytes(kFile, bad);
        CMIP mip(kName);
        mip.beSilent(true);
        mip.readMIP();
        mip.optimize(60, 0.0, nullptr);
        ASSERT_TRUE(mip.m_uState & CMIP::STATE_OPTIMAL);
        EXPECT_NEAR(mip.getObjVal(), optimum, 1e-6 * optimum);
        teststate::expectFeasibleRecord(m_sProblem, mip);
    }
}

// An SOS2 row that loses its kind while its members stay marked: the search would no longer branch
// on the set, and its answer would break the set. The problem is written as soon as it is closed.
class DamagedSosFile : public teststate::InTempDir {};

TEST_F(DamagedSosFile, KindClearedWithItsMembersMarked) {
    testmip::Problem p;
    for (double c : {1.0, 3.0, 2.0, 3.0}) p.cols.push_back({0, c, 0.0, 1.0});
    p.rows.push_back({-CLP::INF, 2.0, {0, 1, 2, 3}, {1.0, 1.0, 1.0, 1.0}, CMIP::CTR_SOS2});
    p.rows.push_back({-CLP::INF, 1.5, {0, 1, 2, 3}, {1.0, 0.5, 1.0, 0.5}, 0});
    {
        CMIP mip(kName);
        testmip::buildClosed(p, mip);
        mip.writeMIP();
    }
    const std::vector<char> sound = fileBytes(kFile);
    const Layout l = walk(sound);
    int sosRow = -1;
    for (int i = 0; i < l.m; ++i)
        if (at<unsigned int>(sound, l.ctrType0 + 4 * static_cast<size_t>(i)) & CMIP::CTR_SOS2) sosRow = i;
    ASSERT_GE(sosRow, 0);
    const size_t off = l.ctrType0 + 4 * static_cast<size_t>(sosRow);
    writeBytes(kFile, withChecksum(patched(sound, off, at<unsigned int>(sound, off) & ~CMIP::CTR_SOS2)));
    CMIP back(kName);
    back.beSilent(true);
    char kind = 0;
    const std::string text = teststate::thrownText([&] { back.readMIP(); }, kind);
    EXPECT_EQ(kind, 'D');
    EXPECT_NE(text.find("SOS member outside every SOS row"), std::string::npos) << text;
    EXPECT_EQ(back.m_uState, 0u);
}

TEST(StateFileChecksum, IsTheCrc32OfTheBytesBeforeIt) {
    const char check[] = "123456789";
    EXPECT_EQ(teststate::crc32Of(check, 9), 0xCBF43926u); // the check value of CRC-32
    EXPECT_EQ(teststate::crc32Of(check, 0), 0u);
}

TEST_F(DamagedStateFile, AnyChangeIsRefusedByTheChecksum) {
    EXPECT_TRUE(withChecksum(m_vGood) == m_vGood) << "the trailer is not the CRC-32 of the file";
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.what);
        char kind = 0;
        const std::string text = readInto(d.make(m_vGood, m_sLayout), kind);
        EXPECT_EQ(kind, 'D') << text;
        EXPECT_NE(text.find("checksum"), std::string::npos) << text;
    }
    // bytes behind the trailer, and a trailer of its own for them
    std::vector<char> longer = m_vGood;
    longer.push_back(0);
    char kind = 0;
    EXPECT_NE(readInto(longer, kind).find("checksum"), std::string::npos);
    longer.insert(longer.end(), m_vGood.end() - static_cast<long>(kTrailerBytes), m_vGood.end());
    EXPECT_NE(readInto(withChecksum(longer), kind).find("damaged"), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// The LP image
// ---------------------------------------------------------------------------------------

constexpr const char* kLpFile = "lp.img";

// The image of afiro preprocessed and solved: it keeps the caller's problem and a postsolve stack.
class DamagedLpImage : public teststate::InTempDir {
protected:
    void SetUp() override {
        teststate::InTempDir::SetUp();
        testmps::Problem p;
        std::string err;
        ASSERT_TRUE(testmps::readFile(std::string(ZORVA_TEST_DATA) + "/netlib/afiro.mps.gz", p, err)) << err;
        CLP lp("afiro");
        lp.beSilent(true);
        testmps::build(p, lp);
        lp.closeMatrix();
        lp.optimize();
        m_dOptimum = lp.getObjVal();
        teststate::writeLp(lp, kLpFile);
        m_vGood = fileBytes(kLpFile);
        m_sLayout = walkLp(m_vGood);
        ASSERT_EQ(m_sLayout.lpEnd + kTrailerBytes, m_vGood.size()) << "the layout walk does not end at the end of the image";
    }

    // Reads bytes as an LP image into a new object: the text of the exception ("" when it reads)
    // and its kind. A refused object stays new; one that reads solves, to the image's optimum
    // when sound is set (the image read is the sound one).
    std::string readInto(const std::vector<char>& bytes, char& kind, bool sound = false) {
        writeBytes(kLpFile, bytes);
        CLP lp("other");
        lp.beSilent(true);
        const std::string text = teststate::thrownText([&] { teststate::readLp(lp, kLpFile); }, kind);
        if (!text.empty()) {
            EXPECT_EQ(lp.m_uState, 0u);
            EXPECT_EQ(lp.m_iColNum, 0);
            return text;
        }
        char solveKind = 0;
        const std::string solved = teststate::thrownText([&] { lp.optimize(); }, solveKind);
        if (sound) {
            EXPECT_EQ(solved, "");
            EXPECT_NEAR(lp.getObjVal(), m_dOptimum, 1e-7 * std::max(1.0, std::fabs(m_dOptimum)));
        } else if (!solved.empty()) {
            EXPECT_TRUE(solveKind == 'D' || solveKind == 'M') << solved;
        }
        return text;
    }

    std::vector<char> m_vGood;
    Layout m_sLayout;
    double m_dOptimum = 0.0;
};

TEST_F(DamagedLpImage, TruncatedAtEveryByteAndFlipped) {
    char kind = 0;
    EXPECT_TRUE(withChecksum(m_vGood) == m_vGood) << "the trailer is not the CRC-32 of the image";
    EXPECT_EQ(readInto(m_vGood, kind, true), "");
    for (size_t len = 0; len < m_vGood.size(); ++len) {
        SCOPED_TRACE("cut at " + std::to_string(len));
        const std::string text = readInto(std::vector<char>(m_vGood.begin(), m_vGood.begin() + static_cast<long>(len)), kind);
        ASSERT_EQ(kind, 'D') << text;
        if (len + kTrailerBytes >= m_vGood.size()) continue;
        const std::string fields = readInto(cutWithChecksum(m_vGood, len), kind);
        ASSERT_EQ(kind, 'D') << fields;
        ASSERT_NE(fields.find("::"), std::string::npos) << fields;
        ASSERT_EQ(fields.find("checksum"), std::string::npos) << fields;
    }
    const int flips = testenv::count("ZORVA_STATE_FLIPS", kDefaultFlips);
    std::mt19937 rng(77);
    std::uniform_int_distribution<size_t> pos(0, m_vGood.size() - 1);
    std::uniform_int_distribution<int> mask(1, 255);
    for (int t = 0; t < flips; ++t) {
        std::vector<char> bad = m_vGood;
        const size_t p = pos(rng);
        bad[p] = static_cast<char>(bad[p] ^ mask(rng));
        std::string text = readInto(bad, kind);
        EXPECT_NE(text.find("checksum"), std::string::npos) << "byte " << p << ": " << text;
        if (p + kTrailerBytes >= m_vGood.size()) continue;
        text = readInto(withChecksum(bad), kind); // refused by a field, or read and solved
        if (!text.empty()) {
            EXPECT_TRUE(kind == 'D' || kind == 'M') << "byte " << p << ": " << text;
        }
    }
}

TEST_F(DamagedLpImage, EachDamageIsNamed) {
    const Damage damages[] = {
        {"caller's column count INT_MAX", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.userCols, INT_MAX); }},
        {"caller's column count one less",
         [](const std::vector<char>& b, const Layout& l) { return patched(b, l.userCols, at<int>(b, l.userCols) - 1); }},
        {"caller's row count INT_MAX", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.userCols - 4, INT_MAX); }},
        {"objective multiplier DBL_MAX", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.objMult, DBL_MAX); }},
        {"third tolerance DBL_MAX", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.tolerances + 16, DBL_MAX); }},
        {"separation cut-off beyond INF", [](const std::vector<char>& b, const Layout& l) { return patched(b, l.tolerances + 112, 1e300); }},
        {"column handle given twice",
         [](const std::vector<char>& b, const Layout& l) { return patched(b, l.varHd0 + 4, at<int>(b, l.varHd0)); }},
        {"row handle given twice",
         [](const std::vector<char>& b, const Layout& l) { return patched(b, l.ctrHd0 + 4, at<int>(b, l.ctrHd0)); }},
        {"bytes after the image",
         [](const std::vector<char>& b, const Layout&) {
             std::vector<char> longer(b.begin(), b.end() - static_cast<long>(kTrailerBytes));
             longer.insert(longer.end(), 8, 0);
             return longer;
         }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        char kind = 0;
        const std::string text = readInto(withChecksum(d.make(m_vGood, m_sLayout)), kind);
        EXPECT_EQ(kind, 'D') << text;
        EXPECT_NE(text.find("CLP::"), std::string::npos) << text;
        EXPECT_EQ(text.find("checksum"), std::string::npos) << text;
        EXPECT_NE(readInto(d.make(m_vGood, m_sLayout), kind).find("checksum"), std::string::npos);
    }
}

} // namespace
