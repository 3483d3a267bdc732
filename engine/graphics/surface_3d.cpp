// surface_3d.cpp: the 3D surface table: the pieces of texture graphs, each with its texture
// storage (shared by reference between a graph and the graphs derived from it) and its quad.
#include "graphics/surface_3d.h"

#include "graphics/draw_settings.h"
#include "graphics/surface_data.h"
#include "hardware/direct3d.h"
#include "hardware/screen_state.h"
#include "hardware/texture_cut.h"
#include "support/handle.h"
#include "support/log.h"
#include "support/tracked_memory.h"

#include <cstring>
#include <vector>

namespace {

// Manages the textured pieces that make up a graph. A graph's size is cut into pieces, each with
// its own texture, its place in the graph and a prebuilt quad; a derived graph gets pieces that
// refer to the parent's textures instead. For drawing, a piece's quad is shifted, clipped on the
// CPU and given out as two triangles. For a device reset, the release pass copies the texels to
// system memory before dropping the textures, and the make pass, which must follow it, rebuilds
// the textures from those copies.
struct Surface3DTable {
    HandleTable table;
    void* slots[HandleSlotCount(HANDLE_KIND_SURFACE_3D)];
};

// Sets the handle table up on the first call, recognised by its null slots pointer.
Surface3DTable& Table() {
    static Surface3DTable t{};
    if (t.table.slots == nullptr) {
        InitHandleTable(&t.table, HANDLE_KIND_SURFACE_3D, t.slots,
                        HandleSlotCount(HANDLE_KIND_SURFACE_3D));
    }
    return t;
}

// Texels of each texture while its storage is gone (device reset), in storage rows.
struct KeptTexture {
    Handle surfaceData;
    // Bytes of one row without the padding a locked surface may have. It stays 0, with texels
    // empty, when the texture could not be read.
    int32_t rowBytes;
    std::vector<uint8_t> texels;
};

// The list has to outlive the call that fills it, as the copies made by the release pass wait here
// for the make pass.
std::vector<KeptTexture>& KeptTextures() {
    static std::vector<KeptTexture> kept;
    return kept;
}

// The fields are unsigned: 0 and 65535 pass, while -1 and 65536 are refused.
bool FitsSixteenBits(int32_t value) { return value >= 0 && value <= 0xFFFF; }

// The corners are stored as top left, top right, bottom left, bottom right, an order
// BuildPieceTriangles relies on. Positions are relative to the graph, and texture coordinates are
// texels divided by the texture size: u0 = 64 and width 128 in a texture 256 wide give 0.25 and
// 0.75.
void BuildQuad(Surface3D* r, int32_t textureWidth, int32_t textureHeight) {
    const float tw = static_cast<float>(textureWidth), th = static_cast<float>(textureHeight);
    const float left = r->x, top = r->y;
    const float right = static_cast<float>(r->x + r->width);
    const float bottom = static_cast<float>(r->y + r->height);
    const float u0 = r->u0 / tw, v0 = r->v0 / th;
    const float u1 = (r->u0 + r->width) / tw, v1 = (r->v0 + r->height) / th;
    // Depth 0 and white only fill the fields here; each draw puts its own depth and colour into a
    // copy.
    r->quad[0] = Vertex3D{left, top, 0.0f, 1.0f, 0xFFFFFFFFu, u0, v0};
    r->quad[1] = Vertex3D{right, top, 0.0f, 1.0f, 0xFFFFFFFFu, u1, v0};
    r->quad[2] = Vertex3D{left, bottom, 0.0f, 1.0f, 0xFFFFFFFFu, u0, v1};
    r->quad[3] = Vertex3D{right, bottom, 0.0f, 1.0f, 0xFFFFFFFFu, u1, v1};
}

void ReleaseStorageRef(Handle surfaceData) {
    if (ReleaseSurfaceDataRef(surfaceData) == 0) DeleteSurfaceData(surfaceData);
}

}  // namespace

void ResetSurface3DTable() { ResetHandleTable(&Table().table); }

// With shareFrom >= 0 the piece uses the parent's texture, and textureWidth, textureHeight and
// attributes are ignored; otherwise a new texture is made from them. In both cases one storage
// reference is held from then on, and every later failure has to give it back.
Handle AddSurface3DData(int32_t textureWidth, int32_t textureHeight, int32_t x, int32_t y,
                        int32_t width, int32_t height, int32_t posX, int32_t posY, Handle graph,
                        Handle shareFrom, int32_t u0, int32_t v0, const GraphAttributes& attributes) {
    if (Direct3DAvailable() == 0) return LogWrite("３Ｄグラフィックエンジンが初期化されていません\n");
    HandleTable& t = Table().table;
    if (HandleTableFull(&t) != 0) return LogWrite("３Ｄグラフィックの数が許容量を越えました。\n");
    auto* record = static_cast<Surface3D*>(AllocateHandleRecord(sizeof(Surface3D)));
    if (record == nullptr) return LogWrite("メモリの確保に失敗しました in AddSurface3DData \n");

    Handle data;
    if (shareFrom >= 0) {
        const Surface3D* parent = GetSurface3D(shareFrom);
        // The parent is checked before the reference is taken, so when either test fails there is
        // only the record to free.
        if (parent == nullptr || RetainSurfaceData(parent->surfaceData) < 0) {
            TrackedFree(record);
            return -1;
        }
        data = parent->surfaceData;
        // Offsets come in relative to the parent piece and are stored relative to the texture, so
        // deriving from an already derived piece works: a parent at u0 = 32 with offset 10 gives
        // 42.
        u0 += parent->u0;
        v0 += parent->v0;
        posX += parent->posX;
        posY += parent->posY;
    } else {
        data = AddSurfaceData(1, textureWidth, textureHeight, GetDrawSettings().transparentColour,
                              attributes);
        if (data < 0) {
            TrackedFree(record);
            return -1;
        }
    }
    // Every position field is 16 bits wide, and the piece must lie inside its texture.
    const SurfaceDataRecord* storage = GetSurfaceData(data);
    // Checked only now because the sums with the parent's offsets are what must fit. The bound is
    // the real storage size, which for a shared piece is the parent's texture.
    if (storage == nullptr || !FitsSixteenBits(x) || !FitsSixteenBits(y) || !FitsSixteenBits(u0) ||
        !FitsSixteenBits(v0) || !FitsSixteenBits(posX) || !FitsSixteenBits(posY) || width <= 0 ||
        height <= 0 || u0 + width > storage->width || v0 + height > storage->height) {
        ReleaseStorageRef(data);
        TrackedFree(record);
        return -1;
    }
    record->x = static_cast<uint16_t>(x);
    record->y = static_cast<uint16_t>(y);
    record->u0 = static_cast<uint16_t>(u0);
    record->v0 = static_cast<uint16_t>(v0);
    record->posX = static_cast<uint16_t>(posX);
    record->posY = static_cast<uint16_t>(posY);
    record->width = static_cast<uint16_t>(width);
    record->height = static_cast<uint16_t>(height);
    record->graph = graph;
    record->surfaceData = data;
    // The size comes from the storage and not from the arguments, because DeriveGraphTextures
    // passes 0 for both and the quad divides by them.
    BuildQuad(record, storage->width, storage->height);
    const Handle handle = AllocateHandleSlot(&t, record);
    // The record has no slot, so DeleteSurface3D cannot be used; reference and record are given
    // back one by one.
    if (handle < 0) {
        ReleaseStorageRef(data);
        TrackedFree(record);
        return -1;
    }
    return handle;
}

int32_t DeleteSurface3D(Handle handle) {
    Surface3D* record = GetSurface3D(handle);
    if (record == nullptr) return -1;
    // The reference is dropped while the record can still be read. A texture shared with other
    // pieces remains until the last of them is deleted.
    ReleaseStorageRef(record->surfaceData);
    return ReleaseHandleSlot(&Table().table, HandleSlot(handle), record);
}

Surface3D* GetSurface3D(Handle handle) {
    return static_cast<Surface3D*>(LookupHandle(&Table().table, handle));
}

// Works on the table alone: graph records are not touched, so their piece lists still hold the
// handles of the deleted pieces.
void DeleteAllSurface3D() {
    HandleTable& t = Table().table;
    for (int32_t slot = 0; slot < t.nextSlot; ++slot) {
        const auto* record = static_cast<const Surface3D*>(t.slots[slot]);
        if (record == nullptr) continue;
        DeleteSurface3D(
            MakeHandle(HANDLE_KIND_SURFACE_3D, record->checkCounter & HANDLE_COUNTER_MAX, slot));
    }
}

int32_t Surface3DCount() { return Table().table.count; }

int32_t MakeGraphTextures(Handle graph) {
    GraphRecord* record = GetGraphRecord(graph);
    if (record == nullptr) return -1;
    const TextureLimits limits{MinTextureEdge(), MaxTextureEdge(), ScreenWidthOrDefault()};
    TexturePiece pieces[GRAPH_TEXTURE_PIECES_MAX];
    const int32_t count = CutGraphIntoPieces(record->width, record->height,
                                             record->attributes.DrawValid != 0 ? 1 : 0,
                                             TextureSquareOnly(), limits, pieces);
    if (count < 0) return -1;
    // The list restarts without deleting what it held, so a graph that already has pieces must go
    // through ReleaseGraphTextures first.
    record->pieceCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        const TexturePiece& p = pieces[i];
        // The piece's offset in the graph is passed twice, as its drawing position and as posX and
        // posY. The texel offset is 0, 0 since each piece has a texture of its own.
        const Handle piece = AddSurface3DData(
            static_cast<int32_t>(p.textureWidth), static_cast<int32_t>(p.textureHeight), p.x, p.y,
            p.width, p.height, p.x, p.y, graph, -1, 0, 0, record->attributes);
        if (piece < 0) {
            ReleaseGraphTextures(graph);
            return -1;
        }
        // The count grows with each piece made, so on a failure ReleaseGraphTextures deletes
        // exactly the pieces that exist so far.
        record->pieces[record->pieceCount++] = piece;
    }
    return 0;
}

// Setting the count to 0 makes a repeated call harmless and lets the graph be filled again.
void ReleaseGraphTextures(Handle graph) {
    GraphRecord* record = GetGraphRecord(graph);
    if (record == nullptr) return;
    const int32_t count = record->pieceCount < GRAPH_PIECE_MAX ? record->pieceCount : GRAPH_PIECE_MAX;
    for (int32_t i = 0; i < count; ++i) DeleteSurface3D(record->pieces[i]);
    record->pieceCount = 0;
}

// Gives newGraph one piece for each parent piece the rectangle touches, without copying texels. If
// a step fails, the pieces made so far are released again.
int32_t DeriveGraphTextures(Handle newGraph, int32_t x, int32_t y, int32_t width, int32_t height,
                            Handle parent) {
    GraphRecord* derived = GetGraphRecord(newGraph);
    const GraphRecord* source = GetGraphRecord(parent);
    if (derived == nullptr || source == nullptr || width <= 0 || height <= 0) return -1;
    derived->pieceCount = 0;
    const int32_t count = source->pieceCount < GRAPH_PIECE_MAX ? source->pieceCount : GRAPH_PIECE_MAX;
    for (int32_t i = 0; i < count; ++i) {
        const Surface3D* piece = GetSurface3D(source->pieces[i]);
        if (piece == nullptr) {
            ReleaseGraphTextures(newGraph);
            return -1;
        }
        // The part of the rectangle over this piece, in the parent's coordinates.
        const int32_t left = x > piece->x ? x : piece->x;
        const int32_t top = y > piece->y ? y : piece->y;
        const int32_t right = x + width < piece->x + piece->width ? x + width : piece->x + piece->width;
        const int32_t bottom =
            y + height < piece->y + piece->height ? y + height : piece->y + piece->height;
        // Edges that only touch leave an empty part, which would be refused for its zero size.
        if (left >= right || top >= bottom) continue;
        // Positions become relative to the new graph, texel offsets relative to the parent piece.
        // For parent pieces at 0 and 256, both 256 wide, and a rectangle at x = 200 with width
        // 100, the first part is 56 wide at position 0 with texel offset 200; the second is 44
        // wide at position 56 with offset 0.
        const Handle shared = AddSurface3DData(0, 0, left - x, top - y, right - left, bottom - top,
                                               left - piece->x, top - piece->y, newGraph, source->pieces[i],
                                               left - piece->x, top - piece->y, derived->attributes);
        if (shared < 0) {
            ReleaseGraphTextures(newGraph);
            return -1;
        }
        derived->pieces[derived->pieceCount++] = shared;
    }
    // A rectangle that touches no piece is a failure, not an empty graph.
    return derived->pieceCount > 0 ? 0 : -1;
}

// Returns the number of vertices written, 0 or 6, so out needs room for six.
int32_t BuildPieceTriangles(const Surface3D& piece, const PieceDraw& draw, Vertex3D* out) {
    const SurfaceDataRecord* texture = GetSurfaceData(piece.surfaceData);
    // Zero sizes are turned away here because the clipping below divides by them.
    if (texture == nullptr || texture->width == 0 || texture->height == 0) return 0;
    // The half-pixel shift: texel centres onto pixel centres.
    const float sx = draw.x - 0.5f, sy = draw.y - 0.5f;
    Vertex3D corner[4];
    for (int32_t i = 0; i < 4; ++i) {
        corner[i] = piece.quad[i];
        corner[i].x += sx;
        corner[i].y += sy;
        corner[i].z = draw.z;
        corner[i].diffuse = draw.diffuse;
    }
    // graphInside is the caller's word that the graph lies within the drawing area; the clipping
    // is then skipped without a check.
    if (!draw.graphInside) {
        // The area's edges in the same convention as the corners.
        const float left = draw.area.left - 0.5f, top = draw.area.top - 0.5f;
        const float right = draw.area.right - 0.5f, bottom = draw.area.bottom - 0.5f;
        // Corners 0 and 3 are the top left and bottom right, which is enough to see that an
        // upright rectangle misses the area. Touching an edge counts as missing it.
        if (corner[0].x >= right || corner[0].y >= bottom || corner[3].x <= left || corner[3].y <= top)
            return 0;
        // The quad is drawn at its own size, so each pixel cut off is one texel. Cutting 20 pixels
        // from the left with a texture 256 wide raises u by 20 / 256 = 0.078125.
        const float texelU = 1.0f / texture->width, texelV = 1.0f / texture->height;
        for (Vertex3D& c : corner) {
            if (c.x < left) {
                c.u += (left - c.x) * texelU;
                c.x = left;
            } else if (c.x > right) {
                c.u -= (c.x - right) * texelU;
                c.x = right;
            }
            if (c.y < top) {
                c.v += (top - c.y) * texelV;
                c.y = top;
            } else if (c.y > bottom) {
                c.v -= (c.y - bottom) * texelV;
                c.y = bottom;
            }
        }
    }
    // The triangles are top left, top right, bottom left and bottom right, bottom left, top right.
    // They share a diagonal and turn the same way, so culling treats them alike.
    out[0] = corner[0];
    out[1] = corner[1];
    out[2] = corner[2];
    out[3] = corner[3];
    out[4] = corner[2];
    out[5] = corner[1];
    return 6;
}

void ReleaseAllSurface3DStorage() {
    HandleTable& t = Table().table;
    std::vector<KeptTexture>& kept = KeptTextures();
    for (int32_t slot = 0; slot < t.nextSlot; ++slot) {
        const auto* record = static_cast<const Surface3D*>(t.slots[slot]);
        if (record == nullptr) continue;
        const Handle data = record->surfaceData;
        SurfaceDataRecord* storage = GetSurfaceData(data);
        if (storage == nullptr || storage->surface == nullptr) continue;  // shared, already kept
        const PixelFormatInfo* format = SurfaceDataFormat(storage);
        int32_t pitch = 0;
        uint8_t* pixels = nullptr;
        // An entry is kept even if the texels cannot be read, so that the make pass still
        // recreates the texture.
        KeptTexture k{data, 0, {}};
        if (format != nullptr && LockSurfaceData(data, &pitch, &pixels, 0, nullptr, nullptr) == 0) {
            // Rows are packed without the surface's padding: 256 texels of 2 bytes take 512 bytes,
            // whatever the pitch is.
            k.rowBytes = storage->width * format->pixelBytes;
            k.texels.resize(static_cast<size_t>(k.rowBytes) * storage->height);
            for (int32_t y = 0; y < storage->height; ++y)
                std::memcpy(k.texels.data() + static_cast<size_t>(y) * k.rowBytes,
                            pixels + static_cast<ptrdiff_t>(y) * pitch, static_cast<size_t>(k.rowBytes));
            UnlockSurfaceData(data);
        }
        kept.push_back(std::move(k));
        // Only the storage goes. Pieces keep their data handle, by which the make pass finds the
        // texture again.
        ReleaseSurfaceStorage(data);
    }
}

void MakeAllSurface3DStorage() {
    std::vector<KeptTexture>& kept = KeptTextures();
    for (const KeptTexture& k : kept) {
        // Making the storage comes first in the test, so a texture without saved texels is still
        // recreated and only the copying is skipped.
        if (MakeSurfaceStorage(k.surfaceData) != 0 || k.texels.empty()) continue;
        const SurfaceDataRecord* storage = GetSurfaceData(k.surfaceData);
        int32_t pitch = 0;
        uint8_t* pixels = nullptr;
        if (storage == nullptr || LockSurfaceData(k.surfaceData, &pitch, &pixels, 1, nullptr, nullptr) != 0)
            continue;
        // The new surface may have a different pitch from the old one, so rows are placed by the
        // new pitch and copied by the packed row size.
        for (int32_t y = 0; y < storage->height; ++y)
            std::memcpy(pixels + static_cast<ptrdiff_t>(y) * pitch,
                        k.texels.data() + static_cast<size_t>(y) * k.rowBytes, static_cast<size_t>(k.rowBytes));
        UnlockSurfaceData(k.surfaceData);
        SetSurfaceColourKey(k.surfaceData);
    }
    // Drops all copies, including those that could not be restored, and gives their memory back; a
    // second call then finds nothing to do.
    kept.clear();
    kept.shrink_to_fit();
}
