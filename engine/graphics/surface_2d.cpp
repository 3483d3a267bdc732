// surface_2d.cpp: the 2D surface table: where each graph's rectangle lies inside its storage,
// and the storage shared, by reference, between a graph and the graphs derived from it.
#include "graphics/surface_2d.h"

#include "graphics/draw_settings.h"
#include "graphics/surface_data.h"
#include "hardware/direct_draw.h"
#include "hardware/screen_state.h"
#include "support/handle.h"
#include "support/log.h"
#include "support/tracked_memory.h"

namespace {

// Keeps a table of records, each a placed rectangle plus a handle to reference-counted pixel
// storage. Adding a record either creates storage or takes a reference on that of an existing
// surface; deleting it drops the reference, and the storage goes with the last one. The two passes
// over the whole table form a pair for a device reset: one drops the device surfaces while records
// and handles stay in place, the other makes them again and restores the colour key.
struct Surface2DTable {
    HandleTable table;
    void* slots[HandleSlotCount(HANDLE_KIND_SURFACE_2D)];
};

// The static starts zeroed, so a null slots pointer means the handle table has not been tied to
// its slot array yet. Whichever function runs first does that here.
Surface2DTable& Table() {
    static Surface2DTable t{};
    if (t.table.slots == nullptr) {
        InitHandleTable(&t.table, HANDLE_KIND_SURFACE_2D, t.slots,
                        HandleSlotCount(HANDLE_KIND_SURFACE_2D));
    }
    return t;
}

// Rebuilds the handle from the counter stored in the record, so that table walks can use the
// functions that take handles. An empty slot gives -1.
Handle HandleInSlot(int32_t slot) {
    const auto* record = static_cast<const Surface2D*>(Table().table.slots[slot]);
    if (record == nullptr) return -1;
    return MakeHandle(HANDLE_KIND_SURFACE_2D, record->checkCounter & HANDLE_COUNTER_MAX, slot);
}

// The shared storage of a derived surface: a reference to the parent's, when the rectangle
// lies inside it.
Handle ShareStorage(Handle shareFrom, int32_t width, int32_t height, int32_t storageX,
                    int32_t storageY) {
    const Surface2D* parent = GetSurface2D(shareFrom);
    if (parent == nullptr) return -1;
    const SurfaceDataRecord* data = GetSurfaceData(parent->surfaceData);
    // The coordinates count from the storage's origin, not from the parent's rectangle. The sums
    // are made in 64 bits so they cannot wrap. In storage 256 wide, storageX 200 with width 56
    // ends at 256 and passes; width 57 is refused.
    if (data == nullptr || storageX < 0 || storageY < 0 ||
        static_cast<int64_t>(storageX) + width > data->width ||
        static_cast<int64_t>(storageY) + height > data->height) {
        return -1;
    }
    // The reference is taken last, so the refusals above have nothing to undo. From here the
    // caller owns it and must give it back if it fails later.
    if (RetainSurfaceData(parent->surfaceData) < 0) return -1;
    return parent->surfaceData;
}

void ReleaseStorageRef(Handle surfaceData) {
    if (ReleaseSurfaceDataRef(surfaceData) == 0) DeleteSurfaceData(surfaceData);
}

}  // namespace

void ResetSurface2DTable() { ResetHandleTable(&Table().table); }

Handle AddSurface2D(int32_t width, int32_t height, int32_t graphX, int32_t graphY,
                    int32_t creationValue, Handle shareFrom, int32_t storageX, int32_t storageY,
                    const GraphAttributes& storageDesc) {
    if (DirectDraw().directDraw == nullptr && ScreenState().hardwareDisabled == 0) {
        return LogWrite("Vaskelが初期化されていません\n");
    }
    HandleTable& t = Table().table;
    if (HandleTableFull(&t) != 0) {
        return LogWrite("２Ｄグラフィックの量が許容量を越えました\n");
    }
    // The record's position and size fields are 16 bits wide.
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF || graphX < -32768 ||
        graphX > 32767 || graphY < -32768 || graphY > 32767 || storageX < 0 || storageX > 0xFFFF ||
        storageY < 0 || storageY > 0xFFFF) {
        return -1;
    }
    auto* record = static_cast<Surface2D*>(AllocateHandleRecord(sizeof(Surface2D)));
    if (record == nullptr) {
        return LogWrite("メモリの確保に失敗しました in AddSurface2D \n");
    }
    Handle data;
    if (shareFrom >= 0) {
        data = ShareStorage(shareFrom, width, height, storageX, storageY);
        if (data < 0) {
            TrackedFree(record);
            return -1;
        }
    } else {
        // New storage is exactly as large as the rectangle, so the rectangle starts at its origin
        // and the coordinates passed in are dropped.
        storageX = storageY = 0;
        data = AddSurfaceData(1, width, height, GetDrawSettings().transparentColour, storageDesc);
        if (data < 0) {
            TrackedFree(record);
            return LogWrite("メモリの確保に失敗しました in AddSurface2D \n");
        }
    }
    // The range checks above make these narrowing casts lossless.
    record->graphX = static_cast<int16_t>(graphX);
    record->graphY = static_cast<int16_t>(graphY);
    record->storageX = static_cast<uint16_t>(storageX);
    record->storageY = static_cast<uint16_t>(storageY);
    record->width = static_cast<uint16_t>(width);
    record->height = static_cast<uint16_t>(height);
    record->creationValue = creationValue;
    record->surfaceData = data;
    const Handle handle = AllocateHandleSlot(&t, record);
    if (handle < 0) {
        // The record is not in the table yet, so it is freed directly, after the storage reference
        // it would have owned.
        ReleaseStorageRef(data);
        TrackedFree(record);
        return -1;
    }
    return handle;
}

int32_t DeleteSurface2D(Handle handle) {
    Surface2D* record = GetSurface2D(handle);
    if (record == nullptr) return -1;
    // The storage handle is read from the record before the slot and the record are given up.
    ReleaseStorageRef(record->surfaceData);
    return ReleaseHandleSlot(&Table().table, HandleSlot(handle), record);
}

Surface2D* GetSurface2D(Handle handle) {
    return static_cast<Surface2D*>(LookupHandle(&Table().table, handle));
}

// Keeps the caller's pointer itself, so the integer must outlive the record or be replaced by
// passing null. Registering a flag also clears it.
int32_t SetSurface2DLostFlag(Handle handle, int32_t* flag) {
    Surface2D* record = GetSurface2D(handle);
    if (record == nullptr) return -1;
    record->lostFlag = flag;
    if (flag != nullptr) *flag = 0;
    return 0;
}

void DeleteAllSurface2D() {
    for (int32_t slot = 0; slot < Table().table.nextSlot; ++slot) {
        const Handle handle = HandleInSlot(slot);
        if (handle >= 0) DeleteSurface2D(handle);
    }
}

void ReleaseAllSurface2DStorage() {
    for (int32_t slot = 0; slot < Table().table.nextSlot; ++slot) {
        const Surface2D* record = GetSurface2D(HandleInSlot(slot));
        if (record == nullptr) continue;
        // Only device memory goes with the device; a MEMIMG keeps its pixels.
        const SurfaceDataRecord* data = GetSurfaceData(record->surfaceData);
        // Several records can share one storage; the surface test passes over it once its surface
        // is gone.
        if (data != nullptr && data->surface != nullptr) ReleaseSurfaceStorage(record->surfaceData);
    }
}

void MakeAllSurface2DStorage() {
    for (int32_t slot = 0; slot < Table().table.nextSlot; ++slot) {
        const Surface2D* record = GetSurface2D(HandleInSlot(slot));
        if (record == nullptr) continue;
        // A newly made surface does not carry the old key, so it is set again, but not when making
        // the storage failed.
        if (MakeSurfaceStorage(record->surfaceData) == 0) SetSurfaceColourKey(record->surfaceData);
    }
}
