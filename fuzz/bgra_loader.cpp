// Any bytes offered to LoadBgra alone.
#include "fuzz_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzImageLoader(LoadBgra, data, size);
}
