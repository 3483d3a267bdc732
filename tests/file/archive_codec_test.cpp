// archive_codec_test.cpp: the archive key, name keys and the escape-byte LZ codec.
#include "file/archive_format.h"
#include "support/tracked_memory.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Returns the derived key as a vector, so that two keys can be compared by value. The string is
// passed on as it stands, null included.
Bytes Key(const char* keyString) {
    Bytes key(ARCHIVE_KEY_SIZE);
    DeriveArchiveKey(keyString, key.data());
    return key;
}

// ---------------------------------------------------------------------------------------------
// Key

TEST(ArchiveKey, NoKeyStringAndEmptyStringGiveTheSameKey) {
    EXPECT_EQ(Key(nullptr), Key(""));
    // A derivation that ignored its argument would pass the line above, so a string with a
    // character in it must give another key.
    EXPECT_NE(Key(nullptr), Key("a"));
}

// Derives a key from each string and from its twelve-character equivalent and expects the same
// result. "abcde" is used twice for ten characters, and its first two fill the rest:
// "abcdeabcdeab".
TEST(ArchiveKey, StringsFillTheKeyByRepetitionOrAreCut) {
    struct Case {
        const char* keyString;
        const char* sameKeyAs;  // the 12 characters the rule makes of it
    };
    const Case cases[] = {
        {"x", "xxxxxxxxxxxx"},
        {"AB", "ABABABABABAB"},
        {"abcde", "abcdeabcdeab"},
        {"1234567", "123456712345"},
        {"ABCDEFGHIJK", "ABCDEFGHIJKA"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKL"},
        {"ABCDEFGHIJKLM", "ABCDEFGHIJKL"},
    };
    for (const Case& c : cases) EXPECT_EQ(Key(c.keyString), Key(c.sameKeyAs)) << c.keyString;
    // The two strings differ in the twelfth character alone, which shows that the cut comes after
    // it and not before.
    EXPECT_NE(Key("ABCDEFGHIJKL"), Key("ABCDEFGHIJKM"));
}

TEST(ArchiveKey, EveryPositionMapsDistinctBytesToDistinctKeyBytes) {
    // A one-character string puts the same byte at every position before the per-position
    // operations; each operation must be a bijection, so 255 strings give 255 values each.
    std::vector<Bytes> keys;
    // Starts at 1 because a zero byte would end the string instead of being its character.
    for (int v = 1; v < 256; ++v) {
        const char s[2] = {static_cast<char>(v), 0};
        keys.push_back(Key(s));
    }
    // Collects what all 255 keys hold at one position. Sorting has to come first, since
    // std::unique drops only neighbouring duplicates; it returns the end of the column exactly
    // when there were none.
    for (int position = 0; position < ARCHIVE_KEY_SIZE; ++position) {
        std::vector<uint8_t> column;
        for (const Bytes& k : keys) column.push_back(k[position]);
        std::sort(column.begin(), column.end());
        EXPECT_EQ(std::unique(column.begin(), column.end()), column.end()) << position;
    }
    // The operations differ by position: the same byte does not give one repeated value.
    const Bytes k = Key("A");
    // The count reaches the key size only if all bytes equal the first one, so one differing
    // position is enough to pass.
    EXPECT_NE(std::count(k.begin(), k.end(), k[0]), ARCHIVE_KEY_SIZE);
}

TEST(ArchiveKey, FallbackKeyIsTwelveEqualBytesUnlikeTheDefault) {
    Bytes fallback(ARCHIVE_KEY_SIZE);
    GetFallbackArchiveKey(fallback.data());
    // Counting the first byte proves equality of all twelve without fixing the value itself.
    EXPECT_EQ(std::count(fallback.begin(), fallback.end(), fallback[0]), ARCHIVE_KEY_SIZE);
    EXPECT_NE(fallback, Key(nullptr));
}

// Compares ApplyArchiveKey with a plain byte loop. The key byte is chosen by the position in the
// whole stream, not in the buffer: with position 10, the first four bytes use key bytes 10, 11, 0
// and 1.
TEST(ArchiveKey, ApplyEqualsTheByteRuleAtAnyOffsetAndLength) {
    std::mt19937_64 random(12);
    const Bytes key = Key("secret");
    for (int trial = 0; trial < 300; ++trial) {
        // Lengths run from 0 to 199, so empty buffers and lengths that are no multiple of the key
        // size occur too.
        const size_t length = random() % 200;
        const uint64_t position =
            trial % 3 == 0 ? random() : random() % 100;  // large offsets too (past 2^32)
        Bytes data(length);
        for (uint8_t& b : data) b = static_cast<uint8_t>(random());
        Bytes expected = data;
        for (size_t i = 0; i < length; ++i) expected[i] ^= key[(position + i) % ARCHIVE_KEY_SIZE];
        Bytes actual = data;
        ApplyArchiveKey(actual.data(), actual.size(), position, key.data());
        ASSERT_EQ(actual, expected) << "length " << length << " position " << position;
        // XOR with the same key bytes undoes itself, so a second call at the same position must
        // restore the data. One function therefore serves for scrambling and unscrambling.
        ApplyArchiveKey(actual.data(), actual.size(), position, key.data());
        ASSERT_EQ(actual, data);
    }
}

// Scrambles a buffer once in one call and once in pieces. Both agree only if each piece is given
// the offset of its own first byte; starting every piece at 5 would restart the key.
TEST(ArchiveKey, PiecesScrambledByTheirOwnOffsetsMatchTheWhole) {
    const Bytes key = Key(nullptr);
    Bytes whole(1000);
    for (size_t i = 0; i < whole.size(); ++i) whole[i] = static_cast<uint8_t>(i * 7);
    Bytes pieces = whole;
    ApplyArchiveKey(whole.data(), whole.size(), 5, key.data());
    // The steps run 1, 7, 13, 6, 12, 18, 11 and so on, so the pieces start at changing places in
    // the key. The position moves on by the old step before the next one is worked out.
    for (size_t at = 0, step = 1; at < pieces.size(); at += step, step = step % 13 + 6) {
        // The last piece is cut to what is left of the buffer.
        const size_t n = std::min(step, pieces.size() - at);
        ApplyArchiveKey(pieces.data() + at, n, 5 + at, key.data());
    }
    EXPECT_EQ(pieces, whole);
}

// ---------------------------------------------------------------------------------------------
// Name keys

TEST(ArchiveNameKey, UpperCasesZeroFillsAndSums) {
    // The count in used is the bytes taken from the name, and units is the number of four-byte
    // groups in the key. At least one zero follows the name, so units is length / 4 + 1: three
    // characters fit in one unit, four need two.
    struct Case {
        std::string name;
        int32_t used;
        std::string upper;  // without the zero fill
        uint16_t units;
    };
    const Case cases[] = {
        {"", 0, "", 1},
        {"a", 1, "A", 1},
        {"ab", 2, "AB", 1},
        {"abc", 3, "ABC", 1},
        {"abcd", 4, "ABCD", 2},
        {"a.Png", 5, "A.PNG", 2},
        {"abcdef", 6, "ABCDEF", 2},
        {"ab_d3fg", 7, "AB_D3FG", 2},
        {"zz~{}xyz", 8, "ZZ~{}XYZ", 3},
        {"img\\a.png", 3, "IMG", 1},  // a backslash ends the component
        {"\x95\x5C"
         "a",
         3,
         "\x95\x5C"
         "A",
         1},                               // the trail byte 0x5C is no separator
        {"\x82\x61z", 3, "\x82\x61Z", 1},  // trail bytes are never upper-cased
        {"\xE0\x70\xFC\x40", 4, "\xE0\x70\xFC\x40", 2},
        {"\xA0\xB1"
         "c",
         3,
         "\xA0\xB1"
         "C",
         1},                         // half-width kana are single bytes
        {"ab\x81", 3, "AB\x81", 1},  // a lead byte before the end stands alone
    };
    for (const Case& c : cases) {
        NameKey key;
        // Fills the key with a non-zero byte first, so that the zeros expected after the name must
        // have been written by MakeNameKey.
        std::memset(&key, 0xCC, sizeof(key));
        ASSERT_EQ(MakeNameKey(c.name.c_str(), &key), c.used) << c.name;
        EXPECT_EQ(key.units, c.units) << c.name;
        std::string expected = c.upper;
        // Pads the expected name to whole units: "ABCD" has two units and so gets four zero bytes.
        expected.resize(c.units * 4u, '\0');
        EXPECT_EQ(std::string(reinterpret_cast<char*>(key.upperName), c.units * 4u), expected)
            << c.name;
        uint16_t sum = 0;
        // Adds the bytes of the upper-cased name, "AB" giving 65 + 66 = 131. They are read as
        // unsigned, because 0x95 has to add 149 and not a negative number.
        for (unsigned char ch : c.upper) sum = static_cast<uint16_t>(sum + ch);
        EXPECT_EQ(key.checksum, sum) << c.name;
    }
}

TEST(ArchiveNameKey, ChecksumWrapsAndLongNamesAreRefused) {
    NameKey key;
    const std::string wide(300, '\xFF');  // 0xFF is no lead byte: 300 single bytes
    ASSERT_EQ(MakeNameKey(wide.c_str(), &key), 300);
    // 300 * 255 is 76500, which wraps in 16 bits to 10964.
    EXPECT_EQ(key.checksum, (300 * 0xFF) & 0xFFFF);
    EXPECT_EQ(key.units, 76);

    // 1023 characters and one zero byte fill 1024 bytes, or 256 units exactly. One more character
    // would leave no room for the zero, so the next call is refused.
    const std::string longest(1023, 'a');
    ASSERT_EQ(MakeNameKey(longest.c_str(), &key), 1023);
    EXPECT_EQ(key.units, 256);
    EXPECT_EQ(key.upperName[1023], 0);
    EXPECT_EQ(MakeNameKey(std::string(1024, 'a').c_str(), &key), -1);
    // A pair that would end at byte 1024 does not fit either.
    EXPECT_EQ(MakeNameKey((std::string(1022, 'a') + "\x88\x9F").c_str(), &key), -1);
}

// ---------------------------------------------------------------------------------------------
// Decompression of hand-made blocks

Bytes Block(uint32_t decodedSize, uint8_t escape, const Bytes& tokens) {
    // The encoded size counts the nine header bytes as well: three token bytes give 12. The
    // decoded size is taken from the caller unchecked, which lets a test state a wrong one.
    const uint32_t encodedSize =
        static_cast<uint32_t>(ARCHIVE_COMPRESSED_HEADER_SIZE + tokens.size());
    Bytes block;
    // Both sizes are stored with the low byte first.
    for (int i = 0; i < 4; ++i) block.push_back(static_cast<uint8_t>(decodedSize >> (8 * i)));
    for (int i = 0; i < 4; ++i) block.push_back(static_cast<uint8_t>(encodedSize >> (8 * i)));
    block.push_back(escape);
    for (uint8_t t : tokens) block.push_back(t);
    return block;
}

// Decodes into a buffer of exactly capacity bytes, so any write past it is caught by ASan.
int64_t Decode(const Bytes& block, size_t capacity, Bytes* out = nullptr) {
    Bytes local;
    Bytes& dest = out != nullptr ? *out : local;
    // The fill makes a byte that the decoder counted but never wrote show up in the comparison.
    dest.assign(capacity, 0xEE);
    // The source is copied to an exact-size heap block for the same reason.
    auto source = std::make_unique<uint8_t[]>(block.size());
    std::copy(block.begin(), block.end(), source.get());
    // A null destination asks only for the size, so a block of no data answers 0 here without any
    // decoding.
    return DecompressArchiveData(source.get(), block.size(), capacity ? dest.data() : nullptr,
                                 capacity);
}

// A match is the escape byte, a code, an optional extension byte and the distance. The code holds
// the low five bits of length - 4 from bit 3 up, the extension flag in bit 2 and the number of
// distance bytes less one in bits 0 and 1. The distance is stored less one, low byte first. A code
// at or above the escape value is stored one higher, so that a doubled escape byte can stand for
// the literal.
TEST(ArchiveDecompress, HandMadeTokens) {
    struct Case {
        const char* what;
        uint8_t escape;
        Bytes tokens;
        std::string expected;
    };
    const Case cases[] = {
        {"literals", 0x00, {'a', 'b', 'c'}, "abc"},
        {"escape escape is the escape byte",
         0xE0,
         {'a', 0xE0, 0xE0, 'b'},
         "a\xE0"
         "b"},
        // c = (10 - 4) << 3 = 48; above the escape 0x10 it is stored as 49.
        {"distance 1 length 10", 0x10, {'x', 0x10, 49, 0x00}, std::string(11, 'x')},
        {"code below the escape is stored as is",
         0xF0,
         {'x', 0xF0, 48, 0x00},
         std::string(11, 'x')},
        {"code equal to escape + 1 stands for the escape value",
         48,
         {'x', 48, 49, 0x00},
         std::string(11, 'x')},
        {"overlapping pattern", 0xFF, {'a', 'b', 'c', 0xFF, (5 - 4) << 3, 0x02}, "abcabcab"},
        // length 4 + (3 | 2 << 5) = 71, extension bit, 2-byte distance 3 (field 0x0002).
        {"extension byte and two-byte distance",
         0xFF,
         {'a', 'b', 'c', 0xFF, (3 << 3) | 4 | 1, 2, 0x02, 0x00},
         "abc" +
             [] {
                 // A match of 71 bytes at distance 3 reads bytes it has just written itself, so
                 // the three letters repeat. A block copy that assumes separate ranges would give
                 // something else.
                 std::string s;
                 for (int i = 0; i < 71; ++i) s += "abc"[i % 3];
                 return s;
             }()},
        {"three-byte distance", 0xFF, {'q', 'r', 'x', 0xFF, 2, 2, 0, 0}, "qrxqrxq"},
    };
    for (const Case& c : cases) {
        const Bytes block = Block(static_cast<uint32_t>(c.expected.size()), c.escape, c.tokens);
        Bytes out;
        ASSERT_EQ(Decode(block, c.expected.size(), &out), static_cast<int64_t>(c.expected.size()))
            << c.what;
        EXPECT_EQ(std::string(out.begin(), out.end()), c.expected) << c.what;
    }
}

// Each block breaks one rule and must give -1. In "distance one past the output" the match has
// length 4 and distance 3 after two bytes; the stated size is 2 + 4 = 6, so nothing but the
// distance is at fault.
TEST(ArchiveDecompress, MalformedBlocksFailWithoutStrayAccess) {
    struct Case {
        const char* what;
        // Kept apart from the capacity, so that a block can overrun its stated size while the
        // buffer still has room. The decoder must stop at the smaller limit.
        uint32_t decodedSize;
        size_t capacity;
        Bytes tokens;
    };
    // Lies above every code used below, so the codes stand in the tokens unshifted.
    const uint8_t E = 0x80;
    const Case cases[] = {
        {"escape at the end", 2, 2, {'a', E}},
        {"extension byte missing", 40, 40, {'a', E, 4}},
        {"distance byte missing", 5, 5, {'a', E, 0}},
        {"second distance byte missing", 5, 5, {'a', E, 1, 0}},
        {"third distance byte missing", 5, 5, {'a', E, 2, 0, 0}},
        {"distance field of size 3", 5, 5, {'a', E, 3, 0, 0, 0, 0}},
        {"distance before the output start", 4, 4, {E, 0, 0}},
        {"distance one past the output", 6, 6, {'a', 'b', E, 0, 2}},
        {"literals past decodedSize", 2, 8, {'a', 'b', 'c'}},
        {"escape literal past decodedSize", 1, 8, {'a', E, E}},
        {"match past decodedSize", 4, 16, {'a', E, 0, 0}},
        {"tokens end before decodedSize", 5, 5, {'a', 'b'}},
        {"decodedSize above capacity", 3, 2, {'a', 'b', 'c'}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Decode(Block(c.decodedSize, E, c.tokens), c.capacity), -1) << c.what;
    }
}

TEST(ArchiveDecompress, MalformedHeadersFail) {
    Bytes block = Block(3, 0, {'a', 'b', 'c'});
    // Eight bytes are one short of the header.
    EXPECT_EQ(Decode(Bytes(block.begin(), block.begin() + 8), 3), -1) << "short header";
    // The header still says 12 bytes, but only 11 are handed over.
    EXPECT_EQ(Decode(Bytes(block.begin(), block.end() - 1), 3), -1) << "encodedSize past source";
    Bytes small = block;
    small[4] = 8;  // encodedSize below the header size
    EXPECT_EQ(Decode(small, 3), -1);
    // A null destination only reports the size.
    EXPECT_EQ(DecompressArchiveData(block.data(), block.size(), nullptr, 0), 3);
}

// ---------------------------------------------------------------------------------------------
// Round trips

Bytes Compress(const Bytes& data) {
    // The output size is not known beforehand, so the buffer gets the upper bound and is cut to
    // the returned length afterwards.
    Bytes block(CompressArchiveDataBound(data.size()));
    const size_t n = CompressArchiveData(data.data(), data.size(), block.data());
    // Even empty input yields a header, so a shorter result is wrong.
    EXPECT_GE(n, ARCHIVE_COMPRESSED_HEADER_SIZE);
    EXPECT_LE(n, block.size());
    block.resize(n);
    return block;
}

// Compresses, checks both header sizes against the real ones, decodes and compares. A failed
// ASSERT leaves only this helper, so the calling test goes on with its next input.
void ExpectRoundTrip(const Bytes& data, const char* what) {
    // The count must be unchanged after compression, so tracked working memory that was not given
    // back is noticed.
    const int32_t blocksBefore = GetTrackedBlockCount();
    const Bytes block = Compress(data);
    EXPECT_EQ(GetTrackedBlockCount(), blocksBefore) << what;
    EXPECT_EQ(ReadLe32(block.data()), data.size()) << what;
    EXPECT_EQ(ReadLe32(block.data() + 4), block.size()) << what;
    Bytes out;
    ASSERT_EQ(Decode(block, data.size(), &out), static_cast<int64_t>(data.size())) << what;
    EXPECT_TRUE(out == data) << what;
}

// The same size and seed give the same bytes, which keeps failures repeatable.
Bytes RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes data(n);
    for (uint8_t& b : data) b = static_cast<uint8_t>(random());
    return data;
}

TEST(ArchiveCompress, RoundTripsEdgeInputs) {
    ExpectRoundTrip({}, "empty");
    ExpectRoundTrip({0x41}, "one byte");
    ExpectRoundTrip({0, 0, 0}, "three bytes");
    ExpectRoundTrip(Bytes(5, 7), "five equal bytes");
    ExpectRoundTrip(RandomBytes(100000, 1), "random");
    // Every value equally often: the escape byte is as frequent as any other.
    Bytes uniform;
    for (int round = 0; round < 64; ++round)
        for (int v = 0; v < 256; ++v) uniform.push_back(static_cast<uint8_t>(v));
    // Shuffling breaks up the repeated counting runs but leaves each value at 64 occurrences.
    std::shuffle(uniform.begin(), uniform.end(), std::mt19937(3));
    ExpectRoundTrip(uniform, "uniform histogram");
    Bytes allEscapes(4000);
    for (size_t i = 0; i < allEscapes.size(); ++i) allEscapes[i] = static_cast<uint8_t>(i);
    ExpectRoundTrip(allEscapes, "counting bytes, every value present");
}

TEST(ArchiveCompress, RoundTripsLongAndFarMatches) {
    // The longest match is 4 + (31 | 255 << 5) = 8195 bytes, so this run has to be split over at
    // least 13 of them.
    ExpectRoundTrip(Bytes(100000, 0), "zero run, matches longer than 8195");
    const Bytes piece = RandomBytes(20000, 4);
    // The second copy lies too far back for a one-byte distance, which ends at 256, and within the
    // 65536 of a two-byte one.
    Bytes twice = piece;
    twice.insert(twice.end(), piece.begin(), piece.end());
    ExpectRoundTrip(twice, "repeat at distance 20000");
    const Bytes far = RandomBytes(70000, 5);
    Bytes farTwice = far;
    farTwice.insert(farTwice.end(), far.begin(), far.end());
    ExpectRoundTrip(farTwice, "repeat at distance 70000: three-byte distances");
    Bytes patterns;
    // The six-letter period moves up by one value after every 997 bytes, so matches are cut off
    // again and again and must restart.
    for (int i = 0; i < 50000; ++i)
        patterns.push_back(static_cast<uint8_t>("abcabd"[i % 6] + i / 997));
    ExpectRoundTrip(patterns, "short periods");
}

TEST(ArchiveCompress, CompressesRedundantDataAndNeverExceedsTheBound) {
    const Bytes zeros(100000, 0);
    // Thirteen matches of four bytes each, one literal and the header come to 62 bytes, well under
    // the limit.
    EXPECT_LT(Compress(zeros).size(), 100u);
    const Bytes far = RandomBytes(70000, 5);
    Bytes farTwice = far;
    farTwice.insert(farTwice.end(), far.begin(), far.end());
    // The first copy is noise and stays as literals; the second must come almost wholly from
    // matches. The least frequent of 256 values occurs at most 70000 / 256 = 273 times, which
    // covers the doubled escape bytes, and 200 is left for the header and matches.
    EXPECT_LT(Compress(farTwice).size(), 70000u + 70000u / 256 + 200);
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "mes \"Hello\" wait 30 line " + std::to_string(i % 17) + "\n";
    EXPECT_LT(Compress(Bytes(text.begin(), text.end())).size(), text.size() / 5);
    // Incompressible data stays within the bound (checked in Compress) and barely grows.
    const Bytes noise = RandomBytes(50000, 9);
    EXPECT_LE(Compress(noise).size(), CompressArchiveDataBound(noise.size()));
}

TEST(ArchiveCompress, EscapeIsTheLeastFrequentByte) {
    Bytes data;
    // Every value occurs three times except 0x37, which occurs once, so the choice has no tie.
    for (int v = 0; v < 256; ++v)
        data.insert(data.end(), v == 0x37 ? 1 : 3, static_cast<uint8_t>(v));
    // Index 8 is the escape byte, behind the two four-byte sizes.
    EXPECT_EQ(Compress(data)[8], 0x37);
}

TEST(ArchiveDecompress, DamagedBlocksNeverCrash) {
    // Random damage to real blocks: every result is -1 or the full size, never a stray access.
    std::string text;
    for (int i = 0; i < 300; ++i) text += "sprite " + std::to_string(i % 23) + " frog.png\n";
    const Bytes base = Compress(Bytes(text.begin(), text.end()));
    std::mt19937 random(77);
    for (int trial = 0; trial < 3000; ++trial) {
        Bytes damaged = base;
        const int hits = 1 + static_cast<int>(random() % 4);
        for (int h = 0; h < hits; ++h) {
            // Damage falls behind the header, so the sizes stay plausible and the token decoder
            // itself has to cope.
            const size_t at = ARCHIVE_COMPRESSED_HEADER_SIZE +
                              random() % (damaged.size() - ARCHIVE_COMPRESSED_HEADER_SIZE);
            damaged[at] = static_cast<uint8_t>(random());
        }
        if (trial % 5 == 0) damaged.resize(damaged.size() - random() % 20);
        if (trial % 5 == 0) {
            // After a cut the encoded size is written anew; otherwise the block would be refused
            // for reaching past its source before a token was read.
            const uint32_t encodedSize = static_cast<uint32_t>(damaged.size());
            for (int i = 0; i < 4; ++i)
                damaged[4 + i] = static_cast<uint8_t>(encodedSize >> (8 * i));
        }
        const int64_t result = Decode(damaged, text.size());
        EXPECT_TRUE(result == -1 || result == static_cast<int64_t>(text.size())) << trial;
    }
}

}  // namespace
