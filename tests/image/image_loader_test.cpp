// The loader list and the file-level entry points: any format under any name, the companion
// alpha picture, and the stream closed whatever happens.
#include "picture_bytes.h"
#include "png_test_file.h"

#include "platform/scratch_dir.h"

#include <fstream>

namespace {

// Binary mode keeps bytes of value 10 from being turned into line ends on Windows. The file is
// flushed and closed when out goes out of scope, so it is complete before a test opens it.
void WriteFile(const std::string& name, const Bytes& bytes) {
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// All the Small pictures are 2 x 1, so one set of size checks fits every format. Here the row is 2
// x 3 = 6 bytes plus 2 of padding, as BMP rows are multiples of 4 bytes.
Bytes SmallBmp() {
    BmpFields fields;
    fields.width = 2;
    fields.height = 1;
    fields.pixels = {1, 2, 3, 4, 5, 6, 0, 0};
    return MakeBmp(fields);
}

Bytes SmallPng() {
    png_test::PngFields fields;
    fields.width = 2;
    fields.height = 1;
    fields.rows = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
    return png_test::MakePng(fields);
}

Bytes SmallTga() {
    TgaFields fields;
    fields.width = 2;
    fields.data = {1, 2, 3, 4, 5, 6};
    return MakeTga(fields);
}

Bytes SmallDds() {
    DdsFields fields;
    fields.width = 2;
    fields.data = {1, 2, 3, 4, 5, 6, 7, 8};
    return MakeDds(fields);
}

// Counts the opens and closes of the active stream functions, which wrap the plain set.
struct OpenCount {
    int opens = 0;
    int closes = 0;
} counts;
// Only successful opens are counted, since a failed one leaves no handle to close. The counters
// are global because the function table holds plain function pointers with no room for a test
// object.
StreamHandle CountingOpen(const char* path, int32_t useCache, int32_t reserved, int32_t async) {
    const StreamHandle h = GetPlainStreamFunctions()->Open(path, useCache, reserved, async);
    if (h != 0) ++counts.opens;
    return h;
}
int32_t CountingClose(StreamHandle handle) {
    ++counts.closes;
    return GetPlainStreamFunctions()->Close(handle);
}

// Puts the counting functions in place for each test and compares the two counts in TearDown,
// which GoogleTest also runs after a failed ASSERT, so early exits are checked as well.
class ImageLoaderTest : public LoaderTest {
protected:
    void SetUp() override {
        LoaderTest::SetUp();
        // A copy is changed, not the plain table: the counting functions call through that one and
        // would otherwise call themselves without end.
        StreamFunctions table = *GetPlainStreamFunctions();
        table.Open = CountingOpen;
        table.Close = CountingClose;
        SelectStreamFunctions(&table);
        counts = OpenCount{};
    }
    void TearDown() override {
        EXPECT_EQ(counts.opens, counts.closes) << "a stream was left open";
        SelectStreamFunctions(nullptr);
        LoaderTest::TearDown();
    }

    // Decodes a file through DecodeImage; released at the end of the test.
    int32_t DecodeFile(const char* path, DecodedImage** image) {
        // A deque keeps its elements in place when it grows at the end, so image pointers handed
        // out earlier stay valid; a vector could move them.
        decodedFiles_.emplace_back();
        *image = &decodedFiles_.back();
        std::memset(*image, 0, sizeof(DecodedImage));
        return DecodeImage(path, *image);
    }

    ScratchDir dir_;
    std::deque<DecodedImage> decodedFiles_;

    // TearDown does not do this, so a test that uses DecodeFile calls it last. The pointers
    // DecodeFile gave out are dead afterwards.
    void ReleaseFiles() {
        for (DecodedImage& image : decodedFiles_) ReleaseImage(&image);
        decodedFiles_.clear();
    }
};

TEST_F(ImageLoaderTest, EachFormatIsFoundByItsLoaderWhateverTheName) {
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t bitDepth;
    };
    // Every name carries the extension of another format, so a choice made by name would pick the
    // wrong loader.
    const Case cases[] = {
        {"bmp.png", SmallBmp(), 24},
        {"png.bmp", SmallPng(), 24},
        {"bgra.tga", MakeBgra(0x08080808, 2, 1, Bytes(8, 9)), 32},
        {"tga.dds", SmallTga(), 24},
        {"dds.bmp", SmallDds(), 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(c.name, c.bytes);
        DecodedImage* image = nullptr;
        ASSERT_EQ(DecodeFile(c.name, &image), 0);
        EXPECT_EQ(image->width, 2);
        EXPECT_EQ(image->height, 1);
        EXPECT_EQ(image->format.ColorBitDepth, c.bitDepth);
    }
    // The PNG reached its own loader: blue first in memory.
    DecodedImage* png = nullptr;
    ASSERT_EQ(DecodeFile("png.bmp", &png), 0);
    EXPECT_EQ(Rows(*png), std::vector<Bytes>({{0x30, 0x20, 0x10, 0x60, 0x50, 0x40}}));
    ReleaseFiles();
}

TEST_F(ImageLoaderTest, UnknownDataAndMissingFilesFail) {
    // The BMP signature alone is not enough: these 12 bytes are shorter than the 14-byte BMP file
    // header.
    WriteFile("junk.bmp", Bytes{'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    WriteFile("empty.png", Bytes());
    for (const char* path : {"junk.bmp", "empty.png", "missing.png"}) {
        SCOPED_TRACE(path);
        DecodedImage image = MarkedImage();
        EXPECT_EQ(DecodeImage(path, &image), -1);
        EXPECT_TRUE(IsMarked(image));
    }
    // Three paths but two opens: the missing file never yields a handle, and each existing file is
    // opened once, not once per loader.
    EXPECT_EQ(counts.opens, 2);
}

TEST_F(ImageLoaderTest, DecodeImageFromStreamRewindsBeforeEachLoader) {
    const Bytes tga = SmallTga();
    MemoryStream* memory = OpenMemoryStream(tga.data(), static_cast<int32_t>(tga.size()));
    ASSERT_NE(memory, nullptr);
    StreamData source{*GetMemoryStreamDataOps(), reinterpret_cast<uintptr_t>(memory)};
    // Starting at byte 5 means the right rows come out only if the decoder goes back to the
    // beginning by itself.
    source.ops.Seek(source.handle, 5, STREAM_SEEK_SET);
    DecodedImage image{};
    ASSERT_EQ(DecodeImageFromStream(&source, &image), 0);
    EXPECT_EQ(Rows(image), std::vector<Bytes>({{1, 2, 3, 4, 5, 6}}));
    ReleaseImage(&image);
    // The caller still owns the stream after decoding and closes it here.
    source.ops.Close(source.handle);
}

TEST(CompanionName, UnderscoreABeforeTheLastDotOfTheWholePath) {
    // The search for the last dot does not stop at a slash, so in pic.dir/ball the mark lands in
    // the directory name. Without a dot it goes at the end.
    const std::pair<const char*, const char*> cases[] = {
        {"pic/ball.png", "pic/ball_a.png"},
        {"pic/ball", "pic/ball_a"},
        {"pic.dir/ball", "pic_a.dir/ball"},
        {"a.b.c", "a.b_a.c"},
        {"C:\\pic\\ball.bmp", "C:\\pic\\ball_a.bmp"},
        {".png", "_a.png"},
        {"", "_a"},
    };
    for (const auto& [path, companion] : cases) {
        char out[STREAM_PATH_SIZE];
        ASSERT_EQ(MakeCompanionName(path, out, sizeof(out)), 0) << path;
        EXPECT_STREQ(out, companion);
    }
    // The result needs the path length plus 2 and the terminator: abcd.e takes 6 + 2 + 1 = 9 bytes
    // and fails, while abc.e takes exactly 8.
    char small[8];
    EXPECT_EQ(MakeCompanionName("abcd.e", small, sizeof(small)), -1);
    EXPECT_EQ(MakeCompanionName("abc.e", small, sizeof(small)), 0);
    EXPECT_STREQ(small, "abc_a.e");
}

TEST_F(ImageLoaderTest, DecodeImagePairReportsTheCompanion) {
    WriteFile("ball.bmp", SmallBmp());
    WriteFile("ball_a.bmp", SmallTga());  // any format: only the name makes it the companion
    WriteFile("lone.bmp", SmallBmp());
    WriteFile("bad.bmp", SmallBmp());
    WriteFile("bad_a.bmp", Bytes{1, 2, 3});

    DecodedImage image{};
    DecodedImage alpha{};
    ASSERT_EQ(DecodeImagePair("ball.bmp", &image, &alpha), 0);
    EXPECT_EQ(image.format.ColorBitDepth, 24);
    EXPECT_EQ(Rows(alpha), std::vector<Bytes>({{1, 2, 3, 4, 5, 6}}));
    ReleaseImage(&image);
    ReleaseImage(&alpha);

    // An absent companion and an unreadable one give the same answer: 1, with the picture decoded
    // and the alpha image not written, so only the picture is released.
    for (const char* path : {"lone.bmp", "bad.bmp"}) {
        SCOPED_TRACE(path);
        DecodedImage untouched = MarkedImage();
        ASSERT_EQ(DecodeImagePair(path, &image, &untouched), 1);
        EXPECT_TRUE(IsMarked(untouched));
        ReleaseImage(&image);
    }

    DecodedImage first = MarkedImage();
    DecodedImage second = MarkedImage();
    // When the picture itself fails, neither image is written and there is nothing to release.
    EXPECT_EQ(DecodeImagePair("missing.bmp", &first, &second), -1);
    EXPECT_TRUE(IsMarked(first));
    EXPECT_TRUE(IsMarked(second));
}

}  // namespace
