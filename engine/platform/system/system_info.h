// system_info.h: what the engine logs about the machine it runs on.
#pragma once

#include <cstdint>

struct PlatformOsVersion {
    char name[64];     // operating system name and release, e.g. "Linux 6.1.0-18-amd64"
    int32_t build;     // build number of the running kernel
    char detail[192];  // the kernel's version text (fills the service-pack slot of the report)
};
void PlatformGetOsVersion(PlatformOsVersion* out);

// CPUID: true when the instruction exists (x86-64); regs receives eax, ebx, ecx, edx.
bool PlatformHasCpuid();
void PlatformCpuid(uint32_t leaf, uint32_t regs[4]);

// Time-stamp counter: false (and 0) where the processor has none.
bool PlatformHasTimeStampCounter();
uint64_t PlatformReadTimeStampCounter();

// Physical memory in bytes.
void PlatformMemoryStatus(uint64_t* total, uint64_t* available);

// Code page of the console, as the engine's lead-byte rule needs it (932 here).
int32_t PlatformOemCodePage();
