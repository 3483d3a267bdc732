// The picture corpus: every file of the shared corpus goes through the same decode and RGBA
// conversion as vkimage. Valid files must equal their reference pictures; where the engine's
// own loader rules prescribe another result, the tables below say which and why. Every file,
// whatever its fate, must leave no tracked block behind (and, in the sanitizer build, touch
// nothing out of bounds).
#include "image/image_loader.h"
#include "json_value.h"
#include "rgba_export.h"
#include "support/tracked_memory.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The corpus sits beside the checkout: <repo>/../shared/corpus. It is shared, not part of the
// project: without it these tests skip, unless VASKEL_REQUIRE_CORPUS=1 (CI sets it) makes its
// absence a failure.
fs::path CorpusDir() {
    return (fs::path(VASKEL_SOURCE_DIR) / ".." / "shared" / "corpus").lexically_normal();
}

bool CorpusRequired() {
    const char* value = std::getenv("VASKEL_REQUIRE_CORPUS");
    return value != nullptr && std::string(value) == "1";
}

struct CorpusEntry {
    std::string image;      // relative to the corpus, e.g. images/pngsuite/basn0g01.png
    std::string name;       // the same without "images/"
    std::string expected;   // decode, reject, either, unsupported
    std::string reference;  // relative to the corpus; empty when there is none
    bool compareAlpha = true;
    int tolerance = 0;
};

void PrintTo(const CorpusEntry& e, std::ostream* os) { *os << e.name; }

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The manifest's entries; empty (with *error set) when it cannot be read.
std::vector<CorpusEntry> LoadManifest(std::string* error) {
    const fs::path path = CorpusDir() / "manifest.json";
    if (!fs::exists(path)) {
        *error = "corpus manifest not found at " + path.string();
        return {};
    }
    JsonValue root;
    const std::string text = ReadFile(path);
    JsonReader reader(text);
    if (!reader.Parse(&root)) {
        *error = "manifest.json: " + reader.error();
        return {};
    }
    std::vector<CorpusEntry> entries;
    for (const JsonValue& item : root["images"].items) {
        CorpusEntry e;
        e.image = item["image"].text;
        e.name = e.image.substr(e.image.find('/') + 1);
        e.expected = item["expected"].text;
        e.reference = item["reference"].text;
        e.compareAlpha = item["compare"].text != "rgb";
        e.tolerance = static_cast<int>(item["tolerance"].number);
        entries.push_back(e);
    }
    return entries;
}

std::vector<CorpusEntry> ManifestOrEmpty() {
    std::string error;
    return LoadManifest(&error);
}

// ---------------------------------------------------------------------------------------------
// Where the engine's rules prescribe a result other than the format-faithful decode.

struct Deviation {
    const char* name;
    const char* reason;
};

constexpr const char* kGreyAlphaFiller =
    "grey PNG with alpha or tRNS: the alpha becomes a filler byte of the grey 16 format";
constexpr const char* kBmpTo24Bit = "16/32-bit bit-field BMPs are converted to 24 bits";

// Decode; colours equal the reference, alpha is 255 everywhere.
const Deviation kOpaqueByEngineRule[] = {
    {"pngsuite/basi4a08.png", kGreyAlphaFiller},
    {"pngsuite/basi4a16.png", kGreyAlphaFiller},
    {"pngsuite/basn4a08.png", kGreyAlphaFiller},
    {"pngsuite/basn4a16.png", kGreyAlphaFiller},
    {"pngsuite/bgai4a08.png", kGreyAlphaFiller},
    {"pngsuite/bgai4a16.png", kGreyAlphaFiller},
    {"pngsuite/bgbn4a08.png", kGreyAlphaFiller},
    {"pngsuite/bggn4a16.png", kGreyAlphaFiller},
    {"pngsuite/tbbn0g04.png", kGreyAlphaFiller},
    {"pngsuite/tbwn0g16.png", kGreyAlphaFiller},
    {"bmp-image-rs/V3_A1_R5_G5_B5.bmp", kBmpTo24Bit},
    {"bmp-image-rs/V3_A1_R5_G5_B5_Top_Down.bmp", kBmpTo24Bit},
    {"bmpsuite/q/rgba32.bmp", kBmpTo24Bit},
    {"bmpsuite/q/rgba32h56.bmp", kBmpTo24Bit},
};

constexpr const char* kTgaOrigin = "LoadTga rejects a non-zero x or y origin";
constexpr const char* kTgaGrey = "LoadTga rejects image types 3 and 11 (grey)";
constexpr const char* kTgaMapDepth =
    "LoadTga takes colour-map entries of 16, 24 or 32 bits; 15 is refused";
constexpr const char* kBmpCoreHeader =
    "LoadBmp reads the info header's own size and takes 40 to 124 bytes; a 12-byte OS/2 core "
    "header is refused";
constexpr const char* kDdsRgbOnly = "LoadDds: pixel-format flags 0x40 without 0x1 set no format";

// DecodeImage must return -1.
const Deviation kRejectedByEngineRule[] = {
    {"tga-pillow/200x32_p_bl_raw_origin.tga", kTgaOrigin},
    {"tga-pillow/200x32_p_tl_raw.tga", kTgaOrigin},
    {"tga-pillow/200x32_p_tl_rle.tga", kTgaOrigin},
    {"tga-pillow/200x32_rgb_tl_raw.tga", kTgaOrigin},
    {"tga-pillow/200x32_rgb_tl_rle.tga", kTgaOrigin},
    {"tga-pillow/200x32_rgba_tl_raw.tga", kTgaOrigin},
    {"tga-pillow/200x32_rgba_tl_rle.tga", kTgaOrigin},
    {"tga-pillow/1x1_l_bl_raw.tga", kTgaGrey},
    {"tga-pillow/1x1_l_bl_rle.tga", kTgaGrey},
    {"tga-pillow/1x1_l_tl_raw.tga", kTgaGrey},
    {"tga-pillow/1x1_l_tl_rle.tga", kTgaGrey},
    {"tga-pillow/200x32_l_bl_raw.tga", kTgaGrey},
    {"tga-pillow/200x32_l_bl_rle.tga", kTgaGrey},
    {"tga-pillow/200x32_l_tl_raw.tga", kTgaGrey},
    {"tga-pillow/200x32_l_tl_rle.tga", kTgaGrey},
    {"tga-pillow/200x32_la_bl_raw.tga", kTgaGrey},
    {"tga-pillow/200x32_la_bl_rle.tga", kTgaGrey},
    {"tga-pillow/200x32_la_tl_raw.tga", kTgaGrey},
    {"tga-pillow/200x32_la_tl_rle.tga", kTgaGrey},
    {"tga-pillow/cross_scan_line.tga", kTgaGrey},
    {"tga-pillow/la.tga", kTgaGrey},
    {"tga-wuffs/bricks-gray.tga", kTgaGrey},
    {"tga-image-rs/b5-cmap.tga", kTgaMapDepth},
    {"dds-oiio/dds_bgr8.dds", kDdsRgbOnly},
    {"dds-oiio/dds_r5g6b5.dds", kDdsRgbOnly},
    {"dds-oiio/dds_rgb332.dds", kDdsRgbOnly},
    {"dds-oiio/dds_rgb8.dds", kDdsRgbOnly},
    {"dds-pillow/bgr15.dds", kDdsRgbOnly},
    {"dds-pillow/hopper.dds", kDdsRgbOnly},
    {"dds-pillow/zero_mask_totals.dds", kDdsRgbOnly},
    {"bmp-image-rs/Core_1_Bit.bmp", kBmpCoreHeader},
    {"bmp-image-rs/Core_4_Bit.bmp", kBmpCoreHeader},
    {"bmp-image-rs/Core_8_Bit.bmp", kBmpCoreHeader},
    {"bmpsuite/g/pal8os2.bmp", kBmpCoreHeader},
};

constexpr const char* kJpegCutShort =
    "a cut-short JPEG decodes to the end, the rest filled by the library";

// Damaged or out-of-scope files the engine decodes: must decode and equal the reference.
const Deviation kDecodedByEngineRule[] = {
    {"jpeg-pillow/truncated_jpeg.jpg", kJpegCutShort},
    {"jpeg-wuffs/peacock.default.truncated.jpeg", kJpegCutShort},
    {"jpeg-wuffs/peacock.progressive.truncated.jpeg", kJpegCutShort},
    {"jpeg-libjpeg-turbo/testimgari.jpg",
     "LoadJpeg takes what the library accepts, and libjpeg-turbo decodes arithmetic coding"},
};

enum class Outcome { Match, MatchOpaque, Reject, Anything };

template <size_t N>
const Deviation* Find(const Deviation (&table)[N], const std::string& name) {
    for (const Deviation& d : table) {
        if (name == d.name) return &d;
    }
    return nullptr;
}

Outcome OutcomeFor(const CorpusEntry& e, std::string* reason) {
    const Deviation* d = nullptr;
    if ((d = Find(kOpaqueByEngineRule, e.name))) {
        *reason = d->reason;
        return Outcome::MatchOpaque;
    }
    if ((d = Find(kRejectedByEngineRule, e.name))) {
        *reason = d->reason;
        return Outcome::Reject;
    }
    if ((d = Find(kDecodedByEngineRule, e.name))) {
        *reason = d->reason;
        return Outcome::Match;
    }
    *reason = "manifest: " + e.expected;
    return e.expected == "decode" ? Outcome::Match : Outcome::Anything;
}

// ---------------------------------------------------------------------------------------------

// Compares the decoded picture with the reference bytes: colours within tolerance, and alpha
// either from the reference (compareAlpha) or, when forceOpaque, 255 everywhere.
void ExpectSamePicture(const RgbaPicture& picture, const std::string& reference, bool compareAlpha,
                       bool forceOpaque, int tolerance) {
    ASSERT_EQ(picture.pixels.size(), reference.size())
        << "decoded " << picture.width << "x" << picture.height;
    size_t differing = 0;
    std::string first;
    for (size_t i = 0; i < reference.size(); ++i) {
        const int channel = static_cast<int>(i % 4);
        const int got = picture.pixels[i];
        int want = static_cast<uint8_t>(reference[i]);
        if (channel == 3) {
            if (forceOpaque) {
                want = 255;
            } else if (!compareAlpha) {
                continue;
            }
        }
        if (std::abs(got - want) <= tolerance) continue;
        if (differing++ == 0) {
            const size_t pixel = i / 4;
            first = "first at (" + std::to_string(pixel % picture.width) + ", " +
                    std::to_string(pixel / picture.width) + ") channel " + std::to_string(channel) +
                    ": got " + std::to_string(got) + ", want " + std::to_string(want);
        }
    }
    EXPECT_EQ(differing, 0u) << first;
}

class Corpus : public ::testing::TestWithParam<CorpusEntry> {};

TEST_P(Corpus, FileGivesTheEngineResult) {
    const CorpusEntry& e = GetParam();
    std::string reason;
    const Outcome outcome = OutcomeFor(e, &reason);
    SCOPED_TRACE(e.name + " (" + reason + ")");
    const fs::path path = CorpusDir() / e.image;
    const std::string reference = e.reference.empty() ? "" : ReadFile(CorpusDir() / e.reference);
    const int32_t blocksBefore = GetTrackedBlockCount();

    RgbaPicture picture;
    const int32_t result = DecodeFileToRgba(path.c_str(), &picture);
    switch (outcome) {
        case Outcome::Match:
        case Outcome::MatchOpaque:
            ASSERT_EQ(result, 0) << "does not decode";
            if (!e.reference.empty()) {
                ExpectSamePicture(picture, reference, e.compareAlpha,
                                  outcome == Outcome::MatchOpaque, e.tolerance);
            }
            break;
        case Outcome::Reject:
            EXPECT_EQ(result, -1);
            break;
        default:
            if (result == 0) {
                EXPECT_EQ(picture.pixels.size(),
                          static_cast<size_t>(picture.width) * picture.height * 4);
            }
            break;
    }
    EXPECT_EQ(GetTrackedBlockCount(), blocksBefore) << "tracked blocks leaked";
}

std::string TestName(const ::testing::TestParamInfo<CorpusEntry>& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Images, Corpus, ::testing::ValuesIn(ManifestOrEmpty()), TestName);
// Without the corpus there are no files to instantiate the test with; the test below says why.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Corpus);

// Without the corpus the per-file tests above do not exist; this one says so, once: a skip, or
// a failure where the corpus is required.
TEST(CorpusManifest, IsPresentAndEveryDeviationNamesAFileOfIt) {
    const fs::path manifest = CorpusDir() / "manifest.json";
    if (!fs::exists(manifest)) {
        const std::string missing = "the picture corpus is missing: expected " + manifest.string() +
                                    " (the shared corpus beside the checkout)";
        if (CorpusRequired()) FAIL() << missing << "; VASKEL_REQUIRE_CORPUS=1 requires it";
        GTEST_SKIP() << missing
                     << "; the corpus tests are skipped (VASKEL_REQUIRE_CORPUS=1 makes "
                        "this a failure)";
    }
    std::string error;
    const std::vector<CorpusEntry> entries = LoadManifest(&error);
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_EQ(entries.size(), 431u);
    auto listed = [&](const char* name) {
        return std::any_of(entries.begin(), entries.end(),
                           [&](const CorpusEntry& e) { return e.name == name; });
    };
    for (const Deviation& d : kOpaqueByEngineRule) EXPECT_TRUE(listed(d.name)) << d.name;
    for (const Deviation& d : kRejectedByEngineRule) EXPECT_TRUE(listed(d.name)) << d.name;
    for (const Deviation& d : kDecodedByEngineRule) EXPECT_TRUE(listed(d.name)) << d.name;
}

}  // namespace
