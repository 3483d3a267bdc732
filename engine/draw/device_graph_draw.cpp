// device_graph_draw.cpp: texture graphs drawn on the 3D device's screen, piece by piece through
// the rule shader, each piece's texture brought up to date from the texels the engine keeps
// for it whenever those changed.
//
// For now the device draws 32-bit screens, graphs kept as 32-bit texels (with or without
// alpha), the no-blend and alpha-blend modes and no blend graph; other draws return -1.
#include "draw/device_graph_draw.h"

#include "graphics/draw_settings.h"
#include "graphics/graph.h"
#include "graphics/surface_3d.h"
#include "graphics/surface_data.h"
#include "hardware/device_draw.h"
#include "hardware/direct3d.h"
#include "hardware/screen_state.h"
#include "hardware/texture_format.h"

#include "platform/gl/gl_device.h"
#include "platform/gl/gl_draw.h"
#include "platform/gl/gl_texture.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// The device's copy of one texture's texels, and which change of them it holds.
struct DeviceTexture {
    uint32_t texture = 0;
    uint32_t version = 0;
    int32_t width = 0, height = 0;
};

struct DeviceGraphState {
    uint32_t generation = 0;  // the device screen these textures were made for
    std::unordered_map<Handle, DeviceTexture> textures;  // by surface data handle
};

// The textures of the current device; those of an earlier one went with its context.
DeviceGraphState& State() {
    static DeviceGraphState state;
    if (state.generation != DeviceScreenGeneration()) {
        state.textures.clear();
        state.generation = DeviceScreenGeneration();
    }
    return state;
}

// The RGBA8 texture of a piece's storage, filled from the kept texels when they changed since
// the last upload. Texels of a graph without an alpha channel get alpha 0 at the colour key and
// 255 elsewhere, whatever their stored alpha (a fill writes the key colour with alpha 255): the
// key alone decides what transparent drawing skips, as in software. 0 when the storage is in a
// layout not drawn yet.
uint32_t UpToDateTexture(Handle surfaceData) {
    SurfaceDataRecord* storage = GetSurfaceData(surfaceData);
    if (storage == nullptr) return 0;
    const TextureFormat* format = GetTextureFormat(storage->formatNumber);
    if (format == nullptr) return 0;
    if (format->deviceFormat != PLATFORM_GL_RGB8 && format->deviceFormat != PLATFORM_GL_RGBA8) return 0;
    const bool keyed = storage->attributes.AlphaChFlag == 0;

    DeviceTexture& t = State().textures[surfaceData];
    if (t.texture != 0 && (t.width != storage->width || t.height != storage->height)) {
        PlatformGlDeleteTexture(t.texture);
        t = DeviceTexture{};
    }
    if (t.texture == 0) {
        t.texture = PlatformGlCreateTexture(PLATFORM_GL_RGBA8, storage->width, storage->height);
        if (t.texture == 0) {
            State().textures.erase(surfaceData);
            return 0;
        }
        t.width = storage->width;
        t.height = storage->height;
        t.version = storage->texelVersion - 1;  // never uploaded
    }
    if (t.version == storage->texelVersion) return t.texture;

    int32_t pitch = 0;
    uint8_t* pixels = nullptr;
    if (LockSurfaceData(surfaceData, &pitch, &pixels, 0, nullptr, nullptr) != 0) return 0;
    std::vector<uint32_t> words(static_cast<size_t>(t.width) * t.height);
    for (int32_t y = 0; y < t.height; ++y)
        std::memcpy(words.data() + static_cast<size_t>(y) * t.width,
                    pixels + static_cast<ptrdiff_t>(y) * pitch, static_cast<size_t>(t.width) * 4);
    UnlockSurfaceData(surfaceData);
    if (keyed) {
        const uint32_t key = storage->colourKey & 0xFFFFFF;
        for (uint32_t& w : words) w = (w & 0xFFFFFF) | ((w & 0xFFFFFF) == key ? 0u : 0xFF000000u);
    }
    if (PlatformGlWriteTexture(t.texture, PLATFORM_GL_RGBA8, 0, 0, t.width, t.height, words.data(),
                               t.width * 4) != 0)
        return 0;
    t.version = storage->texelVersion;
    return t.texture;
}

}  // namespace

int32_t DrawGraph3D(int32_t x, int32_t y, const GraphRecord* record, int32_t trans) {
    const DrawSettings& settings = GetDrawSettings();
    if (!DeviceDrawsScreen() || record == nullptr || settings.blendGraph != -1 ||
        (settings.blendMode != BLEND_NONE && settings.blendMode != BLEND_ALPHA))
        return -1;
    const DrawScreenState& ds = DrawScreen();
    const RECT area = ds.drawArea;
    const PlatformGlRule rule{settings.blendMode, settings.blendParam, settings.drawBright & 0xFFFFFF,
                              trans != 0 ? 1 : 0, record->attributes.AlphaChFlag != 0 ? 1 : 0};
    for (int32_t i = 0; i < record->pieceCount; ++i) {
        const Surface3D* piece = GetSurface3D(record->pieces[i]);
        if (piece == nullptr) return -1;
        // The piece's rectangle on the screen, cut at the draw area; its texels move with it.
        const int64_t left = static_cast<int64_t>(x) + piece->x, top = static_cast<int64_t>(y) + piece->y;
        const int64_t x0 = std::max<int64_t>(left, area.left), y0 = std::max<int64_t>(top, area.top);
        const int64_t x1 = std::min<int64_t>(left + piece->width, area.right);
        const int64_t y1 = std::min<int64_t>(top + piece->height, area.bottom);
        if (x1 <= x0 || y1 <= y0) continue;
        const uint32_t texture = UpToDateTexture(piece->surfaceData);
        if (texture == 0) return -1;
        const int32_t u0 = piece->u0 + static_cast<int32_t>(x0 - left);
        const int32_t v0 = piece->v0 + static_cast<int32_t>(y0 - top);
        const PlatformGlQuad quad{static_cast<int32_t>(x0), static_cast<int32_t>(y0),
                                  static_cast<int32_t>(x1), static_cast<int32_t>(y1),
                                  u0, v0, u0 + static_cast<int32_t>(x1 - x0),
                                  v0 + static_cast<int32_t>(y1 - y0)};
        if (PlatformGlDrawQuads(DeviceScreenTarget(), texture, rule, &quad, 1) != 0) return -1;
    }
    return 0;
}

