// The store of retained work blocks (zorva::takeBlock / giveBlock): a freed large block serves
// the next request it fits (and not one far smaller), the limit on the bytes kept holds, small
// blocks pass through, a block given back twice is refused, and threads may take and give
// blocks at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "alloc.h"

namespace {

// Restores the default limit (and empties the store) around each test, so that blocks kept by
// earlier tests of the program do not serve the requests below.
class BlockStore : public ::testing::Test {
protected:
    void SetUp() override {
        zorva::setBlockRetention(0);
        zorva::setBlockRetention(zorva::BLOCK_RETENTION_DEFAULT_BYTES);
    }
    void TearDown() override {
        zorva::setBlockRetention(0);
        zorva::setBlockRetention(zorva::BLOCK_RETENTION_DEFAULT_BYTES);
    }
};

TEST_F(BlockStore, FreedLargeBlocksServeTheRequestsTheyFit) {
    const size_t big = 3 * zorva::BLOCK_RETAIN_MIN_BYTES;
    bool reused = true;
    double* a = zorva::takeArray<double>(big / sizeof(double), &reused);
    EXPECT_FALSE(reused);
    for (size_t i = 0; i < big / sizeof(double); ++i) a[i] = static_cast<double>(i);
    zorva::giveArray(a);
    // A request of about the same size gets the kept block back.
    double* b = zorva::takeArray<double>(big / sizeof(double) - 100, &reused);
    EXPECT_EQ(static_cast<void*>(b), static_cast<void*>(a));
    EXPECT_TRUE(reused);
    // The store no longer holds it: a second request gets another block.
    double* c = zorva::takeArray<double>(big / sizeof(double));
    EXPECT_NE(static_cast<void*>(c), static_cast<void*>(b));
    zorva::giveArray(b);
    // A request below half of the kept block does not take it.
    char* d = zorva::takeArray<char>(big / 3);
    EXPECT_NE(static_cast<void*>(d), static_cast<void*>(b));
    zorva::giveArray(c);
    zorva::giveArray(d);
    zorva::giveArray<int>(nullptr); // nothing to free
}

TEST_F(BlockStore, TheLimitBoundsTheKeptBytes) {
    const size_t part = 12 * zorva::BLOCK_RETAIN_MIN_BYTES;
    zorva::setBlockRetention(part + part / 2);
    char* a = zorva::takeArray<char>(part);
    char* b = zorva::takeArray<char>(part);
    zorva::giveArray(a);
    zorva::giveArray(b); // a is dropped to make room for b
    char* c = zorva::takeArray<char>(part);
    char* d = zorva::takeArray<char>(part);
    EXPECT_EQ(c, b);
    zorva::giveArray(c);
    zorva::giveArray(d);
    // A limit of 0 keeps nothing.
    zorva::setBlockRetention(0);
    char* e = zorva::takeArray<char>(part);
    std::memset(e, 1, part);
    zorva::giveArray(e);
    char* f = zorva::takeArray<char>(part);
    std::memset(f, 2, part);
    zorva::giveArray(f);
}

TEST_F(BlockStore, SmallAndLargeBlocksHoldWhatIsWritten) {
    const size_t sizes[] = {1, 17, zorva::BLOCK_RETAIN_MIN_BYTES - 1, zorva::BLOCK_RETAIN_MIN_BYTES,
                            5 * zorva::BLOCK_RETAIN_MIN_BYTES + 3};
    for (const size_t n : sizes) {
        std::uint32_t* p = zorva::takeArray<std::uint32_t>(n);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u);
        for (size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint32_t>(i * 2654435761u);
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(p[i], static_cast<std::uint32_t>(i * 2654435761u));
        zorva::giveArray(p);
    }
}

// A block given back twice would be handed out to two users; the second give stops the process.
TEST_F(BlockStore, ABlockGivenBackTwiceStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            char* p = zorva::takeArray<char>(2 * zorva::BLOCK_RETAIN_MIN_BYTES);
            zorva::giveArray(p);
            zorva::giveArray(p);
        },
        "");
}

TEST_F(BlockStore, ThreadsTakeAndGiveAtOnce) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t]() {
            for (int r = 0; r < 200; ++r) {
                const size_t n = zorva::BLOCK_RETAIN_MIN_BYTES / sizeof(int) * (1 + (r + t) % 5);
                int* p = zorva::takeArray<int>(n);
                p[0] = t;
                p[n - 1] = r;
                EXPECT_EQ(p[0], t);
                EXPECT_EQ(p[n - 1], r);
                zorva::giveArray(p);
            }
        });
    }
    for (std::thread& th : threads) th.join();
}

} // namespace
