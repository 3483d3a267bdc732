// draw_dispatch.h: dispatch tables of the drawing family, built at compile time over every key
// index. Entry i is the specialisation of a loop for the normalised form of key i, so every
// combination has its loop by construction and keys that normalise alike share one
// instantiation. Keys of another member, skipped modes and impossible sources get a no-op.
//
// Op is a class template on the key with a static function `Run` of type Fn:
//     template <DrawKey K> struct BlitOp { static void Run(const Args&...); };
//     constexpr auto table = MakeDrawDispatchTable<BlitFn, BlitOp, DrawMember::Blit>();
//     table[DrawKeyIndex(key)](args...);
#pragma once

#include "software/draw_key.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

// Whether a normalised key of `member` has a loop: drawn, and a source the member can have.
constexpr bool IsDrawnKey(DrawKey k, DrawMember member) {
    if (k.member != member || k.mode == DrawMode::Skip || k.kind > 1) return false;
    return (k.source == DrawSource::Solid) == (member == DrawMember::Fill);
}

template <typename Fn>
struct DrawNoOp;
template <typename R, typename... Args>
struct DrawNoOp<R (*)(Args...)> {
    static R Run(Args...) {
        if constexpr (!std::is_void_v<R>) return R{};
    }
};

template <typename Fn, template <DrawKey> class Op, DrawMember Member, uint32_t I>
constexpr Fn DrawDispatchEntry() {
    constexpr DrawKey key = NormaliseDrawKey(DrawKeyFromIndex(I));
    if constexpr (IsDrawnKey(key, Member)) {
        return &Op<key>::Run;
    } else {
        return &DrawNoOp<Fn>::Run;
    }
}

template <typename Fn, template <DrawKey> class Op, DrawMember Member, size_t... I>
constexpr std::array<Fn, DRAW_KEY_COUNT> MakeDrawDispatchTable(std::index_sequence<I...>) {
    return {DrawDispatchEntry<Fn, Op, Member, static_cast<uint32_t>(I)>()...};
}

template <typename Fn, template <DrawKey> class Op, DrawMember Member>
constexpr std::array<Fn, DRAW_KEY_COUNT> MakeDrawDispatchTable() {
    return MakeDrawDispatchTable<Fn, Op, Member>(std::make_index_sequence<DRAW_KEY_COUNT>{});
}
