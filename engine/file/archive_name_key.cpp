// archive_name_key.cpp: names as the archive tables compare them.
#include "file/archive_format.h"

#include <cstring>

namespace {

bool IsNameLeadByte(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Longest name whose zero fill still fits: units * 4 <= NAME_KEY_CAPACITY.
constexpr size_t MAX_NAME_KEY_LENGTH = NAME_KEY_CAPACITY - 1;

}  // namespace

int32_t MakeNameKey(const char* component, NameKey* key) {
    const auto* in = reinterpret_cast<const uint8_t*>(component);
    size_t length = 0;
    uint32_t checksum = 0;
    while (in[length] != 0 && in[length] != '\\') {
        uint8_t c = in[length];
        // A lead byte takes its trail byte along, even a '\' (0x5C is a valid trail byte);
        // a lead byte right before the terminator stands alone.
        const size_t take = IsNameLeadByte(c) && in[length + 1] != 0 ? 2 : 1;
        if (length + take > MAX_NAME_KEY_LENGTH) return -1;
        if (take == 1 && c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
        key->upperName[length] = c;
        checksum += c;
        if (take == 2) {
            key->upperName[length + 1] = in[length + 1];
            checksum += in[length + 1];
        }
        length += take;
    }
    const size_t units = length / 4 + 1;
    std::memset(key->upperName + length, 0, units * 4 - length);
    key->units = static_cast<uint16_t>(units);
    key->checksum = static_cast<uint16_t>(checksum);
    return static_cast<int32_t>(length);
}
