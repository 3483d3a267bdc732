// Any bytes through the whole loader list, as DecodeImage offers a file.
#include "fuzz_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzImageLoader(DecodeImageFromStream, data, size);
}
