// text_codec.cpp: CP932 <-> UTF-8 over iconv.
//
// "CP932" is the code page the engine's strings are in: unlike "SHIFT_JIS" it keeps 0x5C as
// the backslash and 0x7E as the tilde, which paths and log texts depend on.
#include "platform/system/text_codec.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <mutex>

namespace {

enum Direction { kFromCp932 = 0, kToCp932 = 1 };

// Opening a descriptor costs far more than a conversion and the log converts every line, so
// one descriptor per direction is kept and shared under a lock (iconv state is not thread-safe).
struct CodecCache {
    std::mutex lock;
    iconv_t descriptors[2] = {reinterpret_cast<iconv_t>(-1), reinterpret_cast<iconv_t>(-1)};
};

CodecCache& Cache() {
    static CodecCache cache;
    return cache;
}

iconv_t Descriptor(CodecCache& cache, Direction direction) {
    iconv_t& cd = cache.descriptors[direction];
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        cd = direction == kFromCp932 ? iconv_open("UTF-8", "CP932") : iconv_open("CP932", "UTF-8");
    }
    return cd;
}

bool IsCp932Lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool IsCp932Trail(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

// Length of the UTF-8 sequence at src when it is well formed, else 0.
size_t Utf8SequenceLength(const unsigned char* src, size_t left) {
    const unsigned char c = src[0];
    size_t length = 0;
    uint32_t min = 0;
    uint32_t code = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2, min = 0x80, code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3, min = 0x800, code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4, min = 0x10000, code = c & 0x07;
    } else {
        return 0;
    }
    if (left < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((src[i] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (src[i] & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// How many source bytes one unconvertible character covers, so it becomes a single '?'.
size_t BadCharacterLength(Direction direction, const unsigned char* src, size_t left) {
    if (direction == kFromCp932) {
        // A lead byte with a proper trail is one (unassigned) character.
        return left >= 2 && IsCp932Lead(src[0]) && IsCp932Trail(src[1]) ? 2 : 1;
    }
    // A well-formed character that CP932 lacks is skipped whole; a malformed byte alone.
    const size_t length = Utf8SequenceLength(src, left);
    return length == 0 ? 1 : length;
}

int Convert(Direction direction, bool strict, const char* src, size_t srcLen, char* dst,
            size_t dstSize, const char* replacement = "?") {
    if (dst == nullptr || dstSize == 0) return -1;
    dst[0] = '\0';
    if (src == nullptr && srcLen != 0) return -1;
    // The result is an int: larger outputs count as not fitting.
    if (dstSize - 1 > static_cast<size_t>(INT32_MAX)) dstSize = static_cast<size_t>(INT32_MAX) + 1;

    // ASCII reads the same in both encodings; most engine text is ASCII.
    size_t ascii = 0;
    while (ascii < srcLen && static_cast<unsigned char>(src[ascii]) < 0x80) ++ascii;
    if (ascii == srcLen) {
        if (srcLen >= dstSize) {
            std::memcpy(dst, src, dstSize - 1);
            dst[dstSize - 1] = '\0';
            return -1;
        }
        if (srcLen > 0) std::memcpy(dst, src, srcLen);
        dst[srcLen] = '\0';
        return static_cast<int>(srcLen);
    }

    CodecCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    iconv_t cd = Descriptor(cache, direction);
    if (cd == reinterpret_cast<iconv_t>(-1)) return -1;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);

    char* in = const_cast<char*>(src);
    size_t inLeft = srcLen;
    char* out = dst;
    size_t outLeft = dstSize - 1;  // the terminator always has its place
    int result = 0;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1)) break;
        // Invalid or unrepresentable input, or a character cut off at the end, becomes '?'.
        // Anything else, a full output above all, ends the conversion.
        const bool badInput = errno == EILSEQ || errno == EINVAL;
        if (!badInput || strict || outLeft == 0) {
            result = -1;
            break;
        }
        const size_t skip =
            BadCharacterLength(direction, reinterpret_cast<unsigned char*>(in), inLeft);
        in += skip;
        inLeft -= skip;
        const size_t replacementLength = std::strlen(replacement);
        if (outLeft < replacementLength) {
            result = -1;
            break;
        }
        std::memcpy(out, replacement, replacementLength);
        out += replacementLength;
        outLeft -= replacementLength;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    *out = '\0';
    return result == 0 ? static_cast<int>(out - dst) : -1;
}

}  // namespace

int PlatformCp932ToUtf8(const char* src, size_t srcLen, char* dst, size_t dstSize) {
    return Convert(kFromCp932, false, src, srcLen, dst, dstSize);
}

int PlatformUtf8ToCp932(const char* src, size_t srcLen, char* dst, size_t dstSize) {
    return Convert(kToCp932, false, src, srcLen, dst, dstSize);
}

int PlatformCp932ToUtf8Strict(const char* src, size_t srcLen, char* dst, size_t dstSize) {
    return Convert(kFromCp932, true, src, srcLen, dst, dstSize);
}

int PlatformUtf8ToCp932Strict(const char* src, size_t srcLen, char* dst, size_t dstSize) {
    return Convert(kToCp932, true, src, srcLen, dst, dstSize);
}

int PlatformUtf8ToCp932Replacing(const char* src, size_t srcLen, char* dst, size_t dstSize,
                                 const char* replacement) {
    return Convert(kToCp932, false, src, srcLen, dst, dstSize,
                   replacement != nullptr ? replacement : "?");
}

int PlatformArgumentToCp932(const char* argument, char* dst, size_t dstSize) {
    if (argument == nullptr) return -1;
    return Convert(kToCp932, true, argument, std::strlen(argument), dst, dstSize);
}
