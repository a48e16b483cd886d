// Raw fields of the state file: writing and checked reading, shared by the LP image
// (lpStateFile.cpp) and the MIP parts (mipStateFile.cpp).
//
// Every field is copied with memcpy in host byte order, without alignment; a bool is one byte
// (0 or 1). ImageReader reads arrays in bounded chunks, so that a count the file cannot back
// fails on the short stream before memory of that size is taken, and it turns a short stream or
// a field out of range into a CDataException "<where>: damaged state file (<what>)" or
// "<where>: state file truncated". Nothing here installs anything into a problem object.
//
// Checksum. Every image ends in a trailer: zlib's CRC-32 of all the bytes of the image before it,
// as a uint32 in host order. A writer passes its stream through a CrcWriteTap while it writes
// the image and then puts the tap's sum; a reader calls verifyChecksum before it reads a field, so
// that a file cut short or altered anywhere is refused at once, and expectImageEnd after the
// last field, so that the image takes exactly the bytes before the trailer.
#ifndef ZORVA_IMAGE_IO_H
#define ZORVA_IMAGE_IO_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ios>
#include <istream>
#include <ostream>
#include <streambuf>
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

// The checksum of the trailer.
using ImageCrc = std::uint32_t;

// crc continued over n bytes at p (zlib's crc32; imageIO.cpp).
ImageCrc crcUpdate(ImageCrc crc, const char* p, size_t n);

// While it lives, every byte written to the stream passes through it into the stream's own
// buffer and into the running CRC-32. It keeps no bytes of its own, and it gives the stream its
// buffer back, with the stream's error state, when it is destroyed or released.
class CrcWriteTap : public std::streambuf {
public:
    explicit CrcWriteTap(std::ostream& stream) : m_rStream(stream), m_pTarget(stream.rdbuf()) {
        static_cast<std::ios&>(m_rStream).rdbuf(this);
    }
    ~CrcWriteTap() override { release(); }
    CrcWriteTap(const CrcWriteTap&) = delete;
    CrcWriteTap& operator=(const CrcWriteTap&) = delete;

    // Gives the stream its buffer back; later writes no longer count.
    void release() {
        if (m_bReleased) return;
        m_bReleased = true;
        const std::ios::iostate state = m_rStream.rdstate();
        static_cast<std::ios&>(m_rStream).rdbuf(m_pTarget); // clears the state: it is put back
        m_rStream.setstate(state);
    }
    ImageCrc crc() const { return m_uCrc; }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char b = traits_type::to_char_type(c);
        if (m_pTarget->sputc(b) == traits_type::eof()) return traits_type::eof();
        m_uCrc = crcUpdate(m_uCrc, &b, 1);
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        const std::streamsize put = m_pTarget->sputn(s, n);
        if (put > 0) m_uCrc = crcUpdate(m_uCrc, s, static_cast<size_t>(put));
        return put;
    }
    int sync() override { return m_pTarget->pubsync(); }

private:
    std::ostream& m_rStream;
    std::streambuf* m_pTarget;
    ImageCrc m_uCrc = 0;
    bool m_bReleased = false;
};

// Where the image starts in the stream and how many bytes it takes before its trailer.
struct ImageSpan {
    std::streampos start;
    long long length = 0;
};

// Reads the stream from its position to its end, compares the CRC-32 of all but the last four
// bytes with those four, and goes back to the start. A stream too short for a trailer is
// truncated; a sum that differs is a damaged file.
inline ImageSpan verifyChecksum(std::istream& stream, const char* where) {
    ImageSpan span;
    span.start = stream.tellg();
    stream.seekg(0, std::ios::end);
    const std::streampos end = stream.tellg();
    char text[200];
    if (!stream || span.start == std::streampos(-1) || end == std::streampos(-1)) {
        std::snprintf(text, sizeof text, "%s: the state file cannot be read", where);
        throw new CDataException(text);
    }
    const long long total = static_cast<long long>(end - span.start);
    if (total < static_cast<long long>(sizeof(ImageCrc))) {
        std::snprintf(text, sizeof text, "%s: state file truncated", where);
        throw new CDataException(text);
    }
    span.length = total - static_cast<long long>(sizeof(ImageCrc));
    stream.seekg(span.start);
    ImageCrc crc = 0;
    std::vector<char> chunk(static_cast<size_t>(std::min<long long>(ImageReader::CHUNK_BYTES, std::max(1LL, span.length))));
    ImageReader r(stream, where);
    for (long long done = 0; done < span.length;) {
        const long long want = std::min<long long>(static_cast<long long>(chunk.size()), span.length - done);
        r.bytes(chunk.data(), want);
        crc = crcUpdate(crc, chunk.data(), static_cast<size_t>(want));
        done += want;
    }
    if (r.get<ImageCrc>() != crc) r.damaged("its checksum does not match: the file is truncated or altered");
    stream.seekg(span.start);
    if (!stream) r.damaged("stream position");
    return span;
}

// After the last field: the image must have taken exactly its length, with the trailer behind it
// and nothing after that.
inline void expectImageEnd(std::istream& stream, const ImageSpan& span, const char* where) {
    ImageReader r(stream, where);
    const std::streampos at = stream.tellg();
    if (at == std::streampos(-1) || static_cast<long long>(at - span.start) != span.length)
        r.damaged("the image does not end where its trailer begins");
    r.get<ImageCrc>();
    if (stream.peek() != std::char_traits<char>::eof()) r.damaged("bytes after the trailer");
    stream.clear(); // peek at the end set eofbit: the image was read whole
}

} // namespace zorva

#endif
