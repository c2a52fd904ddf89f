/*
 * Builds the four-vertex quads that generators draw, and packs their colours. The builders start
 * from a blank white quad and place its corners in one shared order: 0 bottom left, 1 top left, 2
 * bottom right, 3 top right, with y pointing down. Texture coordinates and the flips of the single
 * quad rely on that order.
 */
#include "generators/generator_quad.h"

#include <algorithm>

#include "core/params/compound_param.h"

namespace {

void SetTexCoords(GeneratorQuad& q) {
    q.v[0].u = 0.0f, q.v[0].v = 1.0f;
    q.v[1].u = 0.0f, q.v[1].v = 0.0f;
    q.v[2].u = 1.0f, q.v[2].v = 1.0f;
    q.v[3].u = 1.0f, q.v[3].v = 0.0f;
}

void SetPosition(DX_V::PCT& vertex, const D3DXVECTOR3& p) {
    vertex.x = p.x;
    vertex.y = p.y;
    vertex.z = p.z;
}

GeneratorQuad Blank() {
    GeneratorQuad q{};
    SetQuadColor(q, 0xFFFFFFFFu);
    return q;
}

// Clamps before converting, since a float outside the range of unsigned has no defined conversion.
// Rounds to nearest: 0.5 gives 128.
unsigned ChannelByte(float value) {
    if (value >= 1.0f) return 255;
    if (!(value > 0.0f)) return 0;   // also NaN
    return unsigned(value * 255.0f + 0.5f);
}

}  // namespace

void SetQuadColor(GeneratorQuad& quad, D3DCOLOR color) {
    for (DX_V::PCT& vertex : quad.v) vertex.color = color;
}

// Takes the extremes of all four vertices, so rotated or mirrored quads get correct bounds too.
// The result is left, top, width, height.
QuadBounds BoundsOf(const GeneratorQuad& q) {
    float x0 = q.v[0].x, x1 = q.v[0].x, y0 = q.v[0].y, y1 = q.v[0].y;
    for (int i = 1; i < 4; ++i) {
        x0 = std::min(x0, q.v[i].x);
        x1 = std::max(x1, q.v[i].x);
        y0 = std::min(y0, q.v[i].y);
        y1 = std::max(y1, q.v[i].y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

GeneratorQuad QuadCentered(const D3DXVECTOR3& c, float width, float height) {
    return QuadFromAxes(c, D3DXVECTOR3(width, 0, 0), D3DXVECTOR3(0, height, 0), 1.0f);
}

GeneratorQuad QuadFromCorner(const D3DXVECTOR3& c, float width, float height) {
    GeneratorQuad q = Blank();
    SetPosition(q.v[0], D3DXVECTOR3(c.x, c.y + height, c.z));
    SetPosition(q.v[1], c);
    SetPosition(q.v[2], D3DXVECTOR3(c.x + width, c.y + height, c.z));
    SetPosition(q.v[3], D3DXVECTOR3(c.x + width, c.y, c.z));
    SetTexCoords(q);
    return q;
}

// u0 and v0 are full side vectors; halving them puts c in the middle. Rotated axes give a rotated
// quad.
GeneratorQuad QuadFromAxes(const D3DXVECTOR3& c, const D3DXVECTOR3& u0, const D3DXVECTOR3& v0, float factor) {
    const D3DXVECTOR3 u = u0 * (factor / 2), v = v0 * (factor / 2);
    GeneratorQuad q = Blank();
    SetPosition(q.v[0], c - u + v);
    SetPosition(q.v[1], c - u - v);
    SetPosition(q.v[2], c + u + v);
    SetPosition(q.v[3], c + u - v);
    SetTexCoords(q);
    return q;
}

// length must be the length of segment, as it normalises the direction. For segment (10, 0),
// length 10 and startWidth 4, side is (0, 0.5) and the start vertices lie 2 above and below.
// Texture coordinates stay 0.
GeneratorQuad QuadAlongSegment(const D3DXVECTOR3& start, const D3DXVECTOR3& segment, float length, float startWidth,
                               float endWidth) {
    GeneratorQuad q = Blank();
    // A segment of no length has no side to widen along.
    const D3DXVECTOR3 n = length != 0.0f ? segment / length : D3DXVECTOR3(0, 0, 0);
    const D3DXVECTOR3 side(-n.y / 2, n.x / 2, 0.0f);
    const D3DXVECTOR3 end = start + segment;
    SetPosition(q.v[0], start + side * startWidth);
    SetPosition(q.v[1], start - side * startWidth);
    SetPosition(q.v[2], end + side * endWidth);
    SetPosition(q.v[3], end - side * endWidth);
    return q;
}

GeneratorQuad QuadFromMediaQuad(const MediaQuad& m) {
    GeneratorQuad q = Blank();
    // Media corners run in another order: index 0 is top left and 3 bottom right, hence the
    // crossed indices.
    SetPosition(q.v[0], m.corners[1].Get());
    SetPosition(q.v[1], m.corners[0].Get());
    SetPosition(q.v[2], m.corners[3].Get());
    SetPosition(q.v[3], m.corners[2].Get());
    SetTexCoords(q);
    return q;
}

// COLORREF keeps red in its low byte, D3DCOLOR keeps blue there. Colour 0x00FF8000 with full own
// alpha and a factor of 0.5 becomes 0x800080FF.
D3DCOLOR PackColor(const ColorWithAlpha& color, float alpha) {
    const COLORREF c = color.color.Get();
    const unsigned r = ChannelByte(float(c & 0xFF) / 255.0f);
    const unsigned g = ChannelByte(float((c >> 8) & 0xFF) / 255.0f);
    const unsigned b = ChannelByte(float((c >> 16) & 0xFF) / 255.0f);
    const unsigned a = ChannelByte(alpha * float(color.Alpha()) / 255.0f);
    return D3DCOLOR(a << 24 | r << 16 | g << 8 | b);
}
