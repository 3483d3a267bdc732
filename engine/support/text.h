// text.h: byte-string helpers for CP932 (Shift-JIS) text, memory helpers and small numeric
// helpers. Engine text is never widened: every scan steps over two-byte characters, because
// their second byte may look like an ASCII character ('\\', 'a'-'z', digits never do).
#pragma once

#include <cstdint>

// Lead-byte rule of the code page the engine runs under: 1 for Shift-JIS (the default),
// 2 for the Korean code page, where every byte from 0x80 up starts a two-byte character.
constexpr int32_t CODE_PAGE_KIND_SHIFT_JIS = 1;
constexpr int32_t CODE_PAGE_KIND_KOREAN = 2;

void SetCodePageKind(int32_t kind);
int32_t GetCodePageKind();

// Fixed Shift-JIS rule: 0x81-0x9F and 0xE0-0xFC start a two-byte character. The log, the path
// scanners and the HTTP parser use this rule whatever the code page is.
constexpr bool IsShiftJisLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Engine paths separate components with either slash.
constexpr bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// 1 if the byte at p starts a two-byte character under the rule for kind, else 0.
int32_t IsLeadByte(const void* p, int32_t kind);

// First byte equal to c (a byte value) that is not the second byte of a two-byte character,
// or null. Searching for 0 finds the terminator.
const char* StrFindChar(const char* s, int32_t c);
char* StrFindChar(char* s, int32_t c);

// In place: single-byte a-z become A-Z; both bytes of two-byte characters stay as they are.
void StrToUpper(char* s);

// Unbounded copies, for callers that have checked the sizes themselves.
void StrCopy(char* dst, const char* src);
void StrAppend(char* dst, const char* src);

// 0 when equal, 1 otherwise (so they read like a comparison, not a predicate).
int32_t StrEqual(const char* a, const char* b);
int32_t MemEqual(const void* a, const void* b, int32_t n);  // n <= 0 compares nothing: 0

// n <= 0 does nothing.
void MemFill(void* p, int32_t value, int32_t n);
void MemCopy(void* dst, const void* src, int32_t n);  // ranges must not overlap
void MemMove(void* dst, const void* src, int32_t n);  // ranges may overlap

// The first run of decimal digits in s (at most 32 digits, wrapping in 32 bits), negative when
// a '-' comes right before it; -1 when s has neither a digit nor a '-'; a lone '-' gives 0.
int32_t ParseInt(const char* s);
// ParseInt of the text from the first space on; -1 when s has no space.
int32_t ParseIntAfterSpace(const char* s);

// Numbers for the drawing and sound code.
int32_t AbsInt(int32_t v);  // INT32_MIN stays INT32_MIN
float AbsFloat(float v);
// Truncate toward zero whatever the rounding mode; NaN and out-of-range values give
// INT32_MIN, as the processor's own truncating conversion does.
int32_t FloatToInt(float v);
int32_t DoubleToInt(double v);
float SqrtFloat(float v);
void SinCosFloat(float angle, float* sinOut, float* cosOut);
