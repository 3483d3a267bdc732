// archive_key.cpp: the 12-byte key every archive byte is XORed with, by absolute offset.
// The constants below are part of the file format: the packer and the reader share them, and
// changing any of them makes every existing archive unreadable.
#include "file/archive_format.h"

#include <cstring>

namespace {

// Key bytes when there is no key string (before the per-position operations).
constexpr uint8_t ARCHIVE_KEY_FILL = 0x6B;
// Every byte of the fallback key; used as is, without the per-position operations.
constexpr uint8_t ARCHIVE_FALLBACK_KEY_BYTE = 0xB9;

// One per-position operation, applied in this order: nibble swap, left rotation, complement,
// exclusive-or. Each is a bijection, so different key strings give different keys.
struct KeyByteOperation {
    bool swapNibbles;
    uint8_t rotateLeft;  // 0-7 bits
    bool complement;
    uint8_t xorValue;
};

constexpr KeyByteOperation ARCHIVE_KEY_OPERATIONS[ARCHIVE_KEY_SIZE] = {
    {false, 0, true, 0x00},   // complement
    {true, 0, false, 0x00},   // nibble swap
    {false, 3, false, 0x00},  // rotate left 3
    {false, 0, false, 0x5E},  // xor
    {false, 1, true, 0x00},   // rotate left 1, complement
    {true, 0, false, 0xA3},   // nibble swap, xor
    {false, 6, false, 0x00},  // rotate right 2
    {false, 0, true, 0x17},   // complement, xor
    {false, 5, false, 0x6C},  // rotate left 5, xor
    {true, 0, true, 0x00},    // nibble swap, complement
    {false, 0, false, 0xC1},  // xor
    {true, 7, false, 0x39},   // nibble swap, rotate right 1, xor
};

constexpr uint8_t TransformKeyByte(uint8_t value, const KeyByteOperation& op) {
    uint32_t v = value;
    if (op.swapNibbles) v = ((v << 4) | (v >> 4)) & 0xFF;
    if (op.rotateLeft != 0) v = ((v << op.rotateLeft) | (v >> (8 - op.rotateLeft))) & 0xFF;
    if (op.complement) v = ~v & 0xFF;
    return static_cast<uint8_t>(v ^ op.xorValue);
}

}  // namespace

void DeriveArchiveKey(const char* keyString, uint8_t* key) {
    const size_t length = keyString != nullptr ? std::strlen(keyString) : 0;
    if (length == 0) {
        // An empty string cannot be repeated to fill the key: it counts as no key string.
        std::memset(key, ARCHIVE_KEY_FILL, ARCHIVE_KEY_SIZE);
    } else {
        // Whole copies of the string while they fit, then its head fills the rest; a string
        // of 12 or more characters gives its first 12 bytes.
        for (int32_t i = 0; i < ARCHIVE_KEY_SIZE; ++i)
            key[i] = static_cast<uint8_t>(keyString[i % length]);
    }
    for (int32_t i = 0; i < ARCHIVE_KEY_SIZE; ++i)
        key[i] = TransformKeyByte(key[i], ARCHIVE_KEY_OPERATIONS[i]);
}

void GetFallbackArchiveKey(uint8_t* key) {
    std::memset(key, ARCHIVE_FALLBACK_KEY_BYTE, ARCHIVE_KEY_SIZE);
}

void ApplyArchiveKey(void* buffer, size_t length, uint64_t filePosition, const uint8_t* key) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    const size_t phase = static_cast<size_t>(filePosition % ARCHIVE_KEY_SIZE);
    // The key rotated to the buffer's start, repeated over 24 bytes: the smallest stretch
    // that is both a whole number of keys and of 64-bit words.
    constexpr size_t kStretch = 2 * ARCHIVE_KEY_SIZE;
    uint8_t pattern[kStretch];
    for (size_t i = 0; i < kStretch; ++i) pattern[i] = key[(phase + i) % ARCHIVE_KEY_SIZE];
    uint64_t words[3];
    std::memcpy(words, pattern, sizeof(words));
    size_t i = 0;
    for (; i + kStretch <= length; i += kStretch) {
        uint64_t data[3];
        std::memcpy(data, bytes + i, sizeof(data));
        data[0] ^= words[0];
        data[1] ^= words[1];
        data[2] ^= words[2];
        std::memcpy(bytes + i, data, sizeof(data));
    }
    for (size_t k = 0; i < length; ++i, ++k) bytes[i] ^= pattern[k];
}
