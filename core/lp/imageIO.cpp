// The checksum of the state-file images: zlib's CRC-32, kept out of imageIO.h so that the headers
// of the library need no zlib header.
#include "imageIO.h"

#include <zlib.h>

namespace zorva {

ImageCrc crcUpdate(ImageCrc crc, const char* p, size_t n) {
    // Pieces of at most 1 GiB keep each length within zlib's uInt.
    constexpr size_t kPiece = size_t(1) << 30;
    while (n > 0) {
        const size_t k = std::min(n, kPiece);
        crc = static_cast<ImageCrc>(crc32(crc, reinterpret_cast<const Bytef*>(p), static_cast<uInt>(k)));
        p += k;
        n -= k;
    }
    return crc;
}

} // namespace zorva
