// Two draws of every frame whose result the device's state already decides: the fade overlay
// while it is fully transparent (it leaves the frame as it is) and an opaque picture blended
// with source alpha (it gives its own colour). The states are set all the same; only the GL
// work is saved: a blended full-screen pass each.
#pragma once

#include "platform/d3d9/d3d9.h"

// Blending is on with source alpha and inverse source alpha added, for colour and alpha alike,
// the texture stages end after stage 0, no shader is bound and only render target 0 is set.
bool PlainSourceAlphaBlend(IDirect3DDevice9* d);

// A draw whose pixels all have alpha 0 (stage 0 alpha taken from the diffuse colour) leaves
// every target as it is: plain source-alpha blending, and no depth or stencil written.
bool TransparentDrawChangesNothing(IDirect3DDevice9* d);

// A draw of `texture` whose alpha is stage 0's texture alpha, with a texture format that has
// none (read as 1), blends to its own colour: blending may be off for it.
bool OpaqueTextureNeedsNoBlend(IDirect3DDevice9* d, IDirect3DTexture9* texture);
