// memimg.h: MEMIMG, the engine's software image: pixels in ordinary memory with everything the
// software drawing family needs to read and write them (size, pitch, kind, format, colour key,
// palette). Owners embed the record; it owns its pixel block unless the caller supplied it.
#pragma once

#include "vaskel.h"

#include <cstdint>

struct DecodedImage;

// Pixel kinds.
constexpr int32_t MEMIMG_KIND_RGB565 = 0;    // 2 bytes; with alpha 4 bytes, alpha in bits 16-23
constexpr int32_t MEMIMG_KIND_XRGB8888 = 1;  // 4 bytes; with alpha, alpha in the top byte
constexpr int32_t MEMIMG_KIND_MASK8 = 2;     // 1 byte, one channel
constexpr int32_t MEMIMG_KIND_DEPTH16 = 3;   // 2 bytes, depth value

constexpr uint32_t MEMIMG_MARKER = 0x12345678;

struct MEMIMG {
    uint32_t marker;                // MEMIMG_MARKER while initialised, else 0
    int32_t width;                  // pixels per row
    int32_t height;                 // rows
    int32_t pitch;                  // bytes from one row to the next
    int32_t pitchShift;             // log2(pitch) when pitch is a power of two, else -1
    const PixelFormatInfo* format;  // shared per-kind format (GetMemImgFormat); never owned
    uint32_t colourKey;      // transparent value in the image's own encoding (index for palettes)
    int32_t kind;            // MEMIMG_KIND_*
    int32_t hasPalette;      // 1: one byte per pixel indexing palette
    int32_t paletteUsed;     // palette entries in use (highest index written + 1)
    int32_t hasAlpha;        // 1: pixels carry alpha
    int32_t pixelsExternal;  // 1: the caller owns pixels
    uint8_t* palette;        // current palette (paletteStore, or the parent's for a view)
    uint8_t* basePalette;    // the palette as written (basePaletteStore, or the parent's)
    uint8_t paletteStore[1024];      // 256 entries of the kind's pixel size (2 or 4 bytes)
    uint8_t basePaletteStore[1024];  // copy of the palette as it was written
    uint8_t* pixels;                 // first byte of row 0; height x pitch bytes
};

// Bytes per pixel of an initialised record (1 for palette images, 4 for kind 0 with alpha).
int32_t MemImgPixelBytes(const MEMIMG* img);
// The same from the kind and flags alone; 0 for a kind outside 0-3.
int32_t MemImgKindPixelBytes(int32_t kind, int32_t hasPalette, int32_t hasAlpha);

// The shared format of a kind with or without alpha and palette; null for a kind outside 0-3.
const PixelFormatInfo* GetMemImgFormat(int32_t kind, int32_t hasAlpha, int32_t hasPalette);

// Sets up a cleared record (optionally with pixels already pointing at the caller's memory).
// pitch -1 rounds the row up to 16 bytes. 0, or -1 when already initialised or out of memory.
int32_t InitMemImg(MEMIMG* img, int32_t width, int32_t height, int32_t pitch, uint32_t colourKey,
                   int32_t kind, int32_t hasPalette, int32_t hasAlpha);
// Clears the record and makes a direct image without alpha; kind -1 = the software screen kind.
int32_t CreateMemImg(MEMIMG* img, int32_t width, int32_t height, int32_t kind);
// The software screen's kind comes from the screen state above; it registers how to read it.
void SetMemImgScreenKind(int32_t (*kindOfScreen)());
int32_t CreateDepthMemImg(MEMIMG* img, int32_t width, int32_t height);  // kind 3
void ReleaseMemImg(MEMIMG* img);  // frees owned pixels, clears the marker; harmless when unset

// Makes view describe the rectangle of parent at (x, y); the view borrows parent's memory and
// palettes and is never released.
MEMIMG* MakeMemImgView(MEMIMG* view, MEMIMG* parent, int32_t x, int32_t y, int32_t width,
                       int32_t height);

// Writes value (in the image's encoding) into rect clipped to the image; null rect = all.
void FillMemImg(MEMIMG* img, const RECT* rect, uint32_t value);

// Copies the width x height rectangle at (srcX, srcY) of image (alpha from alphaImage when not
// null) to (dstX, dstY) of img. 0 or the conversion's negative result.
int32_t WriteImageToMemImg(const DecodedImage* image, const DecodedImage* alphaImage, MEMIMG* img,
                           int32_t srcX, int32_t srcY, int32_t width, int32_t height, int32_t dstX,
                           int32_t dstY, int32_t keyFlag);
// The reverse copy for direct kind 0 and 1 images without alpha; others are left alone.
void ReadMemImgToImage(DecodedImage* image, const MEMIMG* img, int32_t x, int32_t y, int32_t width,
                       int32_t height, int32_t dstX, int32_t dstY);
// One axis of a copy between two images: source start, destination start and length, cut to
// both sizes. False when nothing is left.
bool ClipCopyAxis(int64_t& src, int64_t& dst, int64_t& length, int64_t srcSize, int64_t dstSize);
// The image's format for conversions: a palette image's shared format holds no entries, so
// this copy carries the image's own.
void MemImgFormatWithPalette(const MEMIMG* img, PixelFormatInfo* out);
// Converts srcRect of src (all of it when null) into dst at (x, y).
int32_t CopyMemImg(MEMIMG* dst, const MEMIMG* src, const RECT* srcRect, int32_t x, int32_t y);
