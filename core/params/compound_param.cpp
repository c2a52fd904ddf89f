/*
 * Computes what the compound settings derive from their stored values and moves those values to
 * and from a stream. Each reader takes fields in exactly the order its writer puts them, with no
 * tags between, so the two change together. Readers fill the fields with Load or through Ref, and
 * transparency goes through Set. The derived results are corners, a hit test, direction vectors
 * and RGB; the hit test also depends on one view source shared by all rectangles.
 */
#include "core/params/compound_param.h"

#include <cmath>

#include "core/stream/io_context.h"
#include "platform/win/crt_rand.h"

// The left pair comes first, then the right pair: w 4, h 2 around (10, 5) gives (8, 4), (8, 6),
// (12, 4), (12, 6).
void MediaQuad::SetCentered(float w, float h, const D3DXVECTOR3& c) {
    const float hw = w / 2, hh = h / 2;
    corners[0].Load(D3DXVECTOR3(c.x - hw, c.y - hh, c.z));
    corners[1].Load(D3DXVECTOR3(c.x - hw, c.y + hh, c.z));
    corners[2].Load(D3DXVECTOR3(c.x + hw, c.y - hh, c.z));
    corners[3].Load(D3DXVECTOR3(c.x + hw, c.y + hh, c.z));
}

void ReadMediaQuad(IOF_ReadContext& context, MediaQuad& quad) {
    for (auto& corner : quad.corners) {
        D3DXVECTOR3& v = corner.Ref();
        v.x = context.ReadFloat();
        v.y = context.ReadFloat();
        v.z = context.ReadFloat();
    }
}

void WriteMediaQuad(IOF_WriteContext& context, const MediaQuad& quad) {
    for (const auto& corner : quad.corners) {
        context.WriteFloat(corner.Get().x);
        context.WriteFloat(corner.Get().y);
        context.WriteFloat(corner.Get().z);
    }
}

namespace {
CurrentViewMatrixSource g_viewSource = nullptr;
}

void SetCurrentViewMatrixSource(CurrentViewMatrixSource source) { g_viewSource = source; }

bool MediaRectangle::ContainsPoint(float x, float y) const {
    D3DXMATRIX view;
    D3DXMatrixIdentity(&view);
    // A source that returns false may already have written to the matrix, so the identity is set
    // again.
    if (g_viewSource && !g_viewSource(&view)) D3DXMatrixIdentity(&view);
    return ContainsPoint(x, y, view);
}

// A view without an inverse contains no point. With a view that shifts by 100 in x, screen x 150
// is tested as 50. There is no division by w, so the view must be affine. If left exceeds right,
// or top exceeds bottom, nothing is inside.
bool MediaRectangle::ContainsPoint(float x, float y, const D3DXMATRIX& view) const {
    D3DXMATRIX inverse;
    if (!D3DXMatrixInverse(&inverse, nullptr, &view)) return false;
    const D3DXVECTOR4 p(x, y, 0.0f, 1.0f);
    D3DXVECTOR4 q;
    D3DXVec4Transform(&q, &p, &inverse);
    return static_cast<float>(left.Get()) <= q.x && q.x <= static_cast<float>(right.Get()) &&
           static_cast<float>(top.Get()) <= q.y && q.y <= static_cast<float>(bottom.Get());
}

// Right comes before top here, unlike the field order of a Windows RECT.
void ReadMediaRectangle(IOF_ReadContext& context, MediaRectangle& rect) {
    rect.left.Load(context.ReadInt());
    rect.right.Load(context.ReadInt());
    rect.top.Load(context.ReadInt());
    rect.bottom.Load(context.ReadInt());
    rect.extraA.Load(context.ReadInt());
    rect.extraB.Load(context.ReadInt());
}

void WriteMediaRectangle(IOF_WriteContext& context, const MediaRectangle& rect) {
    context.WriteInt(rect.left.Get());
    context.WriteInt(rect.right.Get());
    context.WriteInt(rect.top.Get());
    context.WriteInt(rect.bottom.Get());
    context.WriteInt(rect.extraA.Get());
    context.WriteInt(rect.extraB.Get());
}

void MediaDirection::UpdateVectors() {
    D3DXMATRIX m;
    D3DXMatrixRotationZ(&m, static_cast<float>(Get()) * D3DX_PI / 180.0f);
    // With w at 0 only the rotation acts. 90 degrees gives direction (0, 1) and perpendicular (-1,
    // 0).
    const D3DXVECTOR4 x(1.0f, 0.0f, 0.0f, 0.0f), y(0.0f, 1.0f, 0.0f, 0.0f);
    D3DXVec4Transform(&direction_, &x, &m);
    D3DXVec4Transform(&perpendicular_, &y, &m);
}

D3DXVECTOR3 MediaSector::RandomDirection() const {
    const float s = static_cast<float>(spread.Get());
    // A draw of 0 gives -s and 32767 gives +s. A spread of 0 still uses up one draw.
    const float u = static_cast<float>(crt_rand()) / 32767.0f * 2.0f * s - s;
    const float degrees = 360.0f - (static_cast<float>(Get()) + u);
    D3DXMATRIX m;
    D3DXMatrixRotationZ(&m, degrees * D3DX_PI / 180.0f);
    const D3DXVECTOR3 x(1.0f, 0.0f, 0.0f);
    D3DXVECTOR3 out;
    D3DXVec3TransformNormal(&out, &x, &m);
    return out;
}

void ReadColorWithAlpha(IOF_ReadContext& context, ColorWithAlpha& c) {
    c.color.Load(context.ReadDword());
    c.transparency.Set(context.ReadUInt());
}

void WriteColorWithAlpha(IOF_WriteContext& context, const ColorWithAlpha& c) {
    context.WriteDword(c.color.Get());
    context.WriteUInt(c.transparency.Get());
}

ColorListSettings::ColorListSettings() : colorMode(0), randomFraction(0), transparency(-2.55f, 255.0f, 0) {
    colors.Ref().push_back(0xFFFFFFu);
    colors.NotifyChanged(nullptr);
    colors.Ref().push_back(0x000000u);
    colors.NotifyChanged(nullptr);
}

void ReadColorListSettings(IOF_ReadContext& context, ColorListSettings& settings) {
    context.ReadInt();  // sub-version: one layout only
    std::vector<COLORREF>& list = settings.colors.Ref();
    // Without this the loaded colours would follow the constructor's white and black.
    list.clear();
    context.ReadCounted(4, [&] { list.push_back(context.ReadDword()); });
    settings.colorMode.Load(context.ReadInt());
    settings.randomFraction.Load(context.ReadInt());
    settings.transparency.Set(context.ReadUInt());
}

void WriteColorListSettings(IOF_WriteContext& context, const ColorListSettings& settings) {
    // The reader discards this number, so changing it alone does not let a reader tell layouts
    // apart.
    context.WriteInt(1);
    const std::vector<COLORREF>& list = settings.colors.Get();
    context.WriteDword(static_cast<DWORD>(list.size()));
    for (COLORREF c : list) context.WriteDword(c);
    context.WriteInt(settings.colorMode.Get());
    context.WriteInt(settings.randomFraction.Get());
    context.WriteUInt(settings.transparency.Get());
}

SmartColorHSB::SmartColorHSB() : hue(0u), saturation(0u), brightness(0u) {
    hue.AddControl(this);
    saturation.AddControl(this);
    brightness.AddControl(this);
}

// Delegating registers the copy with its own three fields. Its RGB and alpha are computed anew,
// not taken from o.
SmartColorHSB::SmartColorHSB(const SmartColorHSB& o) : SmartColorHSB() {
    SetHSB(o.hue.Get(), o.saturation.Get(), o.brightness.Get());
}

SmartColorHSB::~SmartColorHSB() {
    hue.RemoveControl(this);
    saturation.RemoveControl(this);
    brightness.RemoveControl(this);
}

void SmartColorHSB::SetHSB(unsigned int h, unsigned int s, unsigned int b) {
    hue.Assign(h);
    saturation.Assign(s);
    brightness.Assign(b);
    // Assign notifies nobody, so the recompute is called by hand, once, after all three values are
    // in place.
    OnChanged(nullptr);
}

// Recomputes everything whichever field changed, and puts alpha back to 1. Saturation and
// brightness are expected in 0 to 100, as nothing clamps them. Hue 90, saturation 50, brightness
// 80 gives sector 1 with f 0.5, p 0.4 and q 0.6, so RGB is (0.6, 0.8, 0.4).
void SmartColorHSB::OnChanged(MediaControl*) {
    alpha = 1.0f;
    const float s = static_cast<float>(saturation.Get()) * 0.01f;
    const float v = static_cast<float>(brightness.Get()) * 0.01f;
    if (s == 0.0f) {
        red = green = blue = v;
        return;
    }
    // Hues are not wrapped: 360 and above fall in the last sector, so 360 is magenta. Stored
    // scenes carry colours computed this way.
    const float h = static_cast<float>(hue.Get()) / 60.0f;
    const float i = std::floor(h);
    const float f = h - i;
    const float p = v * (1.0f - s);
    // Across a sector q falls from v to p while t rises from p to v, which keeps neighbouring
    // sectors continuous.
    const float q = v * (1.0f - f * s);
    const float t = v * (1.0f - (1.0f - f) * s);
    switch (static_cast<int>(i)) {
        case 0: red = v, green = t, blue = p; break;
        case 1: red = q, green = v, blue = p; break;
        case 2: red = p, green = v, blue = t; break;
        case 3: red = p, green = q, blue = v; break;
        case 4: red = t, green = p, blue = v; break;
        // Sector 5 and beyond. At 360 f is 0, so q equals v and blue is as strong as red.
        default: red = v, green = p, blue = q; break;
    }
}

void ReadSmartColorHSB(IOF_ReadContext& context, SmartColorHSB& c) {
    c.hue.Load(context.ReadUInt());
    c.saturation.Load(context.ReadUInt());
    c.brightness.Load(context.ReadUInt());
    // These stand until the next OnChanged, which replaces all four.
    c.red = context.ReadFloat();
    c.green = context.ReadFloat();
    c.blue = context.ReadFloat();
    c.alpha = context.ReadFloat();
}

void WriteSmartColorHSB(IOF_WriteContext& context, const SmartColorHSB& c) {
    context.WriteUInt(c.hue.Get());
    context.WriteUInt(c.saturation.Get());
    context.WriteUInt(c.brightness.Get());
    context.WriteFloat(c.red);
    context.WriteFloat(c.green);
    context.WriteFloat(c.blue);
    context.WriteFloat(c.alpha);
}
