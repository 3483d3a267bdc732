// char_input.h: character input and the input method, as the window procedure feeds them.
#pragma once

#include <cstdint>

struct PlatformWindow;

// Clears the character buffer and the input method state (start-up).
int32_t InitCharInput();
// WM_CHAR and WM_KEYDOWN: characters and editing keys into the character buffer.
void HandleCharMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
// Typed characters the code page cannot hold were left out: logged once per start.
void NoteDroppedChars();
// The input method's messages; the result is the window procedure's.
intptr_t ImeWindowProc(PlatformWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void ReleaseAllKeyInputs();

// The input method state a game can read.
int32_t ImeComposing();
const char* ImeComposition();    // CP932, terminated
int32_t ImeCompositionCursor();  // in characters
int32_t ImeClauseCount();
const uint8_t* ImeClauses();     // ImeClauseCount() 4-byte byte offsets
int32_t ImeOpenStatus();         // as last reported by the input method
const void* ImeCandidateList();  // the last candidate list, or null
