// processor_features.h: the processor facts that choose the drawing loops' vector forms.
#pragma once

#include <cstdint>

// CPUID with a sub-leaf in ECX (leaf 7 lists its features under sub-leaf 0); zeros for a leaf
// above the processor's highest one and where there is no CPUID.
void PlatformCpuidCount(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]);

// XCR0, the register states the operating system saves on a task switch (bit 1 XMM, bit 2
// YMM); 0 where the processor or the operating system does not enable XSAVE.
uint64_t PlatformReadXcr0();
// AVX2 usable: the instructions (leaf 7 EBX bit 5), AVX with XSAVE enabled by the operating
// system (leaf 1 ECX bits 27, 28) and YMM state saved (XCR0 bits 1 and 2), else the upper halves
// of the registers would be lost on a task switch.
bool PlatformHasAvx2();
