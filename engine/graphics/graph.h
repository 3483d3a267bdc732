// graph.h: graph records and their attributes, creation, derivation and deletion, and the
// per-graph operations the rest of the engine calls.
#pragma once

#include "vaskel.h"

#include <cstdint>

struct DecodedImage;

struct GraphAttributes {
    uint8_t textureFlag;    // stored as 3D textures
    uint8_t AlphaChFlag;    // pixels carry alpha
    uint8_t DrawValid;      // can be a draw target
    uint8_t systemMemory;   // 2D graphs: keep the pixels in system memory
    uint8_t AlphaTestFlag;  // transparent texels are discarded when drawn
    uint8_t ColorBitDepth;  // 16 or 32
    uint8_t reserved;
    uint8_t paletteFlag;  // 8-bit palette picture
};
static_assert(sizeof(GraphAttributes) == 8);

constexpr int32_t GRAPH_PIECE_MAX = 64;

struct GraphRecord {
    int32_t checkCounter;
    int32_t* lostFlag;
    Handle handle;
    GraphAttributes attributes;
    int32_t transferMode;
    int32_t reserved;
    Handle pieces[GRAPH_PIECE_MAX];
    int32_t pieceCount;
    char name[64];  // no terminator when the name fills all 64 bytes
    char directory[256];
    int32_t offsetX, offsetY;
    int32_t width, height;
    Handle movie;
    int32_t restorePending;
    int32_t nameCut;  // the file name was longer than name holds: it cannot be reloaded
};

// Graph-creation settings (reset by graphics-management initialisation).
struct GraphCreationSettings {
    int32_t useTextureGraphs;    // 1
    int32_t drawValidGraphs;     // 0
    int32_t alphaTestDefault;    // 1
    int32_t systemMemoryGraphs;  // 0
    int32_t graphColorDepth;     // 0 = automatic
    int32_t alphaGraphs;         // 0
    int32_t keyLoadedImages;     // 1: loaded pictures are written with the colour key
};
GraphCreationSettings& GraphSettings();
void ResetGraphSettings();  // back to the defaults above
void ResetGraphTable();     // empties the table (graphics-management initialisation)

// The attributes of a new graph from the creation settings; texture says whether it is stored
// as textures (already decided from the settings and the device).
GraphAttributes ChooseGraphAttributes(int32_t texture, int32_t hasAlpha, int32_t isPalette);
// Depth of the software images (16 unless 32-bit images were asked for).
int32_t SoftwareGraphDepth();

Handle CreateGraphRecord(int32_t width, int32_t height, int32_t textureAllowed, int32_t hasAlpha,
                         int32_t isPalette);
Handle CreateGraph(int32_t width, int32_t height, int32_t textureAllowed, int32_t hasAlpha,
                   int32_t isPalette);
Handle MakeGraphInternal(int32_t width, int32_t height, int32_t noTexture);
int32_t DeleteGraphInternal(Handle handle);
void DeleteAllGraphsInternal();
// Every graph's storage goes (records and handles stay); before a screen mode change.
void ReleaseAllGraphStorage();
GraphRecord* GetGraphRecord(Handle handle);
int32_t GetGraphSizeInternal(Handle handle, int32_t* width, int32_t* height);
int32_t SetGraphLostFlag(Handle handle, int32_t* flag);
int32_t SetGraphName(Handle handle, const char* name);
Handle DeriveGraphInternal(int32_t x, int32_t y, int32_t width, int32_t height, Handle parent);
int32_t TransferImageToGraph(const char* name, const DecodedImage* image,
                             const DecodedImage* alphaImage, int32_t offsetX, int32_t offsetY,
                             Handle graph, int32_t transferMode);
// Fills the graph's own rectangle of its storage (a derived graph leaves the rest alone).
int32_t FillGraphInternal(Handle handle, int32_t r, int32_t g, int32_t b, int32_t a);
void CheckGraphRestore(Handle handle);
void CheckAllGraphsRestore();
// 0 when no blend graph is set or it covers graph; -1 when it is invalid or too small.
int32_t CheckBlendGraphFits(const GraphRecord* graph);
// The graph table's high-water mark and the record in a slot (restore walks them).
int32_t GraphSlotLimit();
GraphRecord* GraphInSlot(int32_t slot);
int32_t SetDrawBlendGraphInternal(Handle graph, int32_t borderParam, int32_t borderRange);
