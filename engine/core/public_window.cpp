// public_window.cpp: the locked public functions of the window's title and of letting a
// second copy of the program start.
#include "vaskel.h"

#include "core/api_lock.h"
#include "core/public_text.h"
#include "core/window.h"

int32_t SetWindowTitle(const char* title) {
    ApiLockScope lock;
    const PublicString text(title);
    return SetWindowTitleInternal(text.Get());
}

int32_t SetAllowSecondInstance(int32_t allow) {
    ApiLockScope lock;
    SetSecondInstanceAllowed(allow);
    return 0;
}
