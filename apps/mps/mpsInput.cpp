// The line source of the MPS reader (see mpsInput.h).
#include "mpsInput.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "except.h"

namespace {

const char GZ_SUFFIX[] = ".gz";
constexpr size_t GZ_SUFFIX_LEN = sizeof(GZ_SUFFIX) - 1;

bool endsWithGz(const char* file) {
    const size_t n = std::strlen(file);
    return n >= GZ_SUFFIX_LEN && std::strcmp(file + n - GZ_SUFFIX_LEN, GZ_SUFFIX) == 0;
}

} // namespace

CMpsInput::CMpsInput() {}

CMpsInput::~CMpsInput() {
    close();
    delete[] m_pBuf;
}

bool CMpsInput::open(const char* file) {
    close();
    if (file == nullptr) return false;
    if (m_pBuf == nullptr) {
        try {
            m_pBuf = new char[CHUNK_LEN];
        } catch (const std::bad_alloc&) {
            throw new CMemoryException("CMPS::Read");
        }
    }
    if (endsWithGz(file)) {
        m_pGz = gzopen(file, "rb");
        if (m_pGz == nullptr) return false;
    } else {
        m_in.open(file, std::ios::in | std::ios::binary);
        if (!m_in.is_open()) return false;
    }
    m_bOpen = true;
    m_iPos = m_iEnd = 0;
    m_bEof = false;
    m_iLine = 0;
    m_damage[0] = '\0';
    return true;
}

void CMpsInput::close() {
    if (m_pGz != nullptr) {
        gzclose(m_pGz);
        m_pGz = nullptr;
    }
    if (m_in.is_open()) m_in.close();
    m_in.clear();
    m_bOpen = false;
    m_iPos = m_iEnd = 0;
    m_bEof = true;
}

void CMpsInput::rewind() {
    if (!m_bOpen) return;
    if (m_pGz != nullptr) {
        if (gzrewind(m_pGz) != 0) fail("the file cannot be read again");
    } else {
        m_in.clear();
        m_in.seekg(0, std::ios::beg);
        if (!m_in) fail("the file cannot be read again");
    }
    m_iPos = m_iEnd = 0;
    m_bEof = false;
    m_iLine = 0;
    m_damage[0] = '\0';
}

void CMpsInput::fail(const char* what) const {
    char msg[MSG_LEN];
    std::snprintf(msg, sizeof(msg), "CMPS::Read: line %d: %.200s", m_iLine, what);
    throw new CDataException(msg);
}

bool CMpsInput::fill() {
    if (m_bEof || !m_bOpen) return false;
    int got = 0;
    if (m_pGz != nullptr) {
        got = gzread(m_pGz, m_pBuf, CHUNK_LEN);
        // zlib hands over the data it could decompress and reports a damaged stream (a corrupt
        // block, or a file that ends inside its data) only through its error state.
        int code = Z_OK;
        const char* text = gzerror(m_pGz, &code);
        if (got < 0 || (code != Z_OK && code != Z_STREAM_END)) {
            std::snprintf(m_damage, sizeof(m_damage), "the compressed file is damaged (%.100s)", text ? text : "");
            if (got < 0) got = 0;
        }
    } else {
        m_in.read(m_pBuf, CHUNK_LEN);
        got = static_cast<int>(m_in.gcount());
        if (m_in.bad()) std::snprintf(m_damage, sizeof(m_damage), "the file cannot be read");
    }
    m_iPos = 0;
    m_iEnd = got;
    if (got == 0 || m_damage[0] != '\0') m_bEof = true;
    return got > 0;
}

// The lines that stand complete before a damaged part of the file are read as usual; the line
// that reaches it ends reading with the damage named.
void CMpsInput::endOfData() const {
    if (m_damage[0] != '\0') fail(m_damage);
}

bool CMpsInput::readLine(char* line) {
    line[0] = '\0';
    if (!m_bOpen) return false;
    if (m_iPos >= m_iEnd && !fill()) {
        if (m_damage[0] != '\0') {
            ++m_iLine;
            endOfData();
        }
        return false;
    }
    ++m_iLine;
    // One more character than a line may hold is kept, so a '\r' before the line end still fits.
    int len = 0;
    char held[LINE_BUF_LEN + 1];
    for (;;) {
        if (m_iPos >= m_iEnd && !fill()) {
            endOfData();
            break;
        }
        const char c = m_pBuf[m_iPos++];
        if (c == '\n') break;
        if (c == '\0') fail("the line holds a zero byte: the file is not an MPS text file");
        if (len > MAX_LINE_LEN) {
            char what[MSG_LEN];
            std::snprintf(what, sizeof(what), "the line is longer than %d characters", MAX_LINE_LEN);
            fail(what);
        }
        held[len++] = c;
    }
    if (len > 0 && held[len - 1] == '\r') --len;
    if (len > MAX_LINE_LEN) {
        char what[MSG_LEN];
        std::snprintf(what, sizeof(what), "the line is longer than %d characters", MAX_LINE_LEN);
        fail(what);
    }
    std::memcpy(line, held, static_cast<size_t>(len));
    line[len] = '\0';
    return true;
}
