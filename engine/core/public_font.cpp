// public_font.cpp: the locked public functions of fonts and text, and the choice of UTF-8
// strings.
#include "vaskel.h"

#include "core/api_lock.h"
#include "core/public_text.h"
#include "font/font_record.h"
#include "font/render_string.h"
#include "hardware/direct_draw.h"
#include "support/string_encoding.h"

// Brings a program's text and font calls into the engine. Each function except the plain query of
// the string setting holds the API lock for its whole body, and incoming text passes through a
// PublicString before an internal function sees it. That object is built after the lock is taken,
// so it is destroyed before the lock is released. The drawing calls share one internal routine and
// differ in the font they pass and in the last argument, 0 or 1.
int32_t SetUseUtf8Strings(int32_t flag) {
    ApiLockScope lock;
    SetProgramStringsUtf8(flag);
    return 0;
}

// Takes no lock, unlike its neighbours; it only hands back the current setting.
int32_t GetUseUtf8Strings() { return ProgramStringsUtf8(); }

uint32_t GetColor(int32_t red, int32_t green, int32_t blue) {
    ApiLockScope lock;
    return GetScreenColour(red, green, blue);
}

Handle CreateFontToHandle(const char* fontName, int32_t size, int32_t thick, int32_t fontType,
                          int32_t edgeSize, int32_t italic) {
    ApiLockScope lock;
    const PublicString name(fontName);
    // A null name is allowed and goes on as null. A null result from a name that was given means
    // the text could not be turned into an engine string, and that fails here rather than passing
    // for no name.
    if (fontName != nullptr && name.Get() == nullptr) return -1;
    return CreateFontToHandleInternal(name.Get(), size, thick, fontType, -1, edgeSize, italic, -1,
                                      -1);
}

int32_t DeleteFontToHandle(Handle font) {
    ApiLockScope lock;
    return DeleteFont(font);
}

int32_t CheckFontHandleValid(Handle font) {
    ApiLockScope lock;
    return IsValidFont(font);
}

int32_t GetFontSizeToHandle(Handle font) {
    ApiLockScope lock;
    return GetFontSize(font);
}

int32_t SetFontCharGapToHandle(int32_t gap, Handle font) {
    ApiLockScope lock;
    return SetFontCharGap(gap, font);
}

int32_t SetDefaultFontSize(int32_t size, int32_t thick) {
    ApiLockScope lock;
    // For the size, -1 and 1 to FONT_SIZE_MAX are let through and 0 is refused; the thickness
    // below may also be 0.
    if (size < -1 || size == 0 || size > FONT_SIZE_MAX) return -1;
    if (thick < -1 || thick > FONT_THICKNESS_MAX) return -1;
    return SetDefaultFontSizeInternal(size, thick);
}

int32_t DrawStringToHandle(int32_t x, int32_t y, const char* string, uint32_t colour, Handle font,
                           uint32_t edgeColour) {
    ApiLockScope lock;
    const PublicString text(string);
    return DrawStringToHandleInternal(x, y, text.Get(), colour, font, edgeColour, 0);
}

int32_t DrawVStringToHandle(int32_t x, int32_t y, const char* string, uint32_t colour, Handle font,
                            uint32_t edgeColour) {
    ApiLockScope lock;
    const PublicString text(string);
    return DrawStringToHandleInternal(x, y, text.Get(), colour, font, edgeColour, 1);
}

int32_t DrawString(int32_t x, int32_t y, const char* string, uint32_t colour, uint32_t edgeColour) {
    ApiLockScope lock;
    const PublicString text(string);
    return DrawStringToHandleInternal(x, y, text.Get(), colour, DefaultFontHandle(), edgeColour, 0);
}

int32_t DrawVString(int32_t x, int32_t y, const char* string, uint32_t colour,
                    uint32_t edgeColour) {
    ApiLockScope lock;
    const PublicString text(string);
    return DrawStringToHandleInternal(x, y, text.Get(), colour, DefaultFontHandle(), edgeColour, 1);
}

int32_t GetDrawStringWidthToHandle(const char* string, int32_t length, Handle font) {
    ApiLockScope lock;
    const PublicString text(string, length);
    // The length comes from the PublicString, not from the caller, because the text measured may
    // have a different byte count from the text passed in.
    return GetDrawStringWidthInternal(text.Get(), text.Length(), font, 0);
}

int32_t GetDrawStringWidth(const char* string, int32_t length) {
    ApiLockScope lock;
    const PublicString text(string, length);
    return GetDrawStringWidthInternal(text.Get(), text.Length(), DefaultFontHandle(), 0);
}
