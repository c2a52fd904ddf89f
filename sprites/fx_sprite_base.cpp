/*
 * Looks up the effect and pictures that effect-drawn sprites need and carries their settings
 * through the stream. The run-time objects call LoadEffect on their copy of the settings when they
 * are built, and their Draw then passes names and values to the effect through the setters here.
 * Saved blocks nest from derived to base, so every Read has to take its fields in the order
 * WriteBlock put them.
 */
#include "sprites/fx_sprite_base.h"

#include "core/stream/io_context.h"
#include "scene/document/doc_res_manager.h"
#include "sprites/fx_obj.h"

void SetSpriteEffectTechnique(ID3DXEffect* effect, const char* name) {
    if (!effect) return;
    // An unknown name leaves the technique chosen before in force, so the next draw goes on with
    // that one.
    if (D3DXHANDLE h = effect->GetTechniqueByName(name)) effect->SetTechnique(h);
}
void SetSpriteEffectTexture(ID3DXEffect* effect, const char* name, IDirect3DBaseTexture9* texture) {
    if (!effect) return;
    if (D3DXHANDLE h = effect->GetParameterByName(nullptr, name)) effect->SetTexture(h, texture);
}
void SetSpriteEffectFloats(ID3DXEffect* effect, const char* name, const float* values, UINT count) {
    if (!effect) return;
    // The count is in floats, not vectors: the four-part BlendColor passes 4.
    if (D3DXHANDLE h = effect->GetParameterByName(nullptr, name)) effect->SetFloatArray(h, values, count);
}
void SetSpriteEffectFloat(ID3DXEffect* effect, const char* name, float value) {
    if (!effect) return;
    if (D3DXHANDLE h = effect->GetParameterByName(nullptr, name)) effect->SetFloat(h, value);
}

void HoldTexture(ComPtr<IDirect3DTexture9>& holder, IDirect3DTexture9* texture) {
    if (holder.Get() != texture) holder = texture;
}

IDirect3DTexture9* CurrentFrameOf(const QS_FileLink3& link) {
    QS_DocResManager* doc = GetCurrentDocument();
    return doc ? doc->GetTextureSet(link).CurrentFrame() : nullptr;
}

// --- effect base ------------------------------------------------------------------------

void QS_FXParticleSystemCtrl::LoadEffect() {
    QS_DocResManager* doc = GetCurrentDocument();
    ComPtr<ID3DXEffect> effect = doc ? doc->GetEffect(EffectFile) : ComPtr<ID3DXEffect>();
    // Without a document the lookup gives null, which also drops an effect shared from the copied
    // settings.
    if (effect.Get() != Effect.Get()) Effect = effect;
}

void QS_FXParticleSystemCtrl::WriteBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_FXParticleSystemCtrl", kVersion);
    WriteFileLink(context, EffectFile);
    QS_BaseSpriteProp::WriteBlock(context);
}

void QS_FXParticleSystemCtrl::Read(IOF_ReadContext& context, unsigned) {
    ReadFileLink(context, EffectFile);
    // The base Read starts at its first field, so the nested header must be consumed here.
    const DWORD version = context.ReadBlockHeader();
    QS_BaseSpriteProp::Read(context, version);
}

// --- glow base --------------------------------------------------------------------------

void QS_GlowEffectCtrl::LoadEffect() {
    QS_FXParticleSystemCtrl::LoadEffect();
    HoldTexture(OverlayTexture, CurrentFrameOf(OverlayImage));
    HoldTexture(SpriteTexture, CurrentFrameOf(Image));
}

QS_ABObj* QS_GlowEffectCtrl::CreateRenderObj() {
    // Clone is virtual, so the glowing object works on a copy of the most derived settings.
    return new QS_GlowingObj(static_cast<QS_GlowEffectCtrl*>(Clone()));
}

void QS_GlowEffectCtrl::WriteBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_GlowEffectCtrl", kVersion);
    context.WriteDword(GlowColor.Get());
    context.WriteDword(GlowAmount.Get());
    QS_FXParticleSystemCtrl::WriteBlock(context);
}

void QS_GlowEffectCtrl::Read(IOF_ReadContext& context, unsigned) {
    GlowColor.Load(context.ReadDword());
    GlowAmount.Set(context.ReadDword());
    // The next header belongs to the effect block, whose own Read then meets the sprite block's
    // header.
    const DWORD version = context.ReadBlockHeader();
    QS_FXParticleSystemCtrl::Read(context, version);
}
