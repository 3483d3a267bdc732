// archive_decompress.cpp: decoding the escape-byte LZ blocks of compressed archive members.
//
// Token stream: any byte other than the escape byte is a literal. The escape byte starts a
// two-byte escape (escape escape = the escape byte itself) or a match: c = the next byte (one
// less when above the escape byte), length = (c >> 3) | (extension byte << 5 when bit 2 of c is
// set) + 4, distance = (1, 2 or 3 little-endian bytes, by the low two bits of c) + 1.
//
// The data is hostile: every token is checked against the end of the input and of the output,
// and every distance against the start of the output, before a single byte is copied.
#include "file/archive_format.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr size_t kMinMatch = 4;

inline void Copy8(uint8_t* to, const uint8_t* from) {
    uint64_t v;
    std::memcpy(&v, from, 8);
    std::memcpy(to, &v, 8);
}

inline void Copy16(uint8_t* to, const uint8_t* from) {
    uint8_t v[16];
    std::memcpy(v, from, 16);
    std::memcpy(to, v, 16);
}

// Position of the first escape byte among the 16 bytes at p, or 16 when there is none.
inline size_t FindEscape16(const uint8_t* p, uint8_t escape) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int hits =
        _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(escape))));
    return hits != 0 ? static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(hits))) : 16;
#else
    size_t i = 0;
    while (i < 16 && p[i] != escape) ++i;
    return i;
#endif
}

// Copies a match of length bytes from distance back (1 <= distance <= bytes already output,
// length <= room left). slack is how many bytes past to + length may be scribbled on; chunked
// copies use it to run past the end instead of finishing byte by byte.
inline void CopyMatch(uint8_t* to, size_t distance, size_t length, size_t slack) {
    if (distance == 1) {
        std::memset(to, to[-1], length);
        return;
    }
    const uint8_t* from = to - distance;
    if (slack >= 16) {
        // Chunks never read bytes they have not yet written when the chunk is no longer than
        // the distance; the last chunk may run up to 15 bytes past the match.
        if (distance >= 16) {
            for (size_t done = 0; done < length; done += 16) Copy16(to + done, from + done);
            return;
        }
        if (distance >= 8) {
            for (size_t done = 0; done < length; done += 8) Copy8(to + done, from + done);
            return;
        }
        if (length <= 16) {
            for (size_t i = 0; i < length; ++i) to[i] = from[i];
            return;
        }
    }
    // Short distances: copy the pattern once, then the doubled pattern is itself a valid
    // source from twice the distance back. A few doublings reach a chunk-sized distance.
    while (distance < 16) {
        const size_t n = distance < length ? distance : length;
        std::memcpy(to, from, n);
        to += n;
        length -= n;
        if (length == 0) return;
        distance *= 2;
        from = to - distance;
    }
    if (slack >= 16) {
        for (size_t done = 0; done < length; done += 16) Copy16(to + done, from + done);
        return;
    }
    while (length >= 16) {
        Copy16(to, from);
        to += 16;
        from += 16;
        length -= 16;
    }
    std::memcpy(to, from, length);  // length < 16 <= distance: the ranges do not overlap
}

}  // namespace

int64_t DecompressArchiveData(const void* source, size_t sourceSize, void* destination,
                              size_t capacity) {
    if (source == nullptr || sourceSize < ARCHIVE_COMPRESSED_HEADER_SIZE) return -1;
    const auto* block = static_cast<const uint8_t*>(source);
    const uint32_t decodedSize = ReadLe32(block);
    const uint32_t encodedSize = ReadLe32(block + 4);
    const uint8_t escape = block[8];
    if (destination == nullptr) return decodedSize;
    if (encodedSize < ARCHIVE_COMPRESSED_HEADER_SIZE || encodedSize > sourceSize) return -1;
    if (decodedSize > capacity) return -1;

    const uint8_t* in = block + ARCHIVE_COMPRESSED_HEADER_SIZE;
    const uint8_t* const inEnd = block + encodedSize;
    auto* const outStart = static_cast<uint8_t*>(destination);
    uint8_t* out = outStart;
    uint8_t* const outEnd = outStart + decodedSize;
    // The capacity beyond decodedSize is not ours to scribble on; chunked copies stop short of
    // the end instead.
    while (in < inEnd) {
        // A run of literals, up to the next escape byte.
        const size_t available = static_cast<size_t>(inEnd - in);
        const size_t room = static_cast<size_t>(outEnd - out);
        size_t run;
        if (available >= 16 && room >= 16) {
            // Short runs are the common case: look at 16 bytes before asking memchr.
            run = FindEscape16(in, escape);
            if (run == 16) {
                const void* found = std::memchr(in + 16, escape, available - 16);
                run = found != nullptr
                          ? static_cast<size_t>(static_cast<const uint8_t*>(found) - in)
                          : available;
                if (run > room) return -1;
                std::memcpy(out, in, run);
            } else {
                Copy16(out, in);  // room >= 16: the bytes past run are overwritten next
            }
        } else {
            const void* found = std::memchr(in, escape, available);
            run = found != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(found) - in)
                                   : available;
            if (run > room) return -1;
            std::memcpy(out, in, run);
        }
        in += run;
        out += run;
        if (in == inEnd) break;

        // in[0] is the escape byte.
        if (inEnd - in < 2) return -1;
        uint32_t c = in[1];
        if (c == escape) {
            if (out == outEnd) return -1;
            *out++ = escape;
            in += 2;
            continue;
        }
        if (c > escape) --c;
        in += 2;
        size_t length = c >> 3;
        if (c & 4) {
            if (in == inEnd) return -1;
            length |= static_cast<size_t>(*in++) << 5;
        }
        length += kMinMatch;
        const size_t fieldSize = (c & 3) + 1;
        if (fieldSize > 3 || static_cast<size_t>(inEnd - in) < fieldSize) return -1;
        size_t distance = in[0];
        if (fieldSize >= 2) distance |= static_cast<size_t>(in[1]) << 8;
        if (fieldSize == 3) distance |= static_cast<size_t>(in[2]) << 16;
        distance += 1;
        in += fieldSize;
        if (distance > static_cast<size_t>(out - outStart)) return -1;
        const size_t left = static_cast<size_t>(outEnd - out);
        if (length > left) return -1;
        CopyMatch(out, distance, length, left - length);
        out += length;
    }
    // Tokens that stop short of decodedSize leave part of the output undefined.
    if (out != outEnd) return -1;
    return decodedSize;
}
