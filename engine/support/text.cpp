// text.cpp: lead-byte rule, string and memory helpers, number parsing and numeric helpers.
#include "support/text.h"

#include <cmath>
#include <cstring>

namespace {

// Chosen at start-up from the console code page; Shift-JIS until then.
int32_t codePageKind = CODE_PAGE_KIND_SHIFT_JIS;

// One body for the const and non-const overloads of StrFindChar.
template <typename Char>
Char* FindChar(Char* s, int32_t c) {
    const unsigned char wanted = static_cast<unsigned char>(c);
    for (Char* p = s;; ++p) {
        const unsigned char b = static_cast<unsigned char>(*p);
        // Tested before the terminator check, so searching for 0 returns the terminator's address
        // instead of null.
        if (b == wanted) return p;
        if (b == 0) return nullptr;
        // Skip the trail byte, but never step over the terminator.
        if (IsShiftJisLeadByte(b)) {
            if (p[1] == 0) return wanted == 0 ? p + 1 : nullptr;
            ++p;
        }
    }
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Only the setting is stored; the string functions here apply the Shift-JIS rule whatever its
// value, and IsLeadByte takes its kind from the caller.
void SetCodePageKind(int32_t kind) { codePageKind = kind; }
int32_t GetCodePageKind() { return codePageKind; }

int32_t IsLeadByte(const void* p, int32_t kind) {
    const unsigned char c = *static_cast<const unsigned char*>(p);
    if (kind == CODE_PAGE_KIND_KOREAN) return c >= 0x80 ? 1 : 0;
    return IsShiftJisLeadByte(c) ? 1 : 0;
}

const char* StrFindChar(const char* s, int32_t c) { return FindChar(s, c); }
char* StrFindChar(char* s, int32_t c) { return FindChar(s, c); }

void StrToUpper(char* s) {
    for (char* p = s; *p != 0; ++p) {
        const unsigned char b = static_cast<unsigned char>(*p);
        // A trail byte can have the value of a lowercase letter, so it is skipped with its lead
        // byte; changing it would turn the character into another one.
        if (IsShiftJisLeadByte(b)) {
            if (p[1] == 0) return;
            ++p;
        } else if (b >= 'a' && b <= 'z') {
            *p = static_cast<char>(b - 'a' + 'A');
        }
    }
}

// Copies the terminator too: dst needs strlen(src) + 1 bytes and must not overlap src.
void StrCopy(char* dst, const char* src) { std::memcpy(dst, src, std::strlen(src) + 1); }

void StrAppend(char* dst, const char* src) { StrCopy(dst + std::strlen(dst), src); }

// Like strcmp, 0 means equal; 1 means different.
int32_t StrEqual(const char* a, const char* b) { return std::strcmp(a, b) == 0 ? 0 : 1; }

int32_t MemEqual(const void* a, const void* b, int32_t n) {
    // An empty or negative length counts as equal.
    if (n <= 0) return 0;
    return std::memcmp(a, b, static_cast<size_t>(n)) == 0 ? 0 : 1;
}

void MemFill(void* p, int32_t value, int32_t n) {
    // A negative n would become a huge size_t, so it is treated as nothing to do.
    if (n > 0) std::memset(p, value, static_cast<size_t>(n));
}

void MemCopy(void* dst, const void* src, int32_t n) {
    if (n > 0) std::memcpy(dst, src, static_cast<size_t>(n));
}

void MemMove(void* dst, const void* src, int32_t n) {
    if (n > 0) std::memmove(dst, src, static_cast<size_t>(n));
}

// Skips to the first digit or minus sign and reads from there: "abc-12x" gives -12. Text with
// neither gives -1, the same as a parsed "-1", and a minus sign without a digit after it gives 0.
int32_t ParseInt(const char* s) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    while (*p != 0 && !IsDigit(*p) && *p != '-') {
        if (IsShiftJisLeadByte(*p) && p[1] != 0) ++p;
        ++p;
    }
    if (*p == 0) return -1;

    const bool negative = *p == '-';
    if (negative) ++p;
    // Unsigned arithmetic: a long digit run wraps instead of overflowing.
    uint32_t value = 0;
    // Stops after 32 digits. Wrapping is modulo 2^32, so "4294967297" gives 1.
    for (int digits = 0; digits < 32 && IsDigit(*p); ++digits, ++p) {
        value = value * 10u + static_cast<uint32_t>(*p - '0');
    }
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

// Parses from the first space on, so digits before it are ignored: "x2 15" gives 15. Without a
// space the result is -1.
int32_t ParseIntAfterSpace(const char* s) {
    const char* space = StrFindChar(s, ' ');
    if (space == nullptr) return -1;
    return ParseInt(space);
}

// Negating as unsigned avoids signed overflow; INT32_MIN has no positive counterpart and comes
// back unchanged.
int32_t AbsInt(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    return static_cast<int32_t>(v < 0 ? 0u - u : u);
}

float AbsFloat(float v) { return std::fabs(v); }

int32_t FloatToInt(float v) { return DoubleToInt(static_cast<double>(v)); }

// Values out of range and NaN all give INT32_MIN, which a caller cannot tell from a real
// -2147483648.
int32_t DoubleToInt(double v) {
    // The valid range is (-2^31 - 1, 2^31); NaN fails both comparisons.
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(v);  // C++ conversion truncates toward zero
}

float SqrtFloat(float v) { return std::sqrt(v); }

// The angle is in radians.
void SinCosFloat(float angle, float* sinOut, float* cosOut) {
    *sinOut = std::sin(angle);
    *cosOut = std::cos(angle);
}
