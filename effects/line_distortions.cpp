/*
 * Drives a tilt and a stretch about a line through a centre point. Each has two strengths, one per
 * side, and a motion mode that either holds one side or lets WaveShape swing between them. The
 * stretch computes its amount in Animate and keeps it for DrawEffect, while the tilt computes its
 * values as it draws. LoadResources prepares the line vectors and the grid that drawing relies on.
 */
#include "effects/line_distortions.h"

#include <algorithm>
#include <cmath>

#include "core/stream/io_context.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_PerspectiveFX);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_StretchFX);

namespace {

// Recompute comes last so that the speed is derived from the new scale and offset together.
void SetSpeedScale(MediaSpeedParam& speed, float scale) {
    speed.SetScale(scale);
    speed.SetOffset(0.0f);
    speed.Recompute();
}

}  // namespace

// --- tilt ----------------------------------------------------------------------------------

QS_PerspectiveFX::QS_PerspectiveFX() { SetSpeedScale(speed, 0.02f); }

void QS_PerspectiveFX::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_PerspectiveFX", kVersion);
    context.WriteDword(tiltA.Get());
    context.WriteDword(depth.Get());
    context.WriteInt(motionMode.Get());
    context.WriteDword(tiltB.Get());
    QS_LineBased::WriteBlock(context);
}

void QS_PerspectiveFX::Read(IOF_ReadContext& context, unsigned version) {
    SetRaw(tiltA, context.ReadDword());
    SetRaw(depth, context.ReadDword());
    if (version >= 2) {
        motionMode.Load(context.ReadInt());
    } else {
        // The older layout has an end selector where later versions have the mode. The copy into
        // tiltB must come before tiltA may be cleared: a stored tilt of 100 with end 1 becomes
        // tiltA 0 and tiltB 100.
        const std::int32_t end = context.ReadInt();
        tiltB.Set(tiltA.Get());
        motionMode.Assign(3);
        if (end == 0) tiltB.Set(0u);
        if (end == 1) tiltA.Set(0u);
    }
    if (version >= 3) SetRaw(tiltB, context.ReadDword());
    QS_LineBased::Read(context);
}

void QS_PerspectiveFX::LoadResources(ComPtr<IDirect3DTexture9>* maskHolder) {
    QS_CentralBased::LoadResources(maskHolder);
    UpdateLineVectors();
    UpdateLineVectorsRawT();
    grid.Build(2, 2);
    UpdateGrid();
}

void QS_PerspectiveFX::Amplitudes(float v, float& amplitude, float& depthAmplitude) const {
    float a = tiltA.Result(), b = tiltB.Result(), w;
    const int mode = motionMode.Get();
    if (mode >= 2) {
        w = WaveShape(mode);
    } else if (mode == 0) {
        w = 1.0f;
        b = 0.0f;
    } else {
        w = -1.0f;
        a = 0.0f;
    }
    const float m = std::max(a, b);
    // Two zero tilts skip the division, and the factor m then makes both results zero.
    if (m > 0.0f) {
        a /= m;
        b /= m;
    }
    // As w goes from -1 to 1 the angle goes from -b to a, times v. Tilts 0.2 and 0.1 give m = 0.2
    // and the pair 1 and 0.5, so at v = 1 the angle spans -0.5 to 1 radian; at 1 the amplitude is
    // (0.540 - 1) x 0.2 = -0.092.
    const float theta = v * ((a + b) / 2.0f * w + (a - b) / 2.0f);
    amplitude = (std::fabs(std::cos(theta)) - 1.0f) * m;
    depthAmplitude = std::sin(theta) * depth.Result() * m * 10.0f;
}

void QS_PerspectiveFX::DrawEffect(QS_ABRender& renderer) {
    ID3DXEffect* e = effect.Get();
    if (!e) return;
    SetLineConstants(renderer);
    float amplitude, depthAmplitude;
    Amplitudes(TimelineValue(), amplitude, depthAmplitude);
    SetEffectFloat(e, "amplitude", amplitude);
    SetEffectFloat(e, "p_amplitude", depthAmplitude);
    DrawRegion(renderer);
}

// --- stretch -------------------------------------------------------------------------------

QS_StretchFX::QS_StretchFX() { SetSpeedScale(speed, 0.05f); }

void QS_StretchFX::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_StretchFX", kVersion);
    context.WriteInt(motionMode.Get());
    context.WriteDword(stretchA.Get());
    context.WriteDword(stretchB.Get());
    QS_LineBased::WriteBlock(context);
}

void QS_StretchFX::Read(IOF_ReadContext& context, unsigned) {
    motionMode.Load(context.ReadInt());
    SetRaw(stretchA, context.ReadDword());
    SetRaw(stretchB, context.ReadDword());
    QS_LineBased::Read(context);
}

void QS_StretchFX::LoadResources(ComPtr<IDirect3DTexture9>* maskHolder) {
    QS_CentralBased::LoadResources(maskHolder);
    UpdateLineVectors();
    grid.Build(2, 2);
    UpdateGrid();
}

void QS_StretchFX::Animate(float t) {
    QS_FX_Constructor::Animate(t);
    const float a = stretchA.Result(), b = stretchB.Result();
    // The swing runs from -b to a: with a = 0.4 and b = 0.2, waves of -1, 0 and 1 give -0.2, 0.1
    // and 0.4. Mode 0 holds the -b side here, whereas in the tilt it holds the a side.
    const int mode = motionMode.Get();
    float s;
    if (mode >= 2)
        s = WaveShape(mode) * (a + b) / 2.0f + (a - b) / 2.0f;
    else if (mode == 0)
        s = -b;
    else
        s = a;
    amount = s * TimelineValue();
}

void QS_StretchFX::DrawEffect(QS_ABRender& renderer) {
    ID3DXEffect* e = effect.Get();
    if (!e) return;
    SetLineConstants(renderer);
    SetEffectFloat(e, "amplitude", amount);
    DrawRegion(renderer);
}
