// The archive codec on game-like assets (sprite sheets as BMP, TGA and PNG, a smooth background
// picture, CP932 script text, 16-bit PCM sound), against zlib level 6 (what gzip -6 does):
// compressed size and compression / decompression speed, member by member as the packer
// stores them. Also the whole folder through PackArchive.
#include "file/archive_format.h"
#include "file/archive_writer.h"

#include "platform/system/text_codec.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <png.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// One benchmark member: the file name it gets inside the packed folder, and its complete file
// contents, headers included.
struct Asset {
    std::string name;
    Bytes data;
};

// Appends the low 16 bits, low byte first, and drops the rest: 0x1234 goes in as 34 12. The BMP,
// TGA and WAVE builders all write their header numbers through this and Put32.
void Put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first, so together with Put16 the four bytes come out little-endian: 0xAARRGGBB is
// appended as BB GG RR AA.
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// RGBA pixels, row-major.
struct Picture {
    int width, height;
    std::vector<uint32_t> rgba;  // 0xAARRGGBB
};

// Packs a pixel as 0xAARRGGBB. Callers add shading and grain without checking ranges, so each
// channel is clamped first: 300 becomes 255 and -5 becomes 0, and neither spills into the
// neighbouring channel.
uint32_t Rgb(int r, int g, int b, int a = 255) {
    auto c = [](int v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// Pixel-art sprite sheet: 64x64 cells on a transparent (magenta key) background, each a
// shaded, outlined body with eyes, varying by animation frame and character.
Picture SpriteSheet(int width, int height, uint32_t seed) {
    Picture p{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
    std::mt19937 random(seed);
    const int cell = 64;
    // Only whole cells are painted. A 512x512 sheet has 8 by 8 of them; pixels beyond the last
    // whole cell would keep the vector's initial 0.
    for (int cy = 0; cy < height / cell; ++cy) {
        // Drawn once per row, so a row is one character in one colour and its columns are the
        // animation frames.
        const int hue = static_cast<int>(random() % 6);
        const int base[6][3] = {{60, 170, 60},  {200, 80, 60},  {70, 90, 200},
                                {210, 190, 60}, {150, 70, 170}, {90, 160, 170}};
        for (int cx = 0; cx < width / cell; ++cx) {
            const double squash = 1.0 + 0.08 * std::sin(cx * 0.8);
            // Width is multiplied and height divided by the same factor, so the body's area stays
            // constant while it bounces. With squash between 0.92 and 1.08 the ellipse stays
            // inside its 64-pixel cell.
            const double rx = 24 * squash, ry = 20 / squash;
            const double ox = cell / 2.0, oy = cell / 2.0 + 6 - 3 * std::sin(cx * 0.8);
            for (int y = 0; y < cell; ++y) {
                for (int x = 0; x < cell; ++x) {
                    const double dx = (x - ox) / rx, dy = (y - oy) / ry;
                    // Normalised squared distance from the centre: 1.0 is the edge of the ellipse,
                    // and values above it stay background.
                    const double d = dx * dx + dy * dy;
                    uint32_t color = Rgb(255, 0, 255, 0);
                    if (d <= 1.0) {
                        // Four flat shading bands from the top, as pixel artists draw them.
                        const int band = static_cast<int>((y - (oy - ry)) / (2 * ry) * 4);
                        // Bands 0 to 3 give shades 40, 20, 0 and -20. A pixel exactly on the
                        // bottom edge would compute band 4, but the outline test below paints over
                        // it.
                        const int shade = 40 - band * 20;
                        color =
                            Rgb(base[hue][0] + shade, base[hue][1] + shade, base[hue][2] + shade);
                        // The order of these three tests matters, because each paints over the one
                        // before: outline, then the white of the eye, then the pupil.
                        if (d > 0.82) color = Rgb(20, 30, 20);
                        // Taking the absolute distance from the centre line folds the two halves
                        // together, so one circle test 8 pixels out draws both eyes.
                        const double ex = std::abs(x - ox) - 8, ey = y - (oy - ry * 0.4);
                        if (ex * ex + ey * ey < 12) color = Rgb(250, 250, 250);
                        if (ex * ex + ey * ey < 4) color = Rgb(10, 10, 10);
                    }
                    // Cell and in-cell offsets combine into one row-major index. At width 512, cy
                    // 1, y 2, cx 3, x 4 is row 66, column 196, index 33988.
                    p.rgba[static_cast<size_t>(cy * cell + y) * width + cx * cell + x] = color;
                }
            }
        }
    }
    return p;
}

// A painted background: smooth value noise over gradients, with a little grain.
Picture Background(int width, int height, uint32_t seed) {
    Picture p{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
    std::mt19937 random(seed);
    const int grid = 32;
    // Interpolation reads the lattice point right of and below each pixel's grid square. A width
    // of 650 has squares 0 to 20 and so needs points 0 to 21, which is 650 / 32 + 2 = 22 per row.
    std::vector<double> lattice((width / grid + 2) * (height / grid + 2));
    for (double& v : lattice) v = (random() % 1000) / 1000.0;
    // Must equal the row length used to size the lattice above.
    const int stride = width / grid + 2;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int gx = x / grid, gy = y / grid;
            const double fx = (x % grid) / double(grid), fy = (y % grid) / double(grid);
            const double a = lattice[gy * stride + gx], b = lattice[gy * stride + gx + 1];
            const double c = lattice[(gy + 1) * stride + gx],
                         d = lattice[(gy + 1) * stride + gx + 1];
            // Bilinear blend: along x on the upper and lower lattice rows, then between the rows
            // along y. At fx 0.5 and fy 0 it is the plain average of a and b.
            const double n = (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
            // One value from -2 to 2 is added to all three channels, so the grain changes
            // brightness rather than hue. It also keeps neighbouring pixels from repeating
            // exactly, which makes the picture harder to compress.
            const int grain = static_cast<int>(random() % 5) - 2;
            const double sky = double(y) / height;
            p.rgba[static_cast<size_t>(y) * width + x] =
                Rgb(static_cast<int>(90 + 80 * n + 40 * sky) + grain,
                    static_cast<int>(140 + 60 * n - 30 * sky) + grain,
                    static_cast<int>(200 - 50 * n - 60 * sky) + grain);
        }
    }
    return p;
}

Bytes Bmp24(const Picture& p) {
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16.
    const uint32_t row = (p.width * 3 + 3) & ~3u;
    Bytes b = {'B', 'M'};
    // The pixel data starts at byte 54, after a 14-byte file header and a 40-byte info header. The
    // six zero words written further down complete the latter.
    Put32(b, 54 + row * p.height);
    Put32(b, 0);
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, p.width);
    Put32(b, p.height);
    Put16(b, 1);
    Put16(b, 24);
    for (int i = 0; i < 6; ++i) Put32(b, 0);
    // A positive height in the header means the rows are stored bottom up, so the last picture row
    // is written first.
    for (int y = p.height - 1; y >= 0; --y) {
        for (int x = 0; x < p.width; ++x) {
            const uint32_t c = p.rgba[static_cast<size_t>(y) * p.width + x];
            b.push_back(static_cast<uint8_t>(c));
            b.push_back(static_cast<uint8_t>(c >> 8));
            b.push_back(static_cast<uint8_t>(c >> 16));
        }
        for (uint32_t pad = p.width * 3; pad < row; ++pad) b.push_back(0);
    }
    return b;
}

Bytes Tga32(const Picture& p) {
    Bytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(b, p.width);
    Put16(b, p.height);
    b.push_back(32);
    b.push_back(8 | 0x20);  // 8 alpha bits, top-down
    // Put32 turns each 0xAARRGGBB pixel into the B, G, R, A byte order that 32-bit TGA uses, so no
    // channel swap is needed.
    for (uint32_t c : p.rgba) Put32(b, c);
    return b;
}

// Encodes with libpng's simplified API. The BGRA format matches how 0xAARRGGBB lies in memory on a
// little-endian machine. A failed encode returns an empty vector.
Bytes Png(const Picture& p) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = p.width;
    image.height = p.height;
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng writes nothing and only reports the size needed; the second call
    // does the real write into a buffer of that size.
    png_image_write_to_memory(&image, nullptr, &size, 0, p.rgba.data(), 0, nullptr);
    Bytes b(size);
    if (!png_image_write_to_memory(&image, b.data(), &size, 0, p.rgba.data(), 0, nullptr))
        return {};
    b.resize(size);
    return b;
}

// An adventure-game script: commands, CP932 message lines, labels, comments.
Bytes Script(size_t lines, uint32_t seed) {
    std::mt19937 random(seed);
    const char* speakers[] = {"カエル", "王様", "村人Ａ", "魔法使い"};
    const char* messages[] = {"こんにちは！今日はいい天気だね。",
                              "池の向こうに宝箱があるらしい。",
                              "ケロケロ……。",
                              "この先は危険じゃ。気をつけるのじゃぞ。",
                              "アイテムを手に入れた！",
                              "はい",
                              "いいえ"};
    std::string text;
    for (size_t i = 0; i < lines; ++i) {
        // Cases 4 and 5 both reach default, so about a third of the lines are messages and the
        // other four kinds share the rest.
        switch (random() % 6) {
            case 0:
                text += "*label_" + std::to_string(random() % 200) + "\r\n";
                break;
            case 1:
                text += "DrawGraph(" + std::to_string(random() % 640) + ", " +
                        std::to_string(random() % 480) + ", frog" + std::to_string(random() % 8) +
                        ");\r\n";
                break;
            case 2:
                text += "wait " + std::to_string(10 * (random() % 30)) + "\r\n";
                break;
            case 3:
                text += "; ---- scene " + std::to_string(i / 40) + " ----\r\n";
                break;
            default:
                text += std::string("mes \"【") + speakers[random() % 4] + "】" +
                        messages[random() % 7] + "\"\r\n";
        }
    }
    // The source text is UTF-8, and CP932 never needs more room for it: ASCII stays one byte and a
    // kana shrinks from three bytes to two.
    std::vector<char> cp932(text.size() + 1);
    const int n = PlatformUtf8ToCp932(text.data(), text.size(), cp932.data(), cp932.size());
    // Keeps just the converted bytes; a zero or negative result gives an empty script.
    return Bytes(cp932.begin(), cp932.begin() + (n > 0 ? n : 0));
}

// 16-bit stereo PCM: a melody of decaying harmonic notes with a little noise.
Bytes Wave(double seconds, int rate, uint32_t seed) {
    std::mt19937 random(seed);
    const size_t frames = static_cast<size_t>(seconds * rate);
    Bytes b = {'R', 'I', 'F', 'F'};
    // The RIFF size counts everything after its own field: 36 header bytes plus four bytes per
    // stereo frame. The whole file is therefore 44 + frames * 4 bytes.
    Put32(b, static_cast<uint32_t>(36 + frames * 4));
    for (char c : std::string("WAVEfmt ")) b.push_back(static_cast<uint8_t>(c));
    Put32(b, 16);
    Put16(b, 1);
    Put16(b, 2);
    Put32(b, rate);
    Put32(b, rate * 4);
    Put16(b, 4);
    Put16(b, 16);
    for (char c : std::string("data")) b.push_back(static_cast<uint8_t>(c));
    Put32(b, static_cast<uint32_t>(frames * 4));
    const double pi = 3.14159265358979;
    double frequency = 440, noteStart = 0;
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        // Starts a new note after a quarter of a second, on a random semitone within two octaves
        // from 220 Hz. Resetting noteStart also restarts the decay envelope.
        if (t - noteStart > 0.25) {
            noteStart = t;
            frequency = 220 * std::pow(2.0, (random() % 24) / 12.0);
        }
        const double age = t - noteStart;
        const double envelope = std::exp(-age * 6);
        // The three harmonics sum to less than 1.6, so the left channel stays under 1.6 * 9000 +
        // 32 = 14432 and cannot overflow 16 bits.
        const double s =
            envelope * (std::sin(2 * pi * frequency * t) + 0.4 * std::sin(4 * pi * frequency * t) +
                        0.2 * std::sin(6 * pi * frequency * t));
        const int noise = static_cast<int>(random() % 64) - 32;
        const int left = static_cast<int>(s * 9000) + noise;
        const int right = static_cast<int>(s * 7000) + noise;
        // The cast keeps the two's complement bits, so -1 is stored as FF FF, as signed PCM
        // expects.
        Put16(b, static_cast<uint16_t>(left));
        Put16(b, static_cast<uint16_t>(right));
    }
    return b;
}

// The values are used as benchmark arguments and as indexes into Assets() and kCategoryNames, so
// both lists must keep this order. ALL has to stay last: it is the number of real categories as
// well as the index of their union.
enum Category { SPRITES_BMP, SPRITES_TGA, BACKGROUND_BMP, SCRIPT_TEXT, PCM_WAVE, PICTURE_PNG, ALL };
const char* const kCategoryNames[] = {
    "sprites_bmp", "sprites_tga", "background_bmp", "script_text", "pcm_wave", "png", "all"};

// Builds the corpus on the first call and returns the same one afterwards. Benchmarks call it
// before their timed loop, so generation is not measured, and fixed seeds keep the generated
// inputs the same for both codecs.
const std::vector<std::vector<Asset>>& Assets() {
    static const std::vector<std::vector<Asset>> assets = [] {
        std::vector<std::vector<Asset>> a(ALL + 1);
        for (uint32_t i = 0; i < 4; ++i) {
            const Picture sheet = SpriteSheet(512, 512, i);
            a[SPRITES_BMP].push_back({"chara" + std::to_string(i) + ".bmp", Bmp24(sheet)});
            a[PICTURE_PNG].push_back({"chara" + std::to_string(i) + ".png", Png(sheet)});
            a[SPRITES_TGA].push_back(
                {"effect" + std::to_string(i) + ".tga", Tga32(SpriteSheet(256, 256, 10 + i))});
        }
        for (uint32_t i = 0; i < 2; ++i)
            a[BACKGROUND_BMP].push_back(
                {"bg" + std::to_string(i) + ".bmp", Bmp24(Background(640, 480, 20 + i))});
        // The demos' own frog pictures, when the sources are at hand.
        const fs::path pictures = fs::path(__FILE__).parent_path().parent_path() / "demos" / "pic";
        // Passing an error code makes a missing folder an empty range instead of an exception, so
        // the benchmark still runs without the demo pictures.
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(pictures, ec)) {
            if (entry.path().extension() != ".png") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            a[PICTURE_PNG].push_back(
                {entry.path().filename().string(), Bytes(std::istreambuf_iterator<char>(in), {})});
        }
        for (uint32_t i = 0; i < 3; ++i)
            a[SCRIPT_TEXT].push_back({"scene" + std::to_string(i) + ".txt", Script(6000, 30 + i)});
        a[PCM_WAVE].push_back({"bgm.wav", Wave(8.0, 22050, 40)});
        a[PCM_WAVE].push_back({"se.wav", Wave(2.0, 44100, 41)});
        // Runs after the real categories are filled, since the union holds copies and would miss
        // later additions.
        for (int c = 0; c < ALL; ++c) a[ALL].insert(a[ALL].end(), a[c].begin(), a[c].end());
        return a;
    }();
    return assets;
}

size_t InputBytes(const std::vector<Asset>& files) {
    size_t n = 0;
    for (const Asset& f : files) n += f.data.size();
    return n;
}

// Members compressed as the packer stores them: compressed only when that is smaller.
std::vector<Bytes> VkaBlocks(const std::vector<Asset>& files, size_t* stored) {
    std::vector<Bytes> blocks;
    *stored = 0;
    for (const Asset& f : files) {
        Bytes block(CompressArchiveDataBound(f.data.size()));
        // The buffer starts at the worst-case bound, then shrinks to the length the codec
        // returned.
        block.resize(CompressArchiveData(f.data.data(), f.data.size(), block.data()));
        *stored += std::min(block.size(), f.data.size());
        // The compressed form is kept even where the total above counted the raw size, so the
        // decompression benchmark always has a block to decode, at the same index as its file.
        blocks.push_back(std::move(block));
    }
    return blocks;
}

// The zlib counterpart of VkaBlocks, with the same raw-size fallback in the total so that the two
// ratios are comparable.
std::vector<Bytes> ZlibBlocks(const std::vector<Asset>& files, size_t* stored) {
    std::vector<Bytes> blocks;
    *stored = 0;
    for (const Asset& f : files) {
        // Goes in as the buffer's capacity and comes back from compress2 as the compressed length.
        uLongf size = compressBound(f.data.size());
        Bytes block(size);
        compress2(block.data(), &size, f.data.data(), f.data.size(), 6);
        block.resize(size);
        *stored += std::min<size_t>(block.size(), f.data.size());
        blocks.push_back(std::move(block));
    }
    return blocks;
}

// Compresses everything once more with both codecs, outside the timed loop, to get sizes. A ratio
// of 0.25 means the members shrink to a quarter; lower is better.
void SetSizeCounters(benchmark::State& state, const std::vector<Asset>& files) {
    size_t vka = 0, zlib = 0;
    VkaBlocks(files, &vka);
    ZlibBlocks(files, &zlib);
    const double input = static_cast<double>(InputBytes(files));
    state.counters["input_KiB"] = input / 1024;
    state.counters["vka_ratio"] = vka / input;
    state.counters["zlib6_ratio"] = zlib / input;
}

void BM_VkaCompress(benchmark::State& state) {
    const auto& files = Assets()[state.range(0)];
    // One scratch buffer serves every member and is allocated before timing. It is sized for
    // members up to 16 MiB; the largest generated one is a background BMP of 921654 bytes.
    Bytes block(CompressArchiveDataBound(16 << 20));
    for (auto _ : state) {
        for (const Asset& f : files)
            benchmark::DoNotOptimize(
                CompressArchiveData(f.data.data(), f.data.size(), block.data()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * InputBytes(files)));
    state.SetLabel(kCategoryNames[state.range(0)]);
    SetSizeCounters(state, files);
}

void BM_Zlib6Compress(benchmark::State& state) {
    const auto& files = Assets()[state.range(0)];
    Bytes block(compressBound(16 << 20));
    for (auto _ : state) {
        for (const Asset& f : files) {
            // Reset for each member, because compress2 overwrites it with the previous result's
            // length.
            uLongf size = block.size();
            benchmark::DoNotOptimize(
                compress2(block.data(), &size, f.data.data(), f.data.size(), 6));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * InputBytes(files)));
    state.SetLabel(kCategoryNames[state.range(0)]);
}

// Speeds count decoded bytes, so they compare directly with memory bandwidth.
void BM_VkaDecompress(benchmark::State& state) {
    const auto& files = Assets()[state.range(0)];
    size_t stored = 0;
    const std::vector<Bytes> blocks = VkaBlocks(files, &stored);
    Bytes out(16 << 20);
    for (auto _ : state) {
        for (size_t i = 0; i < blocks.size(); ++i) {
            const int64_t n =
                DecompressArchiveData(blocks[i].data(), blocks[i].size(), out.data(), out.size());
            // Compares the decoded length with the original's; a mismatch marks the run as an
            // error instead of reporting a speed.
            if (n != static_cast<int64_t>(files[i].data.size()))
                state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * InputBytes(files)));
    state.SetLabel(kCategoryNames[state.range(0)]);
}

void BM_ZlibDecompress(benchmark::State& state) {
    const auto& files = Assets()[state.range(0)];
    size_t stored = 0;
    const std::vector<Bytes> blocks = ZlibBlocks(files, &stored);
    Bytes out(16 << 20);
    for (auto _ : state) {
        for (size_t i = 0; i < blocks.size(); ++i) {
            // Must be restored to the full capacity before each call, since uncompress replaces it
            // with the decoded length.
            uLongf size = out.size();
            uncompress(out.data(), &size, blocks[i].data(), blocks[i].size());
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * InputBytes(files)));
    state.SetLabel(kCategoryNames[state.range(0)]);
}

// The whole folder through PackArchive, the way the vka tool packs it.
void BM_PackArchiveFolder(benchmark::State& state) {
    // The process id keeps simultaneous runs out of each other's folders.
    const fs::path folder = fs::temp_directory_path() / ("vka-bench-" + std::to_string(getpid()));
    fs::create_directories(folder / "data");
    size_t input = 0, zlib = 0;
    for (const Asset& f : Assets()[ALL]) {
        // The temporary stream closes at the end of this statement, so each file is flushed before
        // packing starts. All categories share one folder, so asset names must be unique across
        // them.
        std::ofstream(folder / "data" / f.name, std::ios::binary)
            .write(reinterpret_cast<const char*>(f.data.data()),
                   static_cast<std::streamsize>(f.data.size()));
        input += f.data.size();
    }
    ZlibBlocks(Assets()[ALL], &zlib);
    const std::string source = (folder / "data").string();
    // Placed beside the data folder, not in it, so the archive never becomes part of its own
    // input.
    const std::string archive = (folder / "DATA.VKA").string();
    for (auto _ : state) {
        if (PackArchive(source.c_str(), archive.c_str(), nullptr) != 0)
            state.SkipWithError("PackArchive failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input));
    state.counters["input_KiB"] = input / 1024.0;
    // Has to be read before the folder is removed below.
    state.counters["archive_KiB"] = fs::file_size(archive) / 1024.0;
    state.counters["zlib6_members_KiB"] = zlib / 1024.0;
    fs::remove_all(folder);
}

// Registers one run per category plus the union, hence the inclusive bound.
void Categories(benchmark::internal::Benchmark* b) {
    for (int c = 0; c <= ALL; ++c) b->Arg(c);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_VkaCompress)->Apply(Categories);
BENCHMARK(BM_Zlib6Compress)->Apply(Categories);
BENCHMARK(BM_VkaDecompress)->Apply(Categories);
BENCHMARK(BM_ZlibDecompress)->Apply(Categories);
// The iteration count is fixed at three, so the library does not search for one by repeating the
// whole folder pack.
BENCHMARK(BM_PackArchiveFolder)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
