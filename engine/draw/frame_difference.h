// frame_difference.h: what a software frame changed since the last one shown in the window.
// The presenters keep a copy of the frame they last showed; while the window still shows it
// (the platform's shown tag has not moved and the frame lands in the same place), only the
// bands of rows that differ need converting, writing and showing.
#pragma once

#include "vaskel.h"

#include "software/memimg.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class FrameDifference {
public:
    // Rectangles of image (image coordinates, the top-left w x h) that differ from the frame last
    // remembered for the same place, format and tag; the whole area when there is no such frame.
    // The copy takes the new rows.
    std::vector<RECT> Changes(const MEMIMG& image, int32_t w, int32_t h, const RECT& destination,
                              const void* format, uint64_t tag);
    // The window's tag once the changes were shown; the next frame must find it unchanged.
    void Shown(uint64_t tag);
    void Forget();

private:
    std::vector<uint8_t> copy_;
    bool valid_ = false;
    int32_t width_ = 0, height_ = 0, kind_ = -1;
    size_t rowBytes_ = 0;
    RECT destination_{0, 0, 0, 0};
    const void* format_ = nullptr;
    uint64_t tag_ = 0;
};
