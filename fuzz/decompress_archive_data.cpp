// Any bytes as a compressed archive member, decoded into a buffer of the size the first bytes
// pick, so both the block's own limits and a short destination are exercised.
#include "file/archive_format.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t capacity =
        (static_cast<size_t>(data[0]) | (static_cast<size_t>(data[1]) << 8)) * 4;
    data += 2;
    size -= 2;
    // Exactly sized heap copies, so ASan sees a read or write one byte past either end.
    std::vector<uint8_t> source(data, data + size);
    // new[] gives a real block even for capacity 0 (a null destination only asks for the size).
    std::unique_ptr<uint8_t[]> output(new uint8_t[capacity]);
    const int64_t result =
        DecompressArchiveData(source.data(), source.size(), output.get(), capacity);
    if (result > static_cast<int64_t>(capacity)) std::abort();  // claimed more than it may write
    return 0;
}
