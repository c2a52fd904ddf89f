// Distortions relative to a line through a centre point: the picture tilted about the
// line as if it turned in depth, and the picture stretched or squeezed across it.
#pragma once

#include "effects/direction_bases.h"

class QS_PerspectiveFX : public QS_LineBased {
public:
    static constexpr DWORD kVersion = 3;

    QS_PerspectiveFX();
    QS_PerspectiveFX(const QS_PerspectiveFX& o) = default;

    void Write(IOF_WriteContext& context) override;
    // Versions 0 and 1 kept one tilt and which of its ends it swung to; they read as a
    // sine between the two tilts. Version 3 added the second tilt.
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_PerspectiveFX(*this); }

    // The centre, the line vectors (the perpendicular's length kept), the 2 x 2 grid.
    void LoadResources(ComPtr<IDirect3DTexture9>* maskHolder) override;
    // The line constants, "amplitude" and "p_amplitude", then the region.
    void DrawEffect(QS_ABRender& renderer) override;
    // The tilt's "amplitude" and "p_amplitude" at the timeline value v.
    void Amplitudes(float v, float& amplitude, float& depthAmplitude) const;

    UINTSclaleTo<float> tiltA{0.002f, 0.0f, 0};
    UINTSclaleTo<float> tiltB{0.002f, 0.0f, 0};
    UINTSclaleTo<float> depth{10.0f, 0.0f, 0};
    MediaParamT<int> motionMode{0};
};

class QS_StretchFX : public QS_LineBased {
public:
    static constexpr DWORD kVersion = 1;

    QS_StretchFX();
    QS_StretchFX(const QS_StretchFX& o) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_StretchFX(*this); }

    // The centre, the line vectors, the 2 x 2 grid.
    void LoadResources(ComPtr<IDirect3DTexture9>* maskHolder) override;
    // The phase clock, then the stretch of this frame.
    void Animate(float t) override;
    // The line constants and "amplitude", then the region.
    void DrawEffect(QS_ABRender& renderer) override;

    MediaParamT<int> motionMode{0};
    UINTSclaleTo<float> stretchA{0.01f, 0.0f, 0};
    UINTSclaleTo<float> stretchB{0.01f, 0.0f, 0};
    float amount = 0.0f;
};
