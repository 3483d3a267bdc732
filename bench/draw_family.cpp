// The software drawing family on 640 x 480 frames in both screen formats (XRGB8888, RGB565),
// case by case, side by side with the same work done by SDL2's surface blits, pixman's
// compositing and a plain memcpy of the frame. Engine cases run at every vector level the
// processor has (argument simd: 0 scalar, 1 SSE2, 2 AVX2).
//
// Names read BM_<case>/<side>/<format>. Every iteration starts from the same background,
// restored outside the timed section, so modes that converge (additions saturate,
// multiplications go black) never settle into a state that flatters one side. Sources stay in
// cache between iterations. The time reported (manual time) is the processor time of the
// drawing call alone; wall_us is its wall-clock time per frame, which also counts time spent
// descheduled when the machine is busy.
//
// Counters: Mpx_per_s, destination pixels drawn per second of processor time; ns_per_sprite,
// processor time per sprite in the sprite case; maxdiff, the largest channel difference (in the
// destination's own channel units) between this side's result and the engine's scalar result
// for the same case, taken once before timing. It shows that every side did the same work,
// rounding rules aside.
//
// Sides that cannot do a case are left out: SDL2 has no subtractive surface blend; pixman has
// no colour key and no saturating subtract. sdl_rle is SDL with run-length acceleration, its own
// fast form for keyed and alpha sprites.
#include "software/memimg.h"
#include "software/software_draw.h"

#include <SDL.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <pixman.h>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr int32_t kSmallWidth = 320;  // the scaled case doubles it to the frame
constexpr int32_t kSmallHeight = 240;
constexpr int32_t kTile = 32;  // sprite edge, and the tile of the sprite-like sheets
constexpr int32_t kSpriteCount = 1000;
constexpr uint8_t kKeyR = 255, kKeyG = 0, kKeyB = 255;  // magenta, the usual sprite background
constexpr uint8_t kFillR = 40, kFillG = 90, kFillB = 200;
constexpr uint32_t kTint = 0xFFE0C0;  // red 0xFF, green 0xE0, blue 0xC0

// ---------------------------------------------------------------------------------------------
// Pictures, as 8-bit RGBA, encoded for each side below

struct Rgba {
    uint8_t r, g, b, a;
};

struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<Rgba> px;
};

enum class Pic { Background, Opaque, Keyed, SoftAlpha, RandomAlpha, Small, Sprite };

// Distance of pixel (x, y)'s centre from the centre of its 32 x 32 tile.
double TileDistance(int32_t x, int32_t y) {
    const double dx = (x % kTile) + 0.5 - kTile / 2.0;
    const double dy = (y % kTile) + 0.5 - kTile / 2.0;
    return std::sqrt(dx * dx + dy * dy);
}

Rgba RandomColour(std::mt19937& random) {
    const uint32_t v = random();
    Rgba c{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
           255};
    // Never the key, not even after reduction to 5-6-5.
    if ((c.r >> 3) == (kKeyR >> 3) && (c.g >> 2) == (kKeyG >> 2) && (c.b >> 3) == (kKeyB >> 3)) {
        c.g = 128;
    }
    return c;
}

Picture MakePicture(Pic pic) {
    Picture p;
    p.width = pic == Pic::Small ? kSmallWidth : pic == Pic::Sprite ? kTile : kWidth;
    p.height = pic == Pic::Small ? kSmallHeight : pic == Pic::Sprite ? kTile : kHeight;
    p.px.resize(static_cast<size_t>(p.width) * p.height);
    std::mt19937 random(static_cast<uint32_t>(pic) + 11);
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
            Rgba c = RandomColour(random);
            const double d = TileDistance(x, y);
            switch (pic) {
                case Pic::Keyed:
                    // Discs of radius 15 on the key: 30% of the pixels are keyed, in runs.
                    if (d >= 15.0) c = Rgba{kKeyR, kKeyG, kKeyB, 255};
                    break;
                case Pic::SoftAlpha:
                case Pic::Sprite:
                    // Opaque discs with a one-pixel soft edge on a transparent
                    // background: alpha 0 for 28% of the pixels, 255 for 63%, between for 9%.
                    c.a = static_cast<uint8_t>(std::clamp((15.5 - d) * 255.0, 0.0, 255.0));
                    break;
                case Pic::RandomAlpha:
                    c.a = static_cast<uint8_t>(random());
                    break;
                default:
                    break;
            }
            p.px[static_cast<size_t>(y) * p.width + x] = c;
        }
    }
    return p;
}

const Picture& GetPicture(Pic pic) {
    static std::map<Pic, Picture> pictures;
    auto it = pictures.find(pic);
    if (it == pictures.end()) it = pictures.emplace(pic, MakePicture(pic)).first;
    return it->second;
}

// ---------------------------------------------------------------------------------------------
// Encoded pixel buffers

enum class Enc {
    Xrgb,         // 0xFF rrggbb, as PixelFromRgba makes it for kind 1 without alpha
    Argb,         // straight alpha in the top byte: engine kind-1 alpha source, SDL ARGB8888
    ArgbPremul,   // pixman a8r8g8b8: colour premultiplied by alpha
    Rgb565,       // 2 bytes
    Rgb565Alpha,  // engine kind-0 alpha source: 5-6-5 colour in the low 16 bits, alpha in 16-23
};

int32_t EncBytes(Enc e) { return e == Enc::Rgb565 ? 2 : 4; }

uint32_t Encode(Enc e, Rgba c) {
    const uint32_t c565 =
        static_cast<uint32_t>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
    const uint32_t rgb = static_cast<uint32_t>((c.r << 16) | (c.g << 8) | c.b);
    switch (e) {
        case Enc::Xrgb:
            return 0xFF000000u | rgb;
        case Enc::Argb:
            return static_cast<uint32_t>(c.a) << 24 | rgb;
        case Enc::ArgbPremul: {
            auto pre = [&](uint8_t v) { return static_cast<uint32_t>((v * c.a + 127) / 255); };
            return static_cast<uint32_t>(c.a) << 24 | pre(c.r) << 16 | pre(c.g) << 8 | pre(c.b);
        }
        case Enc::Rgb565:
            return c565;
        case Enc::Rgb565Alpha:
            return static_cast<uint32_t>(c.a) << 16 | c565;
    }
    return 0;
}

struct AlignedFree {
    void operator()(uint8_t* p) const { std::free(p); }
};

struct Buffer {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytes = 0;  // per pixel
    std::unique_ptr<uint8_t, AlignedFree> memory;

    uint8_t* data() const { return memory.get(); }
    int32_t pitch() const { return width * bytes; }
    size_t size() const { return static_cast<size_t>(pitch()) * height; }
};

Buffer MakeBuffer(int32_t width, int32_t height, int32_t bytes) {
    Buffer b;
    b.width = width;
    b.height = height;
    b.bytes = bytes;
    const size_t size = (b.size() + 63) / 64 * 64;
    b.memory.reset(static_cast<uint8_t*>(std::aligned_alloc(64, size)));
    return b;
}

// A picture in one encoding, made once and only read afterwards.
const Buffer& Encoded(Pic pic, Enc enc) {
    static std::map<std::pair<Pic, Enc>, Buffer> buffers;
    auto it = buffers.find({pic, enc});
    if (it != buffers.end()) return it->second;
    const Picture& p = GetPicture(pic);
    Buffer b = MakeBuffer(p.width, p.height, EncBytes(enc));
    for (size_t i = 0; i < p.px.size(); ++i) {
        const uint32_t v = Encode(enc, p.px[i]);
        if (b.bytes == 2) {
            const uint16_t v16 = static_cast<uint16_t>(v);
            std::memcpy(b.data() + i * 2, &v16, 2);
        } else {
            std::memcpy(b.data() + i * 4, &v, 4);
        }
    }
    return buffers.emplace(std::make_pair(pic, enc), std::move(b)).first->second;
}

Enc ScreenEnc(int32_t kind) { return kind == MEMIMG_KIND_XRGB8888 ? Enc::Xrgb : Enc::Rgb565; }

// The destination every side draws into, one per kind.
Buffer& Work(int32_t kind) {
    static Buffer work[2] = {MakeBuffer(kWidth, kHeight, 2), MakeBuffer(kWidth, kHeight, 4)};
    return work[kind];
}

const Buffer& Background(int32_t kind) { return Encoded(Pic::Background, ScreenEnc(kind)); }

void RestoreBackground(int32_t kind) {
    std::memcpy(Work(kind).data(), Background(kind).data(), Work(kind).size());
}

// Sprite positions, scattered over the frame with every sprite wholly inside.
const std::vector<std::pair<int32_t, int32_t>>& SpritePositions() {
    static const std::vector<std::pair<int32_t, int32_t>> positions = [] {
        std::vector<std::pair<int32_t, int32_t>> p;
        std::mt19937 random(5);
        std::uniform_int_distribution<int32_t> x(0, kWidth - kTile), y(0, kHeight - kTile);
        for (int32_t i = 0; i < kSpriteCount; ++i) {
            const int32_t px = x(random);
            p.emplace_back(px, y(random));
        }
        return p;
    }();
    return positions;
}

// ---------------------------------------------------------------------------------------------
// Cases

enum class Case {
    Copy,
    KeyCopy,
    AlphaSourceSprite,
    AlphaSourceRandom,
    Alpha128,
    Alpha100,
    Add255,
    Add100,
    Add255Tint,
    KeyAdd255Tint,
    CopyTint,
    Alpha100Tint,
    Sub255,
    Sub100,
    Mul,
    Scaled,
    Sprites,
    Fill,
};

struct CaseInfo {
    Case id;
    const char* name;
    int32_t blendMode;
    int32_t blendParam;
    Pic source;
    int32_t trans;
    bool sdl;                             // SDL2 can do the same work
    bool sdlRle;                          // and run-length acceleration applies
    bool pixman;                          // pixman can do the same work
    bool baseline;                        // a memcpy (or memset) of the same bytes exists
    uint32_t bright = DRAW_BRIGHT_WHITE;  // blue byte 0, green byte 1, red byte 2
};

constexpr CaseInfo kCases[] = {
    {Case::Copy, "BM_Copy", BLEND_NONE, 0, Pic::Opaque, 0, true, false, true, true},
    {Case::KeyCopy, "BM_KeyCopy", BLEND_NONE, 0, Pic::Keyed, 1, true, true, false, false},
    {Case::AlphaSourceSprite, "BM_AlphaSourceSprite", BLEND_NONE, 0, Pic::SoftAlpha, 1, true, true,
     true, false},
    {Case::AlphaSourceRandom, "BM_AlphaSourceRandom", BLEND_NONE, 0, Pic::RandomAlpha, 1, true,
     true, true, false},
    {Case::Alpha128, "BM_Alpha128", BLEND_ALPHA, 128, Pic::Opaque, 0, true, false, true, false},
    {Case::Alpha100, "BM_Alpha100", BLEND_ALPHA, 100, Pic::Opaque, 0, true, false, true, false},
    {Case::Add255, "BM_Add255", BLEND_ADD, 255, Pic::Opaque, 0, true, false, true, false},
    {Case::Add100, "BM_Add100", BLEND_ADD, 100, Pic::Opaque, 0, true, false, true, false},
    // A tint in front of the unscaled add (the engine alone: the others round their tint apart).
    {Case::Add255Tint, "BM_Add255Tint", BLEND_ADD, 255, Pic::Opaque, 0, false, false, false, false,
     kTint},
    {Case::KeyAdd255Tint, "BM_KeyAdd255Tint", BLEND_ADD, 255, Pic::Keyed, 1, false, false, false,
     false, kTint},
    // The tint in front of a plain draw and of a blend by a constant.
    {Case::CopyTint, "BM_CopyTint", BLEND_NONE, 0, Pic::Opaque, 0, false, false, false, false,
     kTint},
    {Case::Alpha100Tint, "BM_Alpha100Tint", BLEND_ALPHA, 100, Pic::Opaque, 0, false, false, false,
     false, kTint},
    {Case::Sub255, "BM_Sub255", BLEND_SUB, 255, Pic::Opaque, 0, false, false, false, false},
    {Case::Sub100, "BM_Sub100", BLEND_SUB, 100, Pic::Opaque, 0, false, false, false, false},
    {Case::Mul, "BM_Mul", BLEND_MUL, 0, Pic::Opaque, 0, true, false, true, false},
    {Case::Scaled, "BM_Scaled", BLEND_NONE, 0, Pic::Small, 0, true, false, true, false},
    {Case::Sprites, "BM_Sprites", BLEND_NONE, 0, Pic::Sprite, 1, true, true, true, true},
    {Case::Fill, "BM_Fill", BLEND_NONE, 0, Pic::Opaque, 0, true, false, true, true},
};

bool HasAlpha(const CaseInfo& c) {
    return c.source == Pic::SoftAlpha || c.source == Pic::RandomAlpha || c.source == Pic::Sprite;
}

// Destination pixels written per frame.
int64_t PixelsPerFrame(const CaseInfo& c) {
    return c.id == Case::Sprites ? int64_t{kSpriteCount} * kTile * kTile
                                 : int64_t{kWidth} * kHeight;
}

using Draw = std::function<void()>;

// ---------------------------------------------------------------------------------------------
// Engine side

struct EngineSide {
    MEMIMG dst;
    MEMIMG src;
    SoftwareDrawState state;
};

bool WrapMemImg(MEMIMG* img, const Buffer& b, int32_t kind, int32_t hasAlpha, uint32_t key) {
    std::memset(img, 0, sizeof(*img));
    img->pixels = b.data();
    return InitMemImg(img, b.width, b.height, b.pitch(), key, kind, 0, hasAlpha) == 0;
}

Draw MakeEngineDraw(const CaseInfo& c, int32_t kind, EngineSide& e) {
    const bool alpha = HasAlpha(c);
    const Enc enc =
        alpha ? (kind == MEMIMG_KIND_XRGB8888 ? Enc::Argb : Enc::Rgb565Alpha) : ScreenEnc(kind);
    const uint32_t key = Encode(ScreenEnc(kind), Rgba{kKeyR, kKeyG, kKeyB, 255});
    if (!WrapMemImg(&e.dst, Work(kind), kind, 0, 0) ||
        !WrapMemImg(&e.src, Encoded(c.source, enc), kind, alpha ? 1 : 0, key)) {
        return nullptr;
    }
    e.state = SoftwareDrawState{RECT{0, 0, kWidth, kHeight}, c.blendMode, c.blendParam, c.bright,
                                nullptr};
    const int32_t trans = c.trans;
    switch (c.id) {
        case Case::Scaled:
            return [&e] {
                const RECT whole{0, 0, kWidth, kHeight};
                BlitImageScaledWith(e.state, &e.dst, &e.src, &whole, 0, nullptr);
            };
        case Case::Sprites:
            return [&e] {
                for (const auto& [x, y] : SpritePositions()) {
                    BlitImageWith(e.state, &e.dst, &e.src, x, y, 1, nullptr);
                }
            };
        case Case::Fill: {
            const uint32_t colour = Encode(ScreenEnc(kind), Rgba{kFillR, kFillG, kFillB, 255});
            return [&e, colour] { FillImageRectWith(e.state, &e.dst, nullptr, colour); };
        }
        default:
            return [&e, trans] { BlitImageWith(e.state, &e.dst, &e.src, 0, 0, trans, nullptr); };
    }
}

// ---------------------------------------------------------------------------------------------
// SDL2 side

struct SdlSide {
    SDL_Surface* dst = nullptr;
    SDL_Surface* src = nullptr;
    ~SdlSide() {
        SDL_FreeSurface(src);
        SDL_FreeSurface(dst);
    }
};

SDL_Surface* WrapSurface(const Buffer& b, Uint32 format) {
    return SDL_CreateRGBSurfaceWithFormatFrom(b.data(), b.width, b.height, b.bytes * 8, b.pitch(),
                                              format);
}

Draw MakeSdlDraw(const CaseInfo& c, int32_t kind, bool rle, SdlSide& s) {
    const Uint32 screen =
        kind == MEMIMG_KIND_XRGB8888 ? SDL_PIXELFORMAT_XRGB8888 : SDL_PIXELFORMAT_RGB565;
    s.dst = WrapSurface(Work(kind), screen);
    // Alpha sources are ARGB8888 for both destinations: SDL has no 5-6-5 format with alpha.
    s.src = HasAlpha(c) ? WrapSurface(Encoded(c.source, Enc::Argb), SDL_PIXELFORMAT_ARGB8888)
                        : WrapSurface(Encoded(c.source, ScreenEnc(kind)), screen);
    if (s.dst == nullptr || s.src == nullptr) return nullptr;
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    switch (c.id) {
        case Case::KeyCopy:
            // The key as the pixels hold it: SDL compares the whole word, filler byte included.
            SDL_SetColorKey(s.src, SDL_TRUE,
                            Encode(ScreenEnc(kind), Rgba{kKeyR, kKeyG, kKeyB, 255}));
            break;
        case Case::AlphaSourceSprite:
        case Case::AlphaSourceRandom:
        case Case::Sprites:
            mode = SDL_BLENDMODE_BLEND;
            break;
        case Case::Alpha128:
        case Case::Alpha100:
            mode = SDL_BLENDMODE_BLEND;
            break;
        case Case::Add255:
        case Case::Add100:
            mode = SDL_BLENDMODE_ADD;
            break;
        case Case::Mul:
            mode = SDL_BLENDMODE_MOD;
            break;
        default:
            break;
    }
    if (c.blendMode != BLEND_NONE && c.blendParam != 0 && c.blendParam != 255) {
        SDL_SetSurfaceAlphaMod(s.src, static_cast<Uint8>(c.blendParam));
    }
    SDL_SetSurfaceBlendMode(s.src, mode);
    if (rle) SDL_SetSurfaceRLE(s.src, 1);
    switch (c.id) {
        case Case::Scaled:
            // SDL2 scales surfaces by nearest neighbour only; it has no scale mode to set.
            return [&s] {
                SDL_Rect whole{0, 0, kWidth, kHeight};
                SDL_BlitScaled(s.src, nullptr, s.dst, &whole);
            };
        case Case::Sprites:
            return [&s] {
                for (const auto& [x, y] : SpritePositions()) {
                    SDL_Rect at{x, y, kTile, kTile};
                    SDL_BlitSurface(s.src, nullptr, s.dst, &at);
                }
            };
        case Case::Fill: {
            const Uint32 colour = SDL_MapRGB(s.dst->format, kFillR, kFillG, kFillB);
            return [&s, colour] { SDL_FillRect(s.dst, nullptr, colour); };
        }
        default:
            return [&s] {
                SDL_Rect at{0, 0, kWidth, kHeight};
                SDL_BlitSurface(s.src, nullptr, s.dst, &at);
            };
    }
}

// ---------------------------------------------------------------------------------------------
// pixman side

struct PixmanSide {
    pixman_image_t* dst = nullptr;
    pixman_image_t* src = nullptr;
    pixman_image_t* mask = nullptr;
    ~PixmanSide() {
        for (pixman_image_t* image : {mask, src, dst}) {
            if (image != nullptr) pixman_image_unref(image);
        }
    }
};

pixman_image_t* WrapPixman(const Buffer& b, pixman_format_code_t format) {
    return pixman_image_create_bits(format, b.width, b.height,
                                    reinterpret_cast<uint32_t*>(b.data()), b.pitch());
}

// pixman adds 32-bit pictures fastest as a8r8g8b8. Our XRGB8888 pixels carry 0xFF in the
// fourth byte, so they are exact opaque a8r8g8b8 pixels and the colour result is the same.
bool PixmanAddAsArgb(const CaseInfo& c, int32_t kind) {
    return kind == MEMIMG_KIND_XRGB8888 && c.blendMode == BLEND_ADD;
}

Draw MakePixmanDraw(const CaseInfo& c, int32_t kind, PixmanSide& p) {
    const bool xrgb = kind == MEMIMG_KIND_XRGB8888;
    const pixman_format_code_t screen = PixmanAddAsArgb(c, kind) ? PIXMAN_a8r8g8b8
                                        : xrgb                   ? PIXMAN_x8r8g8b8
                                                                 : PIXMAN_r5g6b5;
    p.dst = WrapPixman(Work(kind), screen);
    p.src = HasAlpha(c) ? WrapPixman(Encoded(c.source, Enc::ArgbPremul), PIXMAN_a8r8g8b8)
                        : WrapPixman(Encoded(c.source, ScreenEnc(kind)), screen);
    if (p.dst == nullptr || p.src == nullptr) return nullptr;
    // A constant alpha is a solid mask.
    if (c.blendMode != BLEND_NONE && c.blendParam != 0 && c.blendParam != 255 &&
        c.blendMode != BLEND_MUL) {
        const pixman_color_t alpha{0, 0, 0, static_cast<uint16_t>(c.blendParam * 257)};
        p.mask = pixman_image_create_solid_fill(&alpha);
    }
    pixman_op_t op = PIXMAN_OP_SRC;
    switch (c.blendMode) {
        case BLEND_NONE:
            op = HasAlpha(c) ? PIXMAN_OP_OVER : PIXMAN_OP_SRC;
            break;
        case BLEND_ALPHA:
            op = PIXMAN_OP_OVER;
            break;
        case BLEND_ADD:
            op = PIXMAN_OP_ADD;
            break;
        // The separable multiply, on opaque pictures exactly source x destination.
        case BLEND_MUL:
            op = PIXMAN_OP_MULTIPLY;
            break;
        default:
            return nullptr;
    }
    switch (c.id) {
        case Case::Scaled: {
            pixman_transform_t half;
            pixman_transform_init_scale(&half, pixman_double_to_fixed(double(kSmallWidth) / kWidth),
                                        pixman_double_to_fixed(double(kSmallHeight) / kHeight));
            pixman_image_set_transform(p.src, &half);
            pixman_image_set_filter(p.src, PIXMAN_FILTER_NEAREST, nullptr, 0);
            return [&p] {
                pixman_image_composite32(PIXMAN_OP_SRC, p.src, nullptr, p.dst, 0, 0, 0, 0, 0, 0,
                                         kWidth, kHeight);
            };
        }
        case Case::Sprites:
            return [&p] {
                for (const auto& [x, y] : SpritePositions()) {
                    pixman_image_composite32(PIXMAN_OP_OVER, p.src, nullptr, p.dst, 0, 0, 0, 0, x,
                                             y, kTile, kTile);
                }
            };
        case Case::Fill: {
            const Buffer& work = Work(kind);
            const uint32_t colour = Encode(ScreenEnc(kind), Rgba{kFillR, kFillG, kFillB, 255});
            const int32_t bpp = work.bytes * 8;
            return [&work, colour, bpp] {
                pixman_fill(reinterpret_cast<uint32_t*>(work.data()), work.pitch() / 4, bpp, 0, 0,
                            kWidth, kHeight, colour);
            };
        }
        default:
            return [&p, op] {
                pixman_image_composite32(op, p.src, p.mask, p.dst, 0, 0, 0, 0, 0, 0, kWidth,
                                         kHeight);
            };
    }
}

// ---------------------------------------------------------------------------------------------
// memcpy baselines: the same bytes moved (or, for the fill, set) without any pixel work

Draw MakeMemcpyDraw(const CaseInfo& c, int32_t kind) {
    const Buffer& work = Work(kind);
    switch (c.id) {
        case Case::Copy: {
            const Buffer& src = Encoded(Pic::Opaque, ScreenEnc(kind));
            return [&work, &src] { std::memcpy(work.data(), src.data(), work.size()); };
        }
        case Case::Sprites: {
            const Buffer& sprite = Encoded(Pic::Sprite, ScreenEnc(kind));
            return [&work, &sprite] {
                const size_t row = static_cast<size_t>(sprite.pitch());
                for (const auto& [x, y] : SpritePositions()) {
                    uint8_t* to = work.data() + static_cast<size_t>(y) * work.pitch() +
                                  static_cast<size_t>(x) * work.bytes;
                    for (int32_t r = 0; r < kTile; ++r) {
                        std::memcpy(to + static_cast<size_t>(r) * work.pitch(),
                                    sprite.data() + r * row, row);
                    }
                }
            };
        }
        case Case::Fill:
            return [&work] { std::memset(work.data(), 0x5A, work.size()); };
        default:
            return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Checking that every side did the same work

int32_t MaxChannelDiff(int32_t kind, const uint8_t* a, const uint8_t* b, size_t size) {
    int32_t worst = 0;
    if (kind == MEMIMG_KIND_XRGB8888) {
        for (size_t i = 0; i < size; ++i) {
            if (i % 4 == 3) continue;  // the fourth byte is no colour
            worst = std::max(worst, std::abs(int32_t{a[i]} - int32_t{b[i]}));
        }
        return worst;
    }
    for (size_t i = 0; i + 1 < size; i += 2) {
        const int32_t p = a[i] | a[i + 1] << 8, q = b[i] | b[i + 1] << 8;
        worst = std::max({worst, std::abs((p >> 11) - (q >> 11)),
                          std::abs(((p >> 5) & 0x3F) - ((q >> 5) & 0x3F)),
                          std::abs((p & 0x1F) - (q & 0x1F))});
    }
    return worst;
}

// One frame from the background; the result.
std::vector<uint8_t> DrawOnce(int32_t kind, const Draw& draw) {
    RestoreBackground(kind);
    draw();
    const Buffer& work = Work(kind);
    return std::vector<uint8_t>(work.data(), work.data() + work.size());
}

bool SameAsBackground(int32_t kind, const std::vector<uint8_t>& frame) {
    return MaxChannelDiff(kind, frame.data(), Background(kind).data(), frame.size()) == 0;
}

// The engine's scalar result of a case, made once.
const std::vector<uint8_t>& EngineReference(const CaseInfo& c, int32_t kind) {
    static std::map<std::pair<Case, int32_t>, std::vector<uint8_t>> references;
    auto it = references.find({c.id, kind});
    if (it != references.end()) return it->second;
    const DrawSimdLevel level = GetDrawSimdLevel();
    SetDrawSimdLevel(DrawSimdLevel::Scalar);
    auto e = std::make_unique<EngineSide>();
    const Draw draw = MakeEngineDraw(c, kind, *e);
    std::vector<uint8_t> frame = draw ? DrawOnce(kind, draw) : std::vector<uint8_t>{};
    SetDrawSimdLevel(level);
    return references.emplace(std::make_pair(c.id, kind), std::move(frame)).first->second;
}

// ---------------------------------------------------------------------------------------------
// The timing loop shared by every side

// The processor time of this thread: on two shared cores, time spent descheduled would
// otherwise land on whichever side happened to run at the time.
double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void RunFrames(benchmark::State& state, const CaseInfo& c, int32_t kind, const Draw& draw,
               bool compare) {
    if (!draw) {
        state.SkipWithError("could not set the case up");
        return;
    }
    // Once untimed: warms the caches and any per-surface set-up (SDL maps its blitter and
    // encodes run lengths on the first blit), and checks the result.
    const std::vector<uint8_t> frame = DrawOnce(kind, draw);
    if (SameAsBackground(kind, frame)) {
        state.SkipWithError("draws nothing");
        return;
    }
    if (compare) {
        const std::vector<uint8_t>& reference = EngineReference(c, kind);
        if (reference.size() != frame.size()) {
            state.SkipWithError("no engine result to compare with");
            return;
        }
        state.counters["maxdiff"] =
            MaxChannelDiff(kind, frame.data(), reference.data(), frame.size());
    }

    double seconds = 0, wallSeconds = 0;
    for (auto _ : state) {
        RestoreBackground(kind);
        benchmark::ClobberMemory();
        const auto wallStart = std::chrono::steady_clock::now();
        const double start = ThreadCpuSeconds();
        draw();
        benchmark::ClobberMemory();
        const double end = ThreadCpuSeconds();
        const auto wallEnd = std::chrono::steady_clock::now();
        state.SetIterationTime(end - start);
        seconds += end - start;
        wallSeconds += std::chrono::duration<double>(wallEnd - wallStart).count();
        benchmark::DoNotOptimize(Work(kind).data());
    }
    if (seconds <= 0) return;
    const double frames = static_cast<double>(state.iterations());
    state.counters["wall_us"] = wallSeconds / frames * 1e6;
    state.counters["Mpx_per_s"] = frames * static_cast<double>(PixelsPerFrame(c)) / seconds / 1e6;
    if (c.id == Case::Sprites) {
        state.counters["ns_per_sprite"] = seconds / (frames * kSpriteCount) * 1e9;
    }
}

const char* LevelName(DrawSimdLevel level) {
    switch (level) {
        case DrawSimdLevel::Scalar:
            return "scalar";
        case DrawSimdLevel::Sse2:
            return "sse2";
        case DrawSimdLevel::Avx2:
            return "avx2";
    }
    return "?";
}

void BM_Engine(benchmark::State& state, const CaseInfo& c, int32_t kind) {
    const auto level = static_cast<DrawSimdLevel>(state.range(0));
    const DrawSimdLevel previous = GetDrawSimdLevel();
    if (SetDrawSimdLevel(level) != 0) {
        state.SkipWithError("vector level not available");
        return;
    }
    state.SetLabel(LevelName(level));
    auto e = std::make_unique<EngineSide>();
    RunFrames(state, c, kind, MakeEngineDraw(c, kind, *e), true);
    SetDrawSimdLevel(previous);
}

void BM_Sdl(benchmark::State& state, const CaseInfo& c, int32_t kind, bool rle) {
    SdlSide s;
    if (HasAlpha(c) && kind == MEMIMG_KIND_RGB565) state.SetLabel("source ARGB8888");
    RunFrames(state, c, kind, MakeSdlDraw(c, kind, rle, s), true);
}

void BM_Pixman(benchmark::State& state, const CaseInfo& c, int32_t kind) {
    PixmanSide p;
    if (HasAlpha(c)) state.SetLabel("source a8r8g8b8 premultiplied");
    if (PixmanAddAsArgb(c, kind)) state.SetLabel("a8r8g8b8 on both sides");
    RunFrames(state, c, kind, MakePixmanDraw(c, kind, p), true);
}

void BM_Memcpy(benchmark::State& state, const CaseInfo& c, int32_t kind) {
    // Only the copy is the same work; the others move as many bytes.
    RunFrames(state, c, kind, MakeMemcpyDraw(c, kind), c.id == Case::Copy);
}

void RegisterAll() {
    const auto best = static_cast<int64_t>(GetBestDrawSimdLevel());
    for (const CaseInfo& c : kCases) {
        for (const int32_t kind : {MEMIMG_KIND_XRGB8888, MEMIMG_KIND_RGB565}) {
            const std::string format = kind == MEMIMG_KIND_XRGB8888 ? "xrgb8888" : "rgb565";
            const std::string stem = c.name;
            auto tune = [](benchmark::internal::Benchmark* b) {
                b->UseManualTime()->Unit(benchmark::kMicrosecond);
            };
            tune(benchmark::RegisterBenchmark((stem + "/engine/" + format).c_str(), BM_Engine, c,
                                              kind)
                     ->ArgName("simd")
                     ->DenseRange(0, best));
            if (c.sdl) {
                tune(benchmark::RegisterBenchmark((stem + "/sdl/" + format).c_str(), BM_Sdl, c,
                                                  kind, false));
            }
            if (c.sdlRle) {
                tune(benchmark::RegisterBenchmark((stem + "/sdl_rle/" + format).c_str(), BM_Sdl, c,
                                                  kind, true));
            }
            if (c.pixman) {
                tune(benchmark::RegisterBenchmark((stem + "/pixman/" + format).c_str(), BM_Pixman,
                                                  c, kind));
            }
            if (c.baseline) {
                const char* side = c.id == Case::Fill ? "/memset/" : "/memcpy/";
                tune(benchmark::RegisterBenchmark((stem + side + format).c_str(), BM_Memcpy, c,
                                                  kind));
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RegisterAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
