// The quad every generator writes: four DX_V::PCT vertices in a fixed corner order
// (u the first axis, v the second, v growing downwards like scene y), the builders
// that make one from a centre, a corner, two axes, a segment or a MediaQuad, and the
// colour packing of the quad writers.
#pragma once

#include "platform/d3dx/d3dx_math.h"
#include "scene/render/vertex_types.h"

class ColorWithAlpha;
class MediaQuad;

//   vertex 0: centre - u/2 + v/2, texture (0, 1)
//   vertex 1: centre - u/2 - v/2, texture (0, 0)
//   vertex 2: centre + u/2 + v/2, texture (1, 1)
//   vertex 3: centre + u/2 - v/2, texture (1, 0)
struct GeneratorQuad {
    DX_V::PCT v[4];
};

// The axis-aligned rectangle around a quad, {x, y, width, height}.
struct QuadBounds {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
};
QuadBounds BoundsOf(const GeneratorQuad& quad);

GeneratorQuad QuadCentered(const D3DXVECTOR3& centre, float width, float height);
GeneratorQuad QuadFromCorner(const D3DXVECTOR3& corner, float width, float height);
// u and v are scaled by factor / 2 before use.
GeneratorQuad QuadFromAxes(const D3DXVECTOR3& centre, const D3DXVECTOR3& u, const D3DXVECTOR3& v, float factor);
// A strip piece from start to start + segment; positions and colours only, the caller
// sets the texture coordinates.
GeneratorQuad QuadAlongSegment(const D3DXVECTOR3& start, const D3DXVECTOR3& segment, float length, float startWidth,
                               float endWidth);
// Corners 1 to 4 (top-left, bottom-left, top-right, bottom-right) as vertices 1, 0, 3, 2.
GeneratorQuad QuadFromMediaQuad(const MediaQuad& quad);

// ARGB from the colour's COLORREF, with alpha = factor x the colour's alpha byte;
// each channel clamped to 0..255 and rounded.
D3DCOLOR PackColor(const ColorWithAlpha& color, float alpha);
void SetQuadColor(GeneratorQuad& quad, D3DCOLOR color);
