// frame_difference.cpp: the row comparison behind FrameDifference. A frame is compared with the
// copy row by row; a row that differs is narrowed to the columns between its first and last
// differing pixel, and runs of such rows become one band with the union of their columns.
#include "draw/frame_difference.h"

#include <algorithm>
#include <cstring>

namespace {

// More bands than this are joined into their neighbours: each one is a separate transfer to
// the display server.
constexpr size_t kMaxBands = 16;
// Frames larger than this are not copied; they are shown whole every time.
constexpr size_t kMaxCopyBytes = 64u << 20;

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// First and one past the last differing byte of two rows known to differ.
void DifferingBytes(const uint8_t* a, const uint8_t* b, size_t n, size_t* first, size_t* last) {
    size_t i = 0;
    uint64_t x, y;
    while (i + 8 <= n) {
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) break;
        i += 8;
    }
    while (i < n && a[i] == b[i]) ++i;
    size_t j = n;
    while (j >= i + 8) {
        std::memcpy(&x, a + j - 8, 8);
        std::memcpy(&y, b + j - 8, 8);
        if (x != y) break;
        j -= 8;
    }
    while (j > i && a[j - 1] == b[j - 1]) --j;
    *first = i;
    *last = j;
}

}  // namespace

std::vector<RECT> FrameDifference::Changes(const MEMIMG& image, int32_t w, int32_t h,
                                           const RECT& destination, const void* format,
                                           uint64_t tag) {
    const RECT whole{0, 0, w, h};
    const int32_t bytes = MemImgPixelBytes(&image);
    const size_t rowBytes = static_cast<size_t>(w) * static_cast<size_t>(bytes);
    if (w <= 0 || h <= 0 || bytes <= 0 || rowBytes * static_cast<size_t>(h) > kMaxCopyBytes) {
        Forget();
        return {whole};
    }
    const bool same = valid_ && width_ == w && height_ == h && kind_ == image.kind &&
                      rowBytes_ == rowBytes && format_ == format && tag_ == tag &&
                      SameRect(destination_, destination);
    if (!same) {
        copy_.resize(rowBytes * static_cast<size_t>(h));
        for (int32_t y = 0; y < h; ++y) {
            std::memcpy(copy_.data() + static_cast<size_t>(y) * rowBytes,
                        image.pixels + static_cast<ptrdiff_t>(y) * image.pitch, rowBytes);
        }
        width_ = w;
        height_ = h;
        kind_ = image.kind;
        rowBytes_ = rowBytes;
        format_ = format;
        destination_ = destination;
        valid_ = false;  // until Shown
        return {whole};
    }
    valid_ = false;
    std::vector<RECT> bands;
    bool open = false;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = image.pixels + static_cast<ptrdiff_t>(y) * image.pitch;
        uint8_t* kept = copy_.data() + static_cast<size_t>(y) * rowBytes;
        if (std::memcmp(row, kept, rowBytes) == 0) {
            open = false;
            continue;
        }
        size_t first = 0, last = 0;
        DifferingBytes(row, kept, rowBytes, &first, &last);
        const auto left = static_cast<int32_t>(first / static_cast<size_t>(bytes));
        const auto right = static_cast<int32_t>((last + static_cast<size_t>(bytes) - 1) /
                                                static_cast<size_t>(bytes));
        std::memcpy(kept + first, row + first, last - first);
        if (!open && bands.size() == kMaxBands) open = true;  // join the last band
        if (open) {
            RECT& band = bands.back();
            band.left = std::min(band.left, left);
            band.right = std::max(band.right, right);
            band.bottom = y + 1;
        } else {
            bands.push_back(RECT{left, y, right, y + 1});
            open = true;
        }
    }
    return bands;
}

void FrameDifference::Shown(uint64_t tag) {
    tag_ = tag;
    valid_ = true;
}

void FrameDifference::Forget() {
    valid_ = false;
    copy_.clear();
    copy_.shrink_to_fit();
}
