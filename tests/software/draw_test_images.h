// draw_test_images.h: seeded random images for the drawing tests. The pixels live in a buffer
// the test owns (the MEMIMG borrows it), with a few bytes of padding after every row so that a
// write past a row's end shows up when whole buffers are compared.
#pragma once

#include "software/memimg.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// splitmix64: the same sequence on every standard library.
class TestRandom {
public:
    explicit TestRandom(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t Bits32() { return static_cast<uint32_t>(Next() >> 32); }
    // 0 .. n-1
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>((Next() >> 32) % n); }
    // lo .. hi inclusive
    int32_t Range(int32_t lo, int32_t hi) {
        return lo + static_cast<int32_t>(Below(static_cast<uint32_t>(hi - lo + 1)));
    }
    bool Percent(uint32_t p) { return Below(100) < p; }

private:
    uint64_t state_;
};

struct TestImage {
    MEMIMG img;
    std::vector<uint8_t> memory;

    int32_t PixelBytes() const {
        if (img.hasPalette || img.kind == MEMIMG_KIND_MASK8) return 1;
        if (img.kind == MEMIMG_KIND_RGB565) return img.hasAlpha ? 4 : 2;
        return img.kind == MEMIMG_KIND_XRGB8888 ? 4 : 2;
    }
    uint32_t Pixel(int32_t x, int32_t y) const {
        uint32_t v = 0;
        std::memcpy(&v, memory.data() + static_cast<size_t>(y) * img.pitch + x * PixelBytes(),
                    static_cast<size_t>(PixelBytes()));
        return v;
    }
    void SetPixel(int32_t x, int32_t y, uint32_t v) {
        std::memcpy(memory.data() + static_cast<size_t>(y) * img.pitch + x * PixelBytes(), &v,
                    static_cast<size_t>(PixelBytes()));
    }
};

// A MEMIMG over a test-owned buffer; pitch is the row rounded up to 4 bytes plus `padding`.
inline std::unique_ptr<TestImage> MakeTestImage(int32_t kind, int32_t width, int32_t height,
                                                int32_t hasPalette = 0, int32_t hasAlpha = 0,
                                                int32_t padding = 8) {
    auto t = std::make_unique<TestImage>();
    std::memset(&t->img, 0, sizeof(t->img));
    int32_t bpp = 4;
    if (hasPalette || kind == MEMIMG_KIND_MASK8) {
        bpp = 1;
    } else if (kind == MEMIMG_KIND_RGB565 || kind == MEMIMG_KIND_DEPTH16) {
        bpp = (kind == MEMIMG_KIND_RGB565 && hasAlpha) ? 4 : 2;
    }
    const int32_t pitch = (width * bpp + 3) / 4 * 4 + padding;
    t->memory.assign(static_cast<size_t>(pitch) * height, 0);
    t->img.pixels = t->memory.data();
    EXPECT_EQ(InitMemImg(&t->img, width, height, pitch, 0, kind, hasPalette, hasAlpha), 0);
    return t;
}

inline void FillRandomBytes(TestImage* t, TestRandom& rng) {
    for (uint8_t& b : t->memory) b = static_cast<uint8_t>(rng.Bits32());
}

// Alpha values: a third 0, a third 255, a third anything.
inline uint32_t RandomAlpha(TestRandom& rng) {
    const uint32_t pick = rng.Below(3);
    return pick == 0 ? 0u : pick == 1 ? 255u : (rng.Bits32() & 0xFF);
}

// A drawing source of `kind`: direct, palette (paletteUsed < 256, the rest of the store filled
// with junk that must never be read) or alpha. About a fifth of the pixels equal the colour key;
// alpha sources get a key too, which they must ignore.
inline std::unique_ptr<TestImage> MakeRandomSource(int32_t kind, int32_t width, int32_t height,
                                                   int32_t hasPalette, int32_t hasAlpha,
                                                   TestRandom& rng) {
    auto t = MakeTestImage(kind, width, height, hasPalette, hasAlpha, 4 + 4 * rng.Range(0, 2));
    FillRandomBytes(t.get(), rng);
    if (hasPalette) {
        for (int32_t i = 0; i < 1024; ++i)
            t->img.paletteStore[i] = static_cast<uint8_t>(rng.Bits32());
        t->img.paletteUsed = 160 + rng.Range(0, 80);
    }
    if (hasAlpha) {
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                uint32_t v = t->Pixel(x, y);
                v = kind == MEMIMG_KIND_XRGB8888 ? (v & 0x00FFFFFFu) | (RandomAlpha(rng) << 24)
                                                 : (v & 0xFF00FFFFu) | (RandomAlpha(rng) << 16);
                t->SetPixel(x, y, v);
            }
    }
    uint32_t key = t->Pixel(rng.Range(0, width - 1), rng.Range(0, height - 1));
    if (hasPalette) key = static_cast<uint32_t>(rng.Range(0, t->img.paletteUsed - 1));
    t->img.colourKey = key;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (rng.Percent(20)) t->SetPixel(x, y, key);
    return t;
}

// A blend graph image at least as large as the source.
inline std::unique_ptr<TestImage> MakeRandomGraph(int32_t width, int32_t height, TestRandom& rng) {
    auto t = MakeTestImage(MEMIMG_KIND_MASK8, width + rng.Range(0, 3), height + rng.Range(0, 2));
    FillRandomBytes(t.get(), rng);
    return t;
}

// A threshold table with plenty of 0 and 255 entries among random ones.
inline void MakeRandomThresholdTable(uint8_t table[256], TestRandom& rng) {
    for (int32_t i = 0; i < 256; ++i) {
        const uint32_t pick = rng.Below(4);
        table[i] = pick == 0 ? 0 : pick == 1 ? 255 : static_cast<uint8_t>(rng.Bits32());
    }
}
