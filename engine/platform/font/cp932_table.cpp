// cp932_table.cpp: the CP932 → Unicode table behind glyph lookup, built once from iconv's
// "CP932" converter so that it agrees with every other conversion the engine makes.
#include "platform/font/font_service.h"

#include <cstring>
#include <iconv.h>
#include <mutex>

namespace {

struct Cp932Table {
    uint16_t unicode[65536];  // by lead × 256 + trail (single bytes at their own value); 0 = none
};

// One character of CP932 bytes to a code point, or 0.
uint32_t ConvertOne(iconv_t cd, const char* bytes, size_t length) {
    char out[8];
    char* in = const_cast<char*>(bytes);
    size_t inLeft = length;
    char* outPtr = out;
    size_t outLeft = sizeof(out);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
        return 0;
    const size_t n = sizeof(out) - outLeft;
    if (n != 4) return 0;
    uint32_t code = 0;
    std::memcpy(&code, out, 4);
    return code > 0xFFFF ? 0 : code;
}

const Cp932Table& Table() {
    static Cp932Table* table = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        static Cp932Table storage;
        std::memset(&storage, 0, sizeof(storage));
        iconv_t cd = iconv_open("UCS-4LE", "CP932");
        if (cd != reinterpret_cast<iconv_t>(-1)) {
            for (uint32_t b = 0x20; b < 0x100; ++b) {
                const char one = static_cast<char>(b);
                storage.unicode[b] = static_cast<uint16_t>(ConvertOne(cd, &one, 1));
            }
            for (uint32_t lead = 0x81; lead <= 0xFC; ++lead) {
                if (lead > 0x9F && lead < 0xE0) continue;
                for (uint32_t trail = 0x40; trail <= 0xFC; ++trail) {
                    if (trail == 0x7F) continue;
                    const char two[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                    storage.unicode[lead * 256 + trail] =
                        static_cast<uint16_t>(ConvertOne(cd, two, 2));
                }
            }
            iconv_close(cd);
        }
        table = &storage;
    });
    return *table;
}

}  // namespace

uint32_t PlatformCp932ToUnicode(uint32_t code) {
    if (code > 0xFFFF) return 0;
    return Table().unicode[code];
}
