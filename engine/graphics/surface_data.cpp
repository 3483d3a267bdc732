// surface_data.cpp: the surface data table, the choice of storage kind and format, making and
// releasing the storage, and the reference count shared by derived surfaces.
#include "graphics/surface_data.h"

#include "hardware/direct3d.h"
#include "hardware/direct_draw.h"
#include "hardware/screen_state.h"
#include "hardware/texture_format.h"
#include "image/decoded_image.h"
#include "support/handle.h"
#include "support/log.h"
#include "support/tracked_memory.h"

#include "platform/display/display.h"

#include <cstddef>
#include <cstring>

namespace {

// Keeps storage records in a handle table and gives them their pixels: a texture surface in system
// memory, a plain display-format surface or a MEMIMG. AddSurfaceData settles the attributes and
// the choice of MEMIMG and takes a slot, then MakeSurfaceStorage builds the storage from the
// record's own fields. ReleaseSurfaceStorage drops only the pixels, so the same handle can be
// given new storage later, while DeleteSurfaceData ends the record as well. References are merely
// counted here: reaching 0 frees nothing, and deleting does not look at the count.
struct SurfaceDataTable {
    HandleTable table;
    void* slots[HandleSlotCount(HANDLE_KIND_SURFACE_DATA)];
};

SurfaceDataTable& Table() {
    static SurfaceDataTable t{};
    // A null slots pointer marks the table as not yet set up, so whichever function comes first
    // initialises it.
    if (t.table.slots == nullptr) {
        InitHandleTable(&t.table, HANDLE_KIND_SURFACE_DATA, t.slots,
                        HandleSlotCount(HANDLE_KIND_SURFACE_DATA));
    }
    return t;
}

// The record's storage part back to "none".
void ClearStorage(SurfaceDataRecord* record) {
    // Size, attributes, colour key and reference count stay, because MakeSurfaceStorage rebuilds
    // from them. Nothing is freed here, so storage the record owns must be released first.
    record->surface = nullptr;
    std::memset(&record->memImg, 0, sizeof(record->memImg));
    std::memset(&record->depthImage, 0, sizeof(record->depthImage));
    record->lockCount = 0;
    record->lockPitch = 0;
    record->lockPointer = nullptr;
}

// Texture formats are fixed when a 3D device starts. A texture's pixels are kept in a
// system-memory surface of the texture's format, which the device's texture is filled from:
// locks write there, and after a lost context every texture can be filled again from it.
int32_t MakeTextureStorage(SurfaceDataRecord* record) {
    record->formatNumber = TextureFormatNumber(record->attributes);
    const GraphAttributes& a = record->attributes;
    const TextureFormat* format = GetTextureFormat(record->formatNumber);
    SurfaceDesc desc{};
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = record->width;
    desc.dwHeight = record->height;
    desc.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    DisplaySurface* surface = nullptr;
    if (format != nullptr) {
        desc.ddpfPixelFormat = format->format;
        if (PlatformCreateSurface(DirectDraw().directDraw, &desc, &surface) != DD_OK) surface = nullptr;
    }
    if (surface == nullptr) {
        LogWrite("テクスチャサーフェスの作成に失敗しました\n");
        LogPrintf("DrawValid:%d  AlphaChFlag%d  AlphaTestFlag:%d  ColorBitDepth:%d", a.DrawValid,
                  a.AlphaChFlag, a.AlphaTestFlag, a.ColorBitDepth);
        return -1;
    }
    record->surface = surface;
    return 0;
}

int32_t MakeMemImgStorage(SurfaceDataRecord* record) {
    const GraphAttributes& a = record->attributes;
    record->formatNumber = MemImgFormatNumber(a);
    const int32_t kind = a.ColorBitDepth == 16 ? MEMIMG_KIND_RGB565 : MEMIMG_KIND_XRGB8888;
    // A palette image keeps 0xFFFF as its key; otherwise the 0x00RRGGBB key is converted to the
    // image's own format with alpha 255. For 0x00FF8000 the channels passed are 255, 128 and 0.
    uint32_t key = 0xFFFF;
    if (a.paletteFlag == 0) {
        const uint32_t c = record->colourKey;
        key = PixelFromRgba(GetMemImgFormat(kind, a.AlphaChFlag, 0), (c >> 16) & 0xFF,
                            (c >> 8) & 0xFF, c & 0xFF, 255);
    }
    std::memset(&record->memImg, 0, sizeof(record->memImg));
    if (InitMemImg(&record->memImg, record->width, record->height, -1, key, kind, a.paletteFlag,
                   a.AlphaChFlag) != 0) {
        LogWrite("メモリイメージの作成に失敗しました\n");
        return -1;
    }
    // New storage starts blank, as device surfaces do.
    FillMemImg(&record->memImg, nullptr, 0);
    return 0;
}

int32_t CreatePlainSurface(SurfaceDataRecord* record, uint32_t memoryCaps) {
    SurfaceDesc desc{};
    // No pixel format is given, so the surface takes the display's, which is why SurfaceDataFormat
    // answers with the screen format for these records.
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = record->width;
    desc.dwHeight = record->height;
    desc.dwCaps = DDSCAPS_OFFSCREENPLAIN | memoryCaps;
    DisplaySurface* surface = nullptr;
    if (PlatformCreateSurface(DirectDraw().directDraw, &desc, &surface) != DD_OK ||
        surface == nullptr) {
        return -1;
    }
    record->surface = surface;
    return 0;
}

int32_t MakeStandardStorage(SurfaceDataRecord* record) {
    GraphAttributes& a = record->attributes;
    record->formatNumber = 9;
    SurfaceDesc mode{};
    const bool widerThanDisplay = PlatformGetDisplayMode(DirectDraw().directDraw, &mode) == DD_OK &&
                                  record->width > static_cast<int32_t>(mode.dwWidth);
    const bool systemMemory =
        a.systemMemory != 0 || widerThanDisplay || ScreenState().softwareRendering != 0;
    // Video memory is tried first and system memory second; when system memory was already the
    // first choice there is no second try.
    if (CreatePlainSurface(record, systemMemory ? DDSCAPS_SYSTEMMEMORY : DDSCAPS_VIDEOMEMORY) !=
            0 &&
        (systemMemory || CreatePlainSurface(record, DDSCAPS_SYSTEMMEMORY) != 0)) {
        LogWrite("標準サーフェスの作成に失敗しました\n");
        return -1;
    }
    // The surface is asked where it really lies, since the fallback may have put it in system
    // memory. A 1 stored here makes a later rebuild ask for system memory at once; it does not
    // turn the record into a MEMIMG, as useMemImg was settled in AddSurfaceData.
    SurfaceDesc caps{};
    PlatformGetSurfaceDesc(record->surface, &caps);
    a.systemMemory = (caps.dwCaps & DDSCAPS_VIDEOMEMORY) != 0 ? 0 : 1;
    a.DrawValid = 1;
    return 0;
}

}  // namespace

// Works on a copy, so the creator's attributes stay as given. For textures the system memory flag
// is cleared, and the alpha test gives way to a draw target or an alpha channel. Other surfaces
// are always draw-valid, and an alpha channel forces system memory and with it a MEMIMG.
GraphAttributes StorageAttributes(const GraphAttributes& creator, int32_t* useMemImgOut) {
    GraphAttributes a = creator;
    if (a.textureFlag != 0) {
        a.systemMemory = 0;
        if (a.DrawValid != 0 || a.AlphaChFlag != 0) a.AlphaTestFlag = 0;
    } else {
        if (a.AlphaChFlag != 0) a.systemMemory = 1;
        a.DrawValid = 1;
        a.AlphaTestFlag = 0;
    }
    if (useMemImgOut != nullptr) {
        const ScreenRecord& s = ScreenState();
        *useMemImgOut =
            a.systemMemory != 0 || (s.softwareRendering != 0 && s.screenDepth != 8) ? 1 : 0;
    }
    return a;
}

// The tests run in order of precedence: draw target, alpha channel, alpha test, plain. A depth of
// 32 adds 1, except for a draw target with alpha, which is 8 at either depth. A 32-bit texture
// with only the alpha test gives 4 + 1 = 5.
int32_t TextureFormatNumber(const GraphAttributes& a) {
    const int32_t wide = a.ColorBitDepth == 32 ? 1 : 0;
    if (a.DrawValid != 0) return a.AlphaChFlag != 0 ? 8 : 6 + wide;
    if (a.AlphaChFlag != 0) return 2 + wide;
    if (a.AlphaTestFlag != 0) return 4 + wide;
    return wide;
}

// Counts down from 13, the format with alpha that is not 16 bits deep: no alpha takes off 1 and 16
// bits take off 2, so a 16-bit image without alpha is 13 - 1 - 2 = 10.
int32_t MemImgFormatNumber(const GraphAttributes& a) {
    return 13 - (a.AlphaChFlag != 0 ? 0 : 1) - (a.ColorBitDepth == 16 ? 2 : 0);
}

void ResetSurfaceDataTable() { ResetHandleTable(&Table().table); }

void DeleteAllSurfaceData() {
    HandleTable& t = Table().table;
    for (int32_t slot = 0; slot < t.nextSlot; ++slot) {
        const auto* record = static_cast<const SurfaceDataRecord*>(t.slots[slot]);
        if (record == nullptr) continue;
        // Deleting goes by handle, so one is rebuilt from the slot number and the record's check
        // counter.
        DeleteSurfaceData(
            MakeHandle(HANDLE_KIND_SURFACE_DATA, record->checkCounter & HANDLE_COUNTER_MAX, slot));
    }
}

Handle AddSurfaceData(int32_t refCount, int32_t width, int32_t height, uint32_t colourKey,
                      const GraphAttributes& attributes) {
    HandleTable& t = Table().table;
    if (HandleTableFull(&t) != 0) {
        return LogWrite("サーフェスのデータ数が許容量を越えました。\n");
    }
    // The size fields are 16 bits wide.
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return -1;
    auto* record = static_cast<SurfaceDataRecord*>(AllocateHandleRecord(sizeof(SurfaceDataRecord)));
    if (record == nullptr) {
        return LogWrite("サーフェス用データを保存するメモリ領域の確保に失敗しました\n");
    }
    // The slot comes before the storage because MakeSurfaceStorage finds the record through its
    // handle. Until a slot is taken the record must be freed directly; afterwards
    // DeleteSurfaceData gives back both record and slot.
    const Handle handle = AllocateHandleSlot(&t, record);
    if (handle < 0) {
        TrackedFree(record);
        return LogWrite("サーフェス用データを保存するメモリ領域の確保に失敗しました\n");
    }
    record->attributes = StorageAttributes(attributes, &record->useMemImg);
    record->width = static_cast<uint16_t>(width);
    record->height = static_cast<uint16_t>(height);
    record->colourKey = colourKey & 0xFFFFFFu;
    record->refCount = refCount;
    ClearStorage(record);
    if (MakeSurfaceStorage(handle) != 0) {
        DeleteSurfaceData(handle);
        return -1;
    }
    SetSurfaceColourKey(handle);
    return handle;
}

int32_t MakeSurfaceStorage(Handle handle) {
    SurfaceDataRecord* record = GetSurfaceData(handle);
    if (record == nullptr) return -1;
    // A record that already has storage keeps it, and the call succeeds without changing anything.
    if (record->surface != nullptr || record->memImg.marker == MEMIMG_MARKER) return 0;
    if (DirectDraw().directDraw == nullptr && record->useMemImg == 0) return -1;
    int32_t result;
    if (record->attributes.textureFlag != 0) {
        result = MakeTextureStorage(record);
    } else if (record->useMemImg != 0) {
        result = MakeMemImgStorage(record);
    } else {
        result = MakeStandardStorage(record);
    }
    if (result != 0) {
        ReleaseSurfaceStorage(handle);
        return -1;
    }
    return 0;
}

void ReleaseSurfaceStorage(Handle handle) {
    SurfaceDataRecord* record = GetSurfaceData(handle);
    if (record == nullptr) return;
    if (record->surface != nullptr) {
        // Nested locks share a single platform lock, so one unlock is enough whatever lockCount
        // says.
        if (record->lockCount > 0) PlatformUnlockSurface(record->surface);
        PlatformReleaseSurface(record->surface);
    }
    ReleaseMemImg(&record->memImg);
    ReleaseMemImg(&record->depthImage);
    ClearStorage(record);
}

int32_t DeleteSurfaceData(Handle handle) {
    SurfaceDataRecord* record = GetSurfaceData(handle);
    if (record == nullptr) return -1;
    ReleaseSurfaceStorage(handle);
    return ReleaseHandleSlot(&Table().table, HandleSlot(handle), record);
}

int32_t RetainSurfaceData(Handle handle) {
    SurfaceDataRecord* record = GetSurfaceData(handle);
    if (record == nullptr) return -1;
    return ++record->refCount;
}

int32_t ReleaseSurfaceDataRef(Handle handle) {
    SurfaceDataRecord* record = GetSurfaceData(handle);
    // A count already at 0 is refused, so it does not go negative. The result is the number of
    // references left; at 0 the last one is gone, but the record stays until DeleteSurfaceData is
    // called.
    if (record == nullptr || record->refCount <= 0) return -1;
    return --record->refCount;
}

SurfaceDataRecord* GetSurfaceData(Handle handle) {
    return static_cast<SurfaceDataRecord*>(LookupHandle(&Table().table, handle));
}

const PixelFormatInfo* SurfaceDataFormat(const SurfaceDataRecord* record) {
    if (record == nullptr) return nullptr;
    // Null while the MEMIMG has no storage, because ClearStorage zeroes the struct.
    if (record->useMemImg != 0) return record->memImg.format;
    // Texture formats exist only while a 3D device does.
    if (record->attributes.textureFlag != 0) {
        const TextureFormat* format = GetTextureFormat(record->formatNumber);
        return format != nullptr ? &format->info : nullptr;
    }
    return &ScreenState().screenFormat;
}
