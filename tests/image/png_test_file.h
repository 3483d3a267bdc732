// png_test_file.h: builds small PNG files byte by byte (stored deflate blocks, real CRCs), so
// tests control every header field, chunk and sample without an encoder in between.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace png_test {

inline uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void PutBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

inline void PutChunk(std::vector<uint8_t>& out, const char* type,
                     const std::vector<uint8_t>& data) {
    PutBigEndian(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBigEndian(out, Crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored (uncompressed) deflate blocks.
inline std::vector<uint8_t> ZlibStored(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out = {0x78, 0x01};
    size_t pos = 0;
    do {
        const size_t n = std::min<size_t>(65535, data.size() - pos);
        const bool last = pos + n == data.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<uint8_t>(n));
        out.push_back(static_cast<uint8_t>(n >> 8));
        out.push_back(static_cast<uint8_t>(~n));
        out.push_back(static_cast<uint8_t>(~n >> 8));
        out.insert(out.end(), data.begin() + pos, data.begin() + pos + n);
        pos += n;
    } while (pos < data.size());
    uint32_t a = 1;
    uint32_t b = 0;
    for (uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBigEndian(out, (b << 16) | a);
    return out;
}

struct PngFields {
    uint32_t width = 1;
    uint32_t height = 1;
    uint8_t bitDepth = 8;
    uint8_t colorType = 2;              // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    std::vector<uint8_t> rows;          // packed samples, rows back to back, no filter bytes
    std::vector<uint8_t> palette;       // PLTE: r, g, b per entry (omitted when empty)
    std::vector<uint8_t> transparency;  // tRNS body (omitted when empty)
};

inline size_t RowBytes(const PngFields& layout) {
    int channels = 1;
    if (layout.colorType == 2) channels = 3;
    if (layout.colorType == 4) channels = 2;
    if (layout.colorType == 6) channels = 4;
    return (static_cast<size_t>(layout.width) * channels * layout.bitDepth + 7) / 8;
}

inline std::vector<uint8_t> MakePng(const PngFields& layout) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> header;
    PutBigEndian(header, layout.width);
    PutBigEndian(header, layout.height);
    header.insert(header.end(), {layout.bitDepth, layout.colorType, 0, 0, 0});
    PutChunk(out, "IHDR", header);
    if (!layout.palette.empty()) PutChunk(out, "PLTE", layout.palette);
    if (!layout.transparency.empty()) PutChunk(out, "tRNS", layout.transparency);
    // Every row gets filter type 0 (none) in front of it.
    const size_t rowBytes = RowBytes(layout);
    std::vector<uint8_t> filtered;
    for (uint32_t y = 0; y < layout.height; ++y) {
        filtered.push_back(0);
        for (size_t x = 0; x < rowBytes; ++x) {
            const size_t at = y * rowBytes + x;
            filtered.push_back(at < layout.rows.size() ? layout.rows[at] : 0);
        }
    }
    PutChunk(out, "IDAT", ZlibStored(filtered));
    PutChunk(out, "IEND", {});
    return out;
}

}  // namespace png_test
