// Shared pieces of the MPS tests (see mpsTestUtil.h).
#include "mpsTestUtil.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "childProcess.h"

namespace mpstest {

namespace {
// Mask for the type bits a snapshot keeps; other flags in m_puVarType are dropped and cannot make
// two snapshots differ.
constexpr unsigned int INT_BITS = CLP::VAR_INTEGER | CMIP::VAR_BINARY;
constexpr int GZ_CHUNK = 1 << 16;
} // namespace

// Doubles are compared exactly, with no tolerance, so a value that differs in its last bit makes
// the snapshots unequal.
bool Snapshot::operator==(const Snapshot& o) const {
    return rows == o.rows && cols == o.cols && maximize == o.maximize && objConst == o.objConst && lhs == o.lhs && rhs == o.rhs && cost == o.cost && lo == o.lo &&
           up == o.up && intBits == o.intBits && colName == o.colName && entries == o.entries;
}

SnapMPS::SnapMPS(const char* name, bool close) : CMPS(name), closeToo(close) {}

void SnapMPS::infoMessage(const char* text, int) { echoed.emplace_back(text ? text : ""); }

// Copies the matrix into snap before the base class closes it, and runs that base step only when
// closeToo is set. Resetting snap first keeps a second call from appending to old rows.
void SnapMPS::closeMatrix() {
    Snapshot& s = snap;
    s = Snapshot();
    s.rows = m_iRowNum;
    s.cols = m_iColNum;
    s.maximize = m_bMaximize;
    // When not maximizing, the constant and the costs are negated: a stored cost of -3 is recorded
    // as 3. A zero may become -0.0, which still compares equal to 0.0.
    s.objConst = m_bMaximize ? m_dObjConst : -m_dObjConst;
    for (int i = 0; i < m_iRowNum; ++i) {
        s.lhs.push_back(getLHS(i));
        s.rhs.push_back(getRHS(i));
    }
    char buf[NAME_BUF_LEN];
    for (int j = 0; j < m_iColNum; ++j) {
        s.cost.push_back(m_bMaximize ? m_pdCost[j] : -m_pdCost[j]);
        s.lo.push_back(getVarLoBound(j));
        s.up.push_back(getVarUpBound(j));
        s.intBits.push_back(m_puVarType[j] & INT_BITS);
        // The name is copied into a string at once because buf is reused for the next column.
        s.colName.emplace_back(getVarName(m_piVarHd[j], buf));
    }
    for (int e = 0; e < m_iEntryNum; ++e) s.entries.emplace_back(m_piEntryRow[e], m_piEntryCol[e], m_pdEntryVal[e]);
    // Sorting makes equality independent of the order in which entries were stored.
    std::sort(s.entries.begin(), s.entries.end());
    if (closeToo) CMPS::closeMatrix();
}

Snapshot readSnapshot(const std::string& file) {
    SnapMPS mps;
    mps.read(file.c_str());
    return mps.snap;
}

// Returns the message of a thrown CException, or an empty string when the read succeeds. Other
// exception types pass through to the caller.
std::string readError(const std::string& file) {
    try {
        SnapMPS mps;
        mps.read(file.c_str());
    } catch (CException* e) {
        // Copy the text before the delete, since the exception arrives as a pointer and is
        // released here.
        std::string text = e->m_cpMsg;
        delete e;
        return text;
    }
    return std::string();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

void writeGzip(const std::string& path, const std::string& text) {
    gzFile gz = gzopen(path.c_str(), "wb");
    if (gz == nullptr) throw std::runtime_error("cannot write " + path);
    size_t pos = 0;
    while (pos < text.size()) {
        // 150000 bytes go out as 65536, 65536 and 18928.
        const unsigned int n = static_cast<unsigned int>(std::min<size_t>(GZ_CHUNK, text.size() - pos));
        if (gzwrite(gz, text.data() + pos, n) != static_cast<int>(n)) {
            gzclose(gz);
            throw std::runtime_error("cannot write " + path);
        }
        pos += n;
    }
    gzclose(gz);
}

std::string readGzip(const std::string& path) {
    gzFile gz = gzopen(path.c_str(), "rb");
    if (gz == nullptr) throw std::runtime_error("cannot read " + path);
    std::string text;
    std::vector<char> buf(GZ_CHUNK);
    int n;
    while ((n = gzread(gz, buf.data(), GZ_CHUNK)) > 0) text.append(buf.data(), static_cast<size_t>(n));
    gzclose(gz);
    // gzread gives 0 at the end of the data and a negative value on error, so n must outlive the
    // loop.
    if (n < 0) throw std::runtime_error("cannot read " + path);
    return text;
}

// Returns at most GZ_CHUNK decompressed bytes; unlike readGzip, it reports failure as an empty
// string.
std::string readGzipPrefix(const std::string& path) {
    gzFile gz = gzopen(path.c_str(), "rb");
    if (gz == nullptr) return std::string();
    std::vector<char> buf(GZ_CHUNK);
    const int n = gzread(gz, buf.data(), GZ_CHUNK);
    gzclose(gz);
    return n > 0 ? std::string(buf.data(), static_cast<size_t>(n)) : std::string();
}

std::string withCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        // An existing "\r\n" would become "\r\r\n", so pass text with bare newlines.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string dataDir() { return ZORVA_TEST_DATA; }

std::string programPath() { return std::string(ZORVA_BINARY_DIR) + "/apps/mps/mps_ZORVA"; }

// A file that cannot be opened yields an empty table.
std::vector<MiplibEntry> miplibTable() {
    std::vector<MiplibEntry> table;
    std::ifstream in(dataDir() + "/miplib3/optimal.tsv");
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::istringstream f(line);
        MiplibEntry e;
        std::string proven, relax;
        // Fields split on whitespace; a blank line or one with fewer than six readable fields is
        // skipped.
        if (f >> e.name >> e.rows >> e.cols >> e.ints >> e.best >> proven) {
            e.proven = proven == "yes";
            table.push_back(e);
        }
    }
    return table;
}

} // namespace mpstest
