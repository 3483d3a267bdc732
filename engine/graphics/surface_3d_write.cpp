// surface_3d_write.cpp: pictures into the textures of a texture graph, converted into each
// texture's format through a lock of the texture's kept pixels.
#include "graphics/surface_3d.h"

#include "graphics/surface_data.h"
#include "image/decoded_image.h"
#include "software/memimg.h"

#include <algorithm>

namespace {

// Copies a rectangle of a decoded picture into the pieces of a texture graph, converting pixels on
// the way. TransferImageToTextures checks the picture once and hands the pieces one by one to
// WritePiece, which clips, locks the piece's place in its texture storage, converts and unlocks.
// Pieces may share a texture, so a write stays inside the piece's own u0, v0, width and height.
// The outermost unlock raises the storage's texelVersion, by which a device copy can notice the
// new texels.
bool UsableImage(const DecodedImage* image) {
    return image != nullptr && image->pixels != nullptr && image->width > 0 && image->height > 0 &&
           image->format.pixelBytes >= 1 && image->format.pixelBytes <= 4 &&
           static_cast<int64_t>(image->pitch) >=
               static_cast<int64_t>(image->width) * image->format.pixelBytes;
}

int32_t WritePiece(const DecodedImage* image, const DecodedImage* alphaImage, const RECT& rect,
                   const Surface3D& piece) {
    SurfaceDataRecord* data = GetSurfaceData(piece.surfaceData);
    if (data == nullptr) return -1;
    // The piece's rectangle of the picture, cut to the picture and to the piece.
    int64_t sx = static_cast<int64_t>(rect.left) + piece.x, sy = static_cast<int64_t>(rect.top) + piece.y;
    int64_t dx = piece.u0, dy = piece.v0;
    // The rectangle's right edge also limits the width: with left 10, right 110 and a piece at x
    // 64 that is 64 wide, sx is 74 and w is min(64, 36) = 36.
    int64_t w = std::min<int64_t>(piece.width, static_cast<int64_t>(rect.right) - sx);
    int64_t h = std::min<int64_t>(piece.height, static_cast<int64_t>(rect.bottom) - sy);
    // A piece the rectangle does not reach counts as success, so the transfer goes on to the next
    // piece.
    if (w <= 0 || h <= 0) return 0;
    if (!ClipCopyAxis(sx, dx, w, image->width, piece.u0 + piece.width) ||
        !ClipCopyAxis(sy, dy, h, image->height, piece.v0 + piece.height)) {
        return 0;
    }
    const RECT src{static_cast<int32_t>(sx), static_cast<int32_t>(sy), static_cast<int32_t>(sx + w),
                   static_cast<int32_t>(sy + h)};
    // The alpha picture may be smaller than the colour picture as long as it reaches the source
    // rectangle's right and bottom edges.
    if (alphaImage != nullptr &&
        (!UsableImage(alphaImage) || alphaImage->width < src.right || alphaImage->height < src.bottom)) {
        return -1;
    }
    const RECT lockRect{static_cast<int32_t>(dx), static_cast<int32_t>(dy), static_cast<int32_t>(dx + w),
                        static_cast<int32_t>(dy + h)};
    int32_t pitch = 0;
    uint8_t* pixels = nullptr;
    const PixelFormatInfo* format = nullptr;
    if (LockSurfaceData(piece.surfaceData, &pitch, &pixels, 1, &lockRect, &format) != 0 ||
        format == nullptr) {
        return -1;
    }
    const bool alpha = alphaImage != nullptr;
    // Textures with alpha show a picture without it through the alpha test: the key's texels
    // get alpha 0.
    const int32_t alphaFromKey =
        format->alphaMask != 0 && image->format.alphaWidth == 0 && !alpha ? 1 : 0;
    // The lock was taken on lockRect, so pixels already points at its corner and the destination
    // offset is 0, 0.
    const int32_t result = ConvertImageRect(
        pixels, pitch, format, image->pixels, image->pitch, &image->format,
        alpha ? alphaImage->pixels : nullptr, alpha ? alphaImage->pitch : 0,
        alpha ? &alphaImage->format : nullptr, 0, 0, &src, 0, alphaFromKey, data->colourKey, 0, 0, 0,
        0);
    // Unlocking comes before the result is checked, so a failed conversion does not leave this
    // lock behind.
    UnlockSurfaceData(piece.surfaceData);
    if (result < 0) return -1;
    SetSurfaceColourKey(piece.surfaceData);
    return 0;
}

}  // namespace

int32_t TransferImageToTextures(const DecodedImage* image, const DecodedImage* alphaImage,
                                const RECT* rect, Handle graph) {
    const GraphRecord* record = GetGraphRecord(graph);
    if (record == nullptr || !UsableImage(image)) return -1;
    const RECT whole{0, 0, image->width, image->height};
    const RECT& r = rect != nullptr ? *rect : whole;
    for (int32_t i = 0; i < record->pieceCount && i < GRAPH_PIECE_MAX; ++i) {
        const Surface3D* piece = GetSurface3D(record->pieces[i]);
        // The first failure ends the transfer; pieces written before it keep their new texels.
        if (piece == nullptr || WritePiece(image, alphaImage, r, *piece) != 0) return -1;
    }
    return 0;
}
