// The process-wide current Direct3D device: the device of the screen being drawn.
// The shell sets it before a screen is drawn; every resource and drawing routine
// of the scene draws on it. Null until a device exists.
#pragma once

#include "platform/d3d9/d3d9.h"

IDirect3DDevice9* GetCurrentDevice();
// Not owned: the shell keeps the device alive while it is current.
void SetCurrentDevice(IDirect3DDevice9* device);
