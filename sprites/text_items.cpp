/*
 * Draws text from a picture the document keeps under TextKey, and stores the text's settings in
 * the scene stream. LoadEffect fetches the picture, UpdateSprite fits the sprite record to it, and
 * SetupEffect draws it, or draws nothing when the picture is absent. Writing hands a copy of the
 * picture back to the document under the same key, so key and picture have to stay paired. The
 * scrolling text adds a position that advances with the view's time, and the link adds pointer
 * handling that depends on the timeline's state.
 */
#include "sprites/text_items.h"

#include <cmath>

#include "core/stream/io_context.h"
#include "core/timing/timing.h"
#include "platform/ui/open_url.h"
#include "platform/ui/window.h"
#include "platform/win/guid.h"
#include "scene/document/doc_res_manager.h"
#include "scene/items/renderer.h"
#include "scene/registry/current_device.h"
#include "scene/render/render_target_pair.h"
#include "sprites/sprite_geometry.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_StaticTextConstructor);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_ScrollingTextConstructor);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_TextLinkConstructor);

namespace {

GuidKey NewTextKey() {
    GUID id{};
    CoCreateGuid(&id);
    return GuidKey(id, WString(), true);
}

// An item without a current timeline counts as on, so it scrolls and answers the pointer.
int TimelineState(const KZI_SmartTiming& timing) {
    const KZI_Timing* timeline = timing.CurrentTimeline();
    return timeline ? timeline->GetState() : kTimingOn;
}

}  // namespace

// --- static text ------------------------------------------------------------------------

QS_StaticTextConstructor::QS_StaticTextConstructor() : TextKey(NewTextKey()) {
    Color.Assign(0x0000FFu);
    timing.timeMode.Assign(1);
    timing.flags |= 1u;
    tag = 2;
}

// The copy takes the same TextKey and shares the texture object, so both items refer to one
// picture in the document until LoadEffect gives either a new key.
QS_StaticTextConstructor::QS_StaticTextConstructor(const QS_StaticTextConstructor& o)
    : QS_StatBaseFXCtrl(o),
      TextOptionA(o.TextOptionA),
      TextOptionB(o.TextOptionB),
      Text(o.Text),
      Font(o.Font),
      TextColor(o.TextColor),
      TextExtra(o.TextExtra),
      TextTexture(o.TextTexture),
      TextKey(o.TextKey) {}

void QS_StaticTextConstructor::WriteStaticBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_StaticTextConstructor", kVersion);
    context.WriteInt(TextOptionA.Get());
    context.WriteInt(TextOptionB.Get());
    context.WriteWideString(Text.Get());
    const FontData& font = Font.Get();
    context.WriteInt(font.FontHeight);
    context.WriteDword(font.FontWeight);
    context.WriteInt(font.FontFlags);
    context.WriteWideString(font.FaceName);
    // The document block, written after the items, carries the picture. An item that
    // holds no picture (a settings object never shown) leaves the document's alone:
    // replacing it with nothing would lose the text of a scene read and written back.
    if (QS_DocResManager* doc = GetCurrentDocument(); doc && TextTexture) {
        D3DSURFACE_DESC desc{};
        TextTexture->GetLevelDesc(0, &desc);
        // The copy has the item's pixel size and the source's format. If copying fails, the
        // document's existing entry stays as it was.
        ComPtr<IDirect3DTexture9> copy = CopyTexture(TextTexture, PixelWidth.Get(), PixelHeight.Get(), desc.Format);
        if (copy) doc->GetGuidTexture(TextKey) = copy;
    }
    context.WriteGuid(TextKey.guid);
    context.WriteWideString(TextKey.name);
    context.WriteBool(TextKey.flag);
    QS_StatBaseFXCtrl::WriteBlock(context);
}

// Fields must be read in the order WriteStaticBlock writes them. Blocks before version 2 carry
// four fade and switching times here, and only blocks from version 3 on carry the key; older ones
// keep the key made by the constructor.
void QS_StaticTextConstructor::Read(IOF_ReadContext& context, unsigned version) {
    TextOptionA.Load(context.ReadInt());
    TextOptionB.Load(context.ReadInt());
    Text.Load(kzi_string(context.ReadWideString()));
    FontData font;
    font.FontHeight = context.ReadInt();
    font.FontWeight = context.ReadDword();
    font.FontFlags = context.ReadInt();
    font.FaceName = context.ReadWideString();
    Font.Load(font);
    DWORD legacy[4] = {0, 0, 0, 0};   // fade-in, fade-out, on and off time, milliseconds
    if (version < 2)
        for (DWORD& v : legacy) v = context.ReadDword();
    if (version > 2) {
        context.ReadGuid(TextKey.guid);   // text that does not parse keeps the key it had
        TextKey.name = context.ReadWideString();
        TextKey.flag = context.ReadBool();
    }
    QS_StatBaseFXCtrl::Read(context);
    // Turns the old fixed times into a random timeline whose minimum and maximum are equal, which
    // leaves nothing to chance. Times are divided by 10, so 2500 milliseconds become 250. An on
    // time of 0 means no timeline is made.
    if (version < 2 && legacy[2] != 0) {
        auto* random = new KZI_RandomTimeLine;
        const unsigned int off = legacy[3] / 10u, on = legacy[2] / 10u;
        random->settings.rangeA.minimum.Assign(off);
        random->settings.rangeA.maximum.Assign(off);
        random->settings.rangeB.minimum.Assign(on);
        random->settings.rangeB.maximum.Assign(on);
        random->settings.fadeIn.Set(legacy[0] / 10u);
        random->settings.fadeOut.Set(legacy[1] / 10u);
        timing.SetTimeLine(random);
    }
}

// Placement is copied again on each update, so a changed centre, size or alpha shows at the next
// one. The record's extents are halves: a picture 300 pixels wide gives a HalfWidth of 150.
void QS_StaticTextConstructor::UpdateSprite(SpriteRecord& s) {
    s.Position = Center.Get();
    s.HalfWidth = float(PixelWidth.Get()) * 0.5f;
    s.HalfHeight = float(PixelHeight.Get()) * 0.5f;
    s.VertexColor = ComposeColor(s.Alpha);
}

void QS_StaticTextConstructor::LoadEffect() {
    // An item with keepId 0 may be a copy that still holds its source's key; a new key stops it
    // from replacing the source's picture when it is written. The test comes before the base call,
    // and the lookup below uses whichever key results.
    if (keepId == 0) TextKey = NewTextKey();
    QS_StatBaseFXCtrl::LoadEffect();
    QS_DocResManager* doc = GetCurrentDocument();
    HoldTexture(TextTexture, doc ? doc->GetGuidTexture(TextKey).Get() : nullptr);
}

bool QS_StaticTextConstructor::SetupEffect(QS_ABRender& renderer, ParticleGeomArray& geometry) {
    // Without its picture the text has nothing to show; the effect would draw its quad
    // with whatever texture the device last held.
    if (!TextTexture) return false;
    // Stage 0 multiplies the texture by the vertex colour, which carries the composed tint and
    // alpha. Without a current device these states are skipped and the draw is still requested.
    if (IDirect3DDevice9* d = GetCurrentDevice()) {
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    ID3DXEffect* e = Effect.Get();
    // The technique is found by name, so this string must match the effect's spelling letter for
    // letter.
    SetSpriteEffectTechnique(e, "CommonVretexColor");
    SetSpriteEffectTexture(e, "Texture1", TextTexture.Get());
    renderer.DrawColoredWithEffect(geometry, Effect.GetAddressOf());
    return false;
}

// --- scrolling text ---------------------------------------------------------------------

void QS_ScrollingTextConstructor::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_ScrollingTextConstructor", kVersion);
    context.WriteDword(ScrollPeriod.Get());
    context.WriteInt(ScrollDirection.Get());
    context.WriteFloat(TextureHeight);
    context.WriteFloat(TextureWidth);
    WriteStaticBlock(context);
}

void QS_ScrollingTextConstructor::Read(IOF_ReadContext& context, unsigned version) {
    ScrollPeriod.Load(context.ReadDword());
    ScrollDirection.Load(context.ReadInt());
    // Version 1 has no texture size. Both values then stay as they were, 0 in a new item, and
    // TextExtent takes 0 to mean the whole texture.
    if (version > 1) {
        TextureHeight = context.ReadFloat();
        TextureWidth = context.ReadFloat();
    }
    const DWORD staticVersion = context.ReadBlockHeader();
    QS_StaticTextConstructor::Read(context, staticVersion);
}

// Maps one scroll cycle to a path three quad lengths long. Going up, a fraction just above 0 gives
// -1, 1/3 gives 0, which is the text in place, and a fraction near 1 approaches 2. Going down
// mirrors this: -1/3 gives 0 and a fraction near -1 approaches -2. Exactly 0 gives 1.
float QS_ScrollingTextConstructor::ShiftOf(float scroll) {
    const float f = scroll - std::trunc(scroll);
    return f > 0.0f ? 3.0f * f - 1.0f : 3.0f * f + 1.0f;
}

void QS_ScrollingTextConstructor::UpdateSprite(SpriteRecord& s) {
    QS_StaticTextConstructor::UpdateSprite(s);
    // While the timeline is off both positions return to 0, so the text starts its run afresh when
    // it comes on again.
    if (TimelineState(timing) == kTimingOff) {
        ScrollX = ScrollY = 0.0f;
    } else if (ScrollPeriod.Get() != 0) {   // a period of 0 holds the text still
        // A full cycle takes ScrollPeriod in the units of ViewStep: a step of 20 with a period of
        // 5000 adds 0.004, which moves the text by 0.012 of the quad.
        const float step = ViewStep / float(ScrollPeriod.Get());
        switch (ScrollDirection.Get()) {
            case 0: ScrollX += step; break;
            case 1: ScrollX -= step; break;
            case 2: ScrollY += step; break;
            case 3: ScrollY -= step; break;
            default: break;
        }
    }
    // Directions 0 and 1 run along x and the rest along y. The other axis is cleared so that a
    // changed direction leaves no old shift behind.
    if (ScrollDirection.Get() < 2) {
        ShiftY = 0.0f;
        ShiftX = ShiftOf(ScrollX);
    } else {
        ShiftX = 0.0f;
        ShiftY = ShiftOf(ScrollY);
    }
    // The text's part of a larger texture; a block without the texture's size (the
    // oldest one) shows the whole texture.
    const D3DXVECTOR2 extent = TextExtent();
    s.U0 = 0.0f;
    // Text 300 pixels wide in a texture of 512 ends at u = 0.586, which keeps the unused remainder
    // out of the quad.
    s.U1 = extent.x;
    s.V0 = 0.0f;
    s.V1 = extent.y;
}

D3DXVECTOR2 QS_ScrollingTextConstructor::TextExtent() const {
    return {TextureWidth > 0.0f ? float(PixelWidth.Get()) / TextureWidth : 1.0f,
            TextureHeight > 0.0f ? float(PixelHeight.Get()) / TextureHeight : 1.0f};
}

bool QS_ScrollingTextConstructor::SetupEffect(QS_ABRender& renderer, ParticleGeomArray& geometry) {
    if (!TextTexture) return false;
    ID3DXEffect* e = Effect.Get();
    SetSpriteEffectTechnique(e, "ScrollText");
    SetSpriteEffectTexture(e, "Texture1", TextTexture.Get());
    // The scroll reaches the pass as "Shift", in quad widths (heights) along the
    // scroll axis, with the text's part of the texture; an effect without these
    // parameters draws the text still.
    const float shift[2] = {ShiftX, ShiftY};
    const D3DXVECTOR2 extent = TextExtent();
    const float reach[2] = {extent.x, extent.y};
    SetSpriteEffectFloats(e, "Shift", shift, 2);
    SetSpriteEffectFloats(e, "TextExtent", reach, 2);
    renderer.DrawColoredWithEffect(geometry, Effect.GetAddressOf());
    return false;
}

// --- text link --------------------------------------------------------------------------

void QS_TextLinkConstructor::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_TextLinkConstructor", kVersion);
    context.WriteDword(LinkValue.Get());
    WriteStaticBlock(context);
}

void QS_TextLinkConstructor::Read(IOF_ReadContext& context, unsigned) {
    LinkValue.Load(context.ReadDword());
    const DWORD staticVersion = context.ReadBlockHeader();
    QS_StaticTextConstructor::Read(context, staticVersion);
}

bool QS_TextLinkConstructor::HitTest(float x, float y) {
    const DocViewInfo& info = GetDocViewInfo();
    // The pointer is scaled to back-buffer pixels first, because ScreenToScene expects those; the
    // comparison then takes place in document pixels, where Center and the picture size are given.
    const D3DXVECTOR3 p = ScreenToScene(x * info.xScale, y * info.yScale, 0.0f);
    const D3DXVECTOR3 c = Center.Get();
    // The shift drops the odd pixel: a width of 101 gives 50, so with the centre at 200 the hit
    // range is 150 to 250.
    const float hw = float(PixelWidth.Get() >> 1), hh = float(PixelHeight.Get() >> 1);
    return c.x - hw <= p.x && p.x <= c.x + hw && c.y - hh <= p.y && p.y <= c.y + hh;
}

int QS_TextLinkConstructor::MouseMove(int x, int y) {
    // The state is tested first, so an item that is off leaves the cursor alone and reports 0
    // wherever the pointer is.
    if (TimelineState(timing) == kTimingOff || !HitTest(float(x), float(y))) return 0;
    orv::ui::SetCursor(orv::ui::LoadHandCursor());
    return 1;
}

bool QS_TextLinkConstructor::MouseClick(int x, int y) {
    if (TimelineState(timing) == kTimingOff) return true;
    if (!HitTest(float(x), float(y))) return false;
    const std::string address = WideToUtf8(Text.Get());
    // A hit on text that is not a web address opens nothing but still returns true.
    if (orv::ui::IsWebAddress(address)) orv::ui::OpenUrl(address);
    return true;
}
