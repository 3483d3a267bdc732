// Text helpers: the lead-byte rules, scans over two-byte characters, ParseInt, numbers.
#include "support/text.h"

#include <cfenv>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

// Checks the text, memory and number helpers by calling them directly and comparing with results
// worked out by hand, mostly at the edges of their input ranges. The two-byte cases matter most: a
// second byte can have the value of an ordinary letter or backslash, so the helpers must walk by
// characters, not bytes. The tests share two pieces of state, the code page kind and the
// floating-point rounding mode, and the tests that change them put them back.
TEST(Text, LeadByteRules) {
    struct Case {
        unsigned char byte;
        int32_t shiftJis;
    };
    // Both ranges, 0x81 to 0x9F and 0xE0 to 0xFC, are tested at their ends and just outside them:
    // 0x80 and 0xA0 must give 0, as must 0xDF and 0xFD.
    const Case cases[] = {{0x00, 0}, {0x41, 0}, {0x7F, 0}, {0x80, 0}, {0x81, 1}, {0x9F, 1},
                          {0xA0, 0}, {0xDF, 0}, {0xE0, 1}, {0xFC, 1}, {0xFD, 0}, {0xFF, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(IsLeadByte(&c.byte, CODE_PAGE_KIND_SHIFT_JIS), c.shiftJis) << int(c.byte);
        EXPECT_EQ(IsShiftJisLeadByte(c.byte) ? 1 : 0, c.shiftJis) << int(c.byte);
    }
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int b = 0; b < 256; ++b) {
        const unsigned char byte = static_cast<unsigned char>(b);
        EXPECT_EQ(IsLeadByte(&byte, CODE_PAGE_KIND_KOREAN), b >= 0x80 ? 1 : 0) << b;
    }
}

TEST(Text, CodePageKindDefaultsToShiftJis) {
    EXPECT_EQ(GetCodePageKind(), CODE_PAGE_KIND_SHIFT_JIS);
    SetCodePageKind(CODE_PAGE_KIND_KOREAN);
    EXPECT_EQ(GetCodePageKind(), CODE_PAGE_KIND_KOREAN);
    // The kind is kept between calls, so without this a repeated run in the same process would
    // fail the first expectation.
    SetCodePageKind(CODE_PAGE_KIND_SHIFT_JIS);
}

TEST(Text, FindCharStepsOverSecondBytes) {
    // 表 is 0x95 0x5C: its second byte looks like a backslash.
    const char path[] = "a\x95\\b\\c";
    // The bytes are a, 95, 5C, b, 5C, c. A byte-by-byte search would stop at index 2, inside the
    // two-byte character; the right answer is index 4.
    EXPECT_EQ(StrFindChar(path, '\\'), path + 4);
    EXPECT_EQ(StrFindChar(path, 'c'), path + 5);
    EXPECT_EQ(StrFindChar(path, 0x95), path + 1);  // a first byte can match
    EXPECT_EQ(StrFindChar(path, 'x'), nullptr);
    // Searching for 0 finds the terminator, as strchr does, rather than returning null.
    EXPECT_EQ(StrFindChar(path, 0), path + std::strlen(path));

    // A first byte right before the terminator: the scan stops there.
    const char dangling[] = "ab\x81";
    EXPECT_EQ(StrFindChar(dangling, 'z'), nullptr);
    // Skipping two bytes at 0x81 would jump over the terminator at index 3 and read past the
    // array.
    EXPECT_EQ(StrFindChar(dangling, 0), dangling + 3);
    EXPECT_EQ(StrFindChar("", 'a'), nullptr);

    char writable[] = "x y";
    char* found = StrFindChar(writable, ' ');
    ASSERT_EQ(found, writable + 1);
    *found = '_';
    EXPECT_STREQ(writable, "x_y");
}

TEST(Text, ToUpperLeavesTwoByteCharactersAlone) {
    // Taken alone, 0x61 is 'a' and would become 0x41, turning the pair into another character. The
    // last 0x81 has no second byte and must stay as it is.
    char text[] = "abc\x82\x61xyz\x81";  // 0x82 0x61: second byte in a-z
    StrToUpper(text);
    EXPECT_STREQ(text, "ABC\x82\x61XYZ\x81");
    char mixed[] = "Path/To-File_9.png";
    StrToUpper(mixed);
    EXPECT_STREQ(mixed, "PATH/TO-FILE_9.PNG");
}

TEST(Text, CopyAppendAndCompare) {
    char buffer[32] = "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz";
    StrCopy(buffer, "abc");
    // The z filler exposes extra writes: the fifth byte is still z, so the copy writes one
    // terminator and no padding.
    EXPECT_EQ(std::memcmp(buffer, "abc\0z", 5), 0);
    StrAppend(buffer, "de");
    EXPECT_STREQ(buffer, "abcde");
    StrAppend(buffer, "");
    EXPECT_STREQ(buffer, "abcde");

    // The result is 0 for equal and 1 for different; it gives no order, as "abc" yields 1 against
    // both "abd" and the smaller "ab".
    EXPECT_EQ(StrEqual("abc", "abc"), 0);
    EXPECT_EQ(StrEqual("abc", "abd"), 1);
    EXPECT_EQ(StrEqual("abc", "ab"), 1);
    EXPECT_EQ(StrEqual("", ""), 0);

    EXPECT_EQ(MemEqual("abcd", "abce", 3), 0);
    EXPECT_EQ(MemEqual("abcd", "abce", 4), 1);
    EXPECT_EQ(MemEqual("a", "b", 0), 0);
    EXPECT_EQ(MemEqual("a", "b", -5), 0);
}

TEST(Text, MemoryFillCopyAndMove) {
    unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The low byte of 0x1AB is 0xAB. Bytes 0 and 4 lie just outside the filled range and must keep
    // 1 and 5.
    MemFill(bytes + 1, 0x1AB, 3);  // the value is taken as a byte
    const unsigned char filled[8] = {1, 0xAB, 0xAB, 0xAB, 5, 6, 7, 8};
    EXPECT_EQ(std::memcmp(bytes, filled, 8), 0);
    MemFill(bytes, 0, -1);
    EXPECT_EQ(std::memcmp(bytes, filled, 8), 0);

    unsigned char copy[8] = {};
    MemCopy(copy, bytes, 8);
    EXPECT_EQ(std::memcmp(copy, filled, 8), 0);

    unsigned char up[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // A plain forward copy would read bytes it had already overwritten and leave 1 2 1 2 1 2 1 8.
    MemMove(up + 2, up, 5);  // destination above the source
    const unsigned char movedUp[8] = {1, 2, 1, 2, 3, 4, 5, 8};
    EXPECT_EQ(std::memcmp(up, movedUp, 8), 0);
    unsigned char down[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Here a copy running from the end would go wrong instead, so the direction must depend on
    // which address is higher.
    MemMove(down, down + 3, 5);
    const unsigned char movedDown[8] = {4, 5, 6, 7, 8, 6, 7, 8};
    EXPECT_EQ(std::memcmp(down, movedDown, 8), 0);
}

struct ParseCase {
    const char* text;
    int32_t value;
};

class TextParseInt : public ::testing::TestWithParam<ParseCase> {};

// Text before the number is skipped and a minus sign in front of it counts. With neither digit nor
// minus the result is -1, but a minus without digits gives 0.
TEST_P(TextParseInt, TakesTheFirstDigitRun) {
    EXPECT_EQ(ParseInt(GetParam().text), GetParam().value);
}

// Overflow keeps the low 32 bits: 99999999999 minus 23 times 4294967296 is 1215752191. The last
// text is split in two literals because "\xa05" would be read as one hex escape.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextParseInt,
    ::testing::Values(ParseCase{"", -1}, ParseCase{"no digits", -1}, ParseCase{"-", 0},
                      ParseCase{"-abc", 0}, ParseCase{"x-12y", -12}, ParseCase{"007", 7},
                      ParseCase{"size 640x480", 640}, ParseCase{"12-3", 12},
                      ParseCase{"2147483647", 2147483647},
                      ParseCase{"2147483648", INT32_MIN},  // wraps in 32 bits
                      ParseCase{"-2147483648", INT32_MIN}, ParseCase{"99999999999", 1215752191},
                      ParseCase{"11111111111111111111111111111111", -954437177},  // 32 digits
                      ParseCase{"1111111111111111111111111111111111111",
                                -954437177},  // only 32 taken
                      ParseCase{"\x82\xa0"
                                "5",
                                5}));  // after a two-byte character

TEST(Text, ParseIntAfterSpace) {
    EXPECT_EQ(ParseIntAfterSpace("nospace12"), -1);
    // The digits of "1.0" come before the space and are ignored.
    EXPECT_EQ(ParseIntAfterSpace("HTTP/1.0 404 Not Found"), 404);
    EXPECT_EQ(ParseIntAfterSpace("a1 b2"), 2);
    EXPECT_EQ(ParseIntAfterSpace("word "), -1);  // a space but nothing after it
    EXPECT_EQ(ParseIntAfterSpace("len -30"), -30);
}

TEST(Text, AbsoluteValues) {
    EXPECT_EQ(AbsInt(-5), 5);
    EXPECT_EQ(AbsInt(7), 7);
    EXPECT_EQ(AbsInt(0), 0);
    // 2147483648 does not fit in an int32_t, so the smallest value comes back unchanged and still
    // negative.
    EXPECT_EQ(AbsInt(INT32_MIN), INT32_MIN);
    EXPECT_EQ(AbsFloat(-2.5f), 2.5f);
    EXPECT_EQ(AbsFloat(3.0f), 3.0f);
}

TEST(Text, ConversionsTruncateWhateverTheRoundingMode) {
    const int modes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
    const int saved = std::fegetround();
    for (int mode : modes) {
        std::fesetround(mode);
        EXPECT_EQ(FloatToInt(2.7f), 2) << mode;
        EXPECT_EQ(FloatToInt(-2.7f), -2) << mode;
        EXPECT_EQ(FloatToInt(0.5f), 0) << mode;
        EXPECT_EQ(DoubleToInt(-0.999), 0) << mode;
        // The input is above the largest int32_t but fits once its fraction is dropped, so a range
        // check must not reject it before truncation.
        EXPECT_EQ(DoubleToInt(2147483647.9), 2147483647) << mode;
        EXPECT_EQ(DoubleToInt(-2147483648.9), INT32_MIN) << mode;
    }
    // The rounding mode belongs to the thread and would otherwise affect the tests that follow.
    std::fesetround(saved);
    // Out of range and NaN give the processor's "indefinite" value instead of undefined behaviour.
    EXPECT_EQ(DoubleToInt(2147483648.0), INT32_MIN);
    EXPECT_EQ(DoubleToInt(-1e300), INT32_MIN);
    EXPECT_EQ(FloatToInt(std::numeric_limits<float>::quiet_NaN()), INT32_MIN);
    EXPECT_EQ(FloatToInt(std::numeric_limits<float>::infinity()), INT32_MIN);
}

TEST(Text, SquareRootAndSineCosine) {
    EXPECT_EQ(SqrtFloat(16.0f), 4.0f);
    EXPECT_FLOAT_EQ(SqrtFloat(2.0f), 1.41421356f);
    // Neither expected result is -1, so a value that SinCosFloat failed to write would show.
    float s = -1.0f;
    float c = -1.0f;
    SinCosFloat(0.0f, &s, &c);
    EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(c, 1.0f);
    SinCosFloat(3.14159265f / 6.0f, &s, &c);
    EXPECT_NEAR(s, 0.5f, 1e-6f);
    EXPECT_NEAR(c, 0.8660254f, 1e-6f);
}

}  // namespace
