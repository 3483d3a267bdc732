// surface_3d.h: 3D surface records: one piece of a texture graph, where it lies in its graph
// and in its texture, and the ready-made quad it is drawn with.
#pragma once

#include "vaskel.h"

#include "graphics/graph.h"

#include <cstdint>

// A pre-transformed vertex with one texture coordinate set: x, y, z, rhw, diffuse colour
// (0xAARRGGBB), u, v.
struct Vertex3D {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(Vertex3D) == 28, "the graph vertex is 28 bytes");

struct Surface3D {
    int32_t checkCounter;
    int32_t* lostFlag;
    uint16_t x, y;         // position of the piece within its graph
    uint16_t u0, v0;       // texel offset of the piece within its texture
    uint16_t posX, posY;   // position values given by the creator
    uint16_t width, height;
    Vertex3D quad[4];      // top-left, top-right, bottom-left, bottom-right
    Handle graph;          // the owning graph
    Handle surfaceData;    // the texture's storage
};

void ResetSurface3DTable();
// A piece of graph: a new texture of textureWidth × textureHeight, or (shareFrom a 3D surface)
// a place in that piece's texture, offset by its position values. Handle or -1 (logged).
Handle AddSurface3DData(int32_t textureWidth, int32_t textureHeight, int32_t x, int32_t y,
                        int32_t width, int32_t height, int32_t posX, int32_t posY, Handle graph,
                        Handle shareFrom, int32_t u0, int32_t v0, const GraphAttributes& attributes);
int32_t DeleteSurface3D(Handle handle);
Surface3D* GetSurface3D(Handle handle);
void DeleteAllSurface3D();
int32_t Surface3DCount();

// Cuts a texture graph into pieces, each a 3D surface with a texture of its own, and fills the
// graph's pieces. 0 or -1 (logged; no piece is left).
int32_t MakeGraphTextures(Handle graph);
// Releases every piece of a texture graph (a texture goes with its last reference).
void ReleaseGraphTextures(Handle graph);

struct DecodedImage;
// Writes rect of image (alpha from alphaImage when not null) into every piece of a texture
// graph: each piece takes the part of the rectangle that lies over it. Without alpha in the
// picture, texels of the transparent colour get alpha 0 in textures that have alpha.
int32_t TransferImageToTextures(const DecodedImage* image, const DecodedImage* alphaImage,
                                const RECT* rect, Handle graph);

// Makes the pieces of newGraph, the rectangle (x, y, width, height) of texture graph parent:
// one piece over each part of a parent piece the rectangle covers, sharing its texture.
// 0 or -1 (no piece is left).
int32_t DeriveGraphTextures(Handle newGraph, int32_t x, int32_t y, int32_t width, int32_t height,
                            Handle parent);

// The two triangles of a piece drawn with its graph at (x, y) of the screen (6 vertices:
// top-left, top-right, bottom-left; bottom-right, bottom-left, top-right). Positions are in the
// device's old convention, pixel centres on whole numbers: the graph's corner lies at
// (x − 0.5, y − 0.5) plus the screen offset, so that texel centres fall on pixel centres.
// graphInside says the whole graph lies inside the draw area; otherwise every corner outside
// the area is moved to its edge and its texture coordinate by the same number of texels.
// Returns 6, or 0 when nothing of the piece is inside the area.
struct PieceDraw {
    float x, y;           // the graph's position on the screen, offset included
    RECT area;            // the draw area
    int32_t graphInside;  // the whole graph lies inside the area
    float z;              // the engine's depth value
    uint32_t diffuse;     // bright colour and blend parameter, 0xAARRGGBB
};
int32_t BuildPieceTriangles(const Surface3D& piece, const PieceDraw& draw, Vertex3D* out);

// The device reset: the texels of every texture are kept aside while the device and its
// storage are gone, and put back into new storage once the device is there again.
void ReleaseAllSurface3DStorage();
void MakeAllSurface3DStorage();
