// ime_context.cpp: SDL's text editing and text input events become the input context's
// compositions and results, and the IME messages that announce them.
//
// SDL reports a composition as UTF-8 with the selected part as a start and a length in
// characters. The context turns that into the engine's form: CP932 bytes, a cursor as a byte
// offset and a clause table of byte offsets. SDL names only the selected clause, so the table
// has at most three clauses (before, the selected one, after); the boundaries between the
// other clauses and the clause attributes are not known.
#include "platform/window/ime_context.h"

#include "platform/system/text_codec.h"
#include "platform/window/window_internal.h"

#include <SDL.h>
#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

struct PlatformImeContext {
    std::string composition;        // CP932
    int32_t cursor = 0;             // byte offset into composition
    std::vector<uint32_t> clauses;  // byte offsets, 0 … composition length
    std::string result;             // CP932
    int32_t dropped = 0;            // characters of the result CP932 cannot hold
};

namespace {

// At most this many composition messages wait for dispatch; beyond it new ones are not posted.
constexpr size_t MAX_PENDING = 256;

struct ImeState {
    PlatformImeContext current;              // what the message being handled sees
    std::deque<PlatformImeContext> pending;  // one per posted WM_IME_COMPOSITION, in order
    bool composing = false;                  // a composition was announced and not ended
    bool open = true;                        // the input method is switched on
    std::vector<uint8_t> testCandidates;     // tests only
};

ImeState& Ime() {
    static ImeState state;
    return state;
}

// Length of the UTF-8 sequence at s (at most n bytes), or 0 when it is not valid.
size_t Utf8SequenceLength(const unsigned char* s, size_t n) {
    size_t length = s[0] < 0x80           ? 1
                    : (s[0] >> 5) == 0x6  ? 2
                    : (s[0] >> 4) == 0xE  ? 3
                    : (s[0] >> 3) == 0x1E ? 4
                                          : 0;
    if (length == 0 || length > n) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
    }
    if (length == 2 && s[0] < 0xC2) return 0;                   // overlong
    if (length == 3 && s[0] == 0xE0 && s[1] < 0xA0) return 0;   // overlong
    if (length == 3 && s[0] == 0xED && s[1] >= 0xA0) return 0;  // surrogate
    if (length == 4 &&
        (s[0] > 0xF4 || (s[0] == 0xF0 && s[1] < 0x90) || (s[0] == 0xF4 && s[1] >= 0x90)))
        return 0;
    return length;
}

// Converts UTF-8 to CP932 character by character. offsets[i] is the byte offset of source
// character i in the output (one entry more than the characters, the last being the length).
// Invalid sequences and characters CP932 cannot hold are left out and counted in dropped;
// the output stops before the character that would pass IME_TEXT_MAX bytes.
std::string ToCp932(const char* utf8, size_t length, std::vector<int32_t>* offsets,
                    int32_t* dropped) {
    std::string out;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    size_t i = 0;
    while (i < length) {
        size_t n = Utf8SequenceLength(s + i, length - i);
        if (n == 0) {
            ++*dropped;
            ++i;
            continue;
        }
        char bytes[4];
        int converted = PlatformUtf8ToCp932Strict(utf8 + i, n, bytes, sizeof(bytes));
        i += n;
        if (converted <= 0) {
            ++*dropped;
            if (offsets != nullptr) offsets->push_back(static_cast<int32_t>(out.size()));
            continue;
        }
        if (out.size() + converted > static_cast<size_t>(IME_TEXT_MAX)) break;
        if (offsets != nullptr) offsets->push_back(static_cast<int32_t>(out.size()));
        out.append(bytes, converted);
    }
    if (offsets != nullptr) offsets->push_back(static_cast<int32_t>(out.size()));
    return out;
}

int32_t OffsetOf(const std::vector<int32_t>& offsets, int32_t character) {
    if (character < 0) character = 0;
    if (character >= static_cast<int32_t>(offsets.size()))
        character = static_cast<int32_t>(offsets.size()) - 1;
    return offsets[character];
}

void Post(PlatformWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    QueueMessage(window->ownerThread, PlatformMessage{window, message, wParam, lParam});
}

// Queues a snapshot and its WM_IME_COMPOSITION; false when too many are waiting.
bool PostComposition(PlatformWindow* window, PlatformImeContext&& context, uint32_t flags) {
    ImeState& ime = Ime();
    if (ime.pending.size() >= MAX_PENDING) return false;
    ime.pending.push_back(std::move(context));
    Post(window, WM_IME_COMPOSITION, 0, static_cast<intptr_t>(flags));
    return true;
}

}  // namespace

void ImeEditing(PlatformWindow* window, const char* utf8, int32_t start, int32_t length) {
    ImeState& ime = Ime();
    if (utf8[0] == '\0') {
        if (!ime.composing) return;
        ime.composing = false;
        Post(window, WM_IME_ENDCOMPOSITION, 0, 0);
        return;
    }
    PlatformImeContext context;
    std::vector<int32_t> offsets;
    int32_t dropped = 0;
    context.composition = ToCp932(utf8, std::strlen(utf8), &offsets, &dropped);
    context.cursor = OffsetOf(offsets, start);
    uint32_t total = static_cast<uint32_t>(context.composition.size());
    uint32_t from = static_cast<uint32_t>(context.cursor);
    uint32_t to = length > 0 ? static_cast<uint32_t>(OffsetOf(offsets, start + length)) : from;
    context.clauses.push_back(0);
    for (uint32_t boundary : {from, to, total}) {
        if (boundary > context.clauses.back()) context.clauses.push_back(boundary);
    }
    if (!ime.composing) {
        ime.composing = true;
        Post(window, WM_IME_STARTCOMPOSITION, 0, 0);
    }
    PostComposition(window, std::move(context), GCS_COMPSTR | GCS_CURSORPOS | GCS_COMPCLAUSE);
}

std::string TypedTextToCp932(const char* utf8, int32_t* dropped) {
    return ToCp932(utf8, std::strlen(utf8), nullptr, dropped);
}

bool ImeCommit(PlatformWindow* window, const char* utf8) {
    ImeState& ime = Ime();
    if (!ime.composing) return false;
    PlatformImeContext context;
    context.result = ToCp932(utf8, std::strlen(utf8), nullptr, &context.dropped);
    context.clauses.push_back(0);
    PostComposition(window, std::move(context), GCS_RESULTSTR);
    ime.composing = false;
    Post(window, WM_IME_ENDCOMPOSITION, 0, 0);
    return true;
}

void ImeMessageDispatched(uint32_t message) {
    ImeState& ime = Ime();
    if (message != WM_IME_COMPOSITION || ime.pending.empty()) return;
    ime.current = std::move(ime.pending.front());
    ime.pending.pop_front();
}

void ImeWindowDestroyed() {
    ImeState& ime = Ime();
    ime.pending.clear();
    ime.current = PlatformImeContext{};
    ime.composing = false;
}

bool ImeSetOpen(bool open) {
    ImeState& ime = Ime();
    bool changed = ime.open != open;
    ime.open = open;
    return changed;
}

PlatformImeContext* PlatformImmGetContext(PlatformWindow* window) {
    return window != nullptr ? &Ime().current : nullptr;
}

void PlatformImmReleaseContext(PlatformWindow*, PlatformImeContext*) {}

int32_t PlatformImmGetCompositionString(PlatformImeContext* context, uint32_t index, void* buffer,
                                        uint32_t bufferSize) {
    if (context == nullptr) return -1;
    const void* data = nullptr;
    uint32_t size = 0;
    switch (index) {
        case GCS_COMPSTR:
            data = context->composition.data();
            size = static_cast<uint32_t>(context->composition.size());
            break;
        case GCS_RESULTSTR:
            data = context->result.data();
            size = static_cast<uint32_t>(context->result.size());
            break;
        case GCS_COMPCLAUSE:
            // A composition of one clause or more has a table; an empty one has none.
            data = context->clauses.data();
            size = context->clauses.size() > 1
                       ? static_cast<uint32_t>(context->clauses.size() * sizeof(uint32_t))
                       : 0;
            break;
        case GCS_CURSORPOS:
            return context->cursor;
        default:
            return -1;
    }
    if (bufferSize == 0 || buffer == nullptr) return static_cast<int32_t>(size);
    uint32_t copied = std::min(size, bufferSize);
    if (copied > 0) std::memcpy(buffer, data, copied);
    return static_cast<int32_t>(copied);
}

int32_t PlatformImmGetCandidateList(PlatformImeContext* context, uint32_t, void* buffer,
                                    uint32_t bufferSize) {
    const std::vector<uint8_t>& list = Ime().testCandidates;
    if (context == nullptr || list.empty()) return 0;
    if (bufferSize == 0 || buffer == nullptr) return static_cast<int32_t>(list.size());
    if (bufferSize < list.size()) return 0;
    std::memcpy(buffer, list.data(), list.size());
    return static_cast<int32_t>(list.size());
}

bool PlatformImmGetOpenStatus(PlatformImeContext*) { return Ime().open; }

int32_t PlatformImmDroppedCharacters(PlatformImeContext* context) {
    return context != nullptr ? context->dropped : 0;
}

void PlatformImmSetCandidateListForTest(const void* data, uint32_t size) {
    auto* bytes = static_cast<const uint8_t*>(data);
    Ime().testCandidates.assign(bytes, bytes + (data != nullptr ? size : 0));
}
