// loader_on_bytes.h: runs one picture loader over bytes held in memory, as the loader list
// would (a memory stream, rewound to the start).
#pragma once

#include "file/stream_functions.h"
#include "image/image_loader.h"

#include <cstdint>
#include <cstring>
#include <vector>

inline int32_t RunLoaderOnBytes(ImageLoader loader, const std::vector<uint8_t>& bytes,
                                DecodedImage* image) {
    MemoryStream* memory = OpenMemoryStream(bytes.data(), static_cast<int32_t>(bytes.size()));
    if (memory == nullptr) return -2;
    StreamData source{*GetMemoryStreamDataOps(), reinterpret_cast<uintptr_t>(memory)};
    const int32_t result = loader(&source, image);
    source.ops.Close(source.handle);
    return result;
}

// The bytes of pixel (x, y) of a decoded image.
inline const uint8_t* PixelAt(const DecodedImage& image, int32_t x, int32_t y) {
    return static_cast<const uint8_t*>(image.pixels) + static_cast<size_t>(y) * image.pitch +
           static_cast<size_t>(x) * image.format.pixelBytes;
}
