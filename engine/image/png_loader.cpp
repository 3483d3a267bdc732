// png_loader.cpp: PNG pictures through libpng. The library is asked for the transformations
// that bring every PNG into one of the loaders' few formats (palette, grey, grey 16, RGB24,
// ARGB32); its rows are decoded straight into the image's tracked block.
#include "image/image_loader.h"
#include "support/tracked_memory.h"

#include <climits>
#include <csetjmp>
#include <cstring>
#include <png.h>

namespace {

// The stream the library reads from: the loader's source and the absolute end of its data.
struct PngSource {
    StreamData* source;
    int32_t end;
};

// Everything the decode may own when the library gives up; released in one place.
struct PngDecode {
    png_structp png;
    png_infop info;
    png_bytepp rows;  // tracked: one pointer per row
    uint8_t* pixels;  // tracked: the image block
    int32_t width;
    int32_t height;
    int32_t pitch;
    int32_t channels;
    int32_t colorType;
    int32_t expanded;  // tRNS or low-depth grey expansion was requested
};

// deflate cannot expand data by more than 1032:1, so a header promising more rows than the
// data can hold is refused before anything that large is allocated.
constexpr uint64_t MAX_DEFLATE_RATIO = 1032;
constexpr uint64_t ZLIB_SLACK = 4096;

[[noreturn]] void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void PngIgnoreWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep buffer, size_t length) {
    auto* in = static_cast<PngSource*>(png_get_io_ptr(png));
    StreamData* source = in->source;
    const int32_t position = source->ops.Tell(source->handle);
    if (position < 0 || position > in->end || static_cast<size_t>(in->end - position) < length) {
        png_error(png, "Read Error");
    }
    if (length == 0) return;
    if (source->ops.Read(buffer, 1, length, source->handle) != length) {
        png_error(png, "Read Error");
    }
}

// True when a picture of these IHDR values could come out of `available` compressed bytes.
bool PlausibleSize(png_uint_32 width, png_uint_32 height, int bitDepth, int colorType,
                   int32_t available) {
    uint64_t channels = 1;
    if (colorType == PNG_COLOR_TYPE_RGB) channels = 3;
    if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA) channels = 2;
    if (colorType == PNG_COLOR_TYPE_RGB_ALPHA) channels = 4;
    const uint64_t rowBits = static_cast<uint64_t>(width) * channels * bitDepth;
    const uint64_t raw = ((rowBits + 7) / 8 + 1) * height;
    return raw <= static_cast<uint64_t>(available) * MAX_DEFLATE_RATIO + ZLIB_SLACK;
}

// The part of the decode that the library may leave by longjmp. Only plain data lives in this
// frame; whatever it allocates is recorded in *d so the caller can release it. 0 or -1.
int32_t DecodePng(PngDecode* d, PngSource* in) {
    if (setjmp(png_jmpbuf(d->png)) != 0) return -1;

    png_set_user_limits(d->png, MAX_IMAGE_DIMENSION, MAX_IMAGE_DIMENSION);
    png_set_read_fn(d->png, in, PngRead);
    png_set_sig_bytes(d->png, 0);
    png_read_info(d->png, d->info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int interlace = 0;
    png_get_IHDR(d->png, d->info, &width, &height, &bitDepth, &colorType, &interlace, nullptr,
                 nullptr);
    const int32_t start = in->source->ops.Tell(in->source->handle);
    if (!PlausibleSize(width, height, bitDepth, colorType, in->end - start)) return -1;

    png_set_strip_16(d->png);
    if (bitDepth < 8) {
        png_set_packing(d->png);
        png_set_packswap(d->png);
    }
    const bool hasTrns = png_get_valid(d->png, d->info, PNG_INFO_tRNS) != 0;
    if ((colorType == PNG_COLOR_TYPE_GRAY && bitDepth <= 8) || hasTrns) {
        png_set_expand(d->png);
        d->expanded = 1;
    }
    png_set_bgr(d->png);
    png_set_interlace_handling(d->png);
    png_read_update_info(d->png, d->info);

    const size_t rowBytes = png_get_rowbytes(d->png, d->info);
    if (rowBytes == 0 || rowBytes > static_cast<size_t>(INT32_MAX) / height) return -1;
    d->width = static_cast<int32_t>(width);
    d->height = static_cast<int32_t>(height);
    d->pitch = static_cast<int32_t>(rowBytes);
    d->channels = png_get_channels(d->png, d->info);
    d->colorType = colorType;

    const size_t tableBytes = sizeof(png_bytep) * height;
    d->rows =
        static_cast<png_bytepp>(TrackedAlloc(static_cast<int32_t>(tableBytes), __FILE__, __LINE__));
    if (d->rows == nullptr) return -1;
    d->pixels = static_cast<uint8_t*>(
        TrackedAlloc(static_cast<int32_t>(rowBytes * height), __FILE__, __LINE__));
    if (d->pixels == nullptr) return -1;
    for (png_uint_32 y = 0; y < height; ++y) d->rows[y] = d->pixels + rowBytes * y;

    png_read_image(d->png, d->rows);
    png_read_end(d->png, nullptr);

    TrackedFree(d->rows);
    d->rows = nullptr;
    return 0;
}

// The image format for what DecodePng produced.
void SetPngFormat(PngDecode* d, PixelFormatInfo* format) {
    if (d->colorType == PNG_COLOR_TYPE_PALETTE && !d->expanded) {
        SetFormatPalette8(format);
        std::memset(format->palette, 0, sizeof(format->palette));
        png_colorp palette = nullptr;
        int count = 0;
        if (png_get_PLTE(d->png, d->info, &palette, &count) != 0 && palette != nullptr) {
            if (count > 256) count = 256;
            for (int i = 0; i < count; ++i) {
                format->palette[i][0] = palette[i].blue;
                format->palette[i][1] = palette[i].green;
                format->palette[i][2] = palette[i].red;
            }
        }
        return;
    }
    if (d->colorType != PNG_COLOR_TYPE_GRAY && d->colorType != PNG_COLOR_TYPE_GRAY_ALPHA) {
        if (d->channels == 4) {
            SetFormatARGB32(format);
        } else {
            SetFormatRGB24(format);
        }
        return;
    }
    if (d->pitch / 2 < d->width) {
        SetFormatGrey8(format);
        return;
    }
    // Grey with a second byte (its alpha): the grey byte gives all three colours and the
    // second byte is filler, so these pictures draw opaque.
    SetPixelFormatInfo(format, 16, 0x00FF, 0x00FF, 0x00FF, 0);
}

}  // namespace

int32_t LoadPng(StreamData* source, DecodedImage* image) {
    PngSource in{source, 0};
    const int32_t start = source->ops.Tell(source->handle);
    source->ops.Seek(source->handle, 0, STREAM_SEEK_END);
    in.end = source->ops.Tell(source->handle);
    source->ops.Seek(source->handle, start, STREAM_SEEK_SET);
    if (start < 0 || in.end < start) return -1;

    PngDecode d;
    std::memset(&d, 0, sizeof(d));
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngIgnoreWarning);
    if (d.png == nullptr) return -1;
    d.info = png_create_info_struct(d.png);
    if (d.info == nullptr) {
        png_destroy_read_struct(&d.png, nullptr, nullptr);
        return -1;
    }

    const int32_t result = DecodePng(&d, &in);
    if (result == 0) {
        SetPngFormat(&d, &image->format);
        image->width = d.width;
        image->height = d.height;
        image->pitch = d.pitch;
        image->pixels = d.pixels;
    } else {
        TrackedFree(d.rows);
        TrackedFree(d.pixels);
    }
    png_destroy_read_struct(&d.png, &d.info, nullptr);
    return result;
}
