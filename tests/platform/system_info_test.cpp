// Tests of the machine facts the start-up report logs.
#include "platform/system/system_info.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/utsname.h>

namespace {

// Compares the reported system facts with independent sources: uname for the kernel, the CPUID
// registers for the processor, and plain bounds for memory. Processor checks depend on the
// architecture the test is built for.
TEST(SystemInfo, OsVersionComesFromTheKernel) {
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    PlatformOsVersion version;
    // Prefilling with a nonzero byte makes a missing terminator or an unwritten field show up in
    // the comparisons.
    std::memset(&version, 0x7F, sizeof(version));
    PlatformGetOsVersion(&version);
    EXPECT_EQ(std::string(version.name),
              ("Linux " + std::string(names.release)).substr(0, sizeof(version.name) - 1));
    EXPECT_EQ(std::string(version.detail),
              std::string(names.version).substr(0, sizeof(version.detail) - 1));
    int build = 0;
    const char* hash = std::strchr(names.version, '#');
    // The build is the number after '#': "#45-Ubuntu SMP" gives 45. Without a '#' or digits after
    // it, 0 is expected.
    if (hash != nullptr) std::sscanf(hash + 1, "%d", &build);
    EXPECT_EQ(version.build, build);
}

TEST(SystemInfo, ProcessorIdentification) {
#if defined(__x86_64__) || defined(__i386__)
    ASSERT_TRUE(PlatformHasCpuid());
    uint32_t regs[4] = {};
    PlatformCpuid(0, regs);
    EXPECT_GE(regs[0], 1u);  // highest standard leaf
    // CPUID returns the vendor text in EBX, EDX, ECX order, hence the indices 1, 3, 2. The
    // thirteenth byte stays zero as terminator.
    char vendor[13] = {};
    std::memcpy(vendor, &regs[1], 4);
    std::memcpy(vendor + 4, &regs[3], 4);
    std::memcpy(vendor + 8, &regs[2], 4);
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(vendor[i] >= 0x20 && vendor[i] < 0x7F) << vendor;

    PlatformCpuid(1, regs);
    // Bit 4 of EDX in leaf 1 is the processor's time-stamp counter flag.
    EXPECT_EQ(PlatformHasTimeStampCounter(), (regs[3] & (1u << 4)) != 0);
    if (PlatformHasTimeStampCounter()) {
        const uint64_t first = PlatformReadTimeStampCounter();
        const uint64_t second = PlatformReadTimeStampCounter();
        EXPECT_NE(first, 0u);
        EXPECT_GE(second, first);
    }
    // A leaf beyond the processor's range reads as zeros rather than as some other leaf.
    PlatformCpuid(0x8FFFFFFFu, regs);
    EXPECT_EQ(regs[0] | regs[1] | regs[2] | regs[3], 0u);
#else
    EXPECT_FALSE(PlatformHasCpuid());
    EXPECT_FALSE(PlatformHasTimeStampCounter());
    EXPECT_EQ(PlatformReadTimeStampCounter(), 0u);
#endif
}

TEST(SystemInfo, MemoryAndCodePage) {
    uint64_t total = 0;
    uint64_t available = 0;
    PlatformMemoryStatus(&total, &available);
    EXPECT_GT(total, 0u);
    EXPECT_GT(available, 0u);
    EXPECT_LE(available, total);
    EXPECT_EQ(PlatformOemCodePage(), 932);
}

}  // namespace
