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

// ---------------------------------------------------------------------------------------------
// Engine life cycle (locked)

int32_t InitEngine();      // start the engine: log, window, input, graphics
int32_t EndEngine();       // shut everything down; the log ends with the memory dump
int32_t ProcessMessage();  // pump window messages; -1 once the engine is quitting
int32_t ChangeWindowMode(int32_t windowed);  // TRUE: run in a window, FALSE: full screen
int32_t GetNowTime();                        // milliseconds of the system clock (wraps)

// ---------------------------------------------------------------------------------------------
// Input (locked)

int32_t CheckKeyDown(int32_t keyCode);  // 1 while the key (0-255) is down, else 0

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
int32_t StopJoypadVibration(int32_t pad);       // end the pad's vibration
int32_t GetMousePoint(int32_t* x, int32_t* y);  // mouse position in screen coordinates
int32_t SetMousePoint(int32_t x, int32_t y);    // move the mouse to a screen point
int32_t GetMouseInput();                        // MOUSE_INPUT_* mask of the buttons down
int32_t GetMouseWheelMove();  // wheel notches since the last call (positive: away from you)
int32_t GetInputChar(int32_t consume);  // next typed character (a byte, or lead << 8 | trail
                                        // for two bytes), 0 when none; consume 0 only peeks
int32_t GetInputCharUtf8(char* out, int32_t outSize,
                         int32_t consume);  // the same as UTF-8: bytes written, 0 when none
int32_t ClearInputCharBuffer();             // drop every character not read yet
int32_t SetImeEnabled(int32_t flag);        // TRUE: typing goes through the input method
int32_t GetImeCompositionString(char* buffer,
                                int32_t bufferSize);  // text being composed: bytes copied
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
// Presentation settings (locked)

int32_t SetDrawingMethod(int32_t method);  // DRAWING_METHOD_*; before InitEngine or while running
int32_t SetWaitVsync(int32_t flag);        // TRUE (default): flips wait for the vertical blank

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
