// Tests of the exception texts and their 255-character cut, of the SORT index sorts and of the MISC
// helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Sort.h"
#include "except.h"
#include "misc.h"

// These tests pin exact results of small helpers that work on caller-supplied memory: message
// texts built from a prefix and a fixed suffix, number formatting into a buffer, hashing of an
// index with a value, and sorts that reorder an index array while the keys stay where they are.
// The formatting functions return the end of the text they wrote. The sort tests look at keys
// through the index array, using keysOf where equal keys leave the order open and exact index
// lists where the result is unique.
TEST(Exceptions, Texts) {
    CMemoryException me("CLP::allocMemForRows: oops");
    EXPECT_STREQ(me.m_cpMsg, "CLP::allocMemForRows: oops: Error allocating memory");
    CFileException fe("CMPS::readFile", "a.mps");
    EXPECT_STREQ(fe.m_cpMsg, "CMPS::readFile: Error opening file a.mps");
    CDegenException de("CLP::dualRatioTest: no pivot detected");
    EXPECT_STREQ(de.m_cpMsg, "CLP::dualRatioTest: no pivot detected");
    CDataException da("bad");
    EXPECT_STREQ(da.m_cpMsg, "bad: Error in data");
    CException ce("plain");
    EXPECT_STREQ(ce.m_cpMsg, "plain");
    EXPECT_STREQ(CMemoryException::memError, ": Error allocating memory");
    EXPECT_STREQ(CFileException::fileOpenError, ": Error opening file ");
    EXPECT_STREQ(CDataException::dataError, ": Error in data");
}

// The exceptions travel as pointers, so whoever catches one owns it and has to delete it. Deleting
// through CException* is defined behaviour only while the base class has a virtual destructor.
TEST(Exceptions, ThrownAsPointerAndDeletedThroughBase) {
    try {
        throw new CDegenException("x");
    } catch (CDegenException* e) {
        EXPECT_STREQ(e->m_cpMsg, "x");
        CException* base = e;
        delete base;
    }
    try {
        throw new CDataException("y");
    } catch (CException* e) {
        EXPECT_STREQ(e->m_cpMsg, "y: Error in data");
        delete e;
    }
}

TEST(Exceptions, CutAt255) {
    const std::string longText(300, 'a');
    // The 300 characters alone overfill the text, so nothing of the ": Error allocating memory"
    // suffix is left.
    CMemoryException me(longText.c_str());
    EXPECT_EQ(std::strlen(me.m_cpMsg), 255u);
    EXPECT_EQ(std::string(me.m_cpMsg), std::string(255, 'a'));

    const std::string t250(250, 'b');
    // 250 characters leave room for 5 more, which are the first five of ": Error in data", namely
    // ": Err".
    CDataException de(t250.c_str());
    EXPECT_EQ(std::string(de.m_cpMsg), t250 + ": Err");

    const std::string t200(200, 'c');
    const std::string file(100, 'f');
    // 200 characters plus the 21 of ": Error opening file " make 221, so 34 of the 100 characters
    // of the file name still fit.
    CFileException fe(t200.c_str(), file.c_str());
    const std::string full = t200 + ": Error opening file " + file;
    EXPECT_EQ(std::string(fe.m_cpMsg), full.substr(0, 255));

    // Exactly 255 characters is the longest text that is kept whole.
    CException exact(std::string(255, 'd').c_str());
    EXPECT_EQ(std::strlen(exact.m_cpMsg), 255u);
    // A null text is accepted and gives an empty message.
    CException nullText(nullptr);
    EXPECT_STREQ(nullText.m_cpMsg, "");
}

TEST(Misc, Uint2Str) {
    char buf[16];
    // The returned pointer stands on the terminating zero, so a caller can go on writing there
    // without measuring the text.
    char* end = MISC::uint2str(0, buf);
    EXPECT_STREQ(buf, "0");
    EXPECT_EQ(end, buf + 1);
    // The largest 32-bit value has 10 digits, so with the terminator it needs 11 of the 16 bytes.
    end = MISC::uint2str(4294967295u, buf);
    EXPECT_STREQ(buf, "4294967295");
    EXPECT_EQ(end, buf + 10);
    MISC::uint2str(1200, buf);
    EXPECT_STREQ(buf, "1200");
}

TEST(Misc, Time2Str) {
    const struct {
        long long ms;
        const char* text;
    } cases[] = {{0, "0.000"}, {5, "0.005"}, {999, "0.999"}, {1000, "1.000"}, {60000, "60.000"}, {1234567, "1234.567"}};
    // The milliseconds are padded to three digits, so 5 gives "0.005", and whole seconds are not
    // broken into minutes: 60000 gives "60.000".
    for (const auto& c : cases) {
        char buf[32];
        char* end = MISC::time2str(c.ms, buf);
        EXPECT_STREQ(buf, c.text) << c.ms;
        EXPECT_EQ(end, buf + std::strlen(c.text));
    }
}

TEST(Misc, Time) {
    const long long ms = MISC::getTimeInMlSec();
    const long long s = MISC::getTimeInSec();
    EXPECT_GT(ms, 1600000000000LL);
    // The two clocks are read one after the other, so a second may tick over in between; hence a
    // difference of 1 is allowed.
    EXPECT_LE(std::llabs(ms / 1000 - s), 1);
}

TEST(Misc, HashEntry) {
    const unsigned int i = 17;
    // A value of 0 adds nothing itself and takes the same index multiplier as negative values;
    // positive values have another one.
    EXPECT_EQ(MISC::hashEntry(i, 0.0), static_cast<std::uint64_t>(i) * 387688020868371ULL);
    // The value is scaled by 4096 and cut to an integer before hashing: 1.0 gives 4096 and
    // 1.000001 gives 4096.004, which also ends up as 4096. Values that differ only by rounding
    // noise can thus share a hash.
    EXPECT_EQ(MISC::hashEntry(i, 1.0), MISC::hashEntry(i, 1.0 + 1e-6));
    EXPECT_NE(MISC::hashEntry(i, 1.0), MISC::hashEntry(i, -1.0));
    EXPECT_EQ(MISC::hashEntry(i, 1.0), 4096ULL * 2860486313ULL + 17ULL * 387686788271785ULL);
    // The magnitude is 2 * 4096 = 8192; the sign shows only in the choice of the two multipliers.
    // Products and sum wrap modulo 2^64, as unsigned arithmetic does.
    EXPECT_EQ(MISC::hashEntry(i, -2.0), 8192ULL * 4093082899ULL + 17ULL * 387688020868371ULL);
}

// Values beyond the 64-bit range, infinities and NaN are clamped, and equal inputs
// still hash equally (row sides of 1e20 are hashed).
TEST(Misc, HashEntryClamped) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::uint64_t maxT = UINT64_MAX;
    // 1e20 * 4096 is about 4.1e23, far above 2^64 (about 1.8e19), so the magnitude becomes
    // UINT64_MAX. Converting such a double to an integer without the clamp would be undefined
    // behaviour.
    EXPECT_EQ(MISC::hashEntry(3, 1e20), maxT * 2860486313ULL + 3ULL * 387686788271785ULL);
    EXPECT_EQ(MISC::hashEntry(3, 1e20), MISC::hashEntry(3, 1e20));
    EXPECT_EQ(MISC::hashEntry(3, 1e300), MISC::hashEntry(3, inf));
    EXPECT_EQ(MISC::hashEntry(3, -1e20), maxT * 4093082899ULL + 3ULL * 387688020868371ULL);
    EXPECT_EQ(MISC::hashEntry(3, -inf), MISC::hashEntry(3, -1e20));
    // NaN counts as magnitude 0 and takes the index multiplier of the non-positive values, so it
    // hashes like 0.0.
    EXPECT_EQ(MISC::hashEntry(3, nan), 3ULL * 387688020868371ULL);
    EXPECT_NE(MISC::hashEntry(3, 1e20), MISC::hashEntry(3, -1e20));
    // below the clamp the quantisation is exact
    EXPECT_EQ(MISC::hashEntry(0, 1e15), static_cast<std::uint64_t>(4096e15) * 2860486313ULL);
}

namespace {
template <class K>
std::vector<K> keysOf(const std::vector<int>& idx, const std::vector<K>& key) {
    std::vector<K> r;
    for (int i : idx) r.push_back(key[i]);
    return r;
}
std::vector<int> iota(int n) {
    std::vector<int> v(n);
    for (int i = 0; i < n; ++i) v[i] = i;
    return v;
}
} // namespace

// The key 3 occurs twice and its two indices may come out in either order, so the int part
// compares keys and not indices. The decreasing sort starts from the index order left by the
// increasing one.
TEST(Sort, IntLongDouble) {
    const std::vector<int> ki = {5, 3, 9, 3, -1, 7};
    std::vector<int> idx = iota(6);
    SORT::incSortInt(6, idx.data(), ki.data());
    auto k = keysOf(idx, ki);
    EXPECT_TRUE(std::is_sorted(k.begin(), k.end()));
    SORT::decSortInt(6, idx.data(), ki.data());
    k = keysOf(idx, ki);
    EXPECT_TRUE(std::is_sorted(k.rbegin(), k.rend()));

    const std::vector<long long> kl = {5000000000LL, -3, 9, 4};
    idx = iota(4);
    SORT::incSortLong(4, idx.data(), kl.data());
    EXPECT_EQ(idx, (std::vector<int>{1, 3, 2, 0}));

    const std::vector<double> kd = {0.5, -2.0, 3.25, 1.0};
    idx = iota(4);
    SORT::incSortDouble(4, idx.data(), kd.data());
    EXPECT_EQ(idx, (std::vector<int>{1, 0, 3, 2}));
    SORT::decSortDouble(4, idx.data(), kd.data());
    EXPECT_EQ(idx, (std::vector<int>{2, 3, 0, 1}));
}

// Index i stands for the pair (key[2i], key[2i + 1]), here (2,1), (1,5), (2,0) and (1,4). The
// second number decides when the first ones tie, so (1,4) comes before (1,5) and the order is 3,
// 1, 2, 0.
TEST(Sort, Pairs) {
    const std::vector<int> key = {2, 1, 1, 5, 2, 0, 1, 4};
    std::vector<int> idx = iota(4);
    SORT::incSortPairs(4, idx.data(), key.data());
    EXPECT_EQ(idx, (std::vector<int>{3, 1, 2, 0}));
}

TEST(Sort, EmptyAndSingle) {
    int one[1] = {0};
    const int ki[1] = {4};
    const double kd[1] = {4};
    // With a count of 0 the index array may be null, so it must not be touched.
    SORT::incSortInt(0, nullptr, ki);
    SORT::incSortInt(1, one, ki);
    SORT::decSortDouble(1, one, kd);
    SORT::minK(0, 1, one, kd);
    SORT::maxK(0, 0, nullptr, kd);
    EXPECT_EQ(one[0], 0);
}

// minK only has to put the right index at position k, with no larger key before it and no smaller
// one after it; the two sides need not be sorted. For k = 2 the key there must be 3, the third
// smallest of 1, 2, 3, 5, 7, 8, 9.
TEST(Sort, MinKMaxK) {
    const std::vector<double> key = {7, 3, 9, 1, 5, 8, 2};
    const int n = 7;
    for (int k = 0; k < n; ++k) {
        std::vector<int> idx = iota(n);
        SORT::minK(k, n, idx.data(), key.data());
        std::vector<double> sorted(key);
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(key[idx[k]], sorted[k]);
        for (int a = 0; a < k; ++a) EXPECT_LE(key[idx[a]], key[idx[k]]);
        for (int a = k + 1; a < n; ++a) EXPECT_GE(key[idx[a]], key[idx[k]]);

        idx = iota(n);
        SORT::maxK(k, n, idx.data(), key.data());
        EXPECT_EQ(key[idx[k]], sorted[n - 1 - k]);
        for (int a = 0; a < k; ++a) EXPECT_GE(key[idx[a]], key[idx[k]]);
    }
    std::vector<int> idx = {6, 5, 4, 3, 2, 1, 0};
    const std::vector<int> before = idx;
    // k = n names no position, so the call must leave the array alone. The indices start in
    // decreasing order, so even a full sort would be noticed.
    SORT::minK(n, n, idx.data(), key.data());
    EXPECT_EQ(idx, before);
    idx = iota(n);
    SORT::minK(0, n, idx.data(), key.data());
    EXPECT_EQ(idx[0], 3);
}
