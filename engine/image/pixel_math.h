// pixel_math.h: the channel arithmetic every conversion shares, so the general path, the fast
// paths and their tables narrow, widen and place channels the same way.
#pragma once

#include <cstdint>

// Largest value of a channel of the given width (0 for an absent channel).
constexpr uint32_t ChannelMax(uint32_t width) {
    return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
}

// Shifts that treat 32 or more as "everything shifted out" rather than undefined.
constexpr uint32_t ShiftLeft(uint32_t value, uint32_t count) {
    return count >= 32 ? 0u : value << count;
}
constexpr uint32_t ShiftRight(uint32_t value, uint32_t count) {
    return count >= 32 ? 0u : value >> count;
}

// A channel value read from a pixel: (value AND mask) >> position.
constexpr uint32_t ExtractChannel(uint32_t value, uint32_t mask, uint32_t loc) {
    return ShiftRight(value & mask, loc);
}

// Brings a channel from one width to another by pure shifting (no rounding, no replication):
// what single-pixel conversion uses.
constexpr uint32_t ShiftChannel(uint32_t v, uint32_t fromWidth, uint32_t toWidth) {
    return toWidth >= fromWidth ? ShiftLeft(v, toWidth - fromWidth)
                                : ShiftRight(v, fromWidth - toWidth);
}

// Brings a channel from one width to another as image conversion does: narrowing truncates,
// widening by k bits adds v * (2^k - 1) / (2^w - 1) so that 0 stays 0 and the source maximum
// becomes the destination maximum.
constexpr uint32_t ScaleChannel(uint32_t v, uint32_t fromWidth, uint32_t toWidth) {
    if (toWidth <= fromWidth) return ShiftRight(v, fromWidth - toWidth);
    if (fromWidth == 0) return 0;  // an absent channel has nothing to widen
    const uint32_t k = toWidth - fromWidth;
    const uint64_t wide = (static_cast<uint64_t>(v) << k) +
                          static_cast<uint64_t>(v) * ChannelMax(k) / ChannelMax(fromWidth);
    return static_cast<uint32_t>(wide);
}

// Puts a channel value at its place; bits beyond the channel's mask are dropped so that an
// oversized value never spills into a neighbouring channel.
constexpr uint32_t PlaceChannel(uint32_t v, uint32_t mask, uint32_t loc) {
    return ShiftLeft(v, loc) & mask;
}

// Little-endian pixel access for 1- to 4-byte pixels.
inline uint32_t LoadPixel(const uint8_t* p, uint32_t bytes) {
    switch (bytes) {
        case 1:
            return p[0];
        case 2:
            return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
        case 3:
            return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                   static_cast<uint32_t>(p[2]) << 16;
        default:
            return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                   static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
}

inline void StorePixel(uint8_t* p, uint32_t bytes, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    if (bytes >= 2) p[1] = static_cast<uint8_t>(value >> 8);
    if (bytes >= 3) p[2] = static_cast<uint8_t>(value >> 16);
    if (bytes >= 4) p[3] = static_cast<uint8_t>(value >> 24);
}

// A palette entry (blue, green, red, fourth byte) read as a 32-bit value, blue lowest.
inline uint32_t PaletteEntry(const uint8_t (*palette)[4], uint32_t index) {
    const uint8_t* e = palette[index & 0xFFu];
    return static_cast<uint32_t>(e[0]) | static_cast<uint32_t>(e[1]) << 8 |
           static_cast<uint32_t>(e[2]) << 16 | static_cast<uint32_t>(e[3]) << 24;
}
