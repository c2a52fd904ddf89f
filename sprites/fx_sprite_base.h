// Sprite items that draw their sprites through an HLSL effect of their own: the effect
// base, and the glow base whose run-time object draws the sprites into a glow target
// and lays the glow over the picture.
#pragma once

#include "platform/d3dx/effect/effect.h"
#include "sprites/sprite_base.h"

// Parameter setters that do nothing without an effect or without the parameter.
void SetSpriteEffectTechnique(ID3DXEffect* effect, const char* name);
void SetSpriteEffectTexture(ID3DXEffect* effect, const char* name, IDirect3DBaseTexture9* texture);
void SetSpriteEffectFloats(ID3DXEffect* effect, const char* name, const float* values, UINT count);
void SetSpriteEffectFloat(ID3DXEffect* effect, const char* name, float value);

// Replaces the held texture only when it differs (references follow the holders).
void HoldTexture(ComPtr<IDirect3DTexture9>& holder, IDirect3DTexture9* texture);
// The current frame texture of the document's set for the link, or null.
IDirect3DTexture9* CurrentFrameOf(const QS_FileLink3& link);

class QS_FXParticleSystemCtrl : public QS_ParticleSystemCtrl {
public:
    static constexpr DWORD kVersion = 1;

    QS_FXParticleSystemCtrl() = default;
    // Shares the loaded effect.
    QS_FXParticleSystemCtrl(const QS_FXParticleSystemCtrl& o) = default;

    void Write(IOF_WriteContext& context) override { WriteBlock(context); }
    // "QS_FXParticleSystemCtrl" v1: the effect link, then the sprite block.
    void WriteBlock(IOF_WriteContext& context);
    void Read(IOF_ReadContext& context, unsigned version);

    // The document's effect for the link; null when it has none.
    virtual void LoadEffect();

    QS_HLSLEffectFile EffectFile;
    ComPtr<ID3DXEffect> Effect;
};

class QS_GlowEffectCtrl : public QS_FXParticleSystemCtrl {
public:
    static constexpr DWORD kVersion = 1;

    QS_GlowEffectCtrl() = default;
    QS_GlowEffectCtrl(const QS_GlowEffectCtrl& o) = default;

    void Write(IOF_WriteContext& context) override { WriteBlock(context); }
    // "QS_GlowEffectCtrl" v1: glow colour and raw amount, then the effect block.
    void WriteBlock(IOF_WriteContext& context);
    void Read(IOF_ReadContext& context, unsigned version);

    // The effect, then the overlay picture (drawn into the glow) and the sprite picture.
    void LoadEffect() override;
    virtual void PrepareGlowFrame() {}
    // A glowing object; the pictures of the oldest block form are not converted.
    QS_ABObj* CreateRenderObj() override;

    SmartCOLORREF GlowColor{0u};
    UINTSclaleTo<float> GlowAmount{0.01f, 0.0f, 100u};
    ComPtr<IDirect3DTexture9> OverlayTexture;
    ComPtr<IDirect3DTexture9> SpriteTexture;
};
