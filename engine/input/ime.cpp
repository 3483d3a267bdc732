// ime.cpp: the input method's messages: the composition string with its cursor and clauses,
// results pushed into the character buffer byte by byte, the candidate list, and the open
// status. The messages are not passed on to the default handling, so the input method draws
// no windows of its own over the game.
#include "input/ime.h"

#include "app/app_state.h"
#include "input/char_buffer.h"
#include "input/char_input.h"
#include "support/clock.h"
#include "support/log.h"
#include "support/tracked_memory.h"

#include "platform/window/ime_context.h"
#include "platform/window/message_queue.h"

#include <cstring>

namespace {

struct ImeState {
    int32_t composing;          // between the start and the end of a composition
    char composition[1024];     // the current composition string (CP932, terminated)
    int32_t compositionCursor;  // cursor in the composition, in characters
    uint8_t clauses[1024];      // clause table: 4-byte byte offsets
    int32_t clauseCount;        // entries of the clause table
    void* candidateList;        // the last candidate list (tracked memory) or null
    int32_t openStatusGuard;    // an open-status notification is being handled
    int32_t openStatus;         // the input method's open status as last read
    int32_t droppedLogged;      // a result character CP932 cannot hold was logged
};

ImeState ime;

// Reads a string of the context into composition; one byte is kept for the terminator.
void ReadString(PlatformImeContext* context, uint32_t index) {
    std::memset(ime.composition, 0, sizeof(ime.composition));
    PlatformImmGetCompositionString(context, index, ime.composition, sizeof(ime.composition) - 1);
}

void OnComposition(PlatformWindow* window, intptr_t lParam) {
    PlatformImeContext* context = PlatformImmGetContext(window);
    if (context == nullptr) return;
    const uint32_t flags = static_cast<uint32_t>(lParam);
    if (flags & GCS_COMPSTR) ReadString(context, GCS_COMPSTR);
    if (flags & GCS_RESULTSTR) {
        ReadString(context, GCS_RESULTSTR);
        const size_t length = std::strlen(ime.composition);
        for (size_t i = 0; i < length; ++i) PushChar(static_cast<uint8_t>(ime.composition[i]));
        if (PlatformImmDroppedCharacters(context) > 0 && !ime.droppedLogged) {
            ime.droppedLogged = 1;
            LogWrite("ＩＭＥの変換結果に使用できない文字が含まれていたため取り除きました\n");
        }
        ReadString(context, GCS_COMPSTR);
    }
    if (flags & GCS_CURSORPOS) {
        ime.compositionCursor = CountChars(
            ime.composition, PlatformImmGetCompositionString(context, GCS_CURSORPOS, nullptr, 0));
    }
    if (flags & GCS_COMPCLAUSE) {
        std::memset(ime.clauses, 0, sizeof(ime.clauses));
        int32_t bytes = PlatformImmGetCompositionString(context, GCS_COMPCLAUSE, ime.clauses,
                                                        sizeof(ime.clauses));
        ime.clauseCount = bytes > 0 ? bytes / 4 : 0;
    }
    PlatformImmReleaseContext(window, context);
}

void OnCandidates(PlatformWindow* window) {
    PlatformImeContext* context = PlatformImmGetContext(window);
    int32_t size = PlatformImmGetCandidateList(context, 0, nullptr, 0);
    if (size <= 0) {
        PlatformImmReleaseContext(window, context);
        LogPrintf("漢字変換候補のデータサイズが０でした  DefHWND:%x IMC:%x",
                  static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window)),
                  static_cast<uint32_t>(reinterpret_cast<uintptr_t>(context)));
        return;
    }
    TrackedFree(ime.candidateList);
    ime.candidateList = TrackedAlloc(size, __FILE__, __LINE__);
    if (ime.candidateList == nullptr) {
        PlatformImmReleaseContext(window, context);
        FatalErrorf(
            "漢字変換候補を保存するメモリの確保に失敗しました( 確保しようとしたサイズ %d バイト )",
            size);
    }
    if (PlatformImmGetCandidateList(context, 0, ime.candidateList, static_cast<uint32_t>(size)) ==
        0) {
        TrackedFree(ime.candidateList);
        ime.candidateList = nullptr;
        LogPrintf("漢字変換候補の取得に失敗しました  BufSize:%d", size);
    }
    PlatformImmReleaseContext(window, context);
}

// The open status changes while other messages are still on their way: let them through for
// up to 2 ms before reading it. The guard stops this from recursing through those messages.
void OnOpenStatus(PlatformWindow* window, uintptr_t wParam, intptr_t lParam) {
    if (ime.openStatusGuard == 1) return;
    ime.openStatusGuard = 1;
    PlatformDefWindowProc(window, WM_IME_NOTIFY, wParam, lParam);
    const uint64_t start = GetMicroTime();
    while (ProcessMessageInternal() == 0 && GetMicroTime() - start < 2000) {
    }
    ime.openStatusGuard = 0;
    PlatformImeContext* context = PlatformImmGetContext(window);
    ime.openStatus = PlatformImmGetOpenStatus(context) ? 1 : 0;
    PlatformImmReleaseContext(window, context);
}

}  // namespace

void ClearImeState() {
    TrackedFree(ime.candidateList);
    std::memset(&ime, 0, sizeof(ime));
}

intptr_t ImeWindowProc(PlatformWindow* window, uint32_t message, uintptr_t wParam,
                       intptr_t lParam) {
    switch (message) {
        case WM_IME_STARTCOMPOSITION:
            ime.composing = 1;
            ime.compositionCursor = 0;
            return 0;
        case WM_IME_ENDCOMPOSITION:
            std::memset(ime.composition, 0, sizeof(ime.composition));
            ime.composing = 0;
            return 0;
        case WM_IME_COMPOSITION:
            OnComposition(window, lParam);
            return 0;
        case WM_IME_SETCONTEXT:
            // lParam 0: the input method shows none of its own windows.
            return PlatformDefWindowProc(window, WM_IME_SETCONTEXT, wParam, 0);
        case WM_IME_NOTIFY:
            switch (wParam) {
                case IMN_OPENCANDIDATE:
                case IMN_CHANGECANDIDATE:
                case IMN_SETCANDIDATEPOS:
                    OnCandidates(window);
                    return 0;
                case IMN_CLOSECANDIDATE:
                    TrackedFree(ime.candidateList);
                    ime.candidateList = nullptr;
                    return 0;
                case IMN_SETOPENSTATUS:
                    OnOpenStatus(window, wParam, lParam);
                    return 0;
                default:
                    return PlatformDefWindowProc(window, WM_IME_NOTIFY, wParam, lParam);
            }
        default:
            return PlatformDefWindowProc(window, message, wParam, lParam);
    }
}

int32_t ImeComposing() { return ime.composing; }
const char* ImeComposition() { return ime.composition; }
int32_t ImeCompositionCursor() { return ime.compositionCursor; }
int32_t ImeClauseCount() { return ime.clauseCount; }
const uint8_t* ImeClauses() { return ime.clauses; }
int32_t ImeOpenStatus() { return ime.openStatus; }
const void* ImeCandidateList() { return ime.candidateList; }
