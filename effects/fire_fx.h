// A procedural fire: a flame pattern and a noise picture scrolled at three speeds and
// coloured between two colours, on an 8 x 8 grid over the region, or drawn onto a
// mesh of the flame light's.
#pragma once

#include "effects/fx_constructor.h"

class QS_FireFX : public QS_FX_Constructor {
public:
    static constexpr DWORD kVersion = 3;
    static constexpr int kDefaultEffectId = 92;
    static constexpr int kDefaultPatternId = 93;
    static constexpr int kDefaultNoiseId = 8;

    QS_FireFX();
    QS_FireFX(const QS_FireFX& o) = default;
    QS_FireFX& operator=(const QS_FireFX& o) = default;

    void Write(IOF_WriteContext& context) override { WriteBlock(context); }
    // The header, then the fire's fields and the QS_FX_Constructor block.
    void WriteBlock(IOF_WriteContext& context);
    void WriteFields(IOF_WriteContext& context);
    // Versions 0 and 1 hold no fire fields; version 2 holds the region among them.
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_FireFX(*this); }

    // The effect, both pictures and the 8 x 8 grid.
    void LoadResources(ComPtr<IDirect3DTexture9>* maskHolder) override;
    // The region's corners with texture coordinates of the region itself: v runs from
    // corner 1 towards corner 2, u from 0 to 1 / patternScale.
    void UpdateGrid() override;
    // The grid with "Main", faded by the item's timeline.
    void DrawEffect(QS_ABRender& renderer) override;
    // The mesh with "AsEffect", at full strength.
    void DrawAsEffect(QS_ABRender& renderer, QS_SimpleMesh<DX_V::PT>& mesh);
    // The matrices, pictures and scroll offsets both paths set.
    void SetAsEffectConstants(const QS_Frame& mesh);

    SmartCOLORREF color1{0x00FFFFu};
    SmartCOLORREF color2{0x0000FFu};
    MediaParamT<int> mode{0};
    QS_ImageFileLink patternImage;
    QS_ImageFileLink noiseImage;
    UINTSclaleTo<float> density{0.01f, -1.0f, 100};
    UINTSclaleTo<float> brightness{0.02f, 0.0f, 15};
    UINTSclaleTo<float> patternScale{0.01f, 0.0f, 100};
    ComPtr<IDirect3DTexture9> patternTexture;
    ComPtr<IDirect3DTexture9> noiseTexture;

private:
    // The colours, strengths, mask and frame copy, for a timeline value v.
    void SetColourConstants(QS_ABRender& renderer, float v);
};
