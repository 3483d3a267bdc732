// graph_derive.cpp: derived graphs, windows onto a rectangle of another graph's pixels that
// share its storage.
#include "graphics/graph.h"
#include "graphics/surface_2d.h"
#include "graphics/surface_3d.h"
#include "support/log.h"

#include <cstring>

namespace {

// One 2D surface over the parent's storage at (x, y) of the parent.
int32_t SharePieces(GraphRecord* derived, const GraphRecord* parent, int32_t x, int32_t y) {
    // Textures are shared by graph handle, so the derived record must already have its handle and
    // its clipped size.
    if (parent->attributes.textureFlag != 0) {
        return DeriveGraphTextures(derived->handle, x, y, derived->width, derived->height,
                                   parent->handle);
    }
    // Fails when the parent's storage has been released, as there is nothing to share.
    if (parent->pieceCount < 1) return -1;
    const Surface2D* source = GetSurface2D(parent->pieces[0]);
    if (source == nullptr) return -1;
    // The parent may itself be a derived graph, so its own storage position is added: a parent at
    // storageX 32 with x 8 gives 40.
    const Handle piece = AddSurface2D(derived->width, derived->height, 0, 0, source->creationValue,
                                      parent->pieces[0], source->storageX + x, source->storageY + y,
                                      parent->attributes);
    if (piece < 0) return -1;
    derived->pieces[0] = piece;
    derived->pieceCount = 1;
    return 0;
}

}  // namespace

Handle DeriveGraphInternal(int32_t x, int32_t y, int32_t width, int32_t height,
                           Handle parentHandle) {
    const GraphRecord* parent = GetGraphRecord(parentHandle);
    if (parent == nullptr) return -1;
    // The rectangle must start inside the parent: a start outside would share foreign pixels.
    if (x < 0 || y < 0 || x >= parent->width || y >= parent->height || width <= 0 || height <= 0) {
        return -1;
    }
    // Clips to the parent: at x 80 in a parent 100 wide, a width of 50 becomes 20. Subtracting x
    // avoids the overflow that x + width could cause.
    if (width > parent->width - x) width = parent->width - x;
    if (height > parent->height - y) height = parent->height - y;

    const Handle handle =
        CreateGraphRecord(width, height, parent->attributes.textureFlag,
                          parent->attributes.AlphaChFlag, parent->attributes.paletteFlag);
    GraphRecord* derived = GetGraphRecord(handle);
    if (derived == nullptr) return -1;
    // Set before the storage is shared; if that fails, the deletion below still finds the parent
    // using the movie and leaves it open.
    derived->movie = parent->movie;
    std::memcpy(derived->name, parent->name, sizeof(derived->name));
    std::memcpy(derived->directory, parent->directory, sizeof(derived->directory));
    derived->nameCut = parent->nameCut;
    // Offsets add up through nested derivations, so a restore writes the right part of the picture
    // file into this graph.
    derived->offsetX = parent->offsetX + x;
    derived->offsetY = parent->offsetY + y;
    // CreateGraphRecord chose attributes from the current settings, which may have changed since
    // the parent was made. Shared storage needs the parent's own, and textureFlag decides how the
    // pieces are shared and later released.
    derived->attributes = parent->attributes;
    derived->transferMode = parent->transferMode;

    if (SharePieces(derived, parent, x, y) != 0) {
        LogWrite("グラフィックの派生に失敗しました終了します");
        DeleteGraphInternal(handle);
        return -1;
    }
    return handle;
}
