// Span fills: every count and start alignment writes exactly its pixels, whichever store form
// (byte fill, string store, eight-byte stores) the value and length choose.
#include "platform/system/span_fill.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr uint8_t kGuard = 0xA5;

// Fills count pixels of the given size at byte offset `offset` of a guarded buffer and checks
// the pixels and both guards.
void CheckSpan(uint32_t pixelBytes, size_t offset, size_t count, uint32_t value) {
    SCOPED_TRACE(testing::Message() << pixelBytes << "-byte pixels, offset " << offset << ", count "
                                    << count << ", value " << std::hex << value);
    std::vector<uint8_t> buffer(offset + count * pixelBytes + 64, kGuard);
    uint8_t* start = buffer.data() + offset;
    if (pixelBytes == 2) {
        FillSpan16(start, count, static_cast<uint16_t>(value));
    } else {
        FillSpan32(start, count, value);
    }
    for (size_t i = 0; i < offset; ++i) ASSERT_EQ(buffer[i], kGuard) << "before, byte " << i;
    for (size_t i = 0; i < count; ++i) {
        uint32_t got = 0;
        std::memcpy(&got, start + i * pixelBytes, pixelBytes);
        const uint32_t want = pixelBytes == 2 ? (value & 0xFFFF) : value;
        ASSERT_EQ(got, want) << "pixel " << i;
    }
    for (size_t i = offset + count * pixelBytes; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], kGuard) << "after, byte " << i;
}

TEST(SpanFill, WritesExactlyItsPixelsAtEveryAlignmentAndLength) {
    // Lengths around the pair and string-store boundaries; values whose bytes differ, and
    // values of one repeated byte (filled as bytes).
    const size_t counts[] = {0, 1, 2, 3, 7, 31, 63, 64, 65, 127, 640, 1001};
    const uint32_t values[] = {0xFF000000u, 0x00123456u, 0xF81Fu,     0x07E0u,
                               0u,          0xFFFFFFFFu, 0x5A5A5A5Au, 0x1212u};
    for (uint32_t bytes : {2u, 4u}) {
        for (size_t offset = 0; offset < 4; ++offset) {
            for (size_t count : counts) {
                for (uint32_t value : values) CheckSpan(bytes, offset, count, value);
            }
        }
    }
}

}  // namespace
