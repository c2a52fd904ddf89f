// Distortions about a centre point: the picture swelling out of or sinking into the
// centre, circular waves running from it, the picture turning about it (on an
// ellipse if asked), and the region bending about it.
#pragma once

#include "effects/direction_bases.h"

// Picture fractions of a centre; 0 where there is no size yet (no document or render
// context), so that nothing infinite reaches an effect.
float CentreFraction(float v, float size);
// The render context's real picture size; 0 x 0 without a render context.
void RenderPictureSize(float& w, float& h);

class QS_ExpandFX : public QS_CentralBased {
public:
    static constexpr DWORD kVersion = 2;
    static constexpr int kDefaultEffectId = 102;

    QS_ExpandFX();
    QS_ExpandFX(const QS_ExpandFX& o) = default;

    void Write(IOF_WriteContext& context) override;
    // Version 1 numbered the waves from 0, the current one from 2.
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_ExpandFX(*this); }

    // The phase clock, then the signed amount of this frame.
    void Animate(float t) override;
    // "Center" and "amplitude" (outward, inward), then the whole picture.
    void DrawEffect(QS_ABRender& renderer) override;

    UINTSclaleTo<float> expansion{0.005f, 0.0f, 50};
    UINTSclaleTo<float> contraction{0.005f, 0.0f, 0};
    MediaParamT<int> motionMode{0};
    float amount = 0.0f;
};

class QS_RadialWaveFX : public QS_CentralBased {
public:
    static constexpr DWORD kVersion = 3;
    static constexpr int kDefaultEffectId = 103;

    QS_RadialWaveFX();
    QS_RadialWaveFX(const QS_RadialWaveFX& o) = default;

    void Write(IOF_WriteContext& context) override;
    // Blocks below version 2 carry no settings of their own: the defaults stay.
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_RadialWaveFX(*this); }

    // "bg_scale_factor", "center", "frequency", "amplitude", "time", then the whole picture.
    void DrawEffect(QS_ABRender& renderer) override;

    UINTSclaleTo<float> amplitude{0.00025f, 0.0f, 50};
    UINTSclaleTo<float> wavelength{0.0001f, 0.001f, 50};
    UINTSclaleTo<float> waveScale{1.0f, 25.0f, 50};
    MediaParamT<int> outward{0};
};

class QS_RotationFX : public QS_CentralBased {
public:
    static constexpr DWORD kVersion = 1;

    QS_RotationFX();
    QS_RotationFX(const QS_RotationFX& o) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_RotationFX(*this); }

    // The phase clock; the angle is the phase, negated when reversed.
    void Animate(float t) override;
    // "coord_transf", "offset", "mix_color", then the whole picture.
    void DrawEffect(QS_ABRender& renderer) override;
    // The 2 x 2 turn on the ellipse (row-vector order): _11, _12, _21, _22.
    void Transform(float out[4]) const;

    UINTSclaleTo<float> ellipse{0.001f, 0.0f, 0};
    MediaParamT<unsigned int> ellipseAngle{0u};
    MediaParamT<int> reverse{0};
    float rotationAngle = 0.0f;
};

class QS_BendFX : public QS_CentralBased {
public:
    static constexpr DWORD kVersion = 2;

    QS_BendFX();
    QS_BendFX(const QS_BendFX& o) = default;

    void Write(IOF_WriteContext& context) override;
    // Version 1 numbered the waves from 0, the current one from 2 (and 1 is +angleA).
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_BendFX(*this); }

    // The centre as the base places it, then the 2 x 2 region grid.
    void LoadResources(ComPtr<IDirect3DTexture9>* maskHolder) override;
    void Animate(float t) override;
    // The common constants, "Center", "Angle" (with the timeline), "Bend", then the region.
    void DrawEffect(QS_ABRender& renderer) override;

    UINTSclaleTo<float> angleA{0.002f, 0.0f, 0};
    UINTSclaleTo<float> angleB{0.002f, 0.0f, 0};
    UINTSclaleTo<float> bendStrength{0.02f, 0.0f, 0};
    MediaParamT<int> motionMode{0};
    float bendAngle = 0.0f;
};

// The grid effects about a centre (the bend and the radial and vortex flows) load this way.
void LoadCentralGrid(QS_CentralBased& fx, ComPtr<IDirect3DTexture9>* maskHolder);
