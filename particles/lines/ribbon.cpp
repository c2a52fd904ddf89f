/*
 * Turns ribbon points into textured quads and draws the finished layer, plainly or multiplied into
 * the picture. The caller fills in a point's position, colour and texture coordinate, and one of
 * the three quad builders computes its edges and writes four vertices. A point must have its edges
 * before it serves as the previous one, because the builders read them without checking. The
 * drawing side advances the background target exactly as often as RibbonBackgroundCopies announces
 * for the ribbon, and callers add the advance for a head.
 */
#include "particles/lines/ribbon.h"

#include <algorithm>
#include <cmath>

#include "core/stream/io_context.h"
#include "particles/particle_system_mech.h"
#include "scene/render/render_target_pair.h"
#include "scene/items/renderer.h"
#include "scene/light/picture_quad.h"
#include "scene/registry/current_device.h"

// --- Points ----------------------------------------------------------------------

void RibbonPoint::SetEdges(float h) {
    // The direction turned by a quarter in the picture's plane. It has to be a unit vector, since
    // its length scales h.
    const D3DXVECTOR3 across(-direction.y, direction.x, 0);
    leftEdge = position + across * h;
    rightEdge = position - across * h;
    edgesValid = 1.0f;
}

void RibbonPoint::SetColor(COLORREF c, float alpha) {
    color[0] = float(c & 0xFF) / 255.0f;
    color[1] = float((c >> 8) & 0xFF) / 255.0f;
    color[2] = float((c >> 16) & 0xFF) / 255.0f;
    color[3] = alpha;
}

DWORD RibbonChannelByte(float f) {
    if (f >= 1.0f) return 255u;
    // The negated comparison also sends a value that is no number to 0, which keeps it away from
    // the cast below.
    if (!(f > 0.0f)) return 0u;
    return DWORD(f * 255.0f + 0.5f);
}

DWORD PackRibbonColor(const float c[4]) {
    // COLORREF keeps red in the low byte, while the vertex colour wants it third from the bottom.
    // Pure red, 0x0000FF, with alpha 0.5 becomes 0x80FF0000, as 0.5 x 255 rounds to 128.
    return RibbonChannelByte(c[3]) << 24 | RibbonChannelByte(c[0]) << 16 | RibbonChannelByte(c[1]) << 8 |
           RibbonChannelByte(c[2]);
}

namespace {

void PutVertex(DX_V::PCT& v, const D3DXVECTOR3& p, DWORD color, float u, float tv) {
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
    v.color = color;
    v.u = u;
    v.v = tv;
}

void WriteQuad(DX_V::PCT* v, const RibbonPoint& prev, const RibbonPoint& cur) {
    const DWORD c = PackRibbonColor(cur.color), p = PackRibbonColor(prev.color);
    // The corners alternate between cur and prev, left side first. Texture u is 1 along the left
    // edge and 0 along the right.
    PutVertex(v[0], cur.leftEdge, c, 1.0f, cur.v);
    PutVertex(v[1], prev.leftEdge, p, 1.0f, prev.v);
    PutVertex(v[2], cur.rightEdge, c, 0.0f, cur.v);
    PutVertex(v[3], prev.rightEdge, p, 0.0f, prev.v);
}

}  // namespace

// The edge lies across cur's own direction, which may differ from the direction of the segment.
// Dividing by the cosine of the angle between them keeps the ribbon's width, measured across the
// segment, at the value asked for.
void BuildRibbonQuad(DX_V::PCT* vertices, const RibbonPoint& prev, float width, RibbonPoint& cur) {
    const D3DXVECTOR3 s = cur.position - prev.position;
    const float l = D3DXVec3Length(&s);
    if (l > 0.0f) {
        // The dot product of the segment with cur's direction turned by a quarter, over the
        // length: the sine of the angle between them, provided the direction is a unit vector.
        const float sine = (s.x * -cur.direction.y + s.y * cur.direction.x) / l;
        // Rounding can put the sine a hair past 1; a sharp turn puts the cosine near 0.
        const float cosine = std::sqrt(std::max(0.0f, 1.0f - sine * sine));
        // At 60 degrees the cosine is 0.5 and the factor 2, so a width of 10 gives a half width of
        // 10. From a cosine of 0.25 down, about 75.5 degrees and beyond, the factor stays at 4.
        const float factor = cosine > 1.0f / kMaxMiterFactor ? 1.0f / cosine : kMaxMiterFactor;
        cur.SetEdges(width * 0.5f * factor);
    } else {
        // The copy takes colour, texture coordinate and edges too, so the quad has no area and the
        // next one continues from valid edges.
        cur = prev;
    }
    WriteQuad(vertices, prev, cur);
}

void BuildRibbonQuadAlongSegment(DX_V::PCT* vertices, const RibbonPoint& prev, float width, RibbonPoint& cur) {
    const D3DXVECTOR3 s = cur.position - prev.position;
    const float l = D3DXVec3Length(&s);
    if (l > 0.0f) {
        // Any direction the caller gave cur is replaced here.
        cur.direction = s / l;
        cur.SetEdges(width * 0.5f);
    } else {
        cur = prev;
    }
    WriteQuad(vertices, prev, cur);
}

void BuildRibbonQuadAlongDirection(DX_V::PCT* vertices, const RibbonPoint& prev, float width, RibbonPoint& cur) {
    cur.SetEdges(width * 0.5f);
    WriteQuad(vertices, prev, cur);
}

// --- Width and profiles --------------------------------------------------------------

void RibbonWidth::Read(IOF_ReadContext& context) {
    width.Set(context.ReadUInt());
    ReadFadeProfile(context, profile);
}

void RibbonWidth::Write(IOF_WriteContext& context) const {
    context.WriteUInt(width.Get());
    WriteFadeProfile(context, profile);
}

void ExchangeAppearances(ParticleAppearance& ribbon, ParticleAppearance& head) {
    // A full copy is needed, because the first Assign overwrites the ribbon's settings before the
    // head can take them.
    const ParticleAppearance aside(ribbon);
    ribbon.Assign(head);
    head.Assign(aside);
}

float ProfileLevel(const FadeProfile& profile, float t) {
    // Written as a negation so that a t that is no number also becomes 0.
    if (!(t > 0.0f)) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    const float level = profile.Level(t);
    // A profile that yields no finite level counts as full strength, so it cannot spoil widths or
    // colours.
    return std::isfinite(level) ? level : 1.0f;
}

// Each term matches one AdvanceBackgroundTarget call made while drawing. A multiplied ribbon with
// glow mode 2 and a hidden head gives 2.
int RibbonBackgroundCopies(const RibbonLook& ribbon, bool showHead, const ParticleAppearance& head) {
    int n = 0;
    if (ribbon.appearance.blendMode.Get() > 0) ++n;
    if (ribbon.appearance.glowMode.Get() == 2) ++n;
    if (showHead && head.glowMode.Get() == 2) ++n;
    return n;
}

// --- Look --------------------------------------------------------------------------

COLORREF RibbonLook::FirstColor() const {
    const std::vector<COLORREF>& list = appearance.color.colors.Get();
    return list.empty() ? COLORREF(0xFFFFFF) : list[0];
}

float RibbonLook::RepeatLength(unsigned widthRaw) const {
    const FrameSet* frames = appearance.FirstFrameSet();
    const float aspect = frames && frames->aspect > 0.0f ? frames->aspect : 1.0f;
    return float(widthRaw) * aspect;
}

void RibbonLook::PrepareEffects() {
    appearance.LoadEffects();
    D3DSURFACE_DESC back;
    GetBackBufferDesc(&back);
    // The size must be set before OnResetDevice, which makes the surface from it.
    surface.width = back.Width;
    surface.height = back.Height;
    surface.OnResetDevice();
}

void RibbonLook::Draw(KZI_ParticleSystemMech& mech, BYTE layer, QS_ABRender& renderer, int* backgroundCopies) {
    if (appearance.glowMode.Get() == 2) renderer.AdvanceBackgroundTarget(backgroundCopies);
    appearance.DrawGlow(mech, layer, renderer);
    ID3DXEffect* e = appearance.effectObject.Get();
    // Every blend mode above 0 multiplies; the table of techniques has only the two.
    const bool multiply = appearance.blendMode.Get() > 0;
    // The advance comes before the early returns below, so the number of advances agrees with
    // RibbonBackgroundCopies even when the ribbon cannot be drawn.
    if (multiply) renderer.AdvanceBackgroundTarget(backgroundCopies);
    if (!e) return;
    e->SetTexture("Texture0", appearance.CurrentTexture());
    if (!multiply) {
        mech.DrawLayer(renderer, e, "BlendNormal", layer);
        return;
    }
    // Without a surface (none could be made) there is nothing to composite: the
    // ribbon is not drawn rather than drawn unmultiplied.
    if (!surface.texture) return;
    // First the ribbon is drawn normally into the surface; then the surface's texture replaces the
    // picture as Texture0 and is combined with the background over the full quad.
    surface.Begin(renderer);
    mech.DrawLayer(renderer, e, "BlendNormal", layer);
    const ComPtr<IDirect3DTexture9> drawn = surface.End(renderer);
    if (!drawn) return;
    e->SetTexture("Background", renderer.BackgroundTexture().Get());
    e->SetTexture("Texture0", drawn.Get());
    e->SetTechnique(kMultiplyTechnique);
    renderer.DrawWithEffect(renderer.BackgroundQuad(), &e);
}
