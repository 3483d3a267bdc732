// graph_ops.cpp: per-graph operations on the pieces: picture transfer, colour fill, storage
// restore, and the blend graph setting with its size check.
#include "app/app_state.h"
#include "graphics/draw_settings.h"
#include "graphics/graph.h"
#include "graphics/surface_2d.h"
#include "graphics/surface_3d.h"
#include "graphics/surface_data.h"
#include "hardware/direct3d.h"

namespace {

// Offsets beyond this cannot name a picture position (pictures are at most 32768 wide).
constexpr int32_t kOffsetLimit = 1 << 30;

int32_t PieceCount(const GraphRecord* record) {
    return record->pieceCount < GRAPH_PIECE_MAX ? record->pieceCount : GRAPH_PIECE_MAX;
}

}  // namespace

// Records the name, mode and offsets before writing any pixels, so they remain even if the write
// fails. RestoreFromFiles passes the same values back to repeat the transfer.
int32_t TransferImageToGraph(const char* name, const DecodedImage* image,
                             const DecodedImage* alphaImage, int32_t offsetX, int32_t offsetY,
                             Handle graph, int32_t transferMode) {
    GraphRecord* record = GetGraphRecord(graph);
    if (record == nullptr || image == nullptr) return -1;
    // Within these limits, adding a width or height of at most 65535 to an offset cannot overflow
    // 32 bits.
    if (offsetX < -kOffsetLimit || offsetX > kOffsetLimit || offsetY < -kOffsetLimit ||
        offsetY > kOffsetLimit) {
        return -1;
    }
    // A picture without a file name clears any earlier one, so the restore skips this graph.
    // LoadGraphFile sets the path after its transfer for this reason.
    SetGraphName(graph, name != nullptr ? name : "");
    record->transferMode = transferMode;
    record->offsetX = offsetX;
    record->offsetY = offsetY;
    // The rectangle is in picture coordinates and has the graph's size: a 64x48 graph at offset
    // (32, 0) takes {32, 0, 96, 48}.
    const RECT rect{offsetX, offsetY, offsetX + record->width, offsetY + record->height};
    if (record->attributes.textureFlag != 0) return TransferImageToTextures(image, alphaImage, &rect, graph);
    return WriteImageToGraphSurfaces(image, alphaImage, &rect, 0, 0, graph);
}

// Stops with -1 at the first piece that fails, leaving the pieces before it filled.
int32_t FillGraphInternal(Handle handle, int32_t r, int32_t g, int32_t b, int32_t a) {
    const GraphRecord* record = GetGraphRecord(handle);
    if (record == nullptr) return -1;
    // Without a 3D device there are no textures to fill, and the call counts as a success.
    if (record->attributes.textureFlag != 0 && Direct3DAvailable() == 0) return 0;
    if (record->attributes.textureFlag != 0) {
        for (int32_t i = 0; i < PieceCount(record); ++i) {
            const Surface3D* piece = GetSurface3D(record->pieces[i]);
            if (piece == nullptr) return -1;
            // The surface data can be larger than the piece, so the fill is limited to the piece's
            // own area, starting at u0, v0.
            const RECT area{piece->u0, piece->v0, piece->u0 + piece->width, piece->v0 + piece->height};
            if (FillSurfaceData(piece->surfaceData, r, g, b, a, &area) != 0) return -1;
        }
        return 0;
    }
    for (int32_t i = 0; i < PieceCount(record); ++i) {
        const Surface2D* piece = GetSurface2D(record->pieces[i]);
        if (piece == nullptr) return -1;
        // For a derived graph storageX and storageY lie inside the parent's surface: storageX 32
        // and width 64 fill columns 32 to 95.
        const RECT area{piece->storageX, piece->storageY, piece->storageX + piece->width,
                        piece->storageY + piece->height};
        if (FillSurfaceData(piece->surfaceData, r, g, b, a, &area) != 0) return -1;
    }
    return 0;
}

void CheckGraphRestore(Handle handle) {
    const GraphRecord* record = GetGraphRecord(handle);
    if (record == nullptr) return;
    for (int32_t i = 0; i < PieceCount(record); ++i) {
        const Surface2D* piece = GetSurface2D(record->pieces[i]);
        // A piece that does not resolve to a 2D surface is passed over, so the remaining pieces
        // are still checked.
        if (piece != nullptr) RestoreSurfaceIfLost(piece->surfaceData);
    }
    // A movie's frames live in memory of its own, which is never lost.
}

void CheckAllGraphsRestore() {
    for (int32_t slot = 0; slot < GraphSlotLimit(); ++slot) {
        const GraphRecord* record = GraphInSlot(slot);
        // Slots below the limit may be empty.
        if (record != nullptr) CheckGraphRestore(record->handle);
    }
}

int32_t CheckBlendGraphFits(const GraphRecord* graph) {
    const Handle blend = GetDrawSettings().blendGraph;
    if (blend == -1) return 0;
    // The blend graph is looked up on each call, because it may have been deleted after it was
    // set.
    const GraphRecord* record = GetGraphRecord(blend);
    if (record == nullptr || graph == nullptr) return -1;
    // Equal sizes fit: a 640x480 blend graph covers a 640x480 graph but not one of 640x481.
    return record->width < graph->width || record->height < graph->height ? -1 : 0;
}

int32_t SetDrawBlendGraphInternal(Handle graph, int32_t borderParam, int32_t borderRange) {
    auto clamp = [](int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
    const DrawSettings& s = GetDrawSettings();
    // The stored values are compared with clamped ones, so a request for 300 matches a stored 255
    // and skips the wait and the table rebuild.
    if (graph == s.blendGraph && clamp(borderParam) == s.blendBorderParam &&
        clamp(borderRange) == s.blendBorderRange) {
        return 0;
    }
    // -1 is let through because it turns the blend graph off; any other unknown handle is refused
    // before a setting changes.
    if (graph != -1 && GetGraphRecord(graph) == nullptr) return -1;
    WaitWhileInactive();
    // The 3D device's blend stage would be set here; without a device only the software
    // threshold table is rebuilt.
    SetBlendGraphSettings(graph, borderParam, borderRange);
    return 0;
}
