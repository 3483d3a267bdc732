// large_block.h: memory of many megabytes that is about to be filled in one go (a downloaded
// body). Touching fresh memory page by page costs a fault per 4 KiB page; asking for large
// pages makes that one fault per 2 MiB where the system allows it. Either way the first write
// into a page waits while the system clears it (and perhaps compacts memory for a large page):
// milliseconds on a busy machine. A thread of its own makes the pages present ahead of the
// writer, and the writer asks how far it may write without meeting such a page.
#pragma once

#include <cstddef>

struct PlatformLargeBlock;

// Advises the system that the block will be written through soon and may use large pages, and
// starts making its pages present. Null for blocks smaller than a few large pages, which are
// left alone; a null block is all ready.
PlatformLargeBlock* PlatformPrepareLargeBlock(void* data, size_t size);

// How many of the `wanted` bytes from `offset` on are already present (all of them for a null
// block, or once the filling has ended or failed).
size_t PlatformLargeBlockReady(const PlatformLargeBlock* block, size_t offset, size_t wanted);

// The block's memory is no longer written through this record (it may be freed next): the
// filling stops at its next page and the record goes. Null is allowed.
void PlatformReleaseLargeBlock(PlatformLargeBlock* block);

// For tests: while held, every filling thread waits before its next piece, so that a writer
// meets pages that are not present yet.
void PlatformHoldLargeBlockFilling(bool hold);
