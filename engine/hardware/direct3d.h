// direct3d.h: the 3D device as the rest of the engine sees it. No 3D device is offered on this
// platform yet: initialisation reports that no usable device exists and graphs are kept as 2D
// surfaces; the other entry points are then no-ops.
#pragma once

#include <cstdint>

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
