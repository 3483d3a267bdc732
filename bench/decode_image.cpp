// DecodeImage over a memory stream against the bare libraries decoding the same bytes: a
// 640x480 photo-like JPEG (quality 90) and a 640x480 game-art PNG with alpha. The engine's
// loaders should cost little beyond the library's own decode.
#include "file/stream_functions.h"
#include "image/image_loader.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <png.h>
#include <random>
#include <vector>

namespace {

// The encoders and the bare decoders take their row strides and buffer sizes from these two
// values, not from the decoded headers.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Smooth lighting with sensor-like noise: what a photograph looks like to a JPEG coder.
std::vector<uint8_t> PhotoLikeRgb() {
    std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
    std::mt19937 random(1234);
    std::normal_distribution<float> noise(0.0f, 6.0f);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float fx = x / float(kWidth);
            const float fy = y / float(kHeight);
            // Stays between 0 and 1. At the centre pixel fx and fy are 0.5, the sine of 4.5 is
            // about -0.98 and light is about 0.01, so the base colour is roughly 41, 135, 91.
            const float light = 0.5f + 0.5f * std::sin(fx * 6.0f + fy * 3.0f);
            const float base[3] = {40 + 180 * fx * light, 60 + 150 * fy,
                                   90 + 120 * (1 - fx) * light};
            for (int c = 0; c < 3; ++c) {
                const float v = base[c] + noise(random);
                // The noise has no bound, and converting a float outside 0 to 255 to uint8_t is
                // undefined, so the value is clamped before the cast.
                rgb[(static_cast<size_t>(y) * kWidth + x) * 3 + c] =
                    static_cast<uint8_t>(std::fmin(255.0f, std::fmax(0.0f, v)));
            }
        }
    }
    return rgb;
}

// Flat-coloured tiles, outlined discs and a transparent sky: what a game's sprite sheet holds.
std::vector<uint8_t> GameArtRgba() {
    // The zero fill is the sky: pixels that neither tile nor disc touches keep alpha 0.
    std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4, 0);
    static const uint8_t kPalette[6][3] = {{200, 60, 40}, {60, 160, 70}, {240, 200, 60},
                                           {70, 90, 200}, {150, 90, 50}, {230, 230, 230}};
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &rgba[(static_cast<size_t>(y) * kWidth + x) * 4];
            if (y >= kHeight / 3) {  // ground tiles with a two-tone pattern
                // Pixel (100, 200) lies in tile column 3, row 6; 9 % 6 picks entry 3, the blue
                // one.
                const int tile = ((x / 32) + (y / 32)) % 6;
                // The top and left two pixels of each tile are darker by 40. The smallest palette
                // value is 40, so the subtraction below cannot go under 0.
                const int shade = ((x % 32) < 2 || (y % 32) < 2) ? 40 : 0;
                for (int c = 0; c < 3; ++c) p[c] = uint8_t(kPalette[tile][c] - shade);
                p[3] = 255;
            }
            // Outlined discs (sprites) every 80 pixels.
            const int cx = (x / 80) * 80 + 40;
            const int cy = (y / 80) * 80 + 40;
            // Squared distance from the centre of the pixel's 80 x 80 cell, compared with squared
            // radii to spare a square root. Radius 30 in such a cell keeps neighbouring discs
            // apart.
            const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            if (d2 < 30 * 30) {
                // The ring beyond radius 27 is the dark outline, about three pixels wide. Discs
                // are drawn after the ground and replace it.
                const bool outline = d2 > 27 * 27;
                const int colour = (x / 80 + 2 * (y / 80)) % 6;
                for (int c = 0; c < 3; ++c) p[c] = outline ? 20 : kPalette[colour][c];
                p[3] = 255;
            }
        }
    }
    return rgba;
}

std::vector<uint8_t> EncodeJpeg(const std::vector<uint8_t>& rgb) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0, libjpeg allocates the output itself and enlarges it as
    // needed; the caller must free it.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that has to be set before this call.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and selects the row.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(rgb.data()) + cinfo.next_scanline * kWidth * 3;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The buffer pointer and size are final only after jpeg_finish_compress, so the copy comes
    // after it and before the free.
    std::vector<uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    free(buffer);
    return bytes;
}

// libpng hands over its output in pieces, so each call appends to the vector registered as the io
// pointer.
void AppendPngBytes(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so this must be in place before the calls that
    // write. A failed encode gives an empty vector.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &bytes, AppendPngBytes, nullptr);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < kHeight; ++y) {
        png_write_row(png, const_cast<uint8_t*>(rgba.data()) + static_cast<size_t>(y) * kWidth * 4);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// Encoded once, on the first call. The engine and bare-library benchmarks then decode the very
// same bytes, and the encoding happens ahead of their loops.
const std::vector<uint8_t>& JpegBytes() {
    static const std::vector<uint8_t> bytes = EncodeJpeg(PhotoLikeRgb());
    return bytes;
}

const std::vector<uint8_t>& PngBytes() {
    static const std::vector<uint8_t> bytes = EncodePng(GameArtRgba());
    return bytes;
}

void DecodeThroughEngine(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    for (auto _ : state) {
        MemoryStream* memory = OpenMemoryStream(bytes.data(), static_cast<int32_t>(bytes.size()));
        // Pairs a copy of the memory stream's function table with the stream pointer held as an
        // integer handle, the form in which Close gets it back below.
        StreamData source{*GetMemoryStreamDataOps(), reinterpret_cast<uintptr_t>(memory)};
        DecodedImage image{};
        // SkipWithError does not leave the loop body, so the release and close below still run for
        // this iteration.
        if (DecodeImageFromStream(&source, &image) != 0) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image.pixels);
        ReleaseImage(&image);
        source.ops.Close(source.handle);
    }
    state.SetLabel(std::to_string(bytes.size()) + " bytes");
}

void BM_DecodeImageJpeg(benchmark::State& state) { DecodeThroughEngine(state, JpegBytes()); }
void BM_DecodeImagePng(benchmark::State& state) { DecodeThroughEngine(state, PngBytes()); }

void BM_LibjpegRaw(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = JpegBytes();
    // Allocated once outside the loop, so the bare decode is timed without the cost of its pixel
    // memory. Three bytes per pixel fit libjpeg's default RGB output for a colour JPEG.
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 3);
    for (auto _ : state) {
        jpeg_decompress_struct cinfo{};
        jpeg_error_mgr error{};
        cinfo.err = jpeg_std_error(&error);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
        jpeg_read_header(&cinfo, TRUE);
        jpeg_start_decompress(&cinfo);
        // output_scanline moves on with each row read. All rows must be read before
        // jpeg_finish_decompress, which treats an early call as an error.
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = pixels.data() + static_cast<size_t>(cinfo.output_scanline) * kWidth * 3;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(pixels.data());
    }
}

// A cursor over the PNG bytes. position never exceeds size, because ReadPngBytes checks before
// advancing, so size - position cannot wrap.
struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t position;
};

void ReadPngBytes(png_structp png, png_bytep out, size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // png_error does not return; it jumps to the setjmp point in BM_LibpngRaw, so the copy never
    // runs past the data.
    if (reader->size - reader->position < length) png_error(png, "short");
    std::memcpy(out, reader->data + reader->position, length);
    reader->position += length;
}

void BM_LibpngRaw(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = PngBytes();
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    std::vector<png_bytep> rows(kHeight);
    // The row pointers are reused by every iteration and stay valid because pixels is never
    // resized.
    for (int y = 0; y < kHeight; ++y) rows[y] = pixels.data() + static_cast<size_t>(y) * kWidth * 4;
    for (auto _ : state) {
        MemoryReader reader{bytes.data(), bytes.size(), 0};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // Set again for each iteration, since the jump buffer belongs to the png struct just
        // created.
        if (setjmp(png_jmpbuf(png)) != 0) {
            png_destroy_read_struct(&png, &info, nullptr);
            state.SkipWithError("libpng failed");
            break;
        }
        png_set_read_fn(png, &reader, ReadPngBytes);
        png_read_info(png, info);
        // Requested before png_read_update_info, which applies the chosen transformations to the
        // row layout. Pixels come out as B, G, R, A.
        png_set_bgr(png);
        png_read_update_info(png, info);
        png_read_image(png, rows.data());
        // Reads through to the end of the file; the null info means that trailing chunks are not
        // stored.
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
}

}  // namespace

BENCHMARK(BM_DecodeImageJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeImagePng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngRaw)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
