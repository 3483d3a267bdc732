// surface_2d.h: 2D surface records: where a graph's rectangle lies inside a surface data
// record, and writing pictures into that storage.
#pragma once

#include "vaskel.h"

#include "graphics/graph.h"

#include <cstdint>

struct DecodedImage;
struct PlatformBitmap;

struct Surface2D {
    int32_t checkCounter;
    int32_t* lostFlag;
    int16_t graphX, graphY;
    uint16_t storageX, storageY;
    uint16_t width, height;
    int32_t creationValue;
    Handle surfaceData;
};

void ResetSurface2DTable();
Handle AddSurface2D(int32_t width, int32_t height, int32_t graphX, int32_t graphY,
                    int32_t creationValue, Handle shareFrom, int32_t storageX, int32_t storageY,
                    const GraphAttributes& storageDesc);
int32_t DeleteSurface2D(Handle handle);
Surface2D* GetSurface2D(Handle handle);
int32_t SetSurface2DLostFlag(Handle handle, int32_t* flag);
void DeleteAllSurface2D();
// Storage of every 2D surface released / made again (device reset).
void ReleaseAllSurface2DStorage();
void MakeAllSurface2DStorage();
// Writes rect of image (alpha from alphaImage when not null) into the surface at (x, y).
int32_t WriteImageToSurface2D(const DecodedImage* image, const DecodedImage* alphaImage,
                              const RECT* rect, int32_t x, int32_t y, Handle handle);
// The graph-wide form: every 2D surface of the graph gets the part that overlaps it.
int32_t WriteImageToGraphSurfaces(const DecodedImage* image, const DecodedImage* alphaImage,
                                  const RECT* rect, int32_t x, int32_t y, Handle graph);
