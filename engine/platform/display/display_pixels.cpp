// display_pixels.cpp: pixel layouts, value conversion between them, and the copy and fill
// kernels every blit, flip, DC copy and presentation goes through.
#include "platform/display/display_internal.h"
#include "platform/system/span_fill.h"
#include "platform/system/widen_565.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
// Selects at compile time between the vector and the plain KeyedRowSame.
#define VASKEL_SSE2_ROWS 1
#else
#define VASKEL_SSE2_ROWS 0
#endif

namespace {

// Bytes handed out by AllocPixels and not yet returned, checked against kMaxDisplayBytes.
uint64_t g_bytesInUse = 0;

// Position of the lowest set bit: 0x07E0 gives 5. An empty mask gives 0, so callers must test for
// it themselves, as MakeLayout does before measuring a width.
uint32_t LowestBit(uint32_t mask) {
    uint32_t shift = 0;
    while (shift < 32 && !(mask & (1u << shift))) ++shift;
    return shift < 32 ? shift : 0;
}

// Counts set bits upwards from shift and stops at the first gap: 0x07E0 from bit 5 gives 6. For a
// mask with holes only the lowest run counts.
uint32_t RunLength(uint32_t mask, uint32_t shift) {
    uint32_t width = 0;
    while (shift + width < 32 && (mask & (1u << (shift + width)))) ++width;
    return width;
}

// Width 32 is handled apart because shifting a 32-bit value by 32 is undefined.
constexpr uint32_t ChannelMax(uint32_t width) {
    return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
}

// Channel width change as the engine's image conversion does it, so that a picture converted by
// the engine and one converted here end as the same pixels: narrowing truncates, widening by k
// bits adds v * (2^k - 1) / (2^w - 1).
constexpr uint32_t ScaleChannel(uint32_t v, uint32_t from, uint32_t to) {
    // Going from 8 to 5 bits, 255 becomes 31. The test for 32 avoids an undefined shift when a
    // 32-bit channel is reduced to none.
    if (to <= from) return from - to >= 32 ? 0 : v >> (from - to);
    // A channel the source lacks reads as 0, and the division by ChannelMax(0), which is 0, is
    // avoided.
    if (from == 0) return 0;
    // From 5 to 8 bits k is 3, so 16 becomes 128 + 16 * 7 / 31 = 131 and 31 becomes 248 + 7 = 255.
    // Full intensity thus stays full.
    const uint32_t k = to - from;
    const uint64_t wide = (static_cast<uint64_t>(v) << k) +
                          static_cast<uint64_t>(v) * ChannelMax(k) / ChannelMax(from);
    return static_cast<uint32_t>(wide);
}

bool Is565(const PixelLayout& l) {
    return !l.indexed && l.bytes == 2 && l.mask[0] == 0xF800 && l.mask[1] == 0x07E0 &&
           l.mask[2] == 0x001F;
}

// Like Is565, this does not look at the alpha mask; the converter's constructor tests the
// destination's separately.
bool Is8888(const PixelLayout& l) {
    return !l.indexed && l.bytes == 4 && l.mask[0] == 0xFF0000 && l.mask[1] == 0xFF00 &&
           l.mask[2] == 0xFF;
}

// RGB565 to 8-8-8 in the engine's widening, built once.
const uint32_t* Table565() {
    // The table takes 256 KiB and lives until the process ends. Its top byte is 0 in every entry,
    // so users must OR in the destination's filler.
    static uint32_t* table = [] {
        auto* t = new uint32_t[65536];
        for (uint32_t v = 0; v < 65536; ++v) {
            t[v] = ScaleChannel(v >> 11, 5, 8) << 16 | ScaleChannel((v >> 5) & 63, 6, 8) << 8 |
                   ScaleChannel(v & 31, 5, 8);
        }
        return t;
    }();
    return table;
}

}  // namespace

// Returns zeroed memory, or null for a size of 0, a size over the surface limit, or one that would
// pass the total limit. Release it with FreePixels and the same byte count, or the total drifts.
uint8_t* AllocPixels(uint64_t bytes) {
    if (bytes == 0 || bytes > kMaxSurfaceBytes || g_bytesInUse + bytes > kMaxDisplayBytes)
        return nullptr;
    auto* p = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(bytes)));
    if (p != nullptr) g_bytesInUse += bytes;
    return p;
}

void FreePixels(uint8_t* pixels, uint64_t bytes) {
    if (pixels == nullptr) return;
    std::free(pixels);
    // The clamp keeps the unsigned total from wrapping to a huge value, which would make every
    // later allocation fail.
    g_bytesInUse -= std::min(g_bytesInUse, bytes);
}

// Derives shift, width and filler from the masks. For 0xF800, 0x07E0, 0x001F the shifts are 11, 5,
// 0 and the widths 5, 6, 5. Indexed layouts ignore the masks given and store zeros.
PixelLayout MakeLayout(uint32_t bytes, uint32_t r, uint32_t g, uint32_t b, uint32_t a,
                       bool indexed) {
    PixelLayout l;
    l.bytes = bytes;
    l.indexed = indexed;
    const uint32_t masks[4] = {r, g, b, a};
    uint32_t all = 0;
    for (int i = 0; i < 4; ++i) {
        l.mask[i] = indexed ? 0 : masks[i];
        l.shift[i] = LowestBit(l.mask[i]);
        l.width[i] = l.mask[i] != 0 ? RunLength(l.mask[i], l.shift[i]) : 0;
        all |= l.mask[i];
    }
    // The filler is every bit of the pixel that no channel claims, written as ones: 0xFF000000 for
    // 32-bit colour without alpha, 0 for 5-6-5. Four bytes are handled apart because a shift by 32
    // is undefined.
    const uint32_t full = bytes >= 4 ? 0xFFFFFFFFu : (1u << (bytes * 8)) - 1u;
    l.filler = indexed ? 0 : full & ~all;
    return l;
}

// Accepts 16-bit depth, 8-bit indexed and plain RGB formats, and leaves out untouched when it
// refuses one.
int32_t LayoutFromDDFormat(const DDPIXELFORMAT& f, PixelLayout* out) {
    if (f.dwFlags & DDPF_FOURCC) return DDERR_INVALIDPIXELFORMAT;
    if (f.dwFlags & DDPF_ZBUFFER) {
        if (f.dwRGBBitCount != 16) return DDERR_INVALIDPIXELFORMAT;
        *out = MakeLayout(2, 0, 0, 0, 0, false);
        // With no masks MakeLayout makes all 16 bits filler, which has no meaning for depth
        // values.
        out->filler = 0;
        out->depth = true;
        return DD_OK;
    }
    // Tested before DDPF_RGB because palette formats can carry both flags, as those built by
    // DDFormatFromLayout do.
    if (f.dwFlags & DDPF_PALETTEINDEXED8) {
        if (f.dwRGBBitCount != 8) return DDERR_INVALIDPIXELFORMAT;
        *out = MakeLayout(1, 0, 0, 0, 0, true);
        return DD_OK;
    }
    if (!(f.dwFlags & DDPF_RGB)) return DDERR_INVALIDPIXELFORMAT;
    const uint32_t bits = f.dwRGBBitCount;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return DDERR_INVALIDPIXELFORMAT;
    const uint32_t full = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
    // The alpha mask counts only if its flag is set; otherwise whatever the field holds is
    // ignored.
    const uint32_t alpha = (f.dwFlags & DDPF_ALPHAPIXELS) ? f.dwRGBAlphaBitMask : 0;
    // A mask bit beyond the pixel's own size is refused, such as 0x10000 in a 16-bit format.
    if (((f.dwRBitMask | f.dwGBitMask | f.dwBBitMask | alpha) & ~full) != 0)
        return DDERR_INVALIDPIXELFORMAT;
    *out = MakeLayout(bits / 8, f.dwRBitMask, f.dwGBitMask, f.dwBBitMask, alpha, false);
    return DD_OK;
}

// The reverse of LayoutFromDDFormat: a layout that function accepted and this one wrote out reads
// back as the same layout.
DDPIXELFORMAT DDFormatFromLayout(const PixelLayout& l) {
    DDPIXELFORMAT f{};
    f.dwSize = sizeof(DDPIXELFORMAT);
    f.dwRGBBitCount = l.bytes * 8;
    if (l.depth) {
        f.dwFlags = DDPF_ZBUFFER;
        f.dwGBitMask = 0xFFFF;  // the depth mask's place in the record
    } else if (l.indexed) {
        f.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
    } else {
        f.dwFlags = DDPF_RGB | (l.mask[3] != 0 ? DDPF_ALPHAPIXELS : 0);
        f.dwRBitMask = l.mask[0];
        f.dwGBitMask = l.mask[1];
        f.dwBBitMask = l.mask[2];
        f.dwRGBAlphaBitMask = l.mask[3];
    }
    return f;
}

// Shift and width need no comparison, since MakeLayout derives them from the masks.
bool SameLayout(const PixelLayout& a, const PixelLayout& b) {
    return a.bytes == b.bytes && a.indexed == b.indexed && a.depth == b.depth &&
           a.mask[0] == b.mask[0] && a.mask[1] == b.mask[1] && a.mask[2] == b.mask[2] &&
           a.mask[3] == b.mask[3];
}

// The bits that take part in a colour key comparison. For 32-bit colour without alpha that is
// 0x00FFFFFF, so whatever lies in the unused byte cannot spoil a match. Indexed and depth values
// compare whole.
uint32_t KeyMask(const PixelLayout& l) {
    const uint32_t channels = l.mask[0] | l.mask[1] | l.mask[2] | l.mask[3];
    if (l.indexed || l.depth || channels == 0)
        return l.bytes >= 4 ? 0xFFFFFFFFu : (1u << (l.bytes * 8)) - 1u;
    return channels;
}

namespace {

// Formats without usable masks, or wider than four bytes, fall back to 32-bit colour without
// alpha.
PixelLayout ReadSdlLayout(uint32_t sdlFormat) {
    int bpp = 0;
    Uint32 r = 0, g = 0, b = 0, a = 0;
    const uint32_t bytes = SDL_BYTESPERPIXEL(sdlFormat);
    if (SDL_ISPIXELFORMAT_INDEXED(sdlFormat)) return MakeLayout(1, 0, 0, 0, 0, true);
    if (SDL_PixelFormatEnumToMasks(sdlFormat, &bpp, &r, &g, &b, &a) != SDL_TRUE || bytes == 0 ||
        bytes > 4) {
        return MakeLayout(4, 0xFF0000, 0xFF00, 0xFF, 0, false);
    }
    return MakeLayout(bytes, r, g, b, a, false);
}

}  // namespace

// Asked on every access to the window's pixels and every display-mode query, always about the
// same one or two formats: the last answer is kept per thread.
PixelLayout LayoutFromSdl(uint32_t sdlFormat) {
    thread_local uint32_t lastFormat = SDL_PIXELFORMAT_UNKNOWN;
    thread_local PixelLayout lastLayout;
    // SDL_PIXELFORMAT_UNKNOWN is also the initial lastFormat, so without the second test a first
    // query for it would return the empty layout instead of the fallback.
    if (sdlFormat != lastFormat || sdlFormat == SDL_PIXELFORMAT_UNKNOWN) {
        lastLayout = ReadSdlLayout(sdlFormat);
        lastFormat = sdlFormat;
    }
    return lastLayout;
}

// Used where an indexed view has no palette. The index is split into 3 bits of red, 3 of green and
// 2 of blue: 0x49 has levels 2, 2 and 1, which give 72, 72 and 85. Index 0 is black and 255 is
// white.
const PaletteEntries& DefaultPalette() {
    static PaletteEntries palette{};
    static bool made = false;
    if (!made) {
        for (int i = 0; i < 256; ++i) {
            palette[i][0] = static_cast<uint8_t>(((i >> 5) & 7) * 255 / 7);
            palette[i][1] = static_cast<uint8_t>(((i >> 2) & 7) * 255 / 7);
            palette[i][2] = static_cast<uint8_t>((i & 3) * 255 / 3);
        }
        made = true;
    }
    return palette;
}

// Copies through memcpy because pixel addresses need not be aligned. Three-byte pixels are put
// together lowest byte first, and any size other than 1, 2 or 3 reads four bytes.
uint32_t LoadValue(const uint8_t* p, uint32_t bytes) {
    switch (bytes) {
        case 1:
            return p[0];
        case 2: {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        case 3:
            return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                   static_cast<uint32_t>(p[2]) << 16;
        default: {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
    }
}

// Mirrors LoadValue, dropping the bits above the pixel's size. Three-byte pixels are written byte
// by byte so that the neighbour's first byte is not overwritten.
void StoreValue(uint8_t* p, uint32_t bytes, uint32_t value) {
    switch (bytes) {
        case 1:
            p[0] = static_cast<uint8_t>(value);
            break;
        case 2: {
            const auto v = static_cast<uint16_t>(value);
            std::memcpy(p, &v, 2);
            break;
        }
        case 3:
            p[0] = static_cast<uint8_t>(value);
            p[1] = static_cast<uint8_t>(value >> 8);
            p[2] = static_cast<uint8_t>(value >> 16);
            break;
        default:
            std::memcpy(p, &value, 4);
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Conversion

PixelConverter::PixelConverter(const PixelLayout& src, const uint8_t (*srcPalette)[4],
                               const PixelLayout& dst, const uint8_t (*dstPalette)[4])
    : src_(src),
      dst_(dst),
      srcPalette_(srcPalette != nullptr ? srcPalette : DefaultPalette()),
      dstPalette_(dstPalette != nullptr ? dstPalette : DefaultPalette()) {
    // Indices copy as they are when both sides use the same colours (or neither says).
    identity_ =
        SameLayout(src, dst) &&
        (!src.indexed || srcPalette == dstPalette || srcPalette == nullptr ||
         dstPalette == nullptr || std::memcmp(srcPalette, dstPalette, sizeof(PaletteEntries)) == 0);
    // The shortcuts write no alpha channel, so both require a destination without one. Convert and
    // ConvertRow test identity_ before looking at fast_.
    if (Is565(src) && Is8888(dst) && dst.mask[3] == 0) fast_ = 1;
    if (Is8888(src) && Is565(dst) && dst.mask[3] == 0) fast_ = 2;
}

// Searches all 256 entries for the smallest squared distance and remembers the last answer, since
// neighbouring pixels often repeat. The method is const but updates that memory, so one converter
// must not be used by two threads at once.
uint32_t PixelConverter::Nearest(uint32_t r, uint32_t g, uint32_t b) const {
    const uint32_t packed = r << 16 | g << 8 | b;
    if (lastValid_ && lastIn_ == packed) return lastOut_;
    uint32_t best = 0, bestDistance = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < 256; ++i) {
        const int32_t dr = static_cast<int32_t>(dstPalette_[i][0]) - static_cast<int32_t>(r);
        const int32_t dg = static_cast<int32_t>(dstPalette_[i][1]) - static_cast<int32_t>(g);
        const int32_t db = static_cast<int32_t>(dstPalette_[i][2]) - static_cast<int32_t>(b);
        const auto d = static_cast<uint32_t>(dr * dr + dg * dg + db * db);
        // The strict comparison gives ties to the lowest index. The largest distance, 3 * 255 *
        // 255 = 195075, is far below the starting value, so some entry is always chosen.
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    lastIn_ = packed;
    lastOut_ = best;
    lastValid_ = true;
    return best;
}

// Channels arrive at 8 bits (from an index) and are brought to the destination's widths.
uint32_t PixelConverter::FromRgb(uint32_t r, uint32_t g, uint32_t b, uint32_t a) const {
    if (dst_.indexed) return Nearest(r, g, b);
    const uint32_t c[4] = {r, g, b, a};
    // Starts from the filler so that unused bits come out set, as in the other conversion paths.
    uint32_t value = dst_.filler;
    for (int i = 0; i < 4; ++i) {
        if (dst_.width[i] == 0) continue;
        value |= (ScaleChannel(c[i], 8, dst_.width[i]) << dst_.shift[i]) & dst_.mask[i];
    }
    return value;
}

// Converts one raw pixel value. The order of the tests matters: identity first, then the
// shortcuts, then indexed sources, then indexed destinations, and last the channel-by-channel
// case.
uint32_t PixelConverter::Convert(uint32_t v) const {
    if (identity_) return v;
    if (fast_ == 1) return Table565()[v & 0xFFFF] | dst_.filler;
    // Cuts each channel to its top bits in place: 0x00FF8040 gives 0xF800 | 0x0400 | 0x0008 =
    // 0xFC08, the same as truncating with ScaleChannel.
    if (fast_ == 2) return (v >> 8 & 0xF800) | (v >> 5 & 0x07E0) | (v >> 3 & 0x001F);
    if (src_.indexed) {
        const uint8_t* e = srcPalette_[v & 0xFF];
        // Palette entries carry no alpha here, so an index becomes an opaque colour.
        return FromRgb(e[0], e[1], e[2], 255);
    }
    // The palette search works on 8-bit channels, so each is widened or narrowed to 8 first.
    // Source alpha plays no part.
    if (dst_.indexed) {
        uint32_t c[3];
        for (int i = 0; i < 3; ++i)
            c[i] = ScaleChannel((v & src_.mask[i]) >> src_.shift[i], src_.width[i], 8);
        return Nearest(c[0], c[1], c[2]);
    }
    uint32_t value = dst_.filler;
    for (int i = 0; i < 3; ++i) {
        if (dst_.width[i] == 0) continue;
        const uint32_t channel = (v & src_.mask[i]) >> src_.shift[i];
        value |=
            (ScaleChannel(channel, src_.width[i], dst_.width[i]) << dst_.shift[i]) & dst_.mask[i];
    }
    if (dst_.width[3] != 0) {
        // A source without alpha counts as opaque, so the destination's alpha gets its maximum and
        // not 0.
        const uint32_t alpha =
            src_.width[3] != 0
                ? ScaleChannel((v & src_.mask[3]) >> src_.shift[3], src_.width[3], dst_.width[3])
                : ChannelMax(dst_.width[3]);
        value |= (alpha << dst_.shift[3]) & dst_.mask[3];
    }
    return value;
}

// Gives the same pixels as calling Convert on each one, with whole-row loops for the common pairs.
// stream reaches only the 5-6-5 widening; a caller that sets it must call Widen565StreamFence
// afterwards, as TransferPixels does.
void PixelConverter::ConvertRow(const uint8_t* src, uint8_t* dst, int32_t count,
                                bool stream) const {
    if (count <= 0) return;
    if (identity_) {
        // The row may overlap itself when a surface is copied sideways onto itself, which memcpy
        // would not allow.
        std::memmove(dst, src, static_cast<size_t>(count) * src_.bytes);
        return;
    }
    if (fast_ == 1) {
        // The row widener is used just for an opaque top byte; any other filler goes through the
        // table below.
        if (dst_.filler == 0xFF000000u) {
            Widen565To8888Row(src, dst, count, stream);
            return;
        }
        const uint32_t* table = Table565();
        for (int32_t i = 0; i < count; ++i) {
            uint16_t v;
            std::memcpy(&v, src + i * 2, 2);
            const uint32_t out = table[v] | dst_.filler;
            std::memcpy(dst + i * 4, &out, 4);
        }
        return;
    }
    if (fast_ == 2) {
        for (int32_t i = 0; i < count; ++i) {
            uint32_t v;
            std::memcpy(&v, src + i * 4, 4);
            const auto out =
                static_cast<uint16_t>((v >> 8 & 0xF800) | (v >> 5 & 0x07E0) | (v >> 3 & 0x001F));
            std::memcpy(dst + i * 2, &out, 2);
        }
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        StoreValue(dst + i * dst_.bytes, dst_.bytes,
                   Convert(LoadValue(src + i * src_.bytes, src_.bytes)));
}

// ---------------------------------------------------------------------------------------------
// Rectangles

RECT Intersect(const RECT& a, const RECT& b) {
    // Rectangles that do not meet collapse to zero size instead of a negative one: columns 0 to 10
    // and 20 to 30 give left = right = 20, which IsEmpty recognises.
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

// Right and bottom are exclusive, so equal edges already mean empty.
bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The smallest rectangle around both. Empty ones are passed over, or an empty one at 0, 0 would
// stretch the result to the origin.
RECT Union(const RECT& a, const RECT& b) {
    if (IsEmpty(a)) return b;
    if (IsEmpty(b)) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// ---------------------------------------------------------------------------------------------
// Kernels

namespace {

// The source coordinate of destination pixel i of n over a source span of m pixels: the source
// pixel that the destination pixel's top-left corner falls in.
inline int64_t MapCoordinate(int64_t i, int64_t n, int64_t m) { return i * m / n; }

// Unscaled keyed copy of one row in a single format: pixels whose key bits lie in
// [low, high] are skipped.
template <typename T>
void KeyedRowScalar(const uint8_t* src, uint8_t* dst, int32_t count, uint32_t low, uint32_t high,
                    uint32_t mask) {
    for (int32_t i = 0; i < count; ++i) {
        T v;
        std::memcpy(&v, src + i * sizeof(T), sizeof(T));
        const uint32_t k = static_cast<uint32_t>(v) & mask;
        // Both ends of the range are keyed. With low above high no value matches and every pixel
        // is copied.
        if (k >= low && k <= high) continue;
        std::memcpy(dst + i * sizeof(T), &v, sizeof(T));
    }
}

#if VASKEL_SSE2_ROWS
// Sixteen bytes at a time: a lane is kept from the destination where its key bits are in the
// range, tested as (k - low) <= (high - low) unsigned, with the sign bits flipped so that the
// signed compare SSE2 has orders them as unsigned.
template <typename T>
void KeyedRowSame(const uint8_t* src, uint8_t* dst, int32_t count, uint32_t low, uint32_t high,
                  uint32_t mask) {
    // Eight 16-bit or four 32-bit pixels per step. The else branch below assumes two-byte pixels,
    // so other sizes must not be instantiated.
    constexpr int32_t kLanes = 16 / sizeof(T);
    // An empty range keys nothing, and a row that overlaps itself further right keeps the
    // pixel-by-pixel order: both stay with the plain loop.
    if (low > high || (dst > src && dst < src + static_cast<ptrdiff_t>(count) * sizeof(T))) {
        KeyedRowScalar<T>(src, dst, count, low, high, mask);
        return;
    }
    int32_t i = 0;
    if constexpr (sizeof(T) == 4) {
        const __m128i vmask = _mm_set1_epi32(static_cast<int32_t>(mask));
        const __m128i vlow = _mm_set1_epi32(static_cast<int32_t>(low));
        const __m128i sign = _mm_set1_epi32(static_cast<int32_t>(0x80000000u));
        const __m128i span = _mm_set1_epi32(static_cast<int32_t>((high - low) ^ 0x80000000u));
        for (; i + kLanes <= count; i += kLanes) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * 4));
            // Subtracting low wraps values below it round to large ones, so one comparison tests
            // both ends. For a range of 10 to 20, key 15 gives 5, within the span of 10, while key
            // 5 wraps to a huge number and counts as outside.
            const __m128i k = _mm_sub_epi32(_mm_and_si128(v, vmask), vlow);
            const __m128i outside = _mm_cmpgt_epi32(_mm_xor_si128(k, sign), span);
            __m128i* d = reinterpret_cast<__m128i*>(dst + i * 4);
            const __m128i old = _mm_loadu_si128(d);
            // All sixteen bytes are written back, with the keyed lanes refilled from what the
            // destination held.
            _mm_storeu_si128(
                d, _mm_or_si128(_mm_and_si128(outside, v), _mm_andnot_si128(outside, old)));
        }
    } else {
        const __m128i vmask = _mm_set1_epi16(static_cast<int16_t>(mask));
        const __m128i vlow = _mm_set1_epi16(static_cast<int16_t>(low));
        const __m128i sign = _mm_set1_epi16(static_cast<int16_t>(0x8000));
        // The span is cut to 16 bits before its sign bit is flipped, to match the lane width.
        const __m128i span = _mm_set1_epi16(static_cast<int16_t>(((high - low) & 0xFFFF) ^ 0x8000));
        for (; i + kLanes <= count; i += kLanes) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * 2));
            const __m128i k = _mm_sub_epi16(_mm_and_si128(v, vmask), vlow);
            const __m128i outside = _mm_cmpgt_epi16(_mm_xor_si128(k, sign), span);
            __m128i* d = reinterpret_cast<__m128i*>(dst + i * 2);
            const __m128i old = _mm_loadu_si128(d);
            _mm_storeu_si128(
                d, _mm_or_si128(_mm_and_si128(outside, v), _mm_andnot_si128(outside, old)));
        }
    }
    // Finishes the pixels left over when count is not a multiple of kLanes, or the whole row if it
    // is shorter than one step.
    KeyedRowScalar<T>(src + i * sizeof(T), dst + i * sizeof(T), count - i, low, high, mask);
}
#else
template <typename T>
void KeyedRowSame(const uint8_t* src, uint8_t* dst, int32_t count, uint32_t low, uint32_t high,
                  uint32_t mask) {
    KeyedRowScalar<T>(src, dst, count, low, high, mask);
}
#endif

}  // namespace

// Copies srcRect onto dstRect, converting, scaling and keying as needed. clip is in destination
// coordinates and limits what is written without moving the picture. Returns the destination area
// covered, in which keyed pixels may have been skipped, or an empty rectangle if nothing was done.
RECT TransferPixels(const PixelView& dst, const RECT& dstRect, const RECT& clip,
                    const PixelView& src, const RECT& srcRect, const KeyRange& key) {
    const RECT none{0, 0, 0, 0};
    if (IsEmpty(dstRect) || IsEmpty(srcRect) || dst.base == nullptr || src.base == nullptr)
        return none;
    const int64_t dw = static_cast<int64_t>(dstRect.right) - dstRect.left;
    const int64_t dh = static_cast<int64_t>(dstRect.bottom) - dstRect.top;
    const int64_t sw = static_cast<int64_t>(srcRect.right) - srcRect.left;
    const int64_t sh = static_cast<int64_t>(srcRect.bottom) - srcRect.top;
    RECT area = Intersect(Intersect(dstRect, clip), dst.bounds);
    if (IsEmpty(area)) return none;
    const PixelConverter converter(src.layout, src.palette, dst.layout, dst.palette);
    const uint32_t sb = src.layout.bytes, db = dst.layout.bytes;
    // The range is reduced to the same bits as each pixel, so both sides of the comparison ignore
    // bits outside the key mask.
    const uint32_t keyLow = key.low & key.mask, keyHigh = key.high & key.mask;

    if (dw == sw && dh == sh) {
        // Unscaled: one offset maps the whole rectangle, so clip it against the source too.
        const int64_t ox = static_cast<int64_t>(srcRect.left) - dstRect.left;
        // Adding ox and oy to a destination position gives its source position; both may be
        // negative.
        const int64_t oy = static_cast<int64_t>(srcRect.top) - dstRect.top;
        RECT srcArea{static_cast<int32_t>(area.left + ox), static_cast<int32_t>(area.top + oy),
                     static_cast<int32_t>(area.right + ox), static_cast<int32_t>(area.bottom + oy)};
        srcArea = Intersect(Intersect(srcArea, srcRect), src.bounds);
        if (IsEmpty(srcArea)) return none;
        // Carries the source's clipping back to the destination. With 100 pixels going to x = 100
        // from a source only 50 wide, srcArea ends at 50 and area becomes 100 to 150.
        area = RECT{static_cast<int32_t>(srcArea.left - ox), static_cast<int32_t>(srcArea.top - oy),
                    static_cast<int32_t>(srcArea.right - ox),
                    static_cast<int32_t>(srcArea.bottom - oy)};
        // Together with the row count and pixel size this decides on streaming: 640x480 at 4 bytes
        // is 1228800 bytes, over the 524288 limit, while 320x240 is 307200 and uses ordinary
        // stores.
        const int32_t count = area.right - area.left;
        // A copy this large outgrows the caches whatever the stores do: stores that bypass them
        // save fetching every line first (for a window's pixels, taking it back from the
        // display server that read it last).
        const bool stream =
            static_cast<int64_t>(count) * (area.bottom - area.top) * db >= 512 * 1024;
        // Within one surface, a copy downwards runs from the bottom row up.
        const bool upwards = src.base == dst.base && oy < 0;
        for (int32_t step = 0; step < area.bottom - area.top; ++step) {
            // Moving rows 0 to 9 down to rows 5 to 14 starts with row 14 reading row 9. Top down,
            // row 5 would be overwritten before it was read for row 10.
            const int32_t y = upwards ? area.bottom - 1 - step : area.top + step;
            const uint8_t* s = src.At(srcArea.left, static_cast<int32_t>(y + oy));
            uint8_t* d = dst.At(area.left, y);
            if (!key.on) {
                converter.ConvertRow(s, d, count, stream);
            } else if (converter.Identity() && sb == 2) {
                KeyedRowSame<uint16_t>(s, d, count, keyLow, keyHigh, key.mask);
            } else if (converter.Identity() && sb == 4) {
                KeyedRowSame<uint32_t>(s, d, count, keyLow, keyHigh, key.mask);
            } else {
                // Covers keyed copies that convert, and 1- and 3-byte pixels. The key is tested on
                // the source value, before conversion.
                for (int32_t i = 0; i < count; ++i) {
                    const uint32_t v = LoadValue(s + i * sb, sb);
                    const uint32_t k = v & key.mask;
                    if (k >= keyLow && k <= keyHigh) continue;
                    StoreValue(d + i * db, db, converter.Convert(v));
                }
            }
        }
        // Streamed rows are ordered before anything that follows, such as showing them.
        if (stream) Widen565StreamFence();
        return area;
    }

    // Stretched: nearest source pixel per destination pixel; the mapping is monotonic, so the
    // columns and rows whose source lies inside the source's bounds form one run each.
    const RECT readable = Intersect(srcRect, src.bounds);
    if (IsEmpty(readable)) return none;
    // The source column of each destination column is worked out once and reused for every row,
    // which saves a division per pixel. Entry i belongs to destination column first + i.
    std::vector<int32_t> columns;
    int32_t first = area.right, last = area.left;
    // Positions are measured from dstRect and not from the clipped area, so clipping does not
    // shift the picture. Two source pixels over five destination pixels map as 0, 0, 0, 1, 1.
    for (int32_t x = area.left; x < area.right; ++x) {
        const int64_t sx =
            srcRect.left + MapCoordinate(x - static_cast<int64_t>(dstRect.left), dw, sw);
        if (sx < readable.left || sx >= readable.right) continue;
        if (x < first) first = x;
        last = x + 1;
        columns.push_back(static_cast<int32_t>(sx));
    }
    if (columns.empty()) return none;
    int32_t top = area.bottom, bottom = area.top;
    for (int32_t y = area.top; y < area.bottom; ++y) {
        const int64_t sy =
            srcRect.top + MapCoordinate(y - static_cast<int64_t>(dstRect.top), dh, sh);
        if (sy < readable.top || sy >= readable.bottom) continue;
        // top and bottom grow only with rows that have a readable source, so the returned
        // rectangle leaves out the rest.
        if (y < top) top = y;
        bottom = y + 1;
        const uint8_t* row = src.At(0, static_cast<int32_t>(sy));
        uint8_t* d = dst.At(first, y);
        const int64_t rowShift = static_cast<int64_t>(src.originX);
        for (size_t i = 0; i < columns.size(); ++i, d += db) {
            const uint8_t* s = row + (columns[i] - rowShift) * static_cast<int64_t>(sb);
            const uint32_t v = LoadValue(s, sb);
            if (key.on) {
                const uint32_t k = v & key.mask;
                if (k >= keyLow && k <= keyHigh) continue;
            }
            StoreValue(d, db, converter.Convert(v));
        }
    }
    // No row had a source inside the bounds, so nothing was written.
    if (top >= bottom) return none;
    return RECT{first, top, last, bottom};
}

// value is a raw pixel in the destination's own layout and is not converted. rect may reach
// outside the view; the part actually filled is returned, empty if there is none.
RECT FillPixels(const PixelView& dst, const RECT& rect, uint32_t value) {
    const RECT area = Intersect(rect, dst.bounds);
    if (IsEmpty(area) || dst.base == nullptr) return RECT{0, 0, 0, 0};
    const uint32_t bytes = dst.layout.bytes;
    const int32_t count = area.right - area.left;
    for (int32_t y = area.top; y < area.bottom; ++y) {
        uint8_t* d = dst.At(area.left, y);
        if (bytes == 1) {
            std::memset(d, static_cast<int>(value & 0xFF), static_cast<size_t>(count));
        } else if (bytes == 2) {
            FillSpan16(d, static_cast<size_t>(count), static_cast<uint16_t>(value));
        } else if (bytes == 4) {
            FillSpan32(d, static_cast<size_t>(count), value);
        } else {
            // The remaining size is three bytes, which the span fills do not cover.
            for (int32_t i = 0; i < count; ++i) StoreValue(d + i * 3, 3, value);
        }
    }
    return area;
}
