// Text drawing against SDL_ttf. The engine runs headless (SDL's dummy video driver) with the
// software way of drawing on a 640 x 480 x 32 back buffer; SDL_ttf draws into a 640 x 480
// ARGB8888 surface from the same IPAGothic file at the same scale.
//
// BM_Line/<side>/<type>: one 40-character line (half Japanese, half ASCII) per iteration.
//   engine      DrawStringToHandle with every glyph already cached (font types 0-3).
//   sdl_render  what SDL programs do each frame: TTF_RenderUTF8_Solid (types 0, 1) or _Blended
//               (types 2, 3), SDL_BlitSurface, SDL_FreeSurface.
//   sdl_blit    the copy-only floor: one pre-rendered surface of the line, blitted.
// BM_VLine/engine/<type>: the same line drawn top to bottom (DrawVStringToHandle): full-width
//   characters upright, in their vertical forms where the face has them; half-width turned.
// BM_GlyphMiss/<side>: glyphs rendered per second when nothing is cached: 40 kanji per
// iteration from a cycle of 3000, longer than either side's glyph cache.
//   engine      CacheStringGlyphs of the 40 (anti-aliased type: 17 levels).
//   sdl_glyph   TTF_RenderGlyph_Blended of the same 40, each surface freed.
// BM_FortyFontsMemory: resident memory added by 40 fonts whose caches are full (counter).
#include "vaskel.h"

#include "app/app_state.h"
#include "core/api_lock.h"
#include "font/font_record.h"
#include "font/render_string.h"
#include "hardware/direct_draw.h"

#include "platform/font/font_service.h"
#include "platform/system/text_codec.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// 20 Japanese and 20 ASCII characters, all distinct.
const char kLineUtf8[] = "日本語の文字列を速く描画するテストです。Score 12345 ABCDEFGHIJ";

std::string Cp932(const char* utf8) {
    char out[512];
    const int n = PlatformUtf8ToCp932Strict(utf8, std::strlen(utf8), out, sizeof(out));
    return std::string(out, n > 0 ? static_cast<size_t>(n) : 0);
}

struct Setup {
    Handle fonts[4] = {-1, -1, -1, -1};
    std::string line;
    std::string file;
    double pixelsPerEm = 16;
    bool ok = false;
};

Setup& Engine() {
    static Setup* setup = [] {
        auto* s = new Setup;
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        auto folder = std::filesystem::temp_directory_path() / "vaskel-bench-text";
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
        std::snprintf(Core().windowClassName, sizeof(Core().windowClassName), "VaskelText-%d",
                      getpid());
        ChangeWindowMode(TRUE);
        SetDrawingMethod(DRAWING_METHOD_SOFTWARE);
        SetScreenMode(640, 480, 32, 60);
        if (InitEngine() != 0) return s;
        SelectDrawTarget(DRAW_SCREEN_BACK);
        s->line = Cp932(kLineUtf8);
        for (int32_t type = 0; type < 4; ++type) {
            s->fonts[type] = CreateFontToHandle(nullptr, 16, -1, type, -1, FALSE);
        }
        PlatformFont* probe = PlatformCreateFont(16, 600, 0, FONT_CHARSET_SHIFTJIS, "MS Gothic");
        PlatformFontInfo info{};
        if (probe != nullptr && PlatformGetFontInfo(probe, &info) == 0) {
            s->file = info.file;
            s->pixelsPerEm = info.pixelsPerEm;
        }
        PlatformDeleteFont(probe);
        s->ok = s->fonts[3] != -1 && !s->file.empty() && TTF_Init() == 0;
        return s;
    }();
    return *setup;
}

TTF_Font* SdlFont() {
    static TTF_Font* font = [] {
        Setup& s = Engine();
        TTF_Font* f = TTF_OpenFont(s.file.c_str(), static_cast<int>(s.pixelsPerEm + 0.5));
        // The engine's default weight is 600: bold, emboldened for the IPA faces.
        if (f != nullptr) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
        return f;
    }();
    return font;
}

SDL_Surface* Frame() {
    static SDL_Surface* frame =
        SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 32, SDL_PIXELFORMAT_ARGB8888);
    return frame;
}

void BM_LineEngine(benchmark::State& state) {
    Setup& s = Engine();
    if (!s.ok) {
        state.SkipWithError("engine or font not available");
        return;
    }
    const Handle font = s.fonts[state.range(0)];
    const uint32_t colour = GetColor(255, 255, 255), edge = GetColor(0, 0, 160);
    DrawStringToHandle(10, 200, s.line.c_str(), colour, font, edge);  // fills the cache
    ApiLockAcquire();
    for (auto _ : state) {
        DrawStringToHandleInternal(10, 200, s.line.c_str(), colour, font, edge, 0);
    }
    ApiLockRelease();
    state.SetItemsProcessed(state.iterations() * 40);
}

void BM_VLineEngine(benchmark::State& state) {
    Setup& s = Engine();
    if (!s.ok) {
        state.SkipWithError("engine or font not available");
        return;
    }
    const Handle font = s.fonts[state.range(0)];
    const uint32_t colour = GetColor(255, 255, 255), edge = GetColor(0, 0, 160);
    DrawVStringToHandle(300, 0, s.line.c_str(), colour, font, edge);  // fills the cache
    ApiLockAcquire();
    for (auto _ : state) {
        DrawStringToHandleInternal(300, 0, s.line.c_str(), colour, font, edge, 1);
    }
    ApiLockRelease();
    state.SetItemsProcessed(state.iterations() * 40);
}

void BM_LineSdlRender(benchmark::State& state) {
    TTF_Font* font = Engine().ok ? SdlFont() : nullptr;
    if (font == nullptr) {
        state.SkipWithError("SDL_ttf font not available");
        return;
    }
    const bool smooth = (state.range(0) & 2) != 0;
    const SDL_Color white{255, 255, 255, 255};
    SDL_Rect at{10, 200, 0, 0};
    for (auto _ : state) {
        SDL_Surface* text = smooth ? TTF_RenderUTF8_Blended(font, kLineUtf8, white)
                                   : TTF_RenderUTF8_Solid(font, kLineUtf8, white);
        SDL_BlitSurface(text, nullptr, Frame(), &at);
        SDL_FreeSurface(text);
    }
    state.SetItemsProcessed(state.iterations() * 40);
}

void BM_LineSdlBlit(benchmark::State& state) {
    TTF_Font* font = Engine().ok ? SdlFont() : nullptr;
    if (font == nullptr) {
        state.SkipWithError("SDL_ttf font not available");
        return;
    }
    const bool smooth = (state.range(0) & 2) != 0;
    const SDL_Color white{255, 255, 255, 255};
    SDL_Surface* text = smooth ? TTF_RenderUTF8_Blended(font, kLineUtf8, white)
                               : TTF_RenderUTF8_Solid(font, kLineUtf8, white);
    SDL_Rect at{10, 200, 0, 0};
    for (auto _ : state) SDL_BlitSurface(text, nullptr, Frame(), &at);
    SDL_FreeSurface(text);
    state.SetItemsProcessed(state.iterations() * 40);
}

// 3000 distinct kanji (CP932 codes from 0x889F), taken 40 at a time in a cycle: far more than
// either side's cache holds, so every glyph is a miss.
struct KanjiList {
    std::vector<std::string> cp932;  // 40 characters per batch
    std::vector<std::vector<Uint16>> unicode;
};

const KanjiList& Kanji() {
    static KanjiList* list = [] {
        auto* l = new KanjiList;
        std::string batch;
        std::vector<Uint16> points;
        for (int32_t lead = 0x88; lead <= 0x9F && l->cp932.size() < 75; ++lead) {
            for (int32_t trail = 0x40; trail <= 0xFC && l->cp932.size() < 75; ++trail) {
                const uint32_t unicode =
                    PlatformCp932ToUnicode(static_cast<uint32_t>(lead << 8 | trail));
                if (unicode < 0x4E00 || unicode > 0x9FFF) continue;
                batch += static_cast<char>(lead);
                batch += static_cast<char>(trail);
                points.push_back(static_cast<Uint16>(unicode));
                if (points.size() == 40) {
                    l->cp932.push_back(batch);
                    l->unicode.push_back(points);
                    batch.clear();
                    points.clear();
                }
            }
        }
        return l;
    }();
    return *list;
}

void BM_GlyphMissEngine(benchmark::State& state) {
    Setup& s = Engine();
    if (!s.ok) {
        state.SkipWithError("engine or font not available");
        return;
    }
    const Handle font = s.fonts[2];
    const KanjiList& kanji = Kanji();
    const uint64_t before = GlyphRenderCount();
    size_t next = 0;
    ApiLockAcquire();
    for (auto _ : state) {
        CacheStringGlyphs(font, kanji.cp932[next].c_str(), -1, nullptr, nullptr);
        next = (next + 1) % kanji.cp932.size();
    }
    ApiLockRelease();
    state.SetItemsProcessed(state.iterations() * 40);
    // Every character of every batch was rendered: the cycle is longer than the cache.
    state.counters["rendered_per_char"] =
        static_cast<double>(GlyphRenderCount() - before) / (state.iterations() * 40.0);
}

void BM_GlyphMissSdl(benchmark::State& state) {
    TTF_Font* font = Engine().ok ? SdlFont() : nullptr;
    if (font == nullptr) {
        state.SkipWithError("SDL_ttf font not available");
        return;
    }
    const KanjiList& kanji = Kanji();
    const SDL_Color white{255, 255, 255, 255};
    size_t next = 0;
    for (auto _ : state) {
        for (Uint16 c : kanji.unicode[next])
            SDL_FreeSurface(TTF_RenderGlyph_Blended(font, c, white));
        next = (next + 1) % kanji.unicode.size();
    }
    state.SetItemsProcessed(state.iterations() * 40);
}

long ResidentKiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE) / 1024;
}

void BM_FortyFontsMemory(benchmark::State& state) {
    Setup& s = Engine();
    if (!s.ok) {
        state.SkipWithError("engine or font not available");
        return;
    }
    for (auto _ : state) {
        ApiLockAcquire();
        // Room for 40: the bench's own fonts and the default go first.
        for (int32_t slot = 0; slot < FONT_SLOT_COUNT; ++slot) {
            const Handle h = FontHandleInSlot(slot);
            if (h != -1) DeleteFont(h);
        }
        const long before = ResidentKiB();
        std::vector<Handle> fonts;
        for (int32_t i = 0; i < FONT_SLOT_COUNT; ++i) {
            const Handle h = CreateFontToHandleInternal(nullptr, 16, -1, i % 4, -1, -1, 0, -1, -1);
            const FontRecord* r = GetFontRecord(h);
            if (r == nullptr) break;
            // Fill every cell: distinct kanji from 0x889F on.
            std::string text;
            for (int32_t n = 0, code = 0; n < r->entryCount; ++n, ++code) {
                const int32_t lead = 0x88 + code / 94, trail = 0x9F + code % 94;
                text += static_cast<char>(lead);
                text += static_cast<char>(trail > 0xFC ? 0x40 + (trail - 0xFD) : trail);
            }
            CacheStringGlyphs(h, text.c_str(), -1, nullptr, nullptr);
            fonts.push_back(h);
        }
        const long after = ResidentKiB();
        state.counters["fonts"] = static_cast<double>(fonts.size());
        state.counters["resident_KiB"] = static_cast<double>(after - before);
        state.counters["per_font_KiB"] = static_cast<double>(after - before) / fonts.size();
        for (Handle h : fonts) DeleteFont(h);
        ApiLockRelease();
    }
}

}  // namespace

BENCHMARK(BM_LineEngine)->Name("BM_Line/engine")->DenseRange(0, 3);
BENCHMARK(BM_VLineEngine)->Name("BM_VLine/engine")->DenseRange(0, 3);
BENCHMARK(BM_LineSdlRender)->Name("BM_Line/sdl_render")->DenseRange(0, 3);
BENCHMARK(BM_LineSdlBlit)->Name("BM_Line/sdl_blit")->DenseRange(0, 3);
BENCHMARK(BM_GlyphMissEngine)->Name("BM_GlyphMiss/engine");
BENCHMARK(BM_GlyphMissSdl)->Name("BM_GlyphMiss/sdl_glyph");
BENCHMARK(BM_FortyFontsMemory)->Iterations(1);

BENCHMARK_MAIN();
