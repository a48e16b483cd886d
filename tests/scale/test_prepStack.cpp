// Tests of the postsolve stack CPrepStack: records of every kind, replay, growth, memory,
// and the state-file image (round trip and damaged images).
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "except.h"
#include "prepStack.h"

namespace {

// Runs f and expects it to throw a CException pointer of type E; deletes it.
template <class E, class F>
::testing::AssertionResult throwsPtr(F f) {
    try {
        f();
    } catch (E* e) {
        delete e;
        return ::testing::AssertionSuccess();
    } catch (CException* e) {
        std::string msg = e->m_cpMsg;
        delete e;
        return ::testing::AssertionFailure() << "other exception: " << msg;
    }
    return ::testing::AssertionFailure() << "nothing thrown";
}

struct Rec {
    int tag;
    double c;
    std::vector<int> idx;
    std::vector<double> coef;
};

void pushAll(CPrepStack& s, const std::vector<Rec>& recs) {
    for (const Rec& r : recs) {
        std::vector<int> idx = r.idx;
        std::vector<double> coef = r.coef;
        s.push(r.tag, r.c, static_cast<int>(idx.size()), idx.empty() ? nullptr : idx.data(),
               coef.empty() ? nullptr : coef.data());
    }
}

std::string imageOf(CPrepStack& s) {
    std::stringstream ss(std::ios::in | std::ios::out | std::ios::binary);
    s.serialize(ss, true);
    return ss.str();
}

} // namespace

TEST(PrepStack, EmptyStacks) {
    CPrepStack a;
    EXPECT_EQ(a.m_pcMem, nullptr);
    EXPECT_EQ(a.m_iIndexOffset, 0);
    EXPECT_EQ(a.m_iColRecNum, 0);
    EXPECT_EQ(a.m_iRecNum, 0);
    EXPECT_EQ(a.m_iSize, 0);
    EXPECT_EQ(a.m_iMaxSize, 0);
    CPrepStack b(7, 100);
    EXPECT_NE(b.m_pcMem, nullptr);
    EXPECT_EQ(b.m_iIndexOffset, 7);
    EXPECT_EQ(b.m_iMaxSize, 100);
    EXPECT_EQ(b.m_iSize, 0);
    // An empty stack replays nothing and returns n unchanged.
    std::vector<double> x(7, 1.5);
    std::vector<int> hd(7, 9);
    EXPECT_EQ(b.extendSolution(7, hd.data(), x.data()), 7);
    EXPECT_EQ(x, std::vector<double>(7, 1.5));
    EXPECT_EQ(a.extendSolution(0, nullptr, nullptr), 0);
}

TEST(PrepStack, PushCountsAndLayout) {
    CPrepStack s(10, 100);
    int idx[3] = {4, -1, 2};
    double coef[3] = {0.5, -2.0, 3.25};
    EXPECT_EQ(s.push(17, 1.0, 0, nullptr, nullptr), 1); // first column record: 1
    EXPECT_EQ(s.m_iSize, 16);
    EXPECT_EQ(s.push(-1, 2.0, 1, idx, coef), 1); // transformation: no column number
    EXPECT_EQ(s.m_iSize, 16 + 28);
    EXPECT_EQ(s.push(5, 3.0, 3, idx, coef), 2);
    EXPECT_EQ(s.m_iSize, 16 + 28 + 52);
    EXPECT_EQ(s.m_iRecNum, 3);
    EXPECT_EQ(s.m_iColRecNum, 2);
    // Layout of the last record (ends at 96): c, coef[3], idx[3], tag, n without padding.
    const char* p = s.m_pcMem + 44;
    double c;
    std::memcpy(&c, p, 8);
    EXPECT_EQ(c, 3.0);
    double k1;
    std::memcpy(&k1, p + 16, 8);
    EXPECT_EQ(k1, -2.0);
    int i2, tag, n;
    std::memcpy(&i2, p + 32 + 8, 4);
    std::memcpy(&tag, p + 44, 4);
    std::memcpy(&n, p + 48, 4);
    EXPECT_EQ(i2, 2);
    EXPECT_EQ(tag, 5);
    EXPECT_EQ(n, 3);
    // pop reads it back (coefficients unaligned: the record starts at byte 44).
    int pos = s.m_iSize, t, cnt;
    double cc;
    int* pi;
    double* pd;
    s.pop(pos, t, cc, cnt, pi, pd);
    EXPECT_EQ(pos, 44);
    EXPECT_EQ(t, 5);
    EXPECT_EQ(cc, 3.0);
    ASSERT_EQ(cnt, 3);
    EXPECT_EQ(pi[0], 4);
    EXPECT_EQ(pi[1], -1);
    EXPECT_EQ(CPrepStack::coefAt(pd, 0), 0.5);
    EXPECT_EQ(CPrepStack::coefAt(pd, 2), 3.25);
    s.pop(pos, t, cc, cnt, pi, pd);
    EXPECT_EQ(pos, 16);
    EXPECT_EQ(t, -1);
    EXPECT_EQ(cnt, 1);
    s.pop(pos, t, cc, cnt, pi, pd);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(cnt, 0);
    EXPECT_EQ(pi, nullptr);
    EXPECT_EQ(pd, nullptr);
    EXPECT_EQ(cc, 1.0);
    int pos2 = s.m_iSize;
    s.popCol(pos2, cnt, pi);
    EXPECT_EQ(cnt, 3);
    EXPECT_EQ(pos2, 44);
}

TEST(PrepStack, GrowthToTwiceTheNeededSize) {
    CPrepStack s(4, 20);
    s.push(0, 1.0, 0, nullptr, nullptr); // 16 bytes, fits
    EXPECT_EQ(s.m_iMaxSize, 20);
    int idx[2] = {0, 1};
    double coef[2] = {1, 1};
    s.push(1, 0.0, 2, idx, coef); // needs 16 + 40 = 56 > 20: grows to 112, not to 40
    EXPECT_EQ(s.m_iMaxSize, 112);
    EXPECT_EQ(s.m_iSize, 56);
    CPrepStack d; // default-constructed: no buffer, the first push allocates
    d.push(3, 2.0, 0, nullptr, nullptr);
    EXPECT_EQ(d.m_iMaxSize, 32);
    EXPECT_NE(d.m_pcMem, nullptr);
    EXPECT_TRUE(throwsPtr<CDataException>([&] { d.push(1, 0.0, -1, nullptr, nullptr); }));
}

// One case of the replay table: reduced values, records, expected full values and handles.
struct ReplayCase {
    const char* name;
    int offset;
    std::vector<double> reduced;
    std::vector<Rec> recs;
    std::vector<double> full;
    std::vector<int> handles; // handles of the appended columns, in order of position
};

TEST(PrepStack, ReplayTable) {
    const std::vector<ReplayCase> cases = {
        {"fixed column (n = 0)", 3, {1, 2}, {{7, 4.5, {}, {}}}, {1, 2, 4.5}, {7}},
        {"substituted column", 3, {1, 2}, {{8, 1.0, {0, 1}, {2.0, -3.0}}}, {1, 2, 1 + 2 - 6}, {8}},
        {"transformation only", 2, {1, 2}, {{-1, 10.0, {1}, {3.0}}}, {1, 16}, {}},
        {"shifted then removed column", 2, {5},
         // column 1 shifted (x1 = x1' + 2), later removed at value 3 (its handle was -1 then)
         {{-1, 2.0, {-1}, {1.0}}, {11, 3.0, {}, {}}},
         {5, 5},
         {11}},
        {"split record, value positive", 2, {3.0}, {{-2, 0.0, {0}, {42.0}}}, {3.0, 0.0}, {42}},
        {"split record, value negative", 2, {-3.0}, {{-2, 0.0, {0}, {42.9}}}, {0.0, 3.0}, {42}},
        {"split record, handle truncated toward zero", 2, {-1.0}, {{-5, 0.0, {0}, {-7.9}}}, {0.0, 1.0}, {-7}},
        {"split then transform", 3, {-2.0, 1.0},
         {{-2, 0.0, {0}, {9.0}}, {-1, 1.0, {1}, {2.0}}},
         {0.0, 3.0, 2.0},
         {9}},
    };
    for (const ReplayCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        CPrepStack s(tc.offset, 8);
        pushAll(s, tc.recs);
        std::vector<double> x(static_cast<size_t>(tc.offset), -99.0);
        std::vector<int> hd(static_cast<size_t>(tc.offset), -99);
        for (size_t k = 0; k < tc.reduced.size(); ++k) x[k] = tc.reduced[k];
        const int n = static_cast<int>(tc.reduced.size());
        const int a = s.extendSolution(n, hd.data(), x.data());
        EXPECT_EQ(a, tc.offset);
        EXPECT_EQ(n + s.m_iColRecNum, s.m_iIndexOffset);
        EXPECT_EQ(x, tc.full);
        for (size_t k = 0; k < tc.handles.size(); ++k) EXPECT_EQ(hd[n + k], tc.handles[k]);
        // The replay does not change the stack: a second one gives the same.
        std::vector<double> y(static_cast<size_t>(tc.offset), -99.0);
        for (size_t k = 0; k < tc.reduced.size(); ++k) y[k] = tc.reduced[k];
        EXPECT_EQ(s.extendSolution(n, hd.data(), y.data()), tc.offset);
        EXPECT_EQ(y, tc.full);
    }
}

TEST(PrepStack, NegativeReferencesFollowTheRecordNumbers) {
    // Original columns 0..3.  Preprocessing removes column 3 first (record 1: x3 = x1 + 2, column
    // 1 being removed later by record 2), then column 1 (record 2: x1 = 2 x0 - x2, column 2 being
    // removed later by record 3), then column 2 (record 3: fixed at 5).  After compression the
    // reduced problem has column 0 only; references to removed columns are the negative record
    // numbers, and every record refers only to later ones.
    CPrepStack s(4, 16);
    int i1[1] = {-2};
    double c1[1] = {1.0};
    EXPECT_EQ(s.push(3, 2.0, 1, i1, c1), 1);
    int i2[2] = {0, -3};
    double c2[2] = {2.0, -1.0};
    EXPECT_EQ(s.push(1, 0.0, 2, i2, c2), 2);
    EXPECT_EQ(s.push(2, 5.0, 0, nullptr, nullptr), 3);
    std::vector<double> x(4, 0.0);
    std::vector<int> hd(4, -1);
    x[0] = 4.0;
    ASSERT_EQ(s.extendSolution(1, hd.data(), x.data()), 4);
    // positions: record 3 at 4 - 3 = 1, record 2 at 2, record 1 at 3
    EXPECT_EQ(hd[1], 2);
    EXPECT_EQ(hd[2], 1);
    EXPECT_EQ(hd[3], 3);
    EXPECT_EQ(x[1], 5.0);       // column 2
    EXPECT_EQ(x[2], 8.0 - 5.0); // column 1
    EXPECT_EQ(x[3], 3.0 + 2.0); // column 3
}

TEST(PrepStack, ReplayRefusesReferencesItCannotHonour) {
    CPrepStack s(2, 16);
    int bad[1] = {5};
    double c[1] = {1.0};
    s.push(0, 0.0, 1, bad, c);
    std::vector<double> x(2, 0.0);
    std::vector<int> hd(2, 0);
    EXPECT_TRUE(throwsPtr<CDataException>([&] { s.extendSolution(1, hd.data(), x.data()); }));
    // A record that refers to its own column, which has no value yet.
    CPrepStack t(2, 16);
    int gone[1] = {-1};
    t.push(0, 0.0, 1, gone, c);
    EXPECT_TRUE(throwsPtr<CDataException>([&] { t.extendSolution(1, hd.data(), x.data()); }));
    // A tag outside a non-empty handle table.
    CPrepStack u(2, 16);
    u.registerHandle(-7);
    u.push(3, 0.0, 0, nullptr, nullptr);
    EXPECT_TRUE(throwsPtr<CDataException>([&] { u.extendSolution(1, hd.data(), x.data()); }));
}

// With a handle table, a split record names its removed column by the table index, as a column
// record's tag does: the replay gives the caller's handle.
TEST(PrepStack, SplitRecordHandleThroughTheTable) {
    CPrepStack s(2, 16);
    s.registerHandle(-40); // column 0
    const int id = s.registerHandle(-41);
    int ref[1] = {0};
    double h[1] = {static_cast<double>(id)};
    s.push(CPrepStack::SPLIT_TAG, 0.0, 1, ref, h);
    std::vector<double> x = {-2.5, 0.0};
    std::vector<int> hd(2, 0);
    EXPECT_EQ(s.extendSolution(1, hd.data(), x.data()), 2);
    EXPECT_EQ(hd[1], -41);
    EXPECT_EQ(x, (std::vector<double>{0.0, 2.5}));
}

TEST(PrepStack, UpdateExpressions) {
    CPrepStack s(6, 16);
    int i1[3] = {0, 3, -1};
    double c1[3] = {1, 2, 3};
    s.push(9, 0.0, 0, nullptr, nullptr);
    s.push(8, 1.0, 3, i1, c1);
    int i2[1] = {5};
    double c2[1] = {1};
    s.push(-1, 1.0, 1, i2, c2);
    // old columns 0..5: 0 -> 0, 1 removed (handle -2), 2 -> 1, 3 removed (handle -3), 4 -> 2, 5 -> 3
    int map[6] = {0, -2, 1, -3, 2, 3};
    s.updateExpressions(6, map);
    int pos = s.m_iSize, tag, n;
    double c;
    int* idx;
    double* coef;
    s.pop(pos, tag, c, n, idx, coef);
    EXPECT_EQ(idx[0], 3);
    s.pop(pos, tag, c, n, idx, coef);
    EXPECT_EQ(idx[0], 0);
    EXPECT_EQ(idx[1], -3);
    EXPECT_EQ(idx[2], -1); // negative references stay
}

TEST(PrepStack, CopyConstructor) {
    CPrepStack s(5, 40);
    int idx[1] = {0};
    double coef[1] = {2.0};
    s.push(1, 1.0, 1, idx, coef);
    s.push(-1, 1.0, 1, idx, coef);
    CPrepStack t(s);
    EXPECT_EQ(t.m_iMaxSize, s.m_iMaxSize);
    EXPECT_EQ(t.m_iSize, s.m_iSize);
    EXPECT_EQ(t.m_iRecNum, 2);
    EXPECT_EQ(t.m_iColRecNum, 1);
    EXPECT_EQ(t.m_iIndexOffset, 5);
    EXPECT_NE(t.m_pcMem, s.m_pcMem);
    EXPECT_EQ(std::memcmp(t.m_pcMem, s.m_pcMem, static_cast<size_t>(s.m_iSize)), 0);
    CPrepStack e;
    CPrepStack f(e);
    EXPECT_EQ(f.m_pcMem, nullptr);
}

TEST(PrepStack, MemoryManagement) {
    CPrepStack s(3, 300);
    // No record: the buffer is freed and the capacity reset with it.
    s.adjustSize();
    EXPECT_EQ(s.m_pcMem, nullptr);
    EXPECT_EQ(s.m_iMaxSize, 0);
    EXPECT_EQ(s.m_iSize, 0);
    // A later push grows a real buffer.
    EXPECT_EQ(s.push(0, 1.0, 0, nullptr, nullptr), 1);
    EXPECT_EQ(s.m_iMaxSize, 32);
    ASSERT_NE(s.m_pcMem, nullptr);
    // 3 * 16 < 2 * 32: shrink to exactly the size.
    s.adjustSize();
    EXPECT_EQ(s.m_iMaxSize, 16);
    std::vector<double> x(3, 0.0);
    std::vector<int> hd(3, 0);
    EXPECT_EQ(s.extendSolution(2, hd.data(), x.data()), 3);
    EXPECT_EQ(x[2], 1.0);
    // 3 * 16 >= 2 * 24: nothing.
    s.reallocMem(24);
    s.adjustSize();
    EXPECT_EQ(s.m_iMaxSize, 24);
    EXPECT_EQ(s.m_iSize, 16);
    // allocMem drops the records with the old buffer.
    s.allocMem(64);
    EXPECT_EQ(s.m_iMaxSize, 64);
    EXPECT_EQ(s.m_iRecNum, 0);
    EXPECT_EQ(s.m_iSize, 0);
    EXPECT_TRUE(throwsPtr<CDataException>([&] { s.allocMem(-1); }));
    EXPECT_EQ(s.m_pcMem, nullptr); // left without a buffer
    EXPECT_EQ(s.m_iMaxSize, 0);
}

TEST(PrepStack, OddRecordsLeaveDoublesUnaligned) {
    // Records of odd length put later doubles off 8-byte boundaries; every read goes through
    // memcpy, so the sanitizer build sees no misaligned access.
    CPrepStack s(50, 10);
    std::vector<double> x(50, 0.0);
    std::vector<int> hd(50, 0);
    x[0] = 1.0;
    int ref[1] = {0};
    for (int k = 0; k < 49; ++k) {
        double coef[1] = {1.0 + k};
        s.push(100 + k, 0.25, 1, ref, coef); // 28 bytes each
    }
    EXPECT_EQ(s.m_iSize, 49 * 28);
    EXPECT_EQ(s.extendSolution(1, hd.data(), x.data()), 50);
    for (int k = 0; k < 49; ++k) {
        // record k+1 sits at 50 - (k + 1)
        EXPECT_EQ(x[49 - k], 0.25 + (1.0 + k));
        EXPECT_EQ(hd[49 - k], 100 + k);
    }
    int pos = s.m_iSize, tag, n;
    double c;
    int* idx;
    double* coef;
    s.pop(pos, tag, c, n, idx, coef);
    CPrepStack::setCoefAt(coef, 0, 7.0);
    EXPECT_EQ(CPrepStack::coefAt(coef, 0), 7.0);
}

TEST(PrepStack, ImageRoundTripIsByteIdentical) {
    CPrepStack s(9, 100);
    pushAll(s, {{3, 1.5, {}, {}},
                {-1, 2.0, {0}, {1.0}},
                {4, 0.0, {0, 1, -1}, {0.5, 0.25, 2.0}},
                {-2, 0.0, {2}, {77.0}}});
    const std::string img = imageOf(s);
    ASSERT_EQ(img.size(), 20u + static_cast<size_t>(s.m_iSize));
    int head[5];
    std::memcpy(head, img.data(), sizeof head);
    EXPECT_EQ(head[0], 9);
    EXPECT_EQ(head[1], 3);
    EXPECT_EQ(head[2], 4);
    EXPECT_EQ(head[3], s.m_iSize);
    EXPECT_EQ(head[4], s.m_iMaxSize);
    EXPECT_EQ(s.m_iMaxSize, 2 * 124); // grown by the fourth push
    EXPECT_EQ(std::memcmp(img.data() + 20, s.m_pcMem, static_cast<size_t>(s.m_iSize)), 0);

    CPrepStack r;
    std::stringstream in(img, std::ios::in | std::ios::out | std::ios::binary);
    r.serialize(in, false);
    EXPECT_EQ(r.m_iIndexOffset, 9);
    EXPECT_EQ(r.m_iColRecNum, 3);
    EXPECT_EQ(r.m_iRecNum, 4);
    EXPECT_EQ(r.m_iSize, s.m_iSize);
    EXPECT_EQ(r.m_iMaxSize, 248); // the written capacity
    EXPECT_EQ(imageOf(r), img);
    // A stack read into an object that had records replaces them.
    CPrepStack q(2, 16);
    q.push(1, 0.0, 0, nullptr, nullptr);
    std::stringstream in2(img, std::ios::in | std::ios::out | std::ios::binary);
    q.serialize(in2, false);
    EXPECT_EQ(imageOf(q), img);
    // The empty stack too.
    CPrepStack e(5, 100);
    const std::string eimg = imageOf(e);
    CPrepStack er;
    std::stringstream in3(eimg, std::ios::in | std::ios::out | std::ios::binary);
    er.serialize(in3, false);
    EXPECT_EQ(imageOf(er), eimg);
    EXPECT_EQ(er.m_iMaxSize, 100);
}

TEST(PrepStack, DamagedImagesAreRefused) {
    CPrepStack s(6, 64);
    pushAll(s, {{3, 1.5, {}, {}}, {4, 0.0, {0, -1}, {0.5, 0.25}}, {-1, 1.0, {1}, {2.0}}});
    const std::string good = imageOf(s);
    auto setInt = [](const std::string& img, size_t at, int v) {
        char bytes[4];
        std::memcpy(bytes, &v, 4); // host order, as the image
        return img.substr(0, at) + std::string(bytes, 4) + img.substr(at + 4);
    };
    const size_t end = good.size();
    struct Bad {
        const char* name;
        std::string img;
    };
    const std::vector<Bad> bad = {
        {"truncated header", good.substr(0, 13)},
        {"truncated records", good.substr(0, end - 5)},
        {"negative offset", setInt(good, 0, -1)},
        {"negative column record count", setInt(good, 4, -3)},
        {"negative record count", setInt(good, 8, -1)},
        {"negative size", setInt(good, 12, -20)},
        {"negative capacity", setInt(good, 16, -1)},
        {"size above capacity", setInt(good, 16, s.m_iSize - 1)},
        {"size beyond the stream", setInt(setInt(good, 12, 1 << 30), 16, INT_MAX)},
        {"record count too large", setInt(good, 8, 4)},
        {"column record count wrong", setInt(good, 4, 1)},
        {"more column records than columns", setInt(setInt(good, 0, 1), 4, 2)},
        {"term count too large", setInt(good, end - 4, 1000)},
        {"negative term count", setInt(good, end - 4, -2)},
        {"transformation with two terms", setInt(good, end - 4, 2)},
        {"reference beyond the columns", setInt(good, end - 12, 6)},
        {"negative reference beyond the offset", setInt(good, end - 12, -7)},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        CPrepStack r(1, 16);
        r.push(0, 3.0, 0, nullptr, nullptr);
        const std::string before = imageOf(r);
        std::stringstream in(b.img, std::ios::in | std::ios::out | std::ios::binary);
        EXPECT_TRUE(throwsPtr<CDataException>([&] { r.serialize(in, false); }));
        EXPECT_EQ(imageOf(r), before); // left as it was
    }
}
