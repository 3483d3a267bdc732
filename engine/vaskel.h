// vaskel.h: the public interface of the Vaskel engine. A program includes only this header.
//
// Every function returns 0 on success and -1 on failure unless its comment says otherwise;
// objects are named by Handle values. Functions marked "locked" take the engine-wide lock for
// their duration, so a program may call them from any of its threads.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Shared types

using Handle = int32_t;  // kind, check counter and slot of an engine object; -1 = none

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Rectangle with right and bottom exclusive.
struct RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// A display pixel format, laid out as the 32-byte record the surfaces describe themselves with.
struct DDPIXELFORMAT {
    uint32_t dwSize;
    uint32_t dwFlags;
    uint32_t dwFourCC;
    uint32_t dwRGBBitCount;
    uint32_t dwRBitMask;
    uint32_t dwGBitMask;
    uint32_t dwBBitMask;
    uint32_t dwRGBAlphaBitMask;
};

// Describes the pixels of an image: depth, channel widths, positions and masks, palette.
struct PixelFormatInfo {
    uint16_t ColorBitDepth;
    uint16_t pixelBytes;
    uint8_t redWidth, greenWidth, blueWidth, alphaWidth;
    uint8_t redLoc, greenLoc, blueLoc, alphaLoc;
    uint32_t redMask, greenMask, blueMask, alphaMask;
    uint32_t fillerMask;
    uint8_t palette[256][4];  // blue, green, red, 0
    uint8_t fillerLoc, fillerWidth;
};

// Draw-target codes for SelectDrawTarget besides graph handles.
constexpr int32_t DRAW_SCREEN_BACK = -2;
constexpr int32_t DRAW_SCREEN_FRONT = -4;

// Ways of drawing for SetDrawingMethod.
constexpr int32_t DRAWING_METHOD_HARDWARE = 0;      // display surfaces and their blits (default)
constexpr int32_t DRAWING_METHOD_SOFTWARE = 1;      // software renderer over display surfaces
constexpr int32_t DRAWING_METHOD_SOFTWARE_GDI = 2;  // software renderer, GDI copies to the window

// Blend modes for SetDrawBlendMode.
constexpr int32_t BLEND_NONE = 0;   // draw as is
constexpr int32_t BLEND_ALPHA = 1;  // mix with the destination by the parameter (0-255)
constexpr int32_t BLEND_ADD = 2;    // add, scaled by the parameter
constexpr int32_t BLEND_SUB = 3;    // subtract, scaled by the parameter
constexpr int32_t BLEND_MUL = 4;    // multiply with the destination

// Key codes for CheckKeyDown (keyboard scan-code numbering).
constexpr int32_t KEY_INPUT_ESCAPE = 0x01;
constexpr int32_t KEY_INPUT_RETURN = 0x1C;
constexpr int32_t KEY_INPUT_SPACE = 0x39;
constexpr int32_t KEY_INPUT_LEFT = 0xCB;
constexpr int32_t KEY_INPUT_UP = 0xC8;
constexpr int32_t KEY_INPUT_RIGHT = 0xCD;
constexpr int32_t KEY_INPUT_DOWN = 0xD0;

// The other keys of the keyboard table, same numbering. Punctuation is named after the key caps
// of the Japanese 106/109-key layout the table was made for; the comment gives the key in that
// place on a US keyboard. Keys not listed here (F13-F15, Num Lock, the Windows keys...) read 0
// without the buffered keyboard device.
// Letters.
constexpr int32_t KEY_INPUT_A = 0x1E;
constexpr int32_t KEY_INPUT_B = 0x30;
constexpr int32_t KEY_INPUT_C = 0x2E;
constexpr int32_t KEY_INPUT_D = 0x20;
constexpr int32_t KEY_INPUT_E = 0x12;
constexpr int32_t KEY_INPUT_F = 0x21;
constexpr int32_t KEY_INPUT_G = 0x22;
constexpr int32_t KEY_INPUT_H = 0x23;
constexpr int32_t KEY_INPUT_I = 0x17;
constexpr int32_t KEY_INPUT_J = 0x24;
constexpr int32_t KEY_INPUT_K = 0x25;
constexpr int32_t KEY_INPUT_L = 0x26;
constexpr int32_t KEY_INPUT_M = 0x32;
constexpr int32_t KEY_INPUT_N = 0x31;
constexpr int32_t KEY_INPUT_O = 0x18;
constexpr int32_t KEY_INPUT_P = 0x19;
constexpr int32_t KEY_INPUT_Q = 0x10;
constexpr int32_t KEY_INPUT_R = 0x13;
constexpr int32_t KEY_INPUT_S = 0x1F;
constexpr int32_t KEY_INPUT_T = 0x14;
constexpr int32_t KEY_INPUT_U = 0x16;
constexpr int32_t KEY_INPUT_V = 0x2F;
constexpr int32_t KEY_INPUT_W = 0x11;
constexpr int32_t KEY_INPUT_X = 0x2D;
constexpr int32_t KEY_INPUT_Y = 0x15;
constexpr int32_t KEY_INPUT_Z = 0x2C;
// Digits of the main block.
constexpr int32_t KEY_INPUT_0 = 0x0B;
constexpr int32_t KEY_INPUT_1 = 0x02;
constexpr int32_t KEY_INPUT_2 = 0x03;
constexpr int32_t KEY_INPUT_3 = 0x04;
constexpr int32_t KEY_INPUT_4 = 0x05;
constexpr int32_t KEY_INPUT_5 = 0x06;
constexpr int32_t KEY_INPUT_6 = 0x07;
constexpr int32_t KEY_INPUT_7 = 0x08;
constexpr int32_t KEY_INPUT_8 = 0x09;
constexpr int32_t KEY_INPUT_9 = 0x0A;
// Function keys.
constexpr int32_t KEY_INPUT_F1 = 0x3B;
constexpr int32_t KEY_INPUT_F2 = 0x3C;
constexpr int32_t KEY_INPUT_F3 = 0x3D;
constexpr int32_t KEY_INPUT_F4 = 0x3E;
constexpr int32_t KEY_INPUT_F5 = 0x3F;
constexpr int32_t KEY_INPUT_F6 = 0x40;
constexpr int32_t KEY_INPUT_F7 = 0x41;
constexpr int32_t KEY_INPUT_F8 = 0x42;
constexpr int32_t KEY_INPUT_F9 = 0x43;
constexpr int32_t KEY_INPUT_F10 = 0x44;
constexpr int32_t KEY_INPUT_F11 = 0x57;
constexpr int32_t KEY_INPUT_F12 = 0x58;
// Modifiers and locks.
constexpr int32_t KEY_INPUT_LSHIFT = 0x2A;
constexpr int32_t KEY_INPUT_RSHIFT = 0x36;
constexpr int32_t KEY_INPUT_LCONTROL = 0x1D;
constexpr int32_t KEY_INPUT_RCONTROL = 0x9D;
constexpr int32_t KEY_INPUT_LALT = 0x38;
constexpr int32_t KEY_INPUT_RALT = 0xB8;
constexpr int32_t KEY_INPUT_CAPSLOCK = 0x3A;
constexpr int32_t KEY_INPUT_SCROLL = 0x46;  // Scroll Lock
constexpr int32_t KEY_INPUT_PAUSE = 0xC5;
// Editing and navigation.
constexpr int32_t KEY_INPUT_BACK = 0x0E;  // Backspace
constexpr int32_t KEY_INPUT_TAB = 0x0F;
constexpr int32_t KEY_INPUT_INSERT = 0xD2;
constexpr int32_t KEY_INPUT_DELETE = 0xD3;
constexpr int32_t KEY_INPUT_HOME = 0xC7;
constexpr int32_t KEY_INPUT_END = 0xCF;
constexpr int32_t KEY_INPUT_PGUP = 0xC9;  // Page Up
constexpr int32_t KEY_INPUT_PGDN = 0xD1;  // Page Down
// Numeric keypad.
constexpr int32_t KEY_INPUT_NUMPAD0 = 0x52;
constexpr int32_t KEY_INPUT_NUMPAD1 = 0x4F;
constexpr int32_t KEY_INPUT_NUMPAD2 = 0x50;
constexpr int32_t KEY_INPUT_NUMPAD3 = 0x51;
constexpr int32_t KEY_INPUT_NUMPAD4 = 0x4B;
constexpr int32_t KEY_INPUT_NUMPAD5 = 0x4C;
constexpr int32_t KEY_INPUT_NUMPAD6 = 0x4D;
constexpr int32_t KEY_INPUT_NUMPAD7 = 0x47;
constexpr int32_t KEY_INPUT_NUMPAD8 = 0x48;
constexpr int32_t KEY_INPUT_NUMPAD9 = 0x49;
constexpr int32_t KEY_INPUT_MULTIPLY = 0x37;     // keypad *
constexpr int32_t KEY_INPUT_ADD = 0x4E;          // keypad +
constexpr int32_t KEY_INPUT_SUBTRACT = 0x4A;     // keypad -
constexpr int32_t KEY_INPUT_DECIMAL = 0x53;      // keypad .
constexpr int32_t KEY_INPUT_DIVIDE = 0xB5;       // keypad /
constexpr int32_t KEY_INPUT_NUMPADENTER = 0x9C;  // keypad Enter
// Punctuation (Japanese key cap; US key in the same place).
constexpr int32_t KEY_INPUT_MINUS = 0x0C;      // - (US -)
constexpr int32_t KEY_INPUT_AT = 0x91;         // @ (US [)
constexpr int32_t KEY_INPUT_LBRACKET = 0x1A;   // [ (US ])
constexpr int32_t KEY_INPUT_SEMICOLON = 0x27;  // ; (US ;)
constexpr int32_t KEY_INPUT_COLON = 0x92;      // : (US ')
constexpr int32_t KEY_INPUT_RBRACKET = 0x1B;   // ] (US \)
constexpr int32_t KEY_INPUT_COMMA = 0x33;      // , (US ,)
constexpr int32_t KEY_INPUT_PERIOD = 0x34;     // . (US .)
constexpr int32_t KEY_INPUT_SLASH = 0x35;      // / (US /)
constexpr int32_t KEY_INPUT_BACKSLASH = 0x2B;  // \ _ left of right Shift (or ISO key left of Z)
constexpr int32_t KEY_INPUT_YEN = 0x7D;        // yen, left of Backspace

// ---------------------------------------------------------------------------------------------
// Engine life cycle (locked)

int32_t InitEngine();      // start the engine: log, window, input, graphics
int32_t EndEngine();       // shut everything down; the log ends with the memory dump
int32_t ProcessMessage();  // pump window messages; -1 once the engine is quitting
int32_t ChangeWindowMode(int32_t windowed);  // TRUE: run in a window, FALSE: full screen
int32_t GetNowTime();                        // milliseconds of the system clock (wraps)
int64_t GetNowMicroTime();                   // microseconds of the engine's clock

// ---------------------------------------------------------------------------------------------
// Input (locked)

int32_t CheckKeyDown(int32_t keyCode);  // 1 while the key (0-255) is down, else 0
int32_t GetKeyStateAll(char state[256]);  // every key's CheckKeyDown value from one reading
// Edges of the last frame: the presses and releases the engine took in between the program's
// last two ProcessMessage calls (each call closes a frame), counted, so a tap shorter than a
// frame counts and two taps in one frame count 2.
int32_t GetKeyPressCount(int32_t keyCode);    // presses of the key (0-255) in the last frame
int32_t GetKeyReleaseCount(int32_t keyCode);  // releases of the key in the last frame

// ---------------------------------------------------------------------------------------------
// Joypads, mouse, typed characters and the input method (locked)

// A joypad's state: sticks -1000 … 1000 (X, Y: left stick; Z, Rz: right stick), the other
// axes 0 … 65535 (Rx, Ry: triggers), POVs in hundredths of a degree clockwise from up or
// 0xFFFFFFFF when centred, buttons with bit 7 (0x80) while down.
struct JOYPAD_STATE {
    int32_t X, Y, Z;
    int32_t Rx, Ry, Rz;
    int32_t Slider[2];
    uint32_t POV[4];
    uint8_t Buttons[32];
};

// Bits of GetJoypadInputState: directions from the left stick or the first POV, then
// buttons 0-23.
constexpr int32_t PAD_INPUT_DOWN = 0x1;
constexpr int32_t PAD_INPUT_LEFT = 0x2;
constexpr int32_t PAD_INPUT_RIGHT = 0x4;
constexpr int32_t PAD_INPUT_UP = 0x8;
constexpr int32_t PAD_INPUT_BUTTON_SHIFT = 4;  // button n is bit 4 + n

// Bits of GetMouseInput.
constexpr int32_t MOUSE_INPUT_LEFT = 0x1;
constexpr int32_t MOUSE_INPUT_RIGHT = 0x2;
constexpr int32_t MOUSE_INPUT_MIDDLE = 0x4;
constexpr int32_t MOUSE_INPUT_4 = 0x8;
constexpr int32_t MOUSE_INPUT_5 = 0x10;

int32_t GetJoypadCount();  // joypads in use (0-8); pad numbers run from 0
int32_t GetJoypadState(int32_t pad, JOYPAD_STATE* state);  // the pad's axes, POVs and buttons
int32_t GetJoypadInputState(int32_t pad);                  // PAD_INPUT_* mask (0 for no such pad)
int32_t StartJoypadVibration(int32_t pad, int32_t power,
                             int32_t time);     // power 0-1000 for time ms (-1: until stopped)
int32_t StopJoypadVibration(int32_t pad);       // end the vibration (-1: the pad cannot vibrate)
int32_t GetMousePoint(int32_t* x, int32_t* y);  // mouse position in screen coordinates
int32_t SetMousePoint(int32_t x, int32_t y);    // move the mouse to a screen point
int32_t GetMouseInput();                        // MOUSE_INPUT_* mask of the buttons down
int32_t GetMousePressCount(int32_t button);     // presses of one MOUSE_INPUT_* button in the last
                                                // frame (as GetKeyPressCount); -1: not one button
int32_t GetMouseReleaseCount(int32_t button);   // releases of that button in the last frame
int32_t GetMouseWheelMove();  // wheel notches since the last call (positive: away from you)
int32_t GetInputChar(int32_t consume);  // next typed character (a byte, or lead << 8 | trail
                                        // for two bytes), 0 when none; consume 0 only peeks
int32_t GetInputCharUtf8(char* out, int32_t outSize,
                         int32_t consume);  // the same as UTF-8: bytes written, 0 when none
int32_t ClearInputCharBuffer();             // drop every character not read yet
int32_t SetImeEnabled(int32_t flag);        // TRUE: typing goes through the input method
int32_t GetImeCompositionString(
    char* buffer,
    int32_t bufferSize);  // text being composed (UTF-8 after SetUseUtf8Strings): bytes copied
int32_t GetImeCompositionStringUtf8(char* buffer, int32_t bufferSize);  // the same as UTF-8
int32_t GetImeCursorPosition();  // cursor in the composition, in characters
int32_t CheckImeComposing();     // 1 while a composition is in progress

// ---------------------------------------------------------------------------------------------
// Screen and drawing (locked)

int32_t SetScreenMode(int32_t width, int32_t height, int32_t bitsPerPixel,
                      int32_t refreshRate);  // screen size and depth
const DDPIXELFORMAT*
GetScreenPixelFormat();  // the display's pixel format, or null before graphics start
int32_t SelectDrawTarget(int32_t target);  // a graph handle, DRAW_SCREEN_BACK or DRAW_SCREEN_FRONT
int32_t ClearScreen();                     // clear the draw target
int32_t FlipScreen();                      // present the back buffer
Handle LoadImageToGraph(const char* path, int32_t flag);  // load a picture into a new graph
Handle LoadImageToGraphFromMemory(const void* data, int32_t size,
                                  int32_t flag);  // the same from a picture file in memory
int32_t DrawImage(int32_t x, int32_t y, Handle graph,
                  int32_t transparent);  // draw a graph at (x, y)

// ---------------------------------------------------------------------------------------------
// Draw settings (locked)

int32_t SetDrawBlendMode(int32_t mode, int32_t param);  // BLEND_* and its parameter (0-255)
int32_t SetDrawBright(int32_t red, int32_t green,
                      int32_t blue);           // tint what is drawn (255, 255, 255: none)
int32_t SetDrawBrightPacked(uint32_t colour);  // the tint as 0x00RRGGBB
int32_t SetDrawMode(int32_t mode);             // texture filtering of scaled drawing
int32_t SetDrawBlendGraph(Handle graph, int32_t borderParam,
                          int32_t borderRange);  // blend by a graph's pixels (-1: none)

// ---------------------------------------------------------------------------------------------
// Drawing graphs and boxes (locked). x2 < x1 or y2 < y1 mirrors; transparent TRUE skips the
// transparent colour (or uses the graph's alpha).

int32_t DrawImageExtended(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Handle graph,
                          int32_t transparent);  // stretch a graph onto (x1, y1)-(x2, y2)
int32_t DrawImageTurned(int32_t x, int32_t y, Handle graph,
                        int32_t transparent);  // draw a graph mirrored left to right at (x, y)
int32_t DrawImageRegion(int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t width,
                        int32_t height, Handle graph, int32_t transparent,
                        int32_t turned);  // draw the width x height part at (srcX, srcY)
int32_t DrawImageRegionExtended(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t srcX,
                                int32_t srcY, int32_t srcWidth, int32_t srcHeight, Handle graph,
                                int32_t transparent);  // stretch a part onto (x1, y1)-(x2, y2)
int32_t DrawImageQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                      float y4, Handle graph,
                      int32_t transparent);  // map the graph's corners (TL, TR, BR, BL)
int32_t DrawImageRotated(int32_t x, int32_t y, double scale, double angle, Handle graph,
                         int32_t transparent);  // turn (radians) and scale about its centre
int32_t DrawImageRotatedAt(int32_t x, int32_t y, int32_t centreX, int32_t centreY, double scale,
                           double angle, Handle graph,
                           int32_t transparent);  // the same about (centreX, centreY) of the graph
int32_t DrawFilledBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      uint32_t colour);  // fill (x1, y1)-(x2, y2) with a GetScreenColour value
int32_t DrawBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                uint32_t colour);  // the outline of the same box
int32_t DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                 uint32_t colour);  // a line from (x1, y1) up to, not including, (x2, y2)
int32_t DrawCircle(int32_t x, int32_t y, int32_t radius, uint32_t colour,
                   int32_t filled);  // a circle around (x, y), filled or its outline
int32_t DrawEllipse(int32_t x, int32_t y, int32_t radiusX, int32_t radiusY, uint32_t colour,
                    int32_t filled);  // an ellipse around (x, y), filled or its outline
int32_t DrawPixel(int32_t x, int32_t y, uint32_t colour);  // one pixel
int32_t GetPixel(int32_t x, int32_t y);  // the draw target's pixel as 0x00RRGGBB, -1 outside
int32_t GetGraphPixel(Handle graph, int32_t x, int32_t y, int32_t* red, int32_t* green,
                      int32_t* blue, int32_t* alpha);  // a graph's pixel, channels 0-255
int32_t SetDrawArea(int32_t left, int32_t top, int32_t right,
                    int32_t bottom);  // clip every drawing to this rectangle of the draw target
uint32_t GetScreenColour(int32_t red, int32_t green,
                         int32_t blue);  // the screen's pixel value of a colour (for boxes)

// ---------------------------------------------------------------------------------------------
// Graphs (locked)

Handle MakeGraph(int32_t width, int32_t height,
                 int32_t noTexture);  // a new blank graph of that size (-1: failure)
Handle DeriveGraph(int32_t x, int32_t y, int32_t width, int32_t height,
                   Handle parent);  // a graph that shares a part of parent's pixels
int32_t DeleteGraph(Handle graph);  // delete one graph (its derived graphs keep working)
int32_t DeleteAllGraphs();          // delete every graph
int32_t GetGraphSize(Handle graph, int32_t* width,
                     int32_t* height);  // a graph's size; DRAW_SCREEN_* give the screen's
int32_t FillGraph(Handle graph, int32_t red, int32_t green, int32_t blue,
                  int32_t alpha);  // fill a graph with one colour
int32_t SetTransparentColour(int32_t red, int32_t green,
                             int32_t blue);  // colour skipped by transparent drawing of new graphs
int32_t CopyDrawScreenToGraph(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                              Handle graph);  // copy a rectangle of the draw target into a graph
int32_t SaveGraphToPng(const char* path,
                       Handle graph);  // write a graph, DRAW_SCREEN_FRONT or _BACK as a PNG file
int32_t SaveScreenToPng(const char* path);  // write what the window shows as a PNG file

// ---------------------------------------------------------------------------------------------
// Presentation settings (locked)

int32_t SetDrawingMethod(int32_t method);  // DRAWING_METHOD_*; before InitEngine or while running
int32_t SetWaitVsync(int32_t flag);        // TRUE (default): flips wait for the vertical blank

// ---------------------------------------------------------------------------------------------
// The 3D device (locked): drawing through the GPU over OpenGL when an acceptable one exists.
// The settings apply from the next InitEngine or screen mode change.

constexpr int32_t DRAWING_WAY_SOFTWARE = 0;   // the software renderer draws the screens
constexpr int32_t DRAWING_WAY_SURFACES = 1;   // display surfaces, graphs stored as 2D surfaces
constexpr int32_t DRAWING_WAY_3D_DEVICE = 2;  // the GPU device, graphs stored as textures

int32_t SetUse3DDevice(int32_t flag);  // TRUE (default): use an acceptable GPU device; FALSE: never
int32_t SetAcceptSoftware3DDevice(int32_t flag);  // TRUE: a software GL (llvmpipe) is acceptable too
int32_t GetDrawingWay();  // DRAWING_WAY_* of the running engine; -1 before InitEngine

// ---------------------------------------------------------------------------------------------
// Fonts and text (locked). Strings are CP932 unless SetUseUtf8Strings(TRUE) was called; a
// character CP932 cannot hold draws as the font's missing-glyph box. -1 picks a default.

constexpr int32_t FONT_TYPE_NORMAL = 0;             // 1-bit glyphs
constexpr int32_t FONT_TYPE_EDGE = 1;               // 1-bit glyphs with an edge colour
constexpr int32_t FONT_TYPE_ANTIALIASING = 2;       // 16 grey levels
constexpr int32_t FONT_TYPE_ANTIALIASING_EDGE = 3;  // grey levels with a graded edge
constexpr int32_t FONT_SIZE_MAX = 256;              // largest size a font is made with
constexpr int32_t FONT_EDGE_MAX = 32;               // widest edge (and never above the size)
constexpr int32_t FONT_THICKNESS_MAX = 10;          // thickest weight (× 100)

int32_t SetUseUtf8Strings(int32_t flag);  // TRUE: strings passed to the engine are UTF-8
int32_t GetUseUtf8Strings();              // 1 when UTF-8 strings are in use (no lock)
uint32_t GetColor(int32_t red, int32_t green, int32_t blue);  // colour code of the screen format
Handle CreateFontToHandle(const char* fontName, int32_t size, int32_t thick, int32_t fontType,
                          int32_t edgeSize, int32_t italic);  // new font; size 1-256, thick 0-10
int32_t DeleteFontToHandle(Handle font);                      // delete a font
int32_t CheckFontHandleValid(Handle font);                    // 1 for a live font, else 0
int32_t GetFontSizeToHandle(Handle font);                     // the font's size, or -1
int32_t SetFontCharGapToHandle(int32_t gap, Handle font);     // extra pixels after each character
int32_t SetDefaultFontSize(int32_t size, int32_t thick);  // size and thickness of the default font
int32_t DrawStringToHandle(int32_t x, int32_t y, const char* string, uint32_t colour, Handle font,
                           uint32_t edgeColour);  // draw a line of text with a font
int32_t DrawVStringToHandle(int32_t x, int32_t y, const char* string, uint32_t colour, Handle font,
                            uint32_t edgeColour);  // the same, top to bottom
int32_t DrawString(int32_t x, int32_t y, const char* string, uint32_t colour,
                   uint32_t edgeColour);  // draw with the default font
int32_t DrawVString(int32_t x, int32_t y, const char* string, uint32_t colour,
                    uint32_t edgeColour);  // the default font, top to bottom
int32_t GetDrawStringWidthToHandle(const char* string, int32_t length,
                                   Handle font);  // width of length bytes (-1: all), or -1
int32_t GetDrawStringWidth(const char* string, int32_t length);  // the same, default font

// ---------------------------------------------------------------------------------------------
// Sound and music (locked). Volume is in hundredths of a decibel (-10000 silent … 0 full), pan
// from -10000 (left only) to 10000 (right only). A sound plays at its own volume plus the sound
// master volume, music at its own plus the music master volume (the sum held at -10000). Every
// function returns -1 while the engine has no sound device.

constexpr int32_t SOUND_LOAD_AUTO = 0;    // short sounds whole in memory, long ones streamed
constexpr int32_t SOUND_LOAD_MEMORY = 1;  // always decode whole into memory
constexpr int32_t SOUND_LOAD_STREAM = 2;  // always stream from the source
constexpr int32_t SOUND_PLAY_NORMAL = 0;  // play once
constexpr int32_t SOUND_PLAY_LOOP = 1;    // play in a loop until stopped

Handle LoadSound(const char* path, int32_t loadMode);  // WAV (PCM or compressed) or Ogg Vorbis
Handle LoadSoundFromMemory(const void* data, int32_t size,
                           int32_t loadMode);  // the same from a file image in memory (copied)
int32_t PlaySound(Handle sound, int32_t playType,
                  int32_t fromStart);     // play; fromStart FALSE resumes where it stopped
int32_t StopSound(Handle sound);          // stop; the position is kept for resuming
int32_t CheckSoundPlaying(Handle sound);  // 1 while playing, 0 when not, -1 for a bad handle
int32_t SetSoundVolume(Handle sound, int32_t volume);  // -10000 … 0 (clamped)
int32_t SetSoundPan(Handle sound, int32_t pan);        // -10000 … 10000 (clamped)
int32_t SetSoundFrequency(Handle sound, int32_t hz);   // 100 … 200000 (clamped); 0 = its own
int32_t SetSoundMasterVolume(int32_t volume);  // added to every sound's own volume (clamped)
int32_t GetSoundTotalFrames(Handle sound);     // length in frames of its own rate, or -1
int32_t GetSoundTotalTime(Handle sound);       // length in milliseconds, or -1
int32_t GetSoundCurrentFrame(Handle sound);    // frames mixed so far (where it resumes)
int32_t GetSoundCurrentTime(Handle sound);     // the same in milliseconds
int32_t DeleteSound(Handle sound);                     // stop and free the sound
int32_t DeleteAllSounds();                             // free every sound
Handle LoadMusic(const char* path);  // MIDI file (General MIDI synthesiser), or Ogg / WAV music
int32_t PlayMusic(Handle music, int32_t playType);  // from the start; SOUND_PLAY_LOOP repeats it
int32_t StopMusic(Handle music);                    // stop the music
int32_t CheckMusicPlaying(Handle music);            // 1 while playing, 0 when not, -1 bad handle
int32_t DeleteMusic(Handle music);                  // stop and free the music
int32_t DeleteAllMusic();                           // free every music handle
int32_t SetMusicVolume(Handle music, int32_t volume);  // its own volume, -10000 … 0 (clamped)
int32_t SetMusicMasterVolume(int32_t volume);       // added to every music's own volume (clamped)
int32_t SetMidiSoundFont(const char* path);         // sound font for MIDI music (null: the default)

// ---------------------------------------------------------------------------------------------
// Network (locked): TCP connections as handles, framed (4-byte little-endian length, then the
// bytes) or raw, and HTTP/1.0 requests run beside the frames, numbered 0-99.

// What the HTTP queries return for a number that names no request (never made, or deleted):
// apart from every value a request can have, so that polling a deleted one cannot wait forever.
constexpr int32_t HTTP_NO_REQUEST = -2;
// Details of an https request that failed in its handshake (GetHttpDetailText says why).
constexpr int32_t HTTP_DETAIL_CERTIFICATE = 4;  // the server's certificate was refused
constexpr int32_t HTTP_DETAIL_TLS = 5;          // no TLS session (version, cipher, broken peer)

Handle ConnectNetWork(const char* host, int32_t port);  // IPv4 address or name; state follows
int32_t GetNetWorkConnectingState(Handle network);     // 1 while the connect is under way, else 0
int32_t StartListenNetWork(int32_t port);               // accept connections on a port (0: any)
int32_t StopListenNetWork();                            // stop accepting
int32_t GetListenNetWorkPort();                         // the port being listened on, or -1
Handle GetNewAcceptNetWork();                           // next new accepted connection, or -1
Handle GetLostNetWork();          // next lost connection (counts as seeing the loss), or -1
int32_t GetNetWorkAcceptState(Handle network);  // 1 connected, 0 not (the loss is noticed)
int32_t NetWorkSend(Handle network, const void* data, int32_t length);  // queue (raw: send)
int32_t NetWorkRecv(Handle network, void* buffer, int32_t size);  // take size bytes (raw: recv)
int32_t NetWorkRecvToPeek(Handle network, void* buffer, int32_t size);  // as NetWorkRecv, keep
int32_t GetNetWorkDataLength(Handle network);  // complete bytes (raw: 1 some, 0 none); -1 bad
int32_t CloseNetWork(Handle network);  // close at once; data in flight moves on in the background
int32_t GetNetWorkIP(Handle network, uint8_t address[4]);  // the peer's IPv4 address
int32_t GetNetWorkPort(Handle network);                    // the peer's port
int32_t SetNetWorkRawMode(int32_t flag);       // TRUE: new connections are raw
int32_t SetNetWorkNoAutoClose(int32_t flag);   // TRUE: lost connections stay until closed
int32_t SetNetWorkMaxMessageSize(int32_t bytes);  // largest framed message (default 16 MiB)
int32_t HttpGetToFile(const char* url, const char* path);  // GET http[s]://host[:port]/path
int32_t HttpGetToMemory(const char* url, void** body);     // GET into a block stored in *body
int32_t HttpPost(const char* url, const void* data, int32_t length,
                 void** body);     // POST data; the answer's body into *body
int32_t HttpHead(const char* url); // HEAD: ends once the Content-Length is known
int32_t GetHttpResult(int32_t request);  // -1 running, 0 done, 2 failed, HTTP_NO_REQUEST
int32_t GetHttpDetail(int32_t request);  // failure: 1 404, 0 other, 2 memory, 3 lost; -1 none
int32_t GetHttpDetailText(int32_t request, char* text, int32_t size);  // why it failed, in words
int32_t GetHttpReceivedLength(int32_t request); // body bytes received
int32_t GetHttpContentLength(int32_t request);  // announced length, -1 if none yet
int32_t DeleteHttpRequest(int32_t request);     // end and forget a request
int32_t FreeHttpBody(void* body);               // release a body block of a memory request
int32_t SetHttpMaxMemorySize(int32_t bytes);    // largest body held in memory (default 256 MiB)
int32_t SetHttpCaFile(const char* path);  // extra trusted CA certificates (PEM); null: none

// ---------------------------------------------------------------------------------------------
// A game's own data files (locked). Read through the engine's stream functions, so a member of
// an archive is opened by the same path as a loose file. Paths follow SetUseUtf8Strings.

// Origins for SeekFile.
constexpr int32_t FILE_SEEK_START = 0;
constexpr int32_t FILE_SEEK_CURRENT = 1;
constexpr int32_t FILE_SEEK_END = 2;

Handle OpenFileToHandle(const char* path);  // open for reading; -1 if missing (64 at once)
int32_t ReadFile(Handle file, void* buffer, int32_t size);  // bytes read (0 at the end), or -1
int32_t SeekFile(Handle file, int32_t offset, int32_t origin);  // stays within 0 … size
int32_t TellFile(Handle file);     // position from the start
int32_t GetFileSize(Handle file);  // size in bytes
int32_t CheckFileEnd(Handle file); // 1 once the position is at the end, else 0
int32_t CloseFile(Handle file);
// Reads a whole file into a new block (one zero byte past the end) stored in *data; returns
// its size, or -1 with *data null.
int32_t LoadFileToMemory(const char* path, void** data);
int32_t FreeFileMemory(void* data);  // release a block of LoadFileToMemory

// ---------------------------------------------------------------------------------------------
// Movies (locked). LoadImageToGraph on a movie file gives a graph that shows the movie: each
// draw of it first takes the frame due on the movie's clock. A movie starts paused and is
// started by PlayMovieToGraph (or when the window is next activated); it pauses and resumes
// with the window and stops on its last frame at the end unless looping. Times are in
// milliseconds. Every function gives -1 for a bad graph or a graph that shows no movie.

int32_t PlayMovieToGraph(Handle graph);           // run from the current position
int32_t PauseMovieToGraph(Handle graph);          // hold the current frame
int32_t SeekMovieToGraph(Handle graph, int32_t ms);  // go to a position (clamped to the length)
int32_t TellMovieToGraph(Handle graph);           // the current position
int32_t GetMovieTotalTimeToGraph(Handle graph);   // the length; -1 also when the file omits it
int32_t GetMovieStateToGraph(Handle graph);       // 1 playing, 0 paused or ended
int32_t SetMovieLoopToGraph(Handle graph, int32_t loop);  // TRUE: the end goes back to the start

// ---------------------------------------------------------------------------------------------
// Randomness and frame rate (locked)

int32_t SeedRandomNumber(int32_t seed);  // restart the sequence (InitEngine seeds from the clock)
int32_t GetRandomNumber(int32_t bound);  // uniform in 0 … bound-1; -1 if bound <= 0
float GetFrameRate();  // frames per second over the last 60 FlipScreen intervals; 0 before two

// ---------------------------------------------------------------------------------------------
// Window title and instances (locked)

// Title of the window (UTF-8 after SetUseUtf8Strings(TRUE), else CP932; up to 255 bytes in
// CP932). Before InitEngine it also names the single-instance check.
int32_t SetWindowTitle(const char* title);
// TRUE lets InitEngine start while another copy runs (two network clients on one machine);
// FALSE (default) refuses the second copy. Set before InitEngine.
int32_t SetAllowSecondInstance(int32_t allow);

// ---------------------------------------------------------------------------------------------
// Folders (locked). Paths come back in the program's string encoding (UTF-8 after
// SetUseUtf8Strings(TRUE), else CP932; -1 when CP932 cannot spell them).

int32_t SetGameName(const char* name);  // names the per-user folder; one path component
// $XDG_DATA_HOME/<game name> (default ~/.local/share/<game name>) into buffer of size bytes;
// create TRUE makes it (and its parents) first. -1 before SetGameName.
int32_t GetUserDataFolder(char* buffer, int32_t size, int32_t create);
int32_t GetProgramFolder(char* buffer, int32_t size);  // folder of the running executable

// ---------------------------------------------------------------------------------------------
// Utilities (no lock: they touch only their arguments or the log indentation)

int32_t SetPixelFormatInfo(PixelFormatInfo* info, int32_t bitsPerPixel, int32_t redMask,
                           int32_t greenMask, int32_t blueMask,
                           int32_t alphaMask);  // describe a format by its masks
int32_t FillDDPixelFormat(DDPIXELFORMAT* format, int32_t bitsPerPixel, int32_t redMask,
                          int32_t greenMask, int32_t blueMask,
                          int32_t alphaMask);      // fill a 32-byte display format record
int32_t ClipRect(RECT* rect, const RECT* bounds);  // clamp rect into bounds; never inverted
int32_t IncreaseLogIndent();                       // indent later log lines by one more tab
int32_t DecreaseLogIndent();                       // one tab less (never below zero)
