// fuzz_image.h: runs one loader over fuzzer bytes held in a memory stream and checks that a
// failed load leaves nothing behind and a successful one describes a block it can read.
#pragma once

#include "file/stream_functions.h"
#include "image/image_loader.h"
#include "support/tracked_memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

inline int FuzzImageLoader(ImageLoader loader, const uint8_t* data, size_t size) {
    if (size > (1u << 24)) return 0;
    const int32_t blocksBefore = GetTrackedBlockCount();
    MemoryStream* memory = OpenMemoryStream(data, static_cast<int32_t>(size));
    if (memory == nullptr) return 0;
    StreamData source{*GetMemoryStreamDataOps(), reinterpret_cast<uintptr_t>(memory)};
    DecodedImage image;
    std::memset(&image, 0, sizeof(image));
    if (loader(&source, &image) == 0) {
        // Touch every byte the image claims, so a block smaller than its description shows up.
        const auto* pixels = static_cast<const uint8_t*>(image.pixels);
        const size_t rowBytes = static_cast<size_t>(image.width) * image.format.pixelBytes;
        uint32_t sum = 0;
        for (int32_t y = 0; y < image.height; ++y) {
            const uint8_t* row = pixels + static_cast<size_t>(y) * image.pitch;
            for (size_t x = 0; x < rowBytes; ++x) sum += row[x];
        }
        volatile uint32_t sink = sum;
        (void)sink;
        ReleaseImage(&image);
    }
    source.ops.Close(source.handle);
    if (GetTrackedBlockCount() != blocksBefore) std::abort();  // a loader leaked a block
    return 0;
}
