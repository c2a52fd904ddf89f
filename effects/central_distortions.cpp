/*
 * Draws four effects that distort the picture about a centre point. Read restores the settings,
 * LoadResources places the centre, and Animate turns the clock's phase into this frame's amount or
 * angle; DrawEffect then hands these to the effect as constants and draws. The waves have no
 * Animate of their own and take the phase directly. Animate must therefore run before DrawEffect
 * in each frame, and DrawEffect returns at once while no effect is loaded.
 */
#include "effects/central_distortions.h"

#include <cmath>

#include "core/stream/io_context.h"
#include "scene/document/doc_view_info.h"
#include "scene/render/render_context.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_ExpandFX);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_RadialWaveFX);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_RotationFX);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_BendFX);

namespace {

const WString kLibrary = u"Parvenna.dll";
constexpr float kPi = 3.1415927f;

void SetSpeedScale(MediaSpeedParam& speed, float scale) {
    speed.SetScale(scale);
    speed.SetOffset(0.0f);
    speed.Recompute();
}

// The stored numbering of the waves moved up by `by`; in unsigned arithmetic, so that
// no stored mode overflows.
int Renumbered(int mode, unsigned by) { return int(unsigned(mode) + by); }

// Between -low and +high by the wave; 0 and 1 pick one end.
float Swing(const QS_FX_Constructor& fx, int mode, float high, float low, float atZero, float atOne) {
    // A wave of +1 gives high and -1 gives -low: with high 0.25 and low 0.1, 0.175 + 0.075 = 0.25
    // and -0.175 + 0.075 = -0.1. Modes 0 and 1 skip the wave, and a negative mode ends as atOne.
    if (mode > 1) return fx.WaveShape(mode) * (high + low) / 2.0f + (high - low) / 2.0f;
    return mode == 0 ? atZero : atOne;
}

}  // namespace

float CentreFraction(float v, float size) { return size > 0.0f ? v / size : 0.0f; }

void RenderPictureSize(float& w, float& h) {
    const RenderContext* rc = GetRenderContext();
    w = rc ? rc->pictureWidth : 0.0f;
    h = rc ? rc->pictureHeight : 0.0f;
}

void LoadCentralGrid(QS_CentralBased& fx, ComPtr<IDirect3DTexture9>* maskHolder) {
    // The qualified name switches off virtual dispatch. QS_BendFX::LoadResources calls this
    // helper, so a plain fx.LoadResources would come back here without end.
    fx.QS_CentralBased::LoadResources(maskHolder);
    fx.grid.Build(2, 2);
    // This one does dispatch virtually, and the grid it fills must have been built first.
    fx.UpdateGrid();
}

// --- expansion ---------------------------------------------------------------------------

QS_ExpandFX::QS_ExpandFX() {
    SetSpeedScale(speed, 0.02f);
    speed.Set(50);
    timing.flags |= 0x1;
    tag = 1;
    effectFile = QS_HLSLEffectFile(kDefaultEffectId, kLibrary);
}

// Own fields come first, then the central block under its own header. Read relies on this order,
// so a new field needs a higher kVersion and a version test there.
void QS_ExpandFX::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_ExpandFX", kVersion);
    context.WriteDword(expansion.Get());
    context.WriteDword(contraction.Get());
    context.WriteInt(motionMode.Get());
    QS_CentralBased::WriteBlock(context);
}

// The caller has already taken this block's header and passes its version. The header read below
// opens the QS_CentralBased block, and its version goes unused.
void QS_ExpandFX::Read(IOF_ReadContext& context, unsigned version) {
    SetRaw(expansion, context.ReadDword());
    SetRaw(contraction, context.ReadDword());
    motionMode.Load(context.ReadInt());
    // Modes 0 and 1 are now the fixed ends in Swing, so an old wave 0 becomes 2 and an old 1
    // becomes 3.
    if (version < 2) motionMode.Assign(Renumbered(motionMode.Get(), 2));
    context.ReadBlockHeader();
    QS_CentralBased::Read(context);
}

void QS_ExpandFX::Animate(float t) {
    QS_FX_Constructor::Animate(t);
    const float a = expansion.Result(), b = contraction.Result();
    // Mode 0 holds the full expansion and mode 1 the full contraction. The timeline is already
    // multiplied in here, so DrawEffect must not apply it again.
    amount = Swing(*this, motionMode.Get(), a, b, a, -b) * TimelineValue();
}

void QS_ExpandFX::DrawEffect(QS_ABRender& renderer) {
    ID3DXEffect* e = effect.Get();
    if (!e) return;
    SetCommonConstants(renderer);
    float pw, ph;
    RenderPictureSize(pw, ph);
    const D3DXVECTOR3& c = center.Get();
    const float centre[2] = {CentreFraction(c.x, pw), CentreFraction(c.y, ph)};
    SetEffectFloats(e, "Center", centre, 2);
    // The signed amount is split into two magnitudes, of which at most one is above 0: 0.25 gives
    // (0.25, 0) and -0.1 gives (0, 0.1).
    const float amplitude[2] = {amount > 0.0f ? amount : 0.0f, amount > 0.0f ? 0.0f : std::fabs(amount)};
    SetEffectFloats(e, "amplitude", amplitude, 2);
    DrawFullFrame(renderer);
}

// --- radial waves --------------------------------------------------------------------------

QS_RadialWaveFX::QS_RadialWaveFX() {
    speed.Set(50);
    timing.flags |= 0x1;
    tag = 1;
    effectFile = QS_HLSLEffectFile(kDefaultEffectId, kLibrary);
}

void QS_RadialWaveFX::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_RadialWaveFX", kVersion);
    context.WriteDword(amplitude.Get());
    context.WriteDword(wavelength.Get());
    context.WriteDword(waveScale.Get());
    context.WriteInt(outward.Get());
    QS_CentralBased::WriteBlock(context);
}

void QS_RadialWaveFX::Read(IOF_ReadContext& context, unsigned version) {
    // An older block runs straight on to the central header; reading four fields from it would use
    // up the centre's data.
    if (version >= 2) {
        SetRaw(amplitude, context.ReadDword());
        SetRaw(wavelength, context.ReadDword());
        SetRaw(waveScale, context.ReadDword());
        outward.Load(context.ReadInt());
    }
    context.ReadBlockHeader();
    QS_CentralBased::Read(context);
}

void QS_RadialWaveFX::DrawEffect(QS_ABRender& renderer) {
    ID3DXEffect* e = effect.Get();
    if (!e) return;
    // The offset of 25 in waveScale keeps the divisor below above 0. Raw 50 gives 75 / 75 = 1,
    // leaving only the aspect, 0.75 for 800 x 600; raw 0 gives a factor of 3 instead.
    const float iw = float(renderer.ImageWidth()), ih = float(renderer.ImageHeight());
    // Without a picture the rings keep their own shape.
    const float tall = iw > 0.0f ? ih * (75.0f / waveScale.Result()) / iw : 75.0f / waveScale.Result();
    const float factor[2] = {1.0f, tall};
    SetEffectFloats(e, "bg_scale_factor", factor, 2);
    const DocViewInfo& doc = GetDocViewInfo();
    const D3DXVECTOR3& c = center.Get();
    const float centre[2] = {CentreFraction(c.x, float(doc.pictureWidth)),
                             CentreFraction(c.y, float(doc.pictureHeight))};
    SetEffectFloats(e, "center", centre, 2);
    // The offset of 0.001 keeps the wavelength above 0; the default raw 50 gives 0.006, a
    // frequency of about 167.
    SetEffectFloat(e, "frequency", 1.0f / wavelength.Result());
    SetEffectFloat(e, "amplitude", TimelineValue() * amplitude.Result());
    SetEffectFloat(e, "time", phase * (outward.Get() ? 0.08f : -0.08f));
    DrawFullFrame(renderer);
}

// --- rotation ------------------------------------------------------------------------------

QS_RotationFX::QS_RotationFX() {
    SetSpeedScale(speed, 0.005f);
    timing.flags |= 0x1;
    tag = 6;
    // Local time runs at the timeline's value.
    timing.timeMode.Load(2);
}

void QS_RotationFX::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_RotationFX", kVersion);
    context.WriteDword(ellipse.Get());
    context.WriteDword(ellipseAngle.Get());
    context.WriteInt(reverse.Get());
    QS_CentralBased::WriteBlock(context);
}

void QS_RotationFX::Read(IOF_ReadContext& context, unsigned) {
    SetRaw(ellipse, context.ReadDword());
    ellipseAngle.Load(context.ReadDword());
    reverse.Load(context.ReadInt());
    context.ReadBlockHeader();
    QS_CentralBased::Read(context);
}

void QS_RotationFX::Animate(float t) {
    QS_FX_Constructor::Animate(t);
    rotationAngle = reverse.Get() ? -phase : phase;
}

// Turns into the ellipse's axes, rotates there and turns back; with row vectors the product is
// read from left to right.
void QS_RotationFX::Transform(float out[4]) const {
    // An ellipse of ratio 0 (raw 0, also the default) has no shape to turn on; it would
    // divide by 0. It turns as a circle.
    const float ratio = ellipse.Result();
    const float e = ratio != 0.0f ? ratio : 1.0f;
    D3DXMATRIX r, toAxis, back, m;
    D3DXMatrixRotationZ(&r, rotationAngle);
    // Multiplying one term by e and dividing the other keeps the determinant at 1 and x^2 + (y /
    // e)^2 unchanged. For a quarter turn with e = 0.5, (1, 0) goes to (0, 0.5) and then to (-1,
    // 0).
    r._12 *= e;
    r._21 /= e;
    const float b = float(ellipseAngle.Get()) * kPi / 180.0f;
    D3DXMatrixRotationZ(&toAxis, -b);
    D3DXMatrixRotationZ(&back, b);
    D3DXMatrixMultiply(&m, &toAxis, &r);
    D3DXMatrixMultiply(&m, &m, &back);
    out[0] = m._11;
    out[1] = m._12;
    out[2] = m._21;
    out[3] = m._22;
}

void QS_RotationFX::DrawEffect(QS_ABRender& renderer) {
    ID3DXEffect* e = effect.Get();
    if (!e) return;
    float transform[4];
    Transform(transform);
    SetEffectFloats(e, "coord_transf", transform, 4);
    float pw, ph;
    RenderPictureSize(pw, ph);
    const D3DXVECTOR3& c = center.Get();
    const float offset[2] = {-CentreFraction(c.x, pw), -CentreFraction(c.y, ph)};
    SetEffectFloats(e, "offset", offset, 2);
    float mix[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Time mode 1 fades through alpha. In the constructor's mode 2 the timeline already drives
    // local time, so alpha stays 1.
    if (timing.timeMode.Get() == 1) mix[3] = TimelineValue();
    SetEffectFloats(e, "mix_color", mix, 4);
    DrawFullFrame(renderer);
}

// --- bend ----------------------------------------------------------------------------------

QS_BendFX::QS_BendFX() { SetSpeedScale(speed, 0.02f); }

void QS_BendFX::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_BendFX", kVersion);
    context.WriteDword(angleA.Get());
    context.WriteDword(angleB.Get());
    context.WriteDword(bendStrength.Get());
    context.WriteInt(motionMode.Get());
    QS_CentralBased::WriteBlock(context);
}

void QS_BendFX::Read(IOF_ReadContext& context, unsigned version) {
    SetRaw(angleA, context.ReadDword());
    SetRaw(angleB, context.ReadDword());
    SetRaw(bendStrength, context.ReadDword());
    motionMode.Load(context.ReadInt());
    if (version < 2) motionMode.Assign(Renumbered(motionMode.Get(), 3));
    context.ReadBlockHeader();
    QS_CentralBased::Read(context);
}

void QS_BendFX::LoadResources(ComPtr<IDirect3DTexture9>* maskHolder) { LoadCentralGrid(*this, maskHolder); }

void QS_BendFX::Animate(float t) {
    QS_FX_Constructor::Animate(t);
    const float a = angleA.Result(), b = angleB.Result();
    // The fixed modes use angleA alone, while the waves swing between -b and a. The timeline is
    // left out because DrawEffect multiplies it in.
    bendAngle = Swing(*this, motionMode.Get(), a, b, -a, a);
}

void QS_BendFX::DrawEffect(QS_ABRender& renderer) {
    ID3DXEffect* e = effect.Get();
    if (!e) return;
    SetCommonConstants(renderer);
    float pw, ph;
    RenderPictureSize(pw, ph);
    const D3DXVECTOR3& c = center.Get();
    const float centre[2] = {CentreFraction(c.x, pw), CentreFraction(c.y, ph)};
    SetEffectFloats(e, "Center", centre, 2);
    SetEffectFloat(e, "Angle", TimelineValue() * bendAngle);
    SetEffectFloat(e, "Bend", bendStrength.Result());
    // The bend draws its region, not the full frame, and so is the one effect here that builds a
    // grid on loading.
    DrawRegion(renderer);
}
