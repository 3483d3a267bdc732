// graph_load.h: pictures into graphs, restoring graphs after a device loss, and
// graphics-management initialisation and shutdown.
#pragma once

#include "vaskel.h"

#include <cstdint>

struct DecodedImage;

Handle LoadGraphFile(const char* path, int32_t textureAllowed);
Handle CreateGraphFromImage(DecodedImage* image, DecodedImage* alphaImage, int32_t textureAllowed);
void RestoreAllGraphs();
// The restore step (replaceable; the built-in one reloads graphs from their files).
using GraphRestoreFunction = void (*)();
void SetGraphRestoreFunction(GraphRestoreFunction function);  // null = built-in
void ResetGraphRestoreFunction();
int32_t InitGraphics();
int32_t EndGraphics();
int32_t GraphicsInitialised();
int32_t GraphicsRestoring();  // inside RestoreAllGraphs
