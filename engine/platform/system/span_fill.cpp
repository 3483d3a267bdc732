// span_fill.cpp: on x86-64 a long run is one string store (REP STOSD), which the processor
// carries out in whole cache lines as memset's large path does; short runs and other
// processors store eight bytes at a time. Sanitizer builds keep to plain stores so that every
// write stays checked.
#include "platform/system/span_fill.h"

#include <cstring>

#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define VASKEL_STRING_STORE 1
#else
#define VASKEL_STRING_STORE 0
#endif

namespace {

// Below this many bytes the string store's start-up costs more than it saves.
constexpr size_t kStringStoreBytes = 256;

void StoreRepeated(uint8_t* dst, size_t count, uint32_t value) {
    const uint64_t pattern = static_cast<uint64_t>(value) << 32 | value;
    size_t i = 0;
    for (; i + 2 <= count; i += 2) std::memcpy(dst + i * 4, &pattern, 8);
    if (i < count) std::memcpy(dst + i * 4, &value, 4);
}

}  // namespace

void FillSpan32(uint8_t* dst, size_t count, uint32_t value) {
    if (count == 0) return;
    const uint8_t low = static_cast<uint8_t>(value);
    if (value == low * 0x01010101u) {
        std::memset(dst, low, count * 4);
        return;
    }
#if VASKEL_STRING_STORE
    if (count * 4 >= kStringStoreBytes) {
        void* d = dst;
        size_t n = count;
        __asm__ volatile("rep stosl" : "+D"(d), "+c"(n) : "a"(value) : "memory");
        return;
    }
#endif
    StoreRepeated(dst, count, value);
}

void FillSpan16(uint8_t* dst, size_t count, uint16_t value) {
    if (count == 0) return;
    if ((value >> 8) == (value & 0xFF)) {
        std::memset(dst, value & 0xFF, count * 2);
        return;
    }
    // A pixel on its own until the rest lies on four-byte boundaries, then pairs.
    if ((reinterpret_cast<uintptr_t>(dst) & 3) != 0) {
        std::memcpy(dst, &value, 2);
        dst += 2;
        --count;
    }
    FillSpan32(dst, count / 2, static_cast<uint32_t>(value) << 16 | value);
    if ((count & 1) != 0) std::memcpy(dst + (count - 1) * 2, &value, 2);
}
