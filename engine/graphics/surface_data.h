// surface_data.h: surface data records, the storage behind 2D (and 3D) surface records: a
// display surface or a MEMIMG, with size, attributes, colour key, lock state and a reference
// count shared by derived graphs.
#pragma once

#include "vaskel.h"

#include "graphics/graph.h"
#include "software/memimg.h"

#include <cstdint>

struct DisplaySurface;

struct SurfaceDataRecord {
    int32_t checkCounter;
    int32_t* lostFlag;
    GraphAttributes attributes;
    int32_t useMemImg;
    int32_t formatNumber;  // 0-8 textures, 9 standard surfaces, 10-13 MEMIMGs
    DisplaySurface* surface;
    MEMIMG memImg;
    MEMIMG depthImage;   // depth image of a draw-target MEMIMG, when allocated
    uint32_t colourKey;  // 0x00RRGGBB
    uint16_t width, height;
    int32_t refCount;
    int32_t lockPitch;
    uint8_t* lockPointer;
    int32_t lockCount;
    uint32_t texelVersion;  // changes whenever the texels may have (a device copy compares it)
};

// Empties the table; the records still in it are not freed (graphics start-up, tests).
void ResetSurfaceDataTable();
// Deletes every record whatever its reference count (graphics start-up after a failure).
void DeleteAllSurfaceData();
Handle AddSurfaceData(int32_t refCount, int32_t width, int32_t height, uint32_t colourKey,
                      const GraphAttributes& attributes);
int32_t MakeSurfaceStorage(Handle handle);
void ReleaseSurfaceStorage(Handle handle);
int32_t DeleteSurfaceData(Handle handle);
int32_t RetainSurfaceData(Handle handle);
int32_t ReleaseSurfaceDataRef(Handle handle);
SurfaceDataRecord* GetSurfaceData(Handle handle);
int32_t SetSurfaceColourKey(Handle handle);
int32_t RestoreSurfaceIfLost(Handle handle);
// formatOut receives the storage's pixel format (may be null).
int32_t LockSurfaceData(Handle handle, int32_t* pitchOut, uint8_t** pointerOut, int32_t writeOnly,
                        const RECT* rect, const PixelFormatInfo** formatOut);
int32_t UnlockSurfaceData(Handle handle);
// Fills rect of the storage (null: all of it); MEMIMG storage is filled as well.
int32_t FillSurfaceData(Handle handle, int32_t r, int32_t g, int32_t b, int32_t a,
                        const RECT* rect);
// The pixel format of a record's storage (display format for standard surfaces).
const PixelFormatInfo* SurfaceDataFormat(const SurfaceDataRecord* record);

// The attributes a storage record keeps of its creator's, and whether its pixels live in a
// MEMIMG (useMemImgOut may be null).
GraphAttributes StorageAttributes(const GraphAttributes& creator, int32_t* useMemImgOut);
// Texture format number 0-8 of a texture storage's attributes.
int32_t TextureFormatNumber(const GraphAttributes& attributes);
// MEMIMG format number 10-13 of a software storage's attributes.
int32_t MemImgFormatNumber(const GraphAttributes& attributes);
