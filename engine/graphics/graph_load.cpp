// graph_load.cpp: picture files into graphs. A file that is no picture is offered to the movie
// player instead, whose frames then fill the graph.
#include "graphics/graph_load.h"

#include "app/app_state.h"
#include "file/stream_functions.h"
#include "graphics/graph.h"
#include "graphics/movie_hooks.h"
#include "graphics/screen.h"
#include "hardware/direct3d.h"
#include "hardware/screen_state.h"
#include "image/decoded_image.h"
#include "image/image_loader.h"
#include "support/log.h"

namespace {

// Opens path as a movie for a graph: its handle and frame size, or -1 (also when no movie
// player is registered).
Handle OpenMovieForGraph(const char* path, int32_t* width, int32_t* height) {
    const MovieHooks& hooks = GetMovieHooks();
    return hooks.open != nullptr ? hooks.open(path, width, height) : -1;
}

// The graph a movie is shown in: software-depth pixels in system memory, no alpha.
Handle CreateMovieGraph(const char* path, Handle movie, int32_t width, int32_t height,
                        int32_t textureAllowed) {
    GraphCreationSettings& s = GraphSettings();
    const int32_t depth = s.graphColorDepth;
    const int32_t systemMemory = s.systemMemoryGraphs;
    const int32_t had3D = Direct3DAvailable() != 0 ? 1 : 0;
    s.graphColorDepth = SoftwareGraphDepth();
    s.systemMemoryGraphs = 1;
    const Handle graph = CreateGraph(width, height, textureAllowed, 0, 0);
    s.graphColorDepth = depth;
    s.systemMemoryGraphs = ScreenState().hardwareDisabled == 0 ? 1 : systemMemory;
    s.useTextureGraphs = had3D;
    GraphRecord* record = GetGraphRecord(graph);
    if (record == nullptr) {
        if (GetMovieHooks().close != nullptr) GetMovieHooks().close(movie);
        return LogPrintf(
            "右記のグラフィックファイルの格納用グラフィック領域の作成に失敗しました：%s", path);
    }
    record->movie = movie;
    return graph;
}

// Decides the fillerMask of a direct-colour picture from its channels. Palette pictures keep
// theirs: their masks describe the palette entries, not the 8-bit pixels.
void SetFillerMask(DecodedImage* image) {
    if (image == nullptr || image->format.pixelBytes < 2) return;
    PixelFormatInfo& f = image->format;
    const int32_t widths = f.redWidth + f.greenWidth + f.blueWidth + f.alphaWidth;
    const uint32_t all = f.ColorBitDepth >= 32 ? 0xFFFFFFFFu : (1u << f.ColorBitDepth) - 1u;
    f.fillerMask =
        widths == f.ColorBitDepth ? 0 : all & ~(f.redMask | f.greenMask | f.blueMask | f.alphaMask);
}

}  // namespace

Handle CreateGraphFromImage(DecodedImage* image, DecodedImage* alphaImage, int32_t textureAllowed) {
    if (image == nullptr || image->pixels == nullptr) return -1;
    SetFillerMask(image);
    SetFillerMask(alphaImage);
    FlushPending3D();
    if (alphaImage != nullptr &&
        (alphaImage->width != image->width || alphaImage->height != image->height)) {
        return -1;
    }
    const int32_t hasAlpha = image->format.alphaWidth > 0 || alphaImage != nullptr ? 1 : 0;
    const int32_t isPalette = image->format.pixelBytes == 1 && hasAlpha == 0 ? 1 : 0;
    const Handle graph =
        CreateGraph(image->width, image->height, textureAllowed, hasAlpha, isPalette);
    if (graph < 0) return -1;
    if (TransferImageToGraph(nullptr, image, alphaImage, 0, 0, graph, 0) != 0) {
        DeleteGraphInternal(graph);
        return -1;
    }
    return graph;
}

Handle LoadGraphFile(const char* path, int32_t textureAllowed) {
    if (path == nullptr) return -1;
    FlushPending3D();
    WaitWhileInactive();
    DecodedImage image{};
    DecodedImage alphaImage{};
    const int32_t decoded = DecodeImagePair(path, &image, &alphaImage);
    if (decoded >= 0) {
        const Handle graph =
            CreateGraphFromImage(&image, decoded == 0 ? &alphaImage : nullptr, textureAllowed);
        if (graph >= 0) SetGraphName(graph, path);
        ReleaseImage(&image);
        ReleaseImage(&alphaImage);
        return graph;
    }

    const StreamHandle stream = StreamOpen(path, 0, 0, 0);
    if (stream == 0) return LogPrintf("グラフィックファイル %s がありません", path);
    StreamClose(stream);
    int32_t width = 0, height = 0;
    const Handle movie = OpenMovieForGraph(path, &width, &height);
    if (movie < 0)
        return LogPrintf("右記のグラフィックファイルのロードに失敗しました：%s \n", path);
    return CreateMovieGraph(path, movie, width, height, textureAllowed);
}

Handle LoadImageToGraphInternal(const char* path, int32_t flag) {
    return LoadGraphFile(path, flag);
}

Handle LoadImageToGraphFromMemoryInternal(const void* data, int32_t size, int32_t flag) {
    if (data == nullptr || size <= 0) return -1;
    FlushPending3D();
    WaitWhileInactive();
    // The loaders only read: a window over the caller's block is enough, for the call.
    MemoryStream* memory = OpenMemoryStream(data, size);
    if (memory == nullptr) return LogWrite("グラフィックデータ用メモリの確保に失敗しました\n");
    StreamData source{*GetMemoryStreamDataOps(), reinterpret_cast<uintptr_t>(memory)};
    DecodedImage image{};
    const int32_t decoded = DecodeImageFromStream(&source, &image);
    source.ops.Close(source.handle);
    if (decoded != 0) return LogWrite("メモリ上のグラフィックデータのロードに失敗しました\n");
    const Handle graph = CreateGraphFromImage(&image, nullptr, flag);
    ReleaseImage(&image);
    return graph;
}
