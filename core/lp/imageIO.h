// Raw fields of the state file: writing and checked reading, shared by the LP image
// (lpStateFile.cpp) and the MIP parts (mipStateFile.cpp).
//
// Every field is copied with memcpy in host byte order, without alignment; a bool is one byte
// (0 or 1). ImageReader reads arrays in bounded chunks, so that a count the file cannot back
// fails on the short stream before memory of that size is taken, and it turns a short stream or
// a field out of range into a CDataException "<where>: damaged state file (<what>)" or
// "<where>: state file truncated". Nothing here installs anything into a problem object.
#ifndef ZORVA_IMAGE_IO_H
#define ZORVA_IMAGE_IO_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <istream>
#include <ostream>
#include <vector>

#include "except.h"

namespace zorva {

class ImageWriter {
public:
    explicit ImageWriter(std::ostream& stream) : m_rStream(stream) {}
    template <class T> void put(T v) {
        char b[sizeof(T)];
        std::memcpy(b, &v, sizeof v);
        m_rStream.write(b, sizeof b);
    }
    void putBool(bool v) { put<unsigned char>(v ? 1 : 0); }
    template <class T> void putArray(const T* a, long long count) {
        if (count > 0 && a != nullptr)
            m_rStream.write(reinterpret_cast<const char*>(a), static_cast<std::streamsize>(count * sizeof(T)));
    }
    template <class T> void putVector(const std::vector<T>& v) { putArray(v.data(), static_cast<long long>(v.size())); }

private:
    std::ostream& m_rStream;
};

class ImageReader {
public:
    // Bytes read from the stream at a time.
    static constexpr long long CHUNK_BYTES = 1 << 20;

    ImageReader(std::istream& stream, const char* where) : m_rStream(stream), m_cpWhere(where) {}

    [[noreturn]] void damaged(const char* what) const {
        char text[200];
        std::snprintf(text, sizeof text, "%s: damaged state file (%s)", m_cpWhere, what);
        throw new CDataException(text);
    }
    void bytes(char* to, long long n) {
        m_rStream.read(to, static_cast<std::streamsize>(n));
        if (!m_rStream || m_rStream.gcount() != static_cast<std::streamsize>(n)) {
            char text[200];
            std::snprintf(text, sizeof text, "%s: state file truncated", m_cpWhere);
            throw new CDataException(text);
        }
    }
    template <class T> T get() {
        char b[sizeof(T)];
        bytes(b, sizeof b);
        T v;
        std::memcpy(&v, b, sizeof v);
        return v;
    }
    bool getBool(const char* what) {
        const unsigned char c = get<unsigned char>();
        if (c > 1) damaged(what);
        return c == 1;
    }
    // count items into v (count checked: negative is damage).
    template <class T> void getVector(std::vector<T>& v, long long count, const char* what) {
        if (count < 0) damaged(what);
        v.clear();
        const long long perChunk = std::max<long long>(1, CHUNK_BYTES / static_cast<long long>(sizeof(T)));
        while (static_cast<long long>(v.size()) < count) {
            const long long at = static_cast<long long>(v.size());
            const long long want = std::min(perChunk, count - at);
            v.resize(static_cast<size_t>(at + want));
            bytes(reinterpret_cast<char*>(v.data() + at), want * static_cast<long long>(sizeof(T)));
        }
    }
    const char* where() const { return m_cpWhere; }

private:
    std::istream& m_rStream;
    const char* m_cpWhere;
};

} // namespace zorva

#endif
