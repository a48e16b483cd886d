// Helpers of the state-file tests: a private working directory per test (state files are written
// to the working directory), whole-file reads, and writing and reading LP images through a file.
#ifndef ZORVA_TEST_STATE_FILE_SUPPORT_H
#define ZORVA_TEST_STATE_FILE_SUPPORT_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cmip.h"
#include "mpsData.h"
#include "mpsRecordCheck.h"
#include "except.h"

namespace teststate {

// Runs a test in a new empty directory under the system's temporary directory and goes back to the
// directory it came from afterwards (the files stay for inspection when a test fails).
class InTempDir : public ::testing::Test {
protected:
    void SetUp() override {
        char* here = getcwd(nullptr, 0);
        ASSERT_NE(here, nullptr);
        m_sHome = here;
        std::free(here);
        char tmpl[] = "/tmp/zorva_state_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_sDir = tmpl;
        ASSERT_EQ(chdir(m_sDir.c_str()), 0);
    }
    void TearDown() override {
        if (!HasFailure()) {
            std::string cmd = "rm -rf '" + m_sDir + "'";
            if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << m_sDir;
        }
        ASSERT_EQ(chdir(m_sHome.c_str()), 0);
    }
    std::string m_sHome, m_sDir;
};

inline std::vector<char> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The old file is removed first: a file truncated and written again is flushed to the disk on
// closing by some file systems, which would make the byte-by-byte sweeps slow.
inline void writeBytes(const std::string& path, const std::vector<char>& bytes) {
    std::remove(path.c_str());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Bytes of the checksum trailer at the end of every image.
constexpr size_t kTrailerBytes = 4;

// CRC-32 as zlib computes it (reflected polynomial 0xEDB88320, start and final value all ones),
// worked out here on its own so that the tests check the trailer against the definition.
inline std::uint32_t crc32Of(const char* p, size_t n) {
    static const std::vector<std::uint32_t> table = [] {
        std::vector<std::uint32_t> t(256);
        for (std::uint32_t k = 0; k < 256; ++k) {
            std::uint32_t c = k;
            for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[k] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (size_t k = 0; k < n; ++k) c = table[(c ^ static_cast<unsigned char>(p[k])) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// The bytes with their trailer made to match the rest again (the CRC-32 of all bytes before it):
// a file that is consistent but wrong, which only the field checks can refuse.
inline std::vector<char> withChecksum(std::vector<char> b) {
    if (b.size() < kTrailerBytes) return b;
    const size_t body = b.size() - kTrailerBytes;
    const std::uint32_t crc = crc32Of(b.data(), body);
    std::memcpy(b.data() + body, &crc, sizeof crc);
    return b;
}

// The first len bytes of b with a new trailer behind them.
inline std::vector<char> cutWithChecksum(const std::vector<char>& b, size_t len) {
    std::vector<char> cut(b.begin(), b.begin() + static_cast<long>(len));
    cut.resize(len + kTrailerBytes, 0);
    return withChecksum(cut);
}

// Writes the LP image of lp to path.
inline void writeLp(CLP& lp, const std::string& path) {
    std::fstream f(path, std::ios::out | std::ios::binary | std::ios::trunc);
    lp.serialize(f, true);
}

// Reads the LP image at path into lp.
inline void readLp(CLP& lp, const std::string& path) {
    std::fstream f(path, std::ios::in | std::ios::binary);
    lp.serialize(f, false);
}

// The text of the CException that call throws ("" when it throws none); the exception is deleted.
// kind receives 'D' for a CDataException, 'M' for a CMemoryException, 'F' for a CFileException,
// 'E' for any other CException.
template <class F> std::string thrownText(F call, char& kind) {
    kind = 0;
    try {
        call();
    } catch (CException* e) {
        kind = dynamic_cast<CDataException*>(e) ? 'D'
               : dynamic_cast<CMemoryException*>(e) ? 'M'
               : dynamic_cast<CFileException*>(e) ? 'F'
                                                    : 'E';
        std::string text = e->m_cpMsg;
        delete e;
        return text;
    }
    return "";
}

// The record of a search checked against every row, bound and integrality of the problem read.
using testmps::expectFeasibleRecord;

// Ends the search after the first node it branches on, by a time limit of 0 that a clock moved a
// second back has passed: that node's children stay open leaves. (The cut rounds stop only after
// an hour on that clock.)
class StopAfterFirstBranching : public CMIP {
public:
    int startBranching(int height) override {
        const int children = CMIP::startBranching(height);
        m_lTimeLimit = 0;
        m_lStartTime -= kMsPerSecond;
        return children;
    }
    static constexpr long long kMsPerSecond = 1000;
};

} // namespace teststate

#endif
