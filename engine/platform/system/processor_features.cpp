// processor_features.cpp: CPUID sub-leaves and XCR0 on x86-64; nothing elsewhere.
#include "platform/system/processor_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define VASKEL_X86 1
#else
#define VASKEL_X86 0
#endif

void PlatformCpuidCount(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]) {
    if (regs == nullptr) return;
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
#if VASKEL_X86
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid_count(leaf, subleaf, &a, &b, &c, &d) != 0) {
        regs[0] = a;
        regs[1] = b;
        regs[2] = c;
        regs[3] = d;
    }
#else
    (void)leaf;
    (void)subleaf;
#endif
}

uint64_t PlatformReadXcr0() {
#if VASKEL_X86
    unsigned a = 0, b = 0, c = 0, d = 0;
    // XGETBV faults unless the operating system has set CR4.OSXSAVE (leaf 1, ECX bit 27).
    if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & (1u << 27)) == 0) return 0;
    uint32_t low = 0, high = 0;
    // Inline assembly: the intrinsic would need the whole file compiled for XSAVE.
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<uint64_t>(high) << 32) | low;
#else
    return 0;
#endif
}

bool PlatformHasAvx2() {
    uint32_t basic[4];
    PlatformCpuidCount(1, 0, basic);
    const bool osxsave = (basic[2] & (1u << 27)) != 0;
    const bool avx = (basic[2] & (1u << 28)) != 0;
    if (!osxsave || !avx || (PlatformReadXcr0() & 6) != 6) return false;
    uint32_t extended[4];
    PlatformCpuidCount(7, 0, extended);
    return (extended[1] & (1u << 5)) != 0;
}
