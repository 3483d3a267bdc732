// vkimage's command line: raw RGBA8 out, the size on stdout, the _a companion as alpha, exit
// codes 0/1/2, and no window.
#include "image/png_test_file.h"
#include "rgba_export.h"
#include "vkimage_command.h"

#include "platform/scratch_dir.h"

#include <SDL.h>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the image tool's command function inside the test process and checks its exit code, its
// messages and the bytes it writes. RunTool puts the program name before the arguments and gives
// the tool two temporary files as its output streams, which Drain turns into strings. The pictures
// are built in memory by MakePng, written with WriteBytes and read back as raw pixels with
// ReadBytes. Tests that write files create their ScratchDir first.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBytes(const std::string& path) {
    // A file that cannot be opened reads as an empty string, so the size checks in the tests catch
    // missing output too.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Drain(FILE* file) {
    std::string text;
    // The stream was last written to, so it has to be repositioned before it can be read. Drain
    // also closes it, which removes a tmpfile; each stream can be drained once.
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(file);
    return text;
}

struct ToolRun {
    int code;
    std::string out;
    std::string err;
};

// args starts at the command: three words give an argc of 4.
ToolRun RunTool(const std::vector<const char*>& args) {
    std::vector<const char*> argv = {"vkimage"};
    argv.insert(argv.end(), args.begin(), args.end());
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    const int code = RunVkimage(static_cast<int>(argv.size()), argv.data(), out, err);
    return {code, Drain(out), Drain(err)};
}

// A 3 × 2 true-colour picture with distinct colours.
png_test::PngFields ColourPicture() {
    // PNG colour type 2 is RGB, so 3 × 2 pixels at 8 bits take 18 sample bytes.
    return {3,  2, 8, 2, {10, 20, 30, 40, 50, 60, 70, 80, 90, 11, 21, 31, 41, 51, 61, 71, 81, 91},
            {}, {}};
}

TEST(Vkimage, DecodeWritesRgbaAndPrintsTheSize) {
    ScratchDir dir;
    WriteBytes("pic.png", png_test::MakePng(ColourPicture()));
    const ToolRun run = RunTool({"decode", "pic.png", "out.rgba"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "3x2\n");
    const std::vector<uint8_t> rows = ColourPicture().rows;
    std::string expected;
    // Each RGB triple gains an opaque alpha, so 18 bytes become 24 and the first pixel reads 10,
    // 20, 30, 255.
    for (size_t i = 0; i < rows.size(); i += 3) {
        expected += {char(rows[i]), char(rows[i + 1]), char(rows[i + 2]), char(255)};
    }
    EXPECT_EQ(ReadBytes("out.rgba"), expected);
    // A tool on the engine's lower layers: nothing started the video subsystem.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

TEST(Vkimage, CompanionRedChannelBecomesTheAlpha) {
    ScratchDir dir;
    WriteBytes("pic.png", png_test::MakePng(ColourPicture()));
    // Colour type 0 is greyscale with one sample per pixel. The six values differ, so a swapped
    // pixel would show.
    WriteBytes("pic_a.png", png_test::MakePng({3, 2, 8, 0, {0, 50, 100, 150, 200, 255}, {}, {}}));
    ASSERT_EQ(RunTool({"decode", "pic.png", "out.rgba"}).code, 0);
    const std::string rgba = ReadBytes("out.rgba");
    // An ASSERT, because the lines below index into the string: 6 pixels of 4 bytes.
    ASSERT_EQ(rgba.size(), 24u);
    const uint8_t alphas[] = {0, 50, 100, 150, 200, 255};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(uint8_t(rgba[i * 4 + 3]), alphas[i]) << "pixel " << i;
    // Byte 4 is the red of the second pixel, whose alpha is 50. Multiplying colour by alpha would
    // have changed the 40.
    EXPECT_EQ(uint8_t(rgba[4]), 40);  // colours untouched
}

TEST(Vkimage, CompanionOfAnotherSizeIsIgnored) {
    ScratchDir dir;
    WriteBytes("pic.png", png_test::MakePng(ColourPicture()));
    // All samples are 0, so a companion used despite its size would make pixels transparent
    // instead of leaving 255.
    WriteBytes("pic_a.png", png_test::MakePng({2, 2, 8, 0, {0, 0, 0, 0}, {}, {}}));
    ASSERT_EQ(RunTool({"decode", "pic.png", "out.rgba"}).code, 0);
    const std::string rgba = ReadBytes("out.rgba");
    ASSERT_EQ(rgba.size(), 24u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(uint8_t(rgba[i * 4 + 3]), 255) << "pixel " << i;
}

TEST(Vkimage, UndecodableFileExitsOneWithAMessage) {
    ScratchDir dir;
    WriteBytes("junk.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'});
    // One input exists but is no picture, the other does not exist. Both must name the file and
    // leave no output behind.
    for (const char* input : {"junk.png", "missing.png"}) {
        const ToolRun run = RunTool({"decode", input, "out.rgba"});
        EXPECT_EQ(run.code, 1) << input;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(input), std::string::npos) << run.err;
        EXPECT_FALSE(std::ifstream("out.rgba").good());
    }
}

// Command-line names are UTF-8; the engine opens them by their CP932 form, companion included.
// A name CP932 cannot hold is refused with a message that says so.
TEST(Vkimage, JapaneseFileNamesFromTheCommandLine) {
    ScratchDir dir;
    WriteBytes("\xE3\x81\x82.png", png_test::MakePng(ColourPicture()));  // あ.png
    WriteBytes("\xE3\x81\x82_a.png",
               png_test::MakePng({3, 2, 8, 0, {0, 50, 100, 150, 200, 255}, {}, {}}));
    // The output name's CP932 form ends in byte 0x5C, the code of a backslash, so it also tests
    // that the second byte is not taken for a separator.
    const ToolRun run = RunTool({"decode", "\xE3\x81\x82.png", "\xE8\xA1\xA8.rgba"});  // 表.rgba
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "3x2\n");
    const std::string rgba = ReadBytes("\xE8\xA1\xA8.rgba");
    ASSERT_EQ(rgba.size(), 24u);
    EXPECT_EQ(uint8_t(rgba[0]), 10);
    EXPECT_EQ(uint8_t(rgba[4 + 3]), 50) << "the companion's alpha";

    // The file does exist under this name, so the refusal comes from the name and not from a
    // missing input.
    WriteBytes("\xF0\x9F\x90\xB8.png", png_test::MakePng(ColourPicture()));  // a frog emoji
    const ToolRun refused = RunTool({"decode", "\xF0\x9F\x90\xB8.png", "out.rgba"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("\xF0\x9F\x90\xB8.png"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("Shift-JIS (CP932) cannot hold"), std::string::npos) << refused.err;
    EXPECT_FALSE(std::ifstream("out.rgba").good());
}

TEST(Vkimage, UnwritableOutputExitsOne) {
    ScratchDir dir;
    WriteBytes("pic.png", png_test::MakePng(ColourPicture()));
    // The input is valid, so only the missing output folder can cause the failure.
    const ToolRun run = RunTool({"decode", "pic.png", "no-such-folder/out.rgba"});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("no-such-folder/out.rgba"), std::string::npos) << run.err;
}

TEST(Vkimage, WrongArgumentsAreUsageErrors) {
    // None of these files is created. Code 2 instead of 1 shows that the arguments are judged
    // before a file is opened; the "encode" case has the right count but an unknown command.
    const std::vector<std::vector<const char*>> cases = {{},
                                                         {"decode"},
                                                         {"decode", "a.png"},
                                                         {"encode", "a.png", "b.rgba"},
                                                         {"decode", "a.png", "b.rgba", "extra"}};
    for (const auto& args : cases) {
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.code, 2) << args.size() << " arguments";
        EXPECT_NE(run.err.find("usage: vkimage decode FILE OUT.rgba"), std::string::npos);
    }
}

}  // namespace
