// Tests of the CP932 <-> UTF-8 conversion.
#include "platform/system/text_codec.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using Converter = int (*)(const char*, size_t, char*, size_t);

// Runs the converters over byte strings and checks the output, the returned length and the failure
// value -1. Convert hides the buffer handling: it prefills the output with a nonzero byte, builds
// the string from the returned length and not from the terminator, and turns a negative result
// into an empty string, so callers who must tell failure from empty output pass a result pointer.
// Two parameter tables feed it, one with text that survives both directions and one with text that
// does not. The remaining tests call the converters directly to cover buffer limits, threads and
// command-line arguments.
std::string Convert(Converter convert, const std::string& in, int* result = nullptr) {
    char out[256];
    std::memset(out, 0x55, sizeof(out));
    const int n = convert(in.data(), in.size(), out, sizeof(out));
    if (result != nullptr) *result = n;
    return n < 0 ? std::string() : std::string(out, static_cast<size_t>(n));
}

// One text in both encodings, byte for byte. The what field becomes part of the test name, so it
// may hold only letters, digits and underscores and must be unique in its table.
struct RoundTrip {
    const char* what;
    std::string cp932;
    std::string utf8;
};

class CodecRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(CodecRoundTrip, BothDirections) {
    const RoundTrip& c = GetParam();
    int n = 0;
    EXPECT_EQ(Convert(PlatformCp932ToUtf8, c.cp932, &n), c.utf8);
    EXPECT_EQ(n, static_cast<int>(c.utf8.size()));
    EXPECT_EQ(Convert(PlatformUtf8ToCp932, c.utf8, &n), c.cp932);
    EXPECT_EQ(n, static_cast<int>(c.cp932.size()));
    // On valid text the strict converters must give the same bytes as the replacing ones.
    EXPECT_EQ(Convert(PlatformCp932ToUtf8Strict, c.cp932), c.utf8);
    EXPECT_EQ(Convert(PlatformUtf8ToCp932Strict, c.utf8), c.cp932);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CodecRoundTrip,
    ::testing::Values(RoundTrip{"ascii", "Log.txt", "Log.txt"},
                      // Backslash and tilde stay themselves (no yen sign, no overline).
                      RoundTrip{"backslash_tilde", "C:\\data\\~x", "C:\\data\\~x"},
                      // 0x5C as the trail byte of a two-byte character.
                      RoundTrip{"so_trail_5c", "\x83\x5C", "\xE3\x82\xBD"},
                      RoundTrip{"hyo_trail_5c_in_path", "pic\\\x95\x5C\\a.png",
                                "pic\\\xE8\xA1\xA8\\a.png"},
                      RoundTrip{"halfwidth_katakana", "\xB1\xDF", "\xEF\xBD\xB1\xEF\xBE\x9F"},
                      RoundTrip{"circled_one_nec_row", "\x87\x40", "\xE2\x91\xA0"},
                      RoundTrip{"fullwidth_text", "\x83\x8D\x83\x4F", "\xE3\x83\xAD\xE3\x82\xB0"},
                      RoundTrip{"empty", "", ""}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.what); });

// Holds a replacing converter and the strict converter of the same direction; in is malformed or
// has no equivalent on the other side, and out is what the replacing one gives.
struct Replacement {
    const char* what;
    Converter convert;
    Converter strict;
    std::string in;
    std::string out;
};

class CodecReplacement : public ::testing::TestWithParam<Replacement> {};

TEST_P(CodecReplacement, BadInputBecomesQuestionMarkAndStrictFails) {
    const Replacement& c = GetParam();
    EXPECT_EQ(Convert(c.convert, c.in), c.out);
    int n = 0;
    // The returned string is empty on failure and says little, so n is checked; it starts at 0, so
    // -1 can only come from the converter.
    Convert(c.strict, c.in, &n);
    EXPECT_EQ(n, -1);
}

// The number of question marks depends on the kind of error. A well-formed four-byte character
// missing from CP932 gives one, while the encoded surrogate is not valid UTF-8 and gives one for
// each of its three bytes. Literals are split after some hex escapes because a following "B" or
// "b" would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Texts, CodecReplacement,
    ::testing::Values(
        Replacement{"cp932_undefined_single", PlatformCp932ToUtf8, PlatformCp932ToUtf8Strict,
                    "A\x80"
                    "B",
                    "A?B"},
        Replacement{"cp932_lead_at_end", PlatformCp932ToUtf8, PlatformCp932ToUtf8Strict, "A\x83",
                    "A?"},
        // A lead byte followed by a byte that cannot trail: the second byte stands alone.
        Replacement{"cp932_lead_then_space", PlatformCp932ToUtf8, PlatformCp932ToUtf8Strict,
                    "\x81 x", "? x"},
        Replacement{"utf8_not_in_cp932", PlatformUtf8ToCp932, PlatformUtf8ToCp932Strict,
                    "a\xF0\x9F\x98\x80"
                    "b",
                    "a?b"},
        Replacement{"utf8_malformed_byte", PlatformUtf8ToCp932, PlatformUtf8ToCp932Strict,
                    "a\xFF"
                    "b",
                    "a?b"},
        Replacement{"utf8_surrogate", PlatformUtf8ToCp932, PlatformUtf8ToCp932Strict,
                    "\xED\xA0\x80", "???"}),
    [](const ::testing::TestParamInfo<Replacement>& info) { return std::string(info.param.what); });

TEST(Codec, OutputIsBoundedAndTerminatedWithoutSplittingCharacters) {
    // Two three-byte characters need 7 bytes with the terminator; give 5.
    char out[16];
    std::memset(out, 'Z', sizeof(out));
    // The first character takes three bytes and the terminator one; the second would need three
    // more than the five allow. The call reports -1 but leaves the part that fitted, terminated.
    EXPECT_EQ(PlatformCp932ToUtf8("\x83\x5C\x83\x5C", 4, out, 5), -1);
    EXPECT_STREQ(out, "\xE3\x82\xBD");
    // Index 5 is the first byte beyond the stated capacity, so it must keep its fill value.
    EXPECT_EQ(out[5], 'Z');

    std::memset(out, 'Z', sizeof(out));
    EXPECT_EQ(PlatformUtf8ToCp932("abc", 3, out, 3), -1);
    EXPECT_STREQ(out, "ab");
    EXPECT_EQ(out[3], 'Z');
    // Three characters and the terminator fill four bytes exactly, which counts as success; the
    // length returned leaves the terminator out.
    EXPECT_EQ(PlatformUtf8ToCp932("abc", 3, out, 4), 3);
    EXPECT_STREQ(out, "abc");

    // A replacement '?' that no longer fits is not written either.
    std::memset(out, 'Z', sizeof(out));
    EXPECT_EQ(PlatformCp932ToUtf8("ab\x80", 3, out, 3), -1);
    EXPECT_STREQ(out, "ab");

    EXPECT_EQ(PlatformCp932ToUtf8("a", 1, out, 0), -1);
    EXPECT_EQ(out[0], 'a');  // untouched: there was no room for anything
    // A null input is accepted when its length is zero, and the single byte of room receives the
    // terminator.
    EXPECT_EQ(PlatformCp932ToUtf8(nullptr, 0, out, 1), 0);
    EXPECT_EQ(out[0], '\0');
}

TEST(Codec, ConcurrentConversionsStayCorrect) {
    std::vector<std::thread> threads;
    // Each thread writes only its own element and the totals are read after the joins, so plain
    // ints are enough.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 5000; ++i) {
                char utf8[32];
                char back[32];
                // Two two-byte characters and one undefined byte become 3 + 3 + 1 = 7 bytes of
                // UTF-8. Converting back gives 2 + 2 + 1 = 5, with '?' in place of the undefined
                // byte.
                const int n = PlatformCp932ToUtf8("\x83\x5C\x95\x5C\x80", 5, utf8, sizeof(utf8));
                // A failed first conversion must not reach the cast, where -1 would turn into a
                // huge length.
                const int m =
                    n < 0 ? -1
                          : PlatformUtf8ToCp932(utf8, static_cast<size_t>(n), back, sizeof(back));
                if (n != 7 || std::strcmp(utf8, "\xE3\x82\xBD\xE8\xA1\xA8?") != 0 || m != 5 ||
                    std::strcmp(back, "\x83\x5C\x95\x5C?") != 0) {
                    ++failures[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

// Command-line arguments: UTF-8 in, CP932 out, into a buffer of the argument's own length plus
// the terminator; anything CP932 cannot hold, and bytes that are not UTF-8, fail.
TEST(Codec, ArgumentsBecomeCp932OrFail) {
    struct Case {
        const char* argument;
        const char* cp932;  // null: refused
    };
    const Case cases[] = {
        {"frog.png", "frog.png"},
        {"\xE3\x81\x82.png", "\x82\xA0.png"},              // あ.png
        {"\xEF\xBD\xB1", "\xB1"},                           // half-width ｱ: three bytes to one
        {"\xCE\xB1\xE8\xA1\xA8", "\x83\xBF\x95\x5C"},  // α表: a trail byte '\\'
        {"", ""},
        {"\xF0\x9F\x98\x80.png", nullptr},  // an emoji
        {"caf\xC3\xA9", nullptr},             // é
        {"\x82\xA0.png", nullptr},            // already CP932: not UTF-8
    };
    for (const Case& c : cases) {
        // The argument's own size is enough because these characters do not grow in CP932: the
        // five bytes of the Greek and kanji case become four, and ASCII stays the same length.
        const size_t size = std::strlen(c.argument) + 1;
        std::vector<char> out(size, 'x');
        const int n = PlatformArgumentToCp932(c.argument, out.data(), size);
        if (c.cp932 == nullptr) {
            EXPECT_EQ(n, -1) << c.argument;
        } else {
            EXPECT_EQ(n, static_cast<int>(std::strlen(c.cp932))) << c.argument;
            EXPECT_STREQ(out.data(), c.cp932) << c.argument;
        }
    }
    char out[4];
    EXPECT_EQ(PlatformArgumentToCp932(nullptr, out, sizeof(out)), -1);
}

}  // namespace
