#include "sprites/fx_obj.h"

#include "platform/win/guid.h"
#include "scene/document/doc_res_manager.h"
#include "scene/light/picture_quad.h"
#include "scene/registry/current_device.h"
#include "sprites/fx_sprite_base.h"
#include "sprites/shader_sprite_ctrl.h"

// --- shader sprite object ---------------------------------------------------------------

QS_FXObj::QS_FXObj(QS_BaseFXCtrl* clone) : QS_ABObj(clone), fx_(clone) {
    AttachConstructor(clone);
    clone->LoadEffect();
}

QS_FXObj::~QS_FXObj() { Observers.Clear(); }

void QS_FXObj::Update(float t) {
    fx_->AdvanceClocks(t);
    for (auto& record : Sprites) fx_->UpdateSprite(*record);
    FillQuads(*fx_);
}

void QS_FXObj::Draw(QS_ABRender& renderer) {
    // Without an effect there is nothing to draw with.
    if (!fx_->Effect) return;
    if (fx_->SetupEffect(renderer, *this)) renderer.DrawColoredWithEffect(*this, fx_->Effect.GetAddressOf());
}

void QS_FXObj::ExportGeometry(void* exporter, void* final) {
    if (!exporter) return;
    ExportFrame(*static_cast<GeometryExport*>(exporter), final && *static_cast<bool*>(final));
}

// --- glowing object ---------------------------------------------------------------------

QS_GlowingObj::QS_GlowingObj(QS_GlowEffectCtrl* clone) : QS_ABObj(clone), glow_(clone) {
    GUID id{};
    CoCreateGuid(&id);
    GlowKey = GuidKey(id, WString(), true);
    AttachConstructor(clone);
    clone->LoadEffect();
    if (QS_DocResManager* doc = GetCurrentDocument()) {
        GlowTarget = &doc->GetRenderTarget(GlowKey);
        GlowTarget->Create(kGlowSide, kGlowSide);
    }
}

QS_GlowingObj::~QS_GlowingObj() { Observers.Clear(); }

void QS_GlowingObj::Update(float t) {
    glow_->PrepareGlowFrame();
    glow_->AdvanceClocks(t);
    for (auto& record : Sprites) glow_->UpdateSprite(*record);
    FillQuads(*glow_);
}

void QS_GlowingObj::Draw(QS_ABRender& renderer) {
    ID3DXEffect* e = glow_->Effect.Get();
    if (!e) return;
    const KZI_Timing* timeline = glow_->timing.CurrentTimeline();
    const float a = (timeline ? timeline->GetValue() : 1.0f) * glow_->GlowAmount.Result();
    const COLORREF c = glow_->GlowColor.Get();
    const float blendColor[4] = {float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                                 float((c >> 16) & 0xFF) / 255.0f, a};

    // A target whose textures did not come back (a failed reset) is made again here.
    if (GlowTarget && !GlowTarget->Current()) GlowTarget->Create(kGlowSide, kGlowSide);
    IDirect3DDevice9* device = GetCurrentDevice();
    if (GlowTarget && GlowTarget->Current() && device) {
        SetSpriteEffectTexture(e, "Texture1", glow_->OverlayTexture.Get());
        SetSpriteEffectTechnique(e, "Blend_Max");
        GlowTarget->Begin(*GlowTarget);
        // The pushed view places the whole document into the square target (as is: no
        // fit or fill margins), so a glow anywhere in a document wider or taller than
        // the target is kept, and the composite below reads the target back over the
        // whole picture quad.
        renderer.PushView(int(kGlowSide), int(kGlowSide), 3);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
        renderer.DrawColoredWithEffect(*this, glow_->Effect.GetAddressOf());
        GlowTarget->End();
        renderer.PopView();

        SetSpriteEffectTechnique(e, glow_->BlendMode.Get() == 1 ? "Blend_Screen" : "Blend_Normal");
        SetSpriteEffectFloats(e, "BlendColor", blendColor, 4);
        SetSpriteEffectTexture(e, "Texture1", renderer.BackgroundTexture().Get());
        SetSpriteEffectTexture(e, "Texture2", GlowTarget->Current().Get());
        renderer.DrawWithEffect(renderer.BackgroundQuad(), glow_->Effect.GetAddressOf());
    }

    SetSpriteEffectTechnique(e, "Common");
    SetSpriteEffectTexture(e, "Texture1", glow_->SpriteTexture.Get());
    renderer.DrawColoredWithEffect(*this, glow_->Effect.GetAddressOf());
}
