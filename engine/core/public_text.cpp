// public_text.cpp: converting a program's UTF-8 strings at the public boundary.
#include "core/public_text.h"

#include "support/string_encoding.h"
#include "support/tracked_memory.h"

#include "platform/system/text_codec.h"

#include <cstring>

PublicString::PublicString(const char* text, int32_t length)
    : text_(text), length_(length), owned_(nullptr) {
    if (text == nullptr || ProgramStringsUtf8() == 0) return;
    size_t n = 0;
    while ((length < 0 || n < static_cast<size_t>(length)) && text[n] != '\0') ++n;
    // Characters never grow in CP932 (one byte stays one, longer sequences become two); only a
    // malformed single byte becomes the two-byte replacement.
    const size_t size = 2 * n + 1;
    char* out = local_;
    if (size > sizeof(local_)) {
        if (n > 0x3FFFFFF0u) {
            text_ = nullptr;
            return;
        }
        owned_ = static_cast<char*>(TrackedAlloc(static_cast<int32_t>(size), __FILE__, __LINE__));
        if (owned_ == nullptr) {
            text_ = nullptr;
            return;
        }
        out = owned_;
    }
    const int written = PlatformUtf8ToCp932Replacing(text, n, out, size, CP932_MISSING_CHARACTER);
    if (written < 0) {
        text_ = nullptr;
        return;
    }
    text_ = out;
    length_ = -1;
}

PublicString::~PublicString() { TrackedFree(owned_); }
