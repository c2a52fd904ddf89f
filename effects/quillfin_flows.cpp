/*
 * Feeds three flow distortions, straight, radial and vortical, that share one kind of motion. The
 * inherited phase is folded into a repeating 0..1 "Shift", while direction, centre and amplitude
 * say where and how far the flow goes. LoadResources prepares the grid, and DrawEffect then sets
 * the common constants, the shape's own constants and the shift before it draws the region. Each
 * Read takes its own fields in the order Write stored them and then moves on to the base block.
 */
#include "effects/quillfin_flows.h"

#include <cmath>

#include "core/stream/io_context.h"
#include "effects/central_distortions.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_QuillfinLinear);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_QuillfinRadial);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_QuillfinVortical);

namespace {

void SetSpeedScale(MediaSpeedParam& speed, float scale) {
    speed.SetScale(scale);
    speed.SetOffset(0.0f);
    speed.Recompute();
}

// The centre is converted with the render picture's size, separately for each axis, so the shader
// gets a position relative to the picture. The radial and vortical flows both use this.
void SetCentre(const QS_CentralBased& fx, ID3DXEffect* e) {
    float pw, ph;
    RenderPictureSize(pw, ph);
    const D3DXVECTOR3& c = fx.center.Get();
    const float centre[2] = {CentreFraction(c.x, pw), CentreFraction(c.y, ph)};
    SetEffectFloats(e, "Center", centre, 2);
}

}  // namespace

float FlowShift(float phase) {
    // One turn of phase is one pass of the flow: 7.854 is 1.25 turns and gives 0.25. Floor, unlike
    // truncation, keeps negative phases in range as well: -0.25 turns gives 0.75.
    const float turns = phase / 6.2831855f;
    const float f = turns - std::floor(turns);
    // Rounding can give 1 for a phase just below a whole turn.
    return f < 1.0f ? f : 0.0f;
}

// --- straight ------------------------------------------------------------------------------

QS_QuillfinLinear::QS_QuillfinLinear() {
    strength.SetScale(0.002f);
    strength.SetOffset(0.0f);
    strength.Recompute();
    SetSpeedScale(speed, 0.1f);
}

void QS_QuillfinLinear::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_QuillfinLinear", kVersion);
    QS_DirectionBased::WriteBlock(context);
}

void QS_QuillfinLinear::Read(IOF_ReadContext& context, unsigned) {
    // The version is not needed, but the header must still be consumed, or the base would read it
    // as its first fields.
    context.ReadBlockHeader();
    QS_DirectionBased::Read(context);
}

void QS_QuillfinLinear::LoadResources(ComPtr<IDirect3DTexture9>* maskHolder) {
    QS_FX_Constructor::LoadResources(maskHolder);
    grid.Build(2, 2);
    UpdateGrid();
}

void QS_QuillfinLinear::DrawEffect(QS_ABRender& renderer) {
    ID3DXEffect* e = effect.Get();
    if (!e) return;
    SetCommonConstants(renderer);
    const float s = strength.Result();
    // Strength sets only the length of the vector: direction (0.6, 0.8) with strength 0.1 gives
    // (0.06, 0.08). It stays the same from frame to frame unless the settings change; the motion
    // comes from "Shift".
    const float d[2] = {direction.x * s, direction.y * s};
    SetEffectFloats(e, "Direction", d, 2);
    SetEffectFloat(e, "Shift", FlowShift(phase));
    DrawRegion(renderer);
}

// --- radial --------------------------------------------------------------------------------

QS_QuillfinRadial::QS_QuillfinRadial() { SetSpeedScale(speed, 0.1f); }

void QS_QuillfinRadial::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_QuillfinRadial", kVersion);
    context.WriteDword(amplitude.Get());
    context.WriteInt(amplitudeAxis.Get());
    QS_CentralBased::WriteBlock(context);
}

void QS_QuillfinRadial::Read(IOF_ReadContext& context, unsigned version) {
    SetRaw(amplitude, context.ReadDword());
    // Version 1 blocks hold no axis, so reading one would swallow the start of the base block.
    // They get axis 0, which puts the amplitude in the second component.
    if (version >= 2)
        amplitudeAxis.Load(context.ReadInt());
    else
        amplitudeAxis.Assign(0);
    context.ReadBlockHeader();
    QS_CentralBased::Read(context);
}

void QS_QuillfinRadial::LoadResources(ComPtr<IDirect3DTexture9>* maskHolder) { LoadCentralGrid(*this, maskHolder); }

void QS_QuillfinRadial::DrawEffect(QS_ABRender& renderer) {
    ID3DXEffect* e = effect.Get();
    if (!e) return;
    SetCommonConstants(renderer);
    SetCentre(*this, e);
    const float a = amplitude.Result();
    // Exactly one component carries the amplitude: with 0.3, axis 0 gives (0, 0.3) and any other
    // value gives (0.3, 0).
    const float amp[2] = {amplitudeAxis.Get() ? a : 0.0f, amplitudeAxis.Get() ? 0.0f : a};
    SetEffectFloats(e, "Amplitude", amp, 2);
    SetEffectFloat(e, "Shift", FlowShift(phase));
    DrawRegion(renderer);
}

// --- vortex --------------------------------------------------------------------------------

QS_QuillfinVortical::QS_QuillfinVortical() { SetSpeedScale(speed, 0.1f); }

void QS_QuillfinVortical::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_QuillfinVortical", kVersion);
    context.WriteDword(ellipseDeform.Get());
    context.WriteDword(ellipseAngle.Get());
    context.WriteInt(reverse.Get());
    context.WriteDword(amplitude.Get());
    QS_CentralBased::WriteBlock(context);
}

void QS_QuillfinVortical::Read(IOF_ReadContext& context, unsigned) {
    SetRaw(ellipseDeform, context.ReadDword());
    ellipseAngle.Load(context.ReadDword());
    reverse.Load(context.ReadInt());
    SetRaw(amplitude, context.ReadDword());
    context.ReadBlockHeader();
    QS_CentralBased::Read(context);
}

void QS_QuillfinVortical::LoadResources(ComPtr<IDirect3DTexture9>* maskHolder) { LoadCentralGrid(*this, maskHolder); }

void QS_QuillfinVortical::DrawEffect(QS_ABRender& renderer) {
    ID3DXEffect* e = effect.Get();
    if (!e) return;
    SetCommonConstants(renderer);
    SetCentre(*this, e);
    // The angle is stored in whole degrees, while D3DX expects radians: 90 becomes about 1.571.
    const float b = float(ellipseAngle.Get()) * 3.1415927f / 180.0f;
    D3DXMATRIX toEllipse, back;
    // The two matrices undo each other, so their signs must stay opposite; at angle 0 both are the
    // identity.
    D3DXMatrixRotationZ(&toEllipse, b);
    D3DXMatrixRotationZ(&back, -b);
    // A matrix parameter the compiled effect lacks is skipped, and the rest of the drawing goes
    // on.
    if (D3DXHANDLE h = e->GetParameterByName(nullptr, "r_matrix2")) e->SetMatrix(h, &toEllipse);
    if (D3DXHANDLE h = e->GetParameterByName(nullptr, "r_matrix3")) e->SetMatrix(h, &back);
    SetEffectFloat(e, "ElipsDeform", ellipseDeform.Result());
    // Only the value 1 reverses the flow, by negating the amplitude; the shift keeps running in
    // the same direction.
    SetEffectFloat(e, "Amplitude", reverse.Get() == 1 ? -amplitude.Result() : amplitude.Result());
    SetEffectFloat(e, "Shift", FlowShift(phase));
    DrawRegion(renderer);
}
