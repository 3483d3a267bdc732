// archive_compress.cpp: the escape-byte LZ encoder for archive members, the exact inverse of
// DecompressArchiveData.
//
// Matches are found with hash chains over the last 2^24 bytes (the reach of a three-byte
// distance field), with one step of lazy evaluation: a match is deferred when the next position
// starts a match that saves more. A match is only taken when its token is shorter than the
// bytes it replaces, so the output never exceeds the literal-only encoding.
#include "file/archive_format.h"
#include "support/tracked_memory.h"

#include <cstring>

namespace {

constexpr size_t kMinMatch = 4;
constexpr size_t kMaxMatch = 31 + 255 * 32 + kMinMatch;  // 8195: 5 bits + extension byte
constexpr size_t kWindow = size_t{1} << 24;              // largest distance of a 3-byte field
constexpr uint32_t kHashBits = 17;
constexpr uint32_t kNoPosition = 0xFFFFFFFFu;
// Positions visited per chain: enough to find the long matches of picture rows and repeated
// script lines without letting runs of equal bytes turn the search quadratic. Once a good
// match is in hand, and for the deferred (lazy) look one byte on, far fewer are visited.
constexpr int32_t kChainLimit = 64;
constexpr int32_t kLazyChainLimit = 16;
constexpr size_t kGoodMatch = 32;
// A match this long is taken at once, with no further search or deferral.
constexpr size_t kNiceMatch = 256;
// Largest input: sizes are 32-bit in the block and tracked allocations are int32.
constexpr size_t kMaxInput = 0x7FFF0000u;

inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint32_t Hash4(const uint8_t* p) { return (Load32(p) * 2654435761u) >> (32 - kHashBits); }

inline void StoreLe32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Bytes of the token for a match (escape and code byte, extension, distance field).
inline size_t MatchCost(size_t length, size_t distance) {
    const size_t d = distance - 1;
    const size_t field = d < 0x100 ? 1 : d < 0x10000 ? 2 : 3;
    return 2 + (length - kMinMatch >= 32 ? 1 : 0) + field;
}

// Equal bytes at a and b, at most limit.
inline size_t MatchLength(const uint8_t* a, const uint8_t* b, size_t limit) {
    size_t n = 0;
    while (n + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) return n + static_cast<size_t>(__builtin_ctzll(x ^ y) >> 3);
        n += 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

struct Match {
    size_t length = 0;
    size_t distance = 0;
    size_t gain = 0;  // bytes saved against literals
};

class Encoder {
public:
    Encoder(const uint8_t* data, size_t size, uint8_t* out, uint8_t escape)
        : data_(data), size_(size), out_(out), escape_(escape) {}

    // Hash tables from tracked memory; false leaves the encoder literal-only.
    bool AllocateTables() {
        if (size_ < kMinMatch) return false;
        // A power of two, so that a position's slot is a mask away, not a division.
        prevSize_ = 1;
        while (prevSize_ < size_ && prevSize_ < kWindow) prevSize_ *= 2;
        head_ = static_cast<uint32_t*>(TrackedAlloc(
            static_cast<int32_t>(sizeof(uint32_t) << kHashBits), "archive lz", __LINE__));
        prev_ = static_cast<uint32_t*>(TrackedAlloc(
            static_cast<int32_t>(prevSize_ * sizeof(uint32_t)), "archive lz", __LINE__));
        if (head_ == nullptr || prev_ == nullptr) {
            FreeTables();
            return false;
        }
        std::memset(head_, 0xFF, sizeof(uint32_t) << kHashBits);
        return true;
    }

    void FreeTables() {
        TrackedFree(head_);
        TrackedFree(prev_);
        head_ = prev_ = nullptr;
    }

    size_t EncodeLiteralsOnly() {
        for (size_t i = 0; i < size_; ++i) EmitLiteral(data_[i]);
        return written_;
    }

    size_t Encode() {
        size_t i = 0;
        const size_t lastStart = size_ - kMinMatch;  // size_ >= kMinMatch here
        Match current;
        bool haveCurrent = false;
        while (i < size_) {
            if (i > lastStart) {
                EmitLiteral(data_[i++]);
                continue;
            }
            if (!haveCurrent) current = FindMatch(i, kChainLimit);
            Insert(i);
            haveCurrent = false;
            if (current.gain == 0) {
                EmitLiteral(data_[i++]);
                continue;
            }
            if (current.length < kNiceMatch && i + 1 <= lastStart) {
                const Match next = FindMatch(i + 1, kLazyChainLimit);
                if (next.gain > current.gain) {
                    // Deferred: a literal now, then the better match is reconsidered at i + 1.
                    EmitLiteral(data_[i++]);
                    current = next;
                    haveCurrent = true;
                    continue;
                }
            }
            EmitMatch(current.length, current.distance);
            const size_t end = i + current.length;
            for (++i; i < end; ++i) {
                if (i <= lastStart) Insert(i);
            }
        }
        return written_;
    }

private:
    void Insert(size_t position) {
        const uint32_t h = Hash4(data_ + position);
        prev_[position & (prevSize_ - 1)] = head_[h];
        head_[h] = static_cast<uint32_t>(position);
    }

    // The match at position with the largest saving; on equal savings the nearest wins, as it
    // comes first on the chain.
    Match FindMatch(size_t position, int32_t chainLimit) const {
        Match best;
        const size_t limit = size_ - position < kMaxMatch ? size_ - position : kMaxMatch;
        const uint8_t* here = data_ + position;
        uint32_t candidate = head_[Hash4(here)];
        size_t bestLength = kMinMatch - 1;
        for (int32_t chain = chainLimit; chain > 0 && candidate != kNoPosition; --chain) {
            if (candidate >= position) break;  // a slot reused by a newer position
            const size_t distance = position - candidate;
            if (distance > kWindow) break;
            const uint8_t* there = data_ + candidate;
            // Only a longer match can save more than a nearer one found before.
            if (there[bestLength] == here[bestLength]) {
                const size_t length = MatchLength(here, there, limit);
                if (length >= kMinMatch) {
                    const size_t cost = MatchCost(length, distance);
                    if (length > cost && length - cost > best.gain) {
                        best = Match{length, distance, length - cost};
                        bestLength = length;
                        if (length >= kNiceMatch || length == limit) break;
                        if (length >= kGoodMatch && chain > chainLimit / 4) chain = chainLimit / 4;
                    }
                }
            }
            const uint32_t next = prev_[candidate & (prevSize_ - 1)];
            if (next >= candidate) break;
            candidate = next;
        }
        return best;
    }

    void EmitLiteral(uint8_t value) {
        out_[written_++] = value;
        if (value == escape_) out_[written_++] = value;
    }

    void EmitMatch(size_t length, size_t distance) {
        const size_t extra = length - kMinMatch;
        const size_t d = distance - 1;
        const uint32_t field = d < 0x100 ? 0 : d < 0x10000 ? 1 : 2;
        const uint32_t extended = extra >= 32 ? 1 : 0;
        uint32_t code = static_cast<uint32_t>((extra & 31) << 3) | (extended << 2) | field;
        if (code >= escape_) ++code;  // the escape value itself means a literal escape byte
        out_[written_++] = escape_;
        out_[written_++] = static_cast<uint8_t>(code);
        if (extended) out_[written_++] = static_cast<uint8_t>(extra >> 5);
        for (uint32_t k = 0; k <= field; ++k) out_[written_++] = static_cast<uint8_t>(d >> (8 * k));
    }

    const uint8_t* data_;
    size_t size_;
    uint8_t* out_;
    uint8_t escape_;
    size_t written_ = 0;
    uint32_t* head_ = nullptr;
    uint32_t* prev_ = nullptr;
    size_t prevSize_ = 0;
};

// The least frequent byte value (the lowest on ties): escaping it costs the fewest bytes.
uint8_t ChooseEscape(const uint8_t* data, size_t size) {
    uint32_t counts[4][256] = {};
    size_t i = 0;
    for (; i + 4 <= size; i += 4) {
        ++counts[0][data[i]];
        ++counts[1][data[i + 1]];
        ++counts[2][data[i + 2]];
        ++counts[3][data[i + 3]];
    }
    for (; i < size; ++i) ++counts[0][data[i]];
    uint8_t escape = 0;
    uint64_t fewest = ~uint64_t{0};
    for (int v = 0; v < 256; ++v) {
        const uint64_t n = uint64_t{counts[0][v]} + counts[1][v] + counts[2][v] + counts[3][v];
        if (n < fewest) {
            fewest = n;
            escape = static_cast<uint8_t>(v);
        }
    }
    return escape;
}

}  // namespace

size_t CompressArchiveDataBound(size_t size) {
    // No match is ever longer than its literals, and the escape byte occurs at most size / 256
    // times, as the least frequent of 256 values.
    return ARCHIVE_COMPRESSED_HEADER_SIZE + size + size / 256 + 1;
}

size_t CompressArchiveData(const void* source, size_t size, void* destination) {
    if (size > kMaxInput || (source == nullptr && size != 0) || destination == nullptr) return 0;
    const auto* data = static_cast<const uint8_t*>(source);
    auto* block = static_cast<uint8_t*>(destination);
    const uint8_t escape = ChooseEscape(data, size);
    Encoder encoder(data, size, block + ARCHIVE_COMPRESSED_HEADER_SIZE, escape);
    size_t tokens;
    if (encoder.AllocateTables()) {
        tokens = encoder.Encode();
        encoder.FreeTables();
    } else {
        tokens = encoder.EncodeLiteralsOnly();
    }
    const size_t encodedSize = ARCHIVE_COMPRESSED_HEADER_SIZE + tokens;
    StoreLe32(block, static_cast<uint32_t>(size));
    StoreLe32(block + 4, static_cast<uint32_t>(encodedSize));
    block[8] = escape;
    return encodedSize;
}
