// direct3d.h: the 3D device as the rest of the engine sees it: its start and end with the
// screen modes, the device reset steps, the texture formats and size limits, and the settings
// that choose whether a device is used at all. Without an acceptable device graphs are kept
// as 2D surfaces and the other entry points have nothing to act on.
#pragma once

#include <cstdint>

struct TextureFormat;

int32_t InitDirect3D();
int32_t EndDirect3D();
int32_t ReacquireDirect3D();
void ReleaseDirect3DDevice();  // the first step of the device reset sequence
int32_t Direct3DAvailable();   // a 3D device exists (graphs may be textures)
void Disable3DFeatures();      // the 3D-disabled setting (software rendering chosen)
void Enable3DFeatures();       // hardware drawing chosen again
int32_t Direct3DDisabled();
void FlushPending3D();  // draws buffered primitives
void End3DScene();

// Whether an acceptable device is taken (default 1), and whether a software rasteriser is
// acceptable (default 0; VASKEL_ACCEPT_SOFTWARE_GL=1 in the environment accepts one too).
// Both apply from the next InitDirect3D.
void SetUse3DDeviceSetting(int32_t flag);
int32_t Use3DDeviceSetting();
void SetAcceptSoftware3DDeviceSetting(int32_t flag);
int32_t AcceptSoftware3DDeviceSetting();

// Texture format 0-8 while a device exists, else null.
const TextureFormat* GetTextureFormat(int32_t number);
uint32_t MaxTextureEdge();
uint32_t MinTextureEdge();
int32_t TextureSquareOnly();
const char* Direct3DRendererName();  // GL_RENDERER of the probed device ("" without one)
