// graph.cpp: the graph table, the creation settings, how a new graph's attributes are chosen,
// creation and deletion, and the per-graph getters.
#include "graphics/graph.h"

#include "app/app_state.h"
#include "file/stream_functions.h"
#include "graphics/graph_load.h"
#include "graphics/movie_hooks.h"
#include "graphics/screen_setup.h"
#include "graphics/surface_2d.h"
#include "graphics/surface_3d.h"
#include "hardware/direct3d.h"
#include "hardware/screen_state.h"
#include "support/handle.h"
#include "support/log.h"

#include <cstring>

namespace {

// The handle table works on the slot array beside it, so the two must stay together in one object
// that is not copied.
struct GraphTable {
    HandleTable table;
    void* slots[HandleSlotCount(HANDLE_KIND_GRAPH)];
};

GraphTable& Table() {
    static GraphTable t{};
    // A null slots pointer in the zeroed static marks the first call, so the table is set up once
    // and later calls keep the handles already given out.
    if (t.table.slots == nullptr) {
        InitHandleTable(&t.table, HANDLE_KIND_GRAPH, t.slots, HandleSlotCount(HANDLE_KIND_GRAPH));
    }
    return t;
}

constexpr GraphCreationSettings kDefaultSettings{1, 0, 1, 0, 0, 0, 1};

// A graph being deleted must not stay the draw screen: the draw screen's pointers lead into its
// storage, which may go with it.
void LeaveDrawScreen(Handle handle) {
    DrawScreenState& d = DrawScreen();
    if (d.drawScreen != handle) return;
    // While graphics is initialised the switch goes through SelectDrawTargetInternal. If that
    // fails, or if InitGraphics is still clearing an earlier run, the state is reset by hand below
    // so that no pointer into the graph survives.
    if (GraphicsInitialised() != 0 && SelectDrawTargetInternal(DRAW_SCREEN_BACK) == 0) return;
    d.drawScreen = DRAW_SCREEN_BACK;
    d.targetImage = nullptr;
    d.targetDepthImage = nullptr;
    d.targetSurface = nullptr;
}

void DeletePieces(GraphRecord* record) {
    // Capped so that the loop below cannot run past the 64 entries of pieces.
    const int32_t count =
        record->pieceCount < GRAPH_PIECE_MAX ? record->pieceCount : GRAPH_PIECE_MAX;
    if (record->attributes.textureFlag != 0) {
        ReleaseGraphTextures(record->handle);
        return;
    }
    for (int32_t i = 0; i < count; ++i) DeleteSurface2D(record->pieces[i]);
    // With the count at zero, deleting a graph after ReleaseAllGraphStorage does not delete the
    // same surfaces twice.
    record->pieceCount = 0;
}

}  // namespace

GraphCreationSettings& GraphSettings() {
    static GraphCreationSettings settings = kDefaultSettings;
    return settings;
}

void ResetGraphSettings() { GraphSettings() = kDefaultSettings; }

// InitGraphics deletes every graph before it calls this, so that the records and their storage are
// gone before the table starts again.
void ResetGraphTable() { ResetHandleTable(&Table().table); }

// Any depth other than 16 becomes 32, so callers handle just these two.
int32_t SoftwareGraphDepth() { return SoftwareDepthOrDefault() == 16 ? 16 : 32; }

// A draw-valid graph gets neither alpha flag, even when hasAlpha is set. The caller must already
// have settled whether textures are possible, because texture is taken as given.
GraphAttributes ChooseGraphAttributes(int32_t texture, int32_t hasAlpha, int32_t isPalette) {
    const GraphCreationSettings& s = GraphSettings();
    GraphAttributes a{};
    a.textureFlag = texture != 0 ? 1 : 0;
    if (s.drawValidGraphs == 1) {
        a.DrawValid = 1;
    } else {
        a.AlphaChFlag = hasAlpha != 0 ? 1 : 0;
        a.AlphaTestFlag = s.alphaTestDefault != 0 ? 1 : 0;
    }
    if (a.textureFlag != 0) {
        // An explicit depth setting wins over alpha: with graphColorDepth 16 an alpha picture gets
        // 16 bits, with 0 it gets 32, and an opaque one follows the software depth.
        a.ColorBitDepth = static_cast<uint8_t>(s.graphColorDepth != 0 ? s.graphColorDepth
                                               : hasAlpha != 0        ? 32
                                                                      : SoftwareGraphDepth());
    } else {
        // 2D graphs follow the software depth when no depth is set, and also when the hardware is
        // disabled, whatever graphColorDepth says.
        a.ColorBitDepth = static_cast<uint8_t>(
            s.graphColorDepth == 0 || ScreenState().hardwareDisabled != 0 ? SoftwareGraphDepth()
                                                                          : s.graphColorDepth);
        if (s.drawValidGraphs != 1) a.systemMemory = s.systemMemoryGraphs != 0 ? 1 : 0;
        a.paletteFlag = isPalette != 0 ? 1 : 0;
    }
    return a;
}

// Makes the record and its handle but no pixel storage; CreateGraph or DeriveGraphInternal adds
// that. A bad size returns -1 (65535 passes, 65536 does not), while a full table or a failed slot
// goes to FatalError.
Handle CreateGraphRecord(int32_t width, int32_t height, int32_t textureAllowed, int32_t hasAlpha,
                         int32_t isPalette) {
    // The storage records hold sizes in 16 bits.
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return -1;
    HandleTable& t = Table().table;
    if (HandleTableFull(&t) != 0) FatalError("グラフィックの数が許容量を越えました終了します");
    auto* record = static_cast<GraphRecord*>(AllocateHandleRecord(sizeof(GraphRecord)));
    const Handle handle = AllocateHandleSlot(&t, record);
    if (handle < 0) FatalError("メモリの確保に失敗しました");
    record->handle = handle;
    record->width = width;
    record->height = height;
    // Must be -1, not 0: DeleteGraphInternal takes any value from 0 up as a movie to close.
    record->movie = -1;
    // All four conditions must hold; otherwise the request quietly becomes a 2D graph, so callers
    // must read textureFlag to learn which kind they got.
    const bool texture = textureAllowed != 0 && GraphSettings().useTextureGraphs == 1 &&
                         Direct3DAvailable() != 0 && ScreenState().softwareRendering == 0;
    record->attributes = ChooseGraphAttributes(texture ? 1 : 0, hasAlpha, isPalette);
    return handle;
}

Handle CreateGraph(int32_t width, int32_t height, int32_t textureAllowed, int32_t hasAlpha,
                   int32_t isPalette) {
    const Handle handle = CreateGraphRecord(width, height, textureAllowed, hasAlpha, isPalette);
    GraphRecord* record = GetGraphRecord(handle);
    if (record == nullptr) return -1;
    // Texture graphs are cut into textures of the 3D device.
    if (record->attributes.textureFlag != 0) {
        if (MakeGraphTextures(handle) == 0) return handle;
    } else {
        // The -1 stands where a derived graph passes its parent's surface. A 2D graph made here is
        // one surface of the full size, so pieces[0] is its only piece.
        const Handle surface =
            AddSurface2D(width, height, 0, 0, textureAllowed, -1, 0, 0, record->attributes);
        if (surface >= 0) {
            record->pieces[0] = surface;
            record->pieceCount = 1;
            return handle;
        }
    }
    return LogWrite("グラフィックの作成に失敗しました\n");
}

// The parameter is inverted: noTexture 0 allows textures. Alpha comes from the alphaGraphs
// setting, and the result is never a palette graph.
Handle MakeGraphInternal(int32_t width, int32_t height, int32_t noTexture) {
    return CreateGraph(width, height, noTexture == 0 ? 1 : 0, GraphSettings().alphaGraphs, 0);
}

// The order matters: the draw screen lets go first, then the movie and the pieces are dealt with
// while the record can still be read and found by its handle, and the slot goes last.
int32_t DeleteGraphInternal(Handle handle) {
    GraphRecord* record = GetGraphRecord(handle);
    if (record == nullptr) return -1;
    LeaveDrawScreen(handle);
    // A derived graph shares its parent's movie: the movie ends with the last graph showing it,
    // so deleting a part never leaves the whole with a dead movie.
    if (record->movie >= 0 && GetMovieHooks().close != nullptr) {
        // The table is searched instead of keeping a use count. With a movie graph and two parts
        // derived from it, the first two deletions find another user, and the third closes the
        // movie.
        bool shared = false;
        for (int32_t slot = 0; slot < GraphSlotLimit() && !shared; ++slot) {
            const GraphRecord* other = GraphInSlot(slot);
            shared = other != nullptr && other != record && other->movie == record->movie;
        }
        if (!shared) GetMovieHooks().close(record->movie);
    }
    DeletePieces(record);
    return ReleaseHandleSlot(&Table().table, HandleSlot(handle), record);
}

// Going through DeleteGraphInternal for each graph keeps the draw screen and shared-movie handling
// in force here too.
void DeleteAllGraphsInternal() { ReleaseAllOfKind(&Table().table, DeleteGraphInternal); }

// Movies stay open, since only the pieces are released. Until storage is made again, a 2D graph
// has no pieces and cannot be derived from.
void ReleaseAllGraphStorage() {
    for (int32_t slot = 0; slot < GraphSlotLimit(); ++slot) {
        GraphRecord* record = GraphInSlot(slot);
        if (record != nullptr) DeletePieces(record);
    }
}

GraphRecord* GetGraphRecord(Handle handle) {
    return static_cast<GraphRecord*>(LookupHandle(&Table().table, handle));
}

int32_t GetGraphSizeInternal(Handle handle, int32_t* width, int32_t* height) {
    int32_t w, h;
    // The two screens are not in the graph table, so their size comes from the screen settings.
    if (handle == DRAW_SCREEN_BACK || handle == DRAW_SCREEN_FRONT) {
        w = ScreenWidthOrDefault();
        h = ScreenHeightOrDefault();
    } else {
        const GraphRecord* record = GetGraphRecord(handle);
        if (record == nullptr) return -1;
        w = record->width;
        h = record->height;
    }
    // Either pointer may be null when the caller wants one dimension; on failure neither is
    // written.
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
    return 0;
}

int32_t SetGraphLostFlag(Handle handle, int32_t* flag) {
    GraphRecord* record = GetGraphRecord(handle);
    if (record == nullptr) return -1;
    // The record keeps the caller's pointer and does not own it, so the integer must live as long
    // as the graph or be replaced by null.
    record->lostFlag = flag;
    if (flag != nullptr) *flag = 0;
    return 0;
}

// Stores the name with the current directory, because the restore sets that directory before it
// opens the file again. An empty name, which null also gives, makes the restore skip the graph.
int32_t SetGraphName(Handle handle, const char* name) {
    GraphRecord* record = GetGraphRecord(handle);
    if (record == nullptr) return -1;
    char directory[STREAM_PATH_SIZE] = {};
    // The stream sets answer GetDir differently (a length, or 0): the text itself tells.
    StreamGetDir(directory);
    directory[STREAM_PATH_SIZE - 1] = '\0';
    // A directory cut to fit is longer than any the restore accepts, so it is never used.
    const size_t directoryLength = strnlen(directory, sizeof(record->directory) - 1);
    std::memcpy(record->directory, directory, directoryLength);
    record->directory[directoryLength] = '\0';

    const size_t length = name != nullptr ? std::strlen(name) : 0;
    // 63 characters leave room for a terminator, 64 fill the field without one, and 65 keep the
    // first 64 and set nameCut. Readers must therefore bound the length, as the restore does with
    // strnlen.
    const size_t kept = length < sizeof(record->name) ? length : sizeof(record->name);
    // The name may be the record's own field (a restore passes it back).
    if (kept > 0) std::memmove(record->name, name, kept);
    if (kept < sizeof(record->name)) record->name[kept] = '\0';
    record->nameCut = length > sizeof(record->name) ? 1 : 0;
    return 0;
}

int32_t GraphSlotLimit() { return Table().table.nextSlot; }

// The bound is the table's capacity, not GraphSlotLimit, and a slot below the limit can be empty,
// so those who walk the table must test each result for null.
GraphRecord* GraphInSlot(int32_t slot) {
    const HandleTable& t = Table().table;
    if (slot < 0 || slot >= t.slotCount) return nullptr;
    return static_cast<GraphRecord*>(t.slots[slot]);
}
