// png_writer.cpp: PNG files through libpng. Each row is converted into 8-bit blue, green, red
// (and alpha) with ConvertImageRect and handed to the library, which swaps it into the file's
// red, green, blue order; the bytes go out through the platform's file service.
#include "image/png_writer.h"

#include "support/tracked_memory.h"

#include "platform/file/file.h"

#include <csetjmp>
#include <png.h>

namespace {

// Everything the encode may own when the library gives up; released in one place.
struct PngEncode {
    png_structp png;
    png_infop info;
    uint8_t* row;  // tracked: one converted row
    PlatformFile file;
};

[[noreturn]] void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void PngIgnoreWarning(png_structp, png_const_charp) {}

void PngWrite(png_structp png, png_bytep data, size_t length) {
    const auto* e = static_cast<const PngEncode*>(png_get_io_ptr(png));
    if (PlatformWriteFile(e->file, data, length) != static_cast<int64_t>(length)) {
        png_error(png, "Write Error");
    }
}

void PngFlush(png_structp) {}

// The part of the encode that the library may leave by longjmp. Only plain data lives in this
// frame. 0 or -1.
int32_t EncodePng(PngEncode* e, const DecodedImage* image, const PixelFormatInfo* rowFormat,
                  int32_t channels) {
    if (setjmp(png_jmpbuf(e->png)) != 0) return -1;

    png_set_write_fn(e->png, e, PngWrite, PngFlush);
    // Captures are taken often and compared, not shipped: speed before size.
    png_set_compression_level(e->png, 1);
    png_set_IHDR(e->png, e->info, static_cast<png_uint_32>(image->width),
                 static_cast<png_uint_32>(image->height), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(e->png, e->info);
    png_set_bgr(e->png);
    for (int32_t y = 0; y < image->height; ++y) {
        const RECT source{0, y, image->width, y + 1};
        ConvertImageRect(e->row, image->width * channels, rowFormat, image->pixels, image->pitch,
                         &image->format, nullptr, 0, nullptr, 0, 0, &source, 0, 0, 0, 0, 0, 0, 0);
        png_write_row(e->png, e->row);
    }
    png_write_end(e->png, e->info);
    return 0;
}

bool Writable(const DecodedImage* image) {
    if (image == nullptr || image->pixels == nullptr) return false;
    if (image->width <= 0 || image->height <= 0 || image->width > MAX_IMAGE_DIMENSION ||
        image->height > MAX_IMAGE_DIMENSION) {
        return false;
    }
    const int32_t depth = image->format.ColorBitDepth;
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32) return false;
    const int64_t rowBytes = static_cast<int64_t>(image->width) * (depth / 8);
    return image->pitch >= rowBytes;
}

}  // namespace

int32_t SaveImageToPng(const DecodedImage* image, const char* path) {
    if (path == nullptr || path[0] == '\0' || !Writable(image)) return -1;
    const bool alpha = image->format.alphaMask != 0;
    const int32_t channels = alpha ? 4 : 3;
    PixelFormatInfo rowFormat{};
    if (alpha) {
        SetFormatARGB32(&rowFormat);
    } else {
        SetFormatRGB24(&rowFormat);
    }

    PngEncode e{};
    e.file = PLATFORM_INVALID_FILE;
    e.row = static_cast<uint8_t*>(TrackedAlloc(image->width * channels, __FILE__, __LINE__));
    if (e.row == nullptr) return -1;
    e.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngIgnoreWarning);
    e.info = e.png != nullptr ? png_create_info_struct(e.png) : nullptr;
    if (e.info != nullptr) {
        e.file = PlatformOpenFile(path, PLATFORM_FILE_WRITE, PLATFORM_SHARE_NONE,
                                  PLATFORM_CREATE_ALWAYS);
    }
    int32_t result = -1;
    if (e.file != PLATFORM_INVALID_FILE) result = EncodePng(&e, image, &rowFormat, channels);

    if (e.png != nullptr) png_destroy_write_struct(&e.png, e.info != nullptr ? &e.info : nullptr);
    TrackedFree(e.row);
    if (e.file != PLATFORM_INVALID_FILE) {
        PlatformCloseFile(e.file);
        // A half-written file would pass for a capture.
        if (result != 0) PlatformDeleteFile(path);
    }
    return result;
}
