// Bulk page mapping of work blocks (zorva::prefaultBlock) is a hint to the kernel only: the
// contents of a block, written before or after, must stay exactly as written, whatever the
// alignment and size of the range (below, inside and above the limits of the mapping).
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "alloc.h"

namespace {

TEST(Prefault, BlocksKeepTheirContents) {
    const size_t sizes[] = {zorva::PREFAULT_MIN_BYTES / 2, zorva::PREFAULT_MIN_BYTES + 123, 3 * 1024 * 1024 + 7,
                            zorva::PREFAULT_MAX_BYTES + 4096};
    const size_t offsets[] = {0, 1, 4095};
    for (const size_t bytes : sizes) {
        for (const size_t offset : offsets) {
            std::vector<unsigned char> block(bytes + offset);
            for (size_t i = 0; i < block.size(); i += 997) block[i] = static_cast<unsigned char>(i % 251 + 1);
            zorva::prefaultBlock(block.data() + offset, bytes);
            for (size_t i = 0; i < block.size(); i += 997)
                ASSERT_EQ(block[i], static_cast<unsigned char>(i % 251 + 1)) << bytes << " bytes at offset " << offset;
            // the mapped range is writable: a write everywhere reads back
            for (size_t i = offset; i < block.size(); i += 4096) block[i] = 0xA5;
            for (size_t i = offset; i < block.size(); i += 4096) ASSERT_EQ(block[i], 0xA5);
        }
    }
    zorva::prefaultBlock(nullptr, zorva::PREFAULT_MIN_BYTES); // nothing to map
}

} // namespace
