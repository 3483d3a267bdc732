// system_info.cpp: operating system, processor and memory facts for the start-up report.
#include "platform/system/system_info.h"

#include "platform/system/processor_features.h"

#include <cstdio>
#include <cstring>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define VASKEL_X86 1
#else
#define VASKEL_X86 0
#endif

namespace {

// Copies text into a fixed field, cut to fit and always terminated.
void CopyField(char* field, size_t size, const char* text) {
    std::snprintf(field, size, "%s", text);
}

// The build number is the count after '#' in the kernel's version text ("#1 SMP ..."), or 0.
int32_t BuildNumber(const char* version) {
    const char* hash = std::strchr(version, '#');
    if (hash == nullptr) return 0;
    int32_t build = 0;
    for (const char* p = hash + 1; *p >= '0' && *p <= '9'; ++p) {
        if (build > (INT32_MAX - 9) / 10) return build;  // absurdly long: keep what fits
        build = build * 10 + (*p - '0');
    }
    return build;
}

// MemAvailable (kB) from /proc/meminfo, which counts reclaimable caches unlike freeram.
bool ReadMemAvailable(uint64_t* bytes) {
    FILE* file = std::fopen("/proc/meminfo", "re");
    if (file == nullptr) return false;
    char line[256];
    bool found = false;
    while (std::fgets(line, sizeof(line), file) != nullptr) {
        unsigned long long kib = 0;
        if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
            *bytes = static_cast<uint64_t>(kib) * 1024u;
            found = true;
            break;
        }
    }
    std::fclose(file);
    return found;
}

}  // namespace

void PlatformGetOsVersion(PlatformOsVersion* out) {
    if (out == nullptr) return;
    std::memset(out, 0, sizeof(*out));
    utsname names{};
    if (uname(&names) != 0) {
        CopyField(out->name, sizeof(out->name), "Linux");
        return;
    }
    // A release too long for the field is cut: the name is only ever reported, never parsed.
    if (std::snprintf(out->name, sizeof(out->name), "Linux %s", names.release) >=
        static_cast<int>(sizeof(out->name))) {
        out->name[sizeof(out->name) - 1] = '\0';
    }
    out->build = BuildNumber(names.version);
    CopyField(out->detail, sizeof(out->detail), names.version);
}

bool PlatformHasCpuid() { return VASKEL_X86 != 0; }

// Leaves without sub-leaves ignore ECX; passing 0 keeps the answer defined for those with.
void PlatformCpuid(uint32_t leaf, uint32_t regs[4]) { PlatformCpuidCount(leaf, 0, regs); }

bool PlatformHasTimeStampCounter() {
#if VASKEL_X86
    // Asked once: under a hypervisor every CPUID is a costly exit.
    static const bool hasTsc = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        return __get_cpuid(1, &a, &b, &c, &d) != 0 && (d & (1u << 4)) != 0;
    }();
    return hasTsc;
#else
    return false;
#endif
}

uint64_t PlatformReadTimeStampCounter() {
#if VASKEL_X86
    return PlatformHasTimeStampCounter() ? __rdtsc() : 0;
#else
    return 0;
#endif
}

void PlatformMemoryStatus(uint64_t* total, uint64_t* available) {
    struct sysinfo info {};
    const bool haveInfo = sysinfo(&info) == 0;
    const uint64_t unit = haveInfo && info.mem_unit != 0 ? info.mem_unit : 1;
    if (total != nullptr) *total = haveInfo ? static_cast<uint64_t>(info.totalram) * unit : 0;
    if (available != nullptr) {
        uint64_t bytes = 0;
        if (!ReadMemAvailable(&bytes))
            bytes = haveInfo ? static_cast<uint64_t>(info.freeram) * unit : 0;
        *available = bytes;
    }
}

int32_t PlatformOemCodePage() { return 932; }
