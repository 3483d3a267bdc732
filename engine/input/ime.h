// ime.h: the input method state behind ImeWindowProc.
#pragma once

// Clears the composition, the clauses and the candidate list (frees it).
void ClearImeState();
