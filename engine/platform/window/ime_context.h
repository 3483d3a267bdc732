// ime_context.h: the input method's state as the engine's IME code reads it: an input
// context per window holding the composition string, its cursor and clauses, and the result
// string of the last commit, in CP932. Each WM_IME_COMPOSITION message sees the context as it
// was when the message was posted, so a quick series of compositions and commits loses
// nothing. There is no candidate list: the window system's input methods show their own.
#pragma once

#include <cstdint>

struct PlatformWindow;
struct PlatformImeContext;

// What a WM_IME_COMPOSITION message carries in lParam, and what the context can be asked for.
constexpr uint32_t GCS_COMPSTR = 0x0008;
constexpr uint32_t GCS_COMPCLAUSE = 0x0020;
constexpr uint32_t GCS_CURSORPOS = 0x0080;
constexpr uint32_t GCS_RESULTSTR = 0x0800;

// WM_IME_NOTIFY notifications (wParam).
constexpr uintptr_t IMN_CLOSECANDIDATE = 0x0004;
constexpr uintptr_t IMN_OPENCANDIDATE = 0x0005;
constexpr uintptr_t IMN_CHANGECANDIDATE = 0x0003;
constexpr uintptr_t IMN_SETOPENSTATUS = 0x0008;
constexpr uintptr_t IMN_SETCANDIDATEPOS = 0x0009;

// Longest composition or result the context holds, in CP932 bytes (whole characters).
constexpr int32_t IME_TEXT_MAX = 1023;

PlatformImeContext* PlatformImmGetContext(PlatformWindow* window);  // null without a window
void PlatformImmReleaseContext(PlatformWindow* window, PlatformImeContext* context);

// GCS_COMPSTR, GCS_RESULTSTR: the string's bytes (no terminator); GCS_COMPCLAUSE: the clause
// table, 4-byte byte offsets from 0 to the string's length. Copies at most bufferSize bytes
// and returns the number copied, or the size needed when bufferSize is 0. GCS_CURSORPOS: the
// cursor as a byte offset into the composition (buffer unused). Unknown index: -1.
int32_t PlatformImmGetCompositionString(PlatformImeContext* context, uint32_t index, void* buffer,
                                        uint32_t bufferSize);
// Size of the candidate list, or the bytes copied; 0 when there is none.
int32_t PlatformImmGetCandidateList(PlatformImeContext* context, uint32_t index, void* buffer,
                                    uint32_t bufferSize);
// Whether the input method is switched on for the window (PlatformSetImeEnabled).
bool PlatformImmGetOpenStatus(PlatformImeContext* context);
// Characters of the last result that CP932 cannot hold and were left out (0 when none).
int32_t PlatformImmDroppedCharacters(PlatformImeContext* context);

// Tests only: makes the context offer a candidate list of these bytes (null: none).
void PlatformImmSetCandidateListForTest(const void* data, uint32_t size);
