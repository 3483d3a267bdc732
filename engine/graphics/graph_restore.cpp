// graph_restore.cpp: rebuilding graphs after the display device lost their storage: every graph
// loaded from a file is decoded again, in its own directory, and written back under its handle.
#include "file/stream_functions.h"
#include "graphics/font_hooks.h"
#include "graphics/graph.h"
#include "graphics/graph_load.h"
#include "image/decoded_image.h"
#include "image/image_loader.h"
#include "support/log.h"

#include <cstring>

namespace {

// Longest names the restore reloads.
constexpr size_t kRestoreNameMax = 64;
constexpr size_t kRestoreDirectoryMax = 128;

struct RestoreState {
    GraphRestoreFunction function;  // null: the built-in restore step
    int32_t restoring;
};

RestoreState& State() {
    static RestoreState state{};
    return state;
}

// The pictures of the previous graph restored, kept while the next graphs use the same file.
struct HeldPictures {
    DecodedImage image;
    DecodedImage alphaImage;
    int32_t held;      // image holds a picture
    int32_t hasAlpha;  // alphaImage holds one too
    char name[kRestoreNameMax + 1];
    char directory[kRestoreDirectoryMax + 1];
    int32_t transferMode;

    void Release() {
        ReleaseImage(&image);
        ReleaseImage(&alphaImage);
        held = hasAlpha = 0;
    }
};

void RestoreFromFiles() {
    LogWrite("グラフィックを復帰します\n");
    char savedDirectory[STREAM_PATH_SIZE] = {};
    StreamGetDir(savedDirectory);
    savedDirectory[STREAM_PATH_SIZE - 1] = '\0';

    HeldPictures held{};
    for (int32_t slot = 0; slot < GraphSlotLimit(); ++slot) {
        GraphRecord* record = GraphInSlot(slot);
        if (record == nullptr || record->restorePending != 1 || record->name[0] == '\0') continue;
        const size_t nameLength = strnlen(record->name, sizeof(record->name));
        const size_t directoryLength = strnlen(record->directory, sizeof(record->directory));
        if (record->nameCut != 0 || nameLength > kRestoreNameMax ||
            directoryLength > kRestoreDirectoryMax) {
            record->restorePending = 0;
            continue;
        }
        char name[kRestoreNameMax + 1] = {};
        char directory[kRestoreDirectoryMax + 1] = {};
        std::memcpy(name, record->name, nameLength);
        std::memcpy(directory, record->directory, directoryLength);

        const bool reuse = held.held != 0 && slot != 0 && std::strcmp(name, held.name) == 0 &&
                           std::strcmp(directory, held.directory) == 0 &&
                           record->transferMode == held.transferMode;
        if (!reuse) {
            held.Release();
            StreamSetDir(directory);
            const int32_t decoded = DecodeImagePair(name, &held.image, &held.alphaImage);
            if (decoded < 0) {
                // The graph keeps its blank storage.
                record->restorePending = 0;
                continue;
            }
            held.held = 1;
            held.hasAlpha = decoded == 0 ? 1 : 0;
            if (held.hasAlpha == 0) ReleaseImage(&held.alphaImage);
            std::memcpy(held.name, name, sizeof(name));
            std::memcpy(held.directory, directory, sizeof(directory));
            held.transferMode = record->transferMode;
        }
        TransferImageToGraph(name, &held.image, held.hasAlpha != 0 ? &held.alphaImage : nullptr,
                             record->offsetX, record->offsetY, record->handle,
                             record->transferMode);
        record->restorePending = 0;
    }
    held.Release();
    if (savedDirectory[0] != '\0') StreamSetDir(savedDirectory);
}

}  // namespace

void RestoreAllGraphs() {
    for (int32_t slot = 0; slot < GraphSlotLimit(); ++slot) {
        GraphRecord* record = GraphInSlot(slot);
        if (record != nullptr) record->restorePending = 1;
    }
    RestoreState& s = State();
    s.restoring = 1;
    if (s.function != nullptr) {
        s.function();
    } else {
        RestoreFromFiles();
    }
    s.restoring = 0;
    // Fonts are made again under their old handles; their caches start empty.
    if (GetFontHooks().rebuild != nullptr) GetFontHooks().rebuild();
}

void SetGraphRestoreFunction(GraphRestoreFunction function) { State().function = function; }

void ResetGraphRestoreFunction() { State().function = nullptr; }

int32_t GraphicsRestoring() { return State().restoring; }
