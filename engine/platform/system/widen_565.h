// widen_565.h: 5-6-5 pixels widened to 8-8-8 with the top byte set, a row at a time. The image
// converter and the display layer both widen whole frames this way; the vector forms live here
// once, next to the processor check that picks them.
#pragma once

#include <cstdint>

// Each channel widens with truncation: v * 255 / 31 for red and blue, v * 255 / 63 for green,
// computed as (v << 3) + ((v * WIDEN_565_RED_BLUE) >> 16) and (v << 2) + ((v * WIDEN_565_GREEN) >>
// 16).
constexpr uint32_t WIDEN_565_RED_BLUE = 14805;
constexpr uint32_t WIDEN_565_GREEN = 3121;

// Widens count pixels from src to dst (SSE2, or AVX2 where the processor has it; scalar for
// what is left). stream: from the first 32-byte boundary of dst on, stores bypass the caches,
// for large frames that another process reads next; the caller fences (Widen565StreamFence)
// once its last row is written.
void Widen565To8888Row(const uint8_t* src, uint8_t* dst, int32_t count, bool stream);
void Widen565StreamFence();

#if defined(__x86_64__)
// The AVX2 loop (widen_565_avx2.cpp): pixels done, a multiple of 16; with stream, dst must lie
// on a 32-byte boundary.
int32_t Widen565To8888Avx2(const uint8_t* src, uint8_t* dst, int32_t count, bool stream);
#endif
