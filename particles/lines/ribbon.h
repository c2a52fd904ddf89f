// What every line effect draws its ribbon with: the ribbon's own look (an
// appearance and an off-screen surface for the multiply blend), the width setting
// with its profile, the point record a ribbon is built from, and the three builders
// that turn two points into one textured quad.
#pragma once

#include "core/params/scaled_param.h"
#include "particles/appearance.h"
#include "scene/render/vertex_types.h"
#include "scene/surfaces/surfaces.h"

class IOF_ReadContext;
class IOF_WriteContext;
class KZI_ParticleSystemMech;
class QS_ABRender;

// One point of a ribbon while it is built.
struct RibbonPoint {
    D3DXVECTOR3 position{0, 0, 0};
    D3DXVECTOR3 direction{0, 0, 0};   // unit vector along the ribbon
    D3DXVECTOR3 leftEdge{0, 0, 0};
    D3DXVECTOR3 rightEdge{0, 0, 0};
    float color[4] = {1, 1, 1, 1};    // red, green, blue, alpha, 0..1
    float v = 0.0f;                   // texture coordinate along the ribbon
    float edgesValid = 0.0f;          // 1 once the edges are computed

    // Edges at half width h either side of the position, across the direction.
    void SetEdges(float h);
    // The colour's red, green and blue from a COLORREF (red the low byte) and the alpha.
    void SetColor(COLORREF c, float alpha);
};

// The ribbon's look: the appearance that draws it and the surface the multiply blend
// draws it into first. A copy gets a new, empty surface.
struct RibbonLook {
    // The technique the surface is composited over the picture with.
    static constexpr const char* kMultiplyTechnique = "BlendMultiplay";

    RibbonLook() = default;
    RibbonLook(const RibbonLook& o) : appearance(o.appearance) {}
    RibbonLook& operator=(const RibbonLook&) = delete;

    // The appearance's effect, and the surface made at the back buffer's size.
    void PrepareEffects();
    // The glow, then the layer normally or, for blend modes above 0, multiplied into
    // the picture through the surface.
    void Draw(KZI_ParticleSystemMech& mech, BYTE layer, QS_ABRender& renderer, int* backgroundCopies);
    // The first colour of the colour list; white when the list is empty.
    COLORREF FirstColor() const;
    // The appearance's alpha byte, 0..255.
    float AlphaByte() const { return float(appearance.color.transparency.Result()); }
    // Width raw x the picture's aspect: the ribbon length one copy of the texture spans.
    // An appearance with no picture loaded counts as aspect 1.
    float RepeatLength(unsigned widthRaw) const;

    ParticleAppearance appearance;
    KZI_PrerenderSurface surface;
};

// The ribbon's full width in pixels with its profile. Stored as the width raw value,
// then the profile's four raw values.
struct RibbonWidth {
    RibbonWidth() = default;
    RibbonWidth(const RibbonWidth& o) : width(o.width) { profile.Assign(o.profile); }
    RibbonWidth& operator=(const RibbonWidth&) = delete;

    void Read(IOF_ReadContext& context);
    void Write(IOF_WriteContext& context) const;

    FadeProfile profile;
    UINTSclaleTo<float> width{1.0f, 0.0f, 0};
};

// Stored blocks older than the current layouts kept the ribbon's look and the head's
// the other way round: each takes the other's settings.
void ExchangeAppearances(ParticleAppearance& ribbon, ParticleAppearance& head);

// The profile's level at t, with t held to 0..1 so that no end of the span divides by 0.
float ProfileLevel(const FadeProfile& profile, float t);

// How many background copies a ribbon with this look needs in a frame: one for the
// multiply blend, one for its screen glow, one for a drawn head's screen glow.
int RibbonBackgroundCopies(const RibbonLook& ribbon, bool showHead, const ParticleAppearance& head);

// A float colour channel as its byte: 255 from 1 up, 0 from 0 down, else the float x
// 255 rounded half up.
DWORD RibbonChannelByte(float f);
// A D3DCOLOR, alpha in the top byte, then red, green, blue.
DWORD PackRibbonColor(const float color[4]);

// Turns above this miter factor (the edge length over the half width) are cut back to
// it: at a right angle or sharper the factor would grow without bound.
constexpr float kMaxMiterFactor = 4.0f;

// Each completes cur and writes one quad of four vertices from prev to cur.
// With the miter correction at cur; coincident points copy prev into cur.
void BuildRibbonQuad(DX_V::PCT* vertices, const RibbonPoint& prev, float width, RibbonPoint& cur);
// cur's direction taken along the segment from prev; coincident points copy prev.
void BuildRibbonQuadAlongSegment(DX_V::PCT* vertices, const RibbonPoint& prev, float width, RibbonPoint& cur);
// Edges across cur's own direction, always.
void BuildRibbonQuadAlongDirection(DX_V::PCT* vertices, const RibbonPoint& prev, float width, RibbonPoint& cur);

