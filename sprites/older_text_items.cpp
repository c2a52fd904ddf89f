/*
 * Draws a picture of text on a quad, with an optional shadow, in three forms: still, scrolling by
 * a shift of texture coordinates, and clickable as a web address. DrawPasses is the shared drawing
 * step and takes the shift from its caller. For scrolling, WriteQuad measures how much of the
 * picture the box shows and leaves it in ScrollExtent; Reset takes the starting offset from it and
 * UpdateParticles the speed, so the quad must be written first. Derived items store their own
 * field ahead of the text block and read it back in that order.
 */
#include "sprites/older_text_items.h"

#include "core/stream/io_context.h"
#include "core/timing/timing.h"
#include "particles/particle_system_mech.h"
#include "scene/items/renderer.h"
#include "platform/ui/open_url.h"
#include "platform/ui/window.h"
#include "scene/render/render_context.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_StaticText);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_ScrollingTex);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_TextLink);

namespace {

// An item without a timeline counts as on, so a link without one still reacts to the mouse.
int TimelineState(const KZI_SmartTiming& timing) {
    const KZI_Timing* timeline = timing.CurrentTimeline();
    return timeline ? timeline->GetState() : kTimingOn;
}

void SetShift(ID3DXEffect* e, float x, float y) {
    const float shift[2] = {x, y};
    e->SetFloatArray("Shift", shift, 2);
}

}  // namespace

// --- static text ------------------------------------------------------------------------

void QS_StaticText::WriteTextBlock(IOF_WriteContext& context) {
    // The calls below do not label single values, so Read must take them in this same order and
    // with the same types; a field added to one method must be added to the other.
    context.WriteBlockHeader("QS_StaticText", kVersion);
    const TextSettings& s = TextStyle;
    context.WriteWideString(s.Text.Get());
    context.WriteWideString(s.Font.FaceName.Get());
    context.WriteDword(s.Font.FontValueA.Get());
    context.WriteInt(s.Font.FontValueB.Get());
    context.WriteInt(s.Font.FontValueC.Get());
    context.WriteDword(s.Font.FontColor.Get());
    context.WriteInt(s.StyleValueA.Get());
    context.WriteInt(s.StyleValueB.Get());
    context.WriteInt(s.StyleValueC.Get());
    context.WriteDword(s.StyleColorA.Get());
    context.WriteDword(s.StyleValueD.Get());
    context.WriteDword(s.StyleValueE.Get());
    context.WriteInt(s.StyleValueF.Get());
    context.WriteDword(s.StyleColorB.Get());
    context.WriteDword(s.StyleValueG.Get());
    context.WriteInt(ShadowEnabled.Get());
    WriteColorWithAlpha(context, ShadowColor);
    context.WriteDword(ShadowDistance.Get());
    context.WriteDword(ShadowDirection.Get());
    WriteColorWithAlpha(context, ExtraColorA);
    WriteColorWithAlpha(context, ExtraColorB);
    context.WriteDword(ExtraValueA.Get());
    context.WriteDword(ExtraValueB.Get());
    KZI_StaticObject::Write(context);
}

void QS_StaticText::Read(IOF_ReadContext& context, unsigned) {
    TextSettings& s = TextStyle;
    s.Text.Load(kzi_string(context.ReadWideString()));
    s.Font.FaceName.Load(kzi_string(context.ReadWideString()));
    s.Font.FontValueA.Load(context.ReadDword());
    s.Font.FontValueB.Load(context.ReadInt());
    s.Font.FontValueC.Load(context.ReadInt());
    s.Font.FontColor.Load(context.ReadDword());
    s.StyleValueA.Load(context.ReadInt());
    s.StyleValueB.Load(context.ReadInt());
    s.StyleValueC.Load(context.ReadInt());
    s.StyleColorA.Load(context.ReadDword());
    s.StyleValueD.Load(context.ReadDword());
    s.StyleValueE.Load(context.ReadDword());
    s.StyleValueF.Load(context.ReadInt());
    s.StyleColorB.Load(context.ReadDword());
    s.StyleValueG.Load(context.ReadDword());
    ShadowEnabled.Load(context.ReadInt());
    ReadColorWithAlpha(context, ShadowColor);
    ShadowDistance.Load(context.ReadDword());
    ShadowDirection.Load(context.ReadDword());
    // DrawPasses takes the shadow's offset from Direction(), so the vectors are brought in line
    // with the loaded value here.
    ShadowDirection.UpdateVectors();
    ReadColorWithAlpha(context, ExtraColorA);
    ReadColorWithAlpha(context, ExtraColorB);
    ExtraValueA.Load(context.ReadDword());
    ExtraValueB.Load(context.ReadDword());
    const DWORD version = context.ReadBlockHeader();
    KZI_StaticObject::Read(context, version);
}

void QS_StaticText::AttachMech(KZI_ParticleSystemMech* m) {
    appearance.effect.AssignValue(kSharedLibraryName, kOlderTextEffectResource);
    KZI_SingleParticle::AttachMech(m);
}

void QS_StaticText::DrawPasses(QS_ABRender& renderer, float sx, float sy) {
    ID3DXEffect* e = appearance.effectObject.Get();
    const FrameSet* text = appearance.FirstFrameSet();
    if (!mech || !e || !text) return;
    e->SetTexture("Texture", text->CurrentFrame());
    // A frame set without a texture has no size to measure the offset in; its shadow
    // would land nowhere.
    if (ShadowEnabled.Get() != 0 && text->textureWidth > 0 && text->textureHeight > 0) {
        const D3DXVECTOR4& dir = ShadowDirection.Direction();
        const float d = float(ShadowDistance.Get());
        // A COLORREF has red in its low byte, then green, then blue: 0x0080FF gives 1.0, 0.502 and
        // 0.
        const COLORREF c = ShadowColor.color.Get();
        const float color[4] = {float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                                float((c >> 16) & 0xFF) / 255.0f, float(ShadowColor.Alpha()) / 255.0f};
        e->SetFloatArray("Color", color, 4);
        // The distance counts texture pixels, and dividing by the texture size turns it into
        // texture coordinates: with dir.x 1, a distance of 8 on a texture 256 wide shifts by
        // 0.03125. The offset is added to the caller's shift, so the shadow scrolls along with the
        // text.
        SetShift(e, sx + dir.x * d / float(text->textureWidth), sy - dir.y * d / float(text->textureHeight));
        mech->DrawLayer(renderer, e, "Shadow", 0);
    }
    // Drawn second so that the text covers its shadow. The shift has to be set again because the
    // shadow pass may have changed it.
    SetShift(e, sx, sy);
    mech->DrawLayer(renderer, e, "Main", 0);
}

void QS_StaticText::DrawParticles(QS_ABRender& renderer, int*) {
    ID3DXEffect* e = appearance.effectObject.Get();
    if (!mech || !e) return;
    // With one picture there is nothing beneath the text.
    if (appearance.frameSets.size() > 1) {
        e->SetTexture("Texture", appearance.frameSets[1].CurrentFrame());
        // The effect may still hold the shift of an earlier draw, which would move the picture
        // beneath the text.
        SetShift(e, 0.0f, 0.0f);
        mech->DrawLayer(renderer, e, "Main", 0);
    }
    DrawPasses(renderer, 0.0f, 0.0f);
}

// --- scrolling text ---------------------------------------------------------------------

void QS_ScrollingTex::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_ScrollingTex", kVersion);
    context.WriteInt(ScrollDirection.Get());
    WriteTextBlock(context);
}

void QS_ScrollingTex::Read(IOF_ReadContext& context, unsigned) {
    ScrollDirection.Load(context.ReadInt());
    const DWORD version = context.ReadBlockHeader();
    QS_StaticText::Read(context, version);
}

void QS_ScrollingTex::WriteQuad() {
    if (!mech) return;
    DX_V::PCT* v = mech->LockLayer(0);
    if (!v) return;
    const D3DXVECTOR3 c0 = corners.corners[0].Get(), c1 = corners.corners[1].Get();
    const D3DXVECTOR3 c2 = corners.corners[2].Get(), c3 = corners.corners[3].Get();
    // Corner 0 is the top left and corner 3 the bottom right, so the vertices run bottom left, top
    // left, bottom right, top right. The uv table below must keep this order.
    const D3DXVECTOR3 at[4] = {c1, c0, c3, c2};
    for (int i = 0; i < 4; ++i) {
        v[i].x = at[i].x;
        v[i].y = at[i].y;
        v[i].z = at[i].z;
    }
    const FrameSet* frames = appearance.FirstFrameSet();
    const float us = frames ? frames->uScale : 1.0f, vs = frames ? frames->vScale : 1.0f;
    // No picture has no size: the quad then shows the whole texture range.
    const float pw = frames ? float(frames->pictureWidth) : 0.0f, ph = frames ? float(frames->pictureHeight) : 0.0f;
    float a = us, b = vs;
    if (ScrollDirection.Get() < 2) {
        // The part of the picture the box shows along the scroll axis. A box 100 high with a
        // picture 400 high and vs 1 gives 0.25; the other axis keeps its full range.
        if (ph > 0.0f) b = vs * (c3.y - c0.y) / ph;
        ScrollExtent = b;
    } else {
        if (pw > 0.0f) a = us * (c3.x - c0.x) / pw;
        ScrollExtent = a;
    }
    const float uv[4][2] = {{0.0f, b}, {0.0f, 0.0f}, {a, b}, {a, 0.0f}};
    for (int i = 0; i < 4; ++i) {
        v[i].u = uv[i][0];
        v[i].v = uv[i][1];
    }
    mech->UnlockLayer(0);
}

void QS_ScrollingTex::Reset() {
    KZI_ParticleSystemCtrl::Reset();
    const FrameSet* frames = appearance.FirstFrameSet();
    const float us = frames ? frames->uScale : 1.0f, vs = frames ? frames->vScale : 1.0f;
    // Even directions start at the visible extent and count down, odd ones start at minus the
    // picture's scale and count up. Other values leave the offset alone.
    switch (ScrollDirection.Get()) {
        case 0:
        case 2: ScrollOffset = ScrollExtent; break;
        case 1: ScrollOffset = -vs; break;
        case 3: ScrollOffset = -us; break;
        default: break;
    }
}

void QS_ScrollingTex::UpdateParticles(float t) {
    speed.Advance(t);
    const float step = speed.Step();
    if (DX_V::PCT* v = mech ? mech->LockLayer(0) : nullptr) {
        const KZI_Timing* timeline = timing.CurrentTimeline();
        mech->SetQuadColor(v, timeline ? timeline->GetValue() : 1.0f);
        mech->UnlockLayer(0);
    }
    const KZI_Timing* timeline = timing.CurrentTimeline();
    const float c = timeline ? timeline->GetCycleLength() : 0.0f;
    // The test on c also keeps the division below from dividing by zero. Without a timeline c is
    // 0, so the text is held at its start.
    if (c > 0.0f && TimelineState(timing) != kTimingOff) {
        const FrameSet* frames = appearance.FirstFrameSet();
        const float us = frames ? frames->uScale : 1.0f, vs = frames ? frames->vScale : 1.0f;
        const float s = ScrollDirection.Get() > 1 ? us : vs;
        // One cycle covers the picture plus the visible part. With s 1, extent 0.25 and a cycle of
        // 5, the speed is 0.25, and direction 0 takes the offset from 0.25 to -1.
        ScrollSpeed = (s + ScrollExtent) / c;
        if (ScrollDirection.Get() % 2 == 0) ScrollSpeed = -ScrollSpeed;
        ScrollOffset += step * ScrollSpeed;
    } else {
        Reset();
    }
}

void QS_ScrollingTex::DrawParticles(QS_ABRender& renderer, int*) {
    if (ScrollDirection.Get() < 2)
        DrawPasses(renderer, 0.0f, ScrollOffset);
    else
        DrawPasses(renderer, ScrollOffset, 0.0f);
}

// --- text link --------------------------------------------------------------------------

void QS_TextLink::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_TextLink", kVersion);
    context.WriteDword(LinkValue.Get());
    WriteTextBlock(context);
}

void QS_TextLink::Read(IOF_ReadContext& context, unsigned) {
    LinkValue.Load(context.ReadDword());
    const DWORD version = context.ReadBlockHeader();
    QS_StaticText::Read(context, version);
}

bool QS_TextLink::HitTest(int x, int y) const {
    D3DXVECTOR4 p(float(x), float(y), 0.0f, 1.0f);
    if (const RenderContext* rc = GetRenderContext()) {
        // The view is undone first and the camera after it. Without a render context the point is
        // compared as it came.
        D3DXVec4Transform(&p, &p, &rc->inverseView);
        // The camera maps the picture onto the screen; a screen point goes back through
        // its inverse (the camera matrix itself would move the point the wrong way).
        D3DXMATRIX inverseCamera;
        // D3DXMatrixInverse returns null for a matrix that has no inverse; the point then stays as
        // the view step left it.
        if (rc->cameraActive && D3DXMatrixInverse(&inverseCamera, nullptr, &rc->camera))
            D3DXVec4Transform(&p, &p, &inverseCamera);
    }
    // Two opposite corners bound an upright rectangle whose edges count as hits: from (10,10) to
    // (110,40), the point (110,40) is inside and (111,40) is not.
    const D3DXVECTOR3 c0 = corners.corners[0].Get(), c3 = corners.corners[3].Get();
    return c0.y <= p.y && p.y <= c3.y && c0.x <= p.x && p.x <= c3.x;
}

// Returns 1 after setting the hand cursor. When the item is off or the pointer is elsewhere, it
// returns 0 and leaves the cursor alone.
int QS_TextLink::MouseMove(int x, int y) {
    if (TimelineState(timing) == kTimingOff || !HitTest(x, y)) return 0;
    orv::ui::SetCursor(orv::ui::LoadHandCursor());
    return 1;
}

bool QS_TextLink::MouseClick(int x, int y) {
    if (TimelineState(timing) == kTimingOff) return true;
    if (!HitTest(x, y)) return false;
    // The shown text is itself the address. Text that is not a web address opens nothing, yet the
    // click on it still returns true.
    const std::string address = WideToUtf8(TextStyle.Text.Get());
    if (orv::ui::IsWebAddress(address)) orv::ui::OpenUrl(address);
    return true;
}
