// A screen rectangle in pixels as four vertices {x, y, z, u, v} in quad order
// (bottom-left, top-left, bottom-right, top-right); z carries the rhw of
// pre-transformed quads.
#pragma once

#include "platform/win/types.h"

struct TextureInfo;

struct ViewQuadVertex {
    float x, y, z, u, v;
};

struct ViewQuad {
    ViewQuadVertex v[4];

    ViewQuad() { Reset(); }

    // Every vertex at (0, 0), z 1, with the default texture coordinates.
    void Reset();
    // The whole back buffer.
    void SetToBackBuffer();
    // The largest rectangle with the picture's aspect, centred in W x H.
    void Fit(const TextureInfo& picture, int width, int height);
    // x by back-buffer width / W, y by back-buffer height / H.
    void ScaleToBackBuffer(int width, int height);
    // Sets the four corners of the rectangle, keeping z and the texture coordinates.
    void SetRect(float left, float top, float width, float height);

    float Left() const { return v[1].x; }
    float Top() const { return v[1].y; }
    float Width() const { return v[3].x - v[0].x; }
    float Height() const { return v[2].y - v[1].y; }
};
