// large_block.h: memory of many megabytes that is about to be filled in one go (a downloaded
// body). Touching fresh memory page by page costs a fault per 4 KiB page; asking for large
// pages makes that one fault per 2 MiB where the system allows it.
#pragma once

#include <cstddef>

// Advises the system that the block will be written through soon and may use large pages, and
// has its pages made present on a thread of its own ahead of the writer. Blocks smaller than a
// few large pages are left alone; a refusal changes nothing.
void PlatformPrepareLargeBlock(void* data, size_t size);
