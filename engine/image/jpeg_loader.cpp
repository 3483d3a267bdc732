// jpeg_loader.cpp: JPEG pictures through libjpeg. The library reads through a source manager
// over the loader's stream; grey pictures give the grey palette format and colour pictures
// RGB24 (blue first in memory).
#include "image/image_loader.h"
#include "support/tracked_memory.h"

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace {

constexpr size_t JPEG_INPUT_BUFFER_SIZE = 4096;
// Ceiling for the library's own working memory (progressive coefficient buffers and the like),
// so a hostile header cannot make it allocate without bound.
constexpr long JPEG_MAX_WORKING_MEMORY = 1L << 30;
// Rows handed to one jpeg_read_scanlines call; the library's own row group is at most 4.
constexpr int JPEG_ROWS_PER_READ = 16;

struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// The source record: the library's source manager first, then our state. Allocated from the
// decompressor's permanent pool, so it goes away with the decompressor.
struct JpegSource {
    jpeg_source_mgr pub;
    StreamData* source;
    int32_t end;  // absolute end of the data
    JOCTET* buffer;
    boolean startOfFile;
};

struct JpegDecode {
    jpeg_decompress_struct cinfo;
    JpegErrorManager error;
    StreamData* source;
    int32_t end;
    uint8_t* pixels;  // tracked: the image block
    int32_t width;
    int32_t height;
    int32_t pitch;
    int32_t components;
};

[[noreturn]] void JpegFail(j_common_ptr cinfo) {
    auto* error = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    std::longjmp(error->jump, 1);
}

// Warnings and trace messages are dropped: a damaged picture is not worth a console line.
void JpegIgnoreMessage(j_common_ptr, int) {}
void JpegIgnoreOutput(j_common_ptr) {}

void JpegInitSource(j_decompress_ptr cinfo) {
    reinterpret_cast<JpegSource*>(cinfo->src)->startOfFile = TRUE;
}

boolean JpegFillInput(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
    StreamData* source = src->source;
    const int32_t position = source->ops.Tell(source->handle);
    size_t count = 0;
    if (position >= 0 && position < src->end) {
        size_t left = static_cast<size_t>(src->end - position);
        if (left > JPEG_INPUT_BUFFER_SIZE) left = JPEG_INPUT_BUFFER_SIZE;
        count = source->ops.Read(src->buffer, 1, left, source->handle);
        if (count > left) count = 0;  // an invalid handle reports (size_t)-1
    }
    if (count == 0) {
        if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // Cut short: end the picture here and let the library fill what is missing.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        count = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = count;
    src->startOfFile = FALSE;
    return TRUE;
}

void JpegSkipInput(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* pub = cinfo->src;
    while (static_cast<size_t>(count) > pub->bytes_in_buffer) {
        count -= static_cast<long>(pub->bytes_in_buffer);
        JpegFillInput(cinfo);
    }
    pub->next_input_byte += count;
    pub->bytes_in_buffer -= static_cast<size_t>(count);
}

void JpegTermSource(j_decompress_ptr) {}

void InstallSource(JpegDecode* d) {
    auto* src = static_cast<JpegSource*>(d->cinfo.mem->alloc_small(
        reinterpret_cast<j_common_ptr>(&d->cinfo), JPOOL_PERMANENT, sizeof(JpegSource)));
    src->buffer = static_cast<JOCTET*>(d->cinfo.mem->alloc_small(
        reinterpret_cast<j_common_ptr>(&d->cinfo), JPOOL_PERMANENT, JPEG_INPUT_BUFFER_SIZE));
    src->pub.init_source = JpegInitSource;
    src->pub.fill_input_buffer = JpegFillInput;
    src->pub.skip_input_data = JpegSkipInput;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = JpegTermSource;
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
    src->source = d->source;
    src->end = d->end;
    src->startOfFile = TRUE;
    d->cinfo.src = &src->pub;
}

// Swaps red and blue of each three-byte pixel in place.
void SwapRedBlue(uint8_t* row, size_t pixels) {
    for (size_t x = 0; x < pixels; ++x, row += 3) {
        const uint8_t red = row[0];
        row[0] = row[2];
        row[2] = red;
    }
}

// The part of the decode that the library may leave by longjmp. Only plain data lives in this
// frame; whatever it allocates is recorded in *d so the caller can release it. 0 or -1.
int32_t DecodeJpeg(JpegDecode* d) {
    if (setjmp(d->error.jump) != 0) return -1;

    jpeg_create_decompress(&d->cinfo);
    d->cinfo.mem->max_memory_to_use = JPEG_MAX_WORKING_MEMORY;
    InstallSource(d);
    jpeg_read_header(&d->cinfo, TRUE);
    if (d->cinfo.image_width > static_cast<JDIMENSION>(MAX_IMAGE_DIMENSION) ||
        d->cinfo.image_height > static_cast<JDIMENSION>(MAX_IMAGE_DIMENSION)) {
        return -1;
    }
    // Colour pictures come out blue first, as the image format wants them.
    bool swapInPlace = false;
    if (d->cinfo.out_color_space == JCS_RGB) {
#ifdef JCS_EXTENSIONS
        d->cinfo.out_color_space = JCS_EXT_BGR;
#else
        swapInPlace = true;
#endif
    }
    jpeg_start_decompress(&d->cinfo);

    // Only one- and three-component output fits the loader's formats; CMYK and YCCK are
    // refused rather than squeezed into three bytes.
    const int components = d->cinfo.output_components;
    if (components != 1 && components != 3) return -1;
    const size_t rowBytes = static_cast<size_t>(d->cinfo.output_width) * components;
    const size_t height = d->cinfo.output_height;
    if (rowBytes == 0 || height == 0 ||
        rowBytes > static_cast<size_t>(MAX_DECODED_IMAGE_BYTES) / height) {
        return -1;
    }
    d->pixels = static_cast<uint8_t*>(
        TrackedAlloc(static_cast<int32_t>(rowBytes * height), __FILE__, __LINE__));
    if (d->pixels == nullptr) return -1;

    JSAMPROW rows[JPEG_ROWS_PER_READ];
    while (d->cinfo.output_scanline < d->cinfo.output_height) {
        const JDIMENSION first = d->cinfo.output_scanline;
        JDIMENSION wanted = d->cinfo.output_height - first;
        if (wanted > JPEG_ROWS_PER_READ) wanted = JPEG_ROWS_PER_READ;
        for (JDIMENSION i = 0; i < wanted; ++i) rows[i] = d->pixels + rowBytes * (first + i);
        const JDIMENSION got = jpeg_read_scanlines(&d->cinfo, rows, wanted);
        if (got == 0) return -1;  // our source never suspends; no progress means trouble
        if (swapInPlace) {
            for (JDIMENSION i = 0; i < got; ++i) SwapRedBlue(rows[i], d->cinfo.output_width);
        }
    }
    jpeg_finish_decompress(&d->cinfo);

    d->width = static_cast<int32_t>(d->cinfo.output_width);
    d->height = static_cast<int32_t>(height);
    d->pitch = static_cast<int32_t>(rowBytes);
    d->components = components;
    return 0;
}

}  // namespace

int32_t LoadJpeg(StreamData* source, DecodedImage* image) {
    const int32_t start = source->ops.Tell(source->handle);
    source->ops.Seek(source->handle, 0, STREAM_SEEK_END);
    const int32_t end = source->ops.Tell(source->handle);
    source->ops.Seek(source->handle, start, STREAM_SEEK_SET);
    if (start < 0 || end < start) return -1;

    JpegDecode decode;
    std::memset(&decode, 0, sizeof(decode));
    JpegDecode* d = &decode;
    d->source = source;
    d->end = end;
    d->cinfo.err = jpeg_std_error(&d->error.pub);
    d->error.pub.error_exit = JpegFail;
    d->error.pub.emit_message = JpegIgnoreMessage;
    d->error.pub.output_message = JpegIgnoreOutput;

    const int32_t result = DecodeJpeg(d);
    if (result == 0) {
        if (d->components == 1) {
            SetFormatGrey8(&image->format);
        } else {
            SetFormatRGB24(&image->format);
        }
        image->width = d->width;
        image->height = d->height;
        image->pitch = d->pitch;
        image->pixels = d->pixels;
    } else {
        TrackedFree(d->pixels);
    }
    jpeg_destroy_decompress(&d->cinfo);
    return result;
}
