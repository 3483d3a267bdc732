// vector_rows.cpp: FindVectorBlit, the choice of a blit's vector form by key and level.
// The keys with vector forms are listed in vector_rows.h, one line per fast path; a level
// without its own form for a key uses the form of the level below.
#include "software/vector_rows.h"

#include <cstdint>

#if VASKEL_VECTOR_ROWS

namespace {

// Dense key index -> position in the list, -1 for keys without vector forms; built at compile
// time so that finding a form costs one load per call.
constexpr std::array<int16_t, DRAW_KEY_COUNT> MakePositions() {
    std::array<int16_t, DRAW_KEY_COUNT> positions{};
    for (int16_t& p : positions) p = -1;
    for (size_t i = 0; i < vector_rows::kKeyCount; ++i)
        positions[DrawKeyIndex(vector_rows::kKeys[i])] = static_cast<int16_t>(i);
    return positions;
}
constexpr std::array<int16_t, DRAW_KEY_COUNT> kPositions = MakePositions();

struct LevelRows {
    DrawSimdLevel level;
    const vector_rows::RowSet* rows;
};
// Best first.
constexpr LevelRows kLevels[] = {
    {DrawSimdLevel::Avx2, &vector_rows::kAvx2Rows},
    {DrawSimdLevel::Sse2, &vector_rows::kSse2Rows},
};

}  // namespace

BlitRectFn FindVectorBlit(DrawSimdLevel level, DrawKey key) {
    const uint32_t index = DrawKeyIndex(key);
    if (index >= DRAW_KEY_COUNT || !(DrawKeyFromIndex(index) == key)) return nullptr;
    const int16_t position = kPositions[index];
    if (position < 0) return nullptr;
    for (const LevelRows& rows : kLevels) {
        if (static_cast<int32_t>(rows.level) > static_cast<int32_t>(level)) continue;
        if (BlitRectFn fn = (*rows.rows)[static_cast<size_t>(position)]) return fn;
    }
    return nullptr;
}

#else

BlitRectFn FindVectorBlit(DrawSimdLevel, DrawKey) { return nullptr; }

#endif
