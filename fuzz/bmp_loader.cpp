// Any bytes offered to LoadBmp alone.
#include "fuzz_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzImageLoader(LoadBmp, data, size);
}
