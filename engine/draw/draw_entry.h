// draw_entry.h: drawing a graph into the draw screen through the renderer its storage calls
// for, the front-screen bookkeeping of software rendering, and the rectangle helpers.
#pragma once

#include "vaskel.h"

#include <cstdint>

struct TexturedVertex;

int32_t NormalizeRect(RECT* rect);
int32_t GetRectSize(const RECT* rect, int32_t* width, int32_t* height);

int32_t DrawImageInternal(int32_t x, int32_t y, Handle graph, int32_t trans);
int32_t DrawImageExtendedInternal(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Handle graph,
                                  int32_t trans);
int32_t DrawImageTurnedInternal(int32_t x, int32_t y, Handle graph, int32_t trans);
int32_t DrawImageRegionInternal(int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t width,
                                int32_t height, Handle graph, int32_t trans, int32_t turned);
int32_t DrawImageRegionExtendedInternal(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                        int32_t srcX, int32_t srcY, int32_t srcWidth,
                                        int32_t srcHeight, Handle graph, int32_t trans);
int32_t DrawImageQuadInternal(float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                              float y4, Handle graph, int32_t trans);
// The graph turned by angle (radians, clockwise on the screen) and scaled about (centreX,
// centreY) in its own pixels, that point landing on (x, y); drawn as a quad of two triangles.
int32_t DrawImageRotatedInternal(int32_t x, int32_t y, double centreX, double centreY, double scale,
                                 double angle, Handle graph, int32_t trans);
int32_t DrawFilledBoxInternal(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);

int32_t Draw2DSurface(int32_t x, int32_t y, Handle surface2D, int32_t trans);
int32_t Draw2DSurfaceExtended(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Handle graph,
                              int32_t trans);
int32_t Draw2DTriangle(const TexturedVertex* vertices, Handle graph, int32_t trans);

// Software front screen: read back what the window shows / show a changed rectangle.
int32_t SyncFrontImage();
int32_t PresentFrontRect(const RECT* rect);
void MarkFrontImageStale();
