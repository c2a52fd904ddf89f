/*
 * Draws three whole-picture water distortions, each as one full-frame shader pass fed from the
 * object's settings. Scaled settings are stored raw, and Result() gives the value used for
 * drawing. Write and Read pass the fields in one fixed order, ahead of the base class's block. The
 * waves and the water also keep a direction vector derived from their angle, which UpdateDirection
 * rebuilds on construction and through callbacks on the settings. Motion comes from the phase, so
 * a frame shows a new time only once Animate has run before DrawEffect.
 */
#include "effects/water_effects.h"

#include <algorithm>
#include <cmath>

#include "core/stream/io_context.h"
#include "scene/document/doc_res_manager.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_WavesFX);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_WaterFX);

namespace {

const WString kLibrary = u"Parvenna.dll";
constexpr float kPi = 3.14159265f;

// A picture 1600 wide and 800 high gives 2; a height of 0 gives 1 instead of a division by zero.
float Aspect(QS_ABRender& renderer) {
    const float h = float(renderer.ImageHeight());
    return h > 0.0f ? float(renderer.ImageWidth()) / h : 1.0f;
}

// 1 / x for a wavelength; the scaled wavelengths have a positive offset, so only a
// hand-set value could be 0.
float Inverse(float x) { return x != 0.0f ? 1.0f / x : 0.0f; }

}  // namespace

// --- underwater ---------------------------------------------------------------------------

QS_UnderwaterFX::QS_UnderwaterFX() {
    effectFile = QS_HLSLEffectFile(kDefaultEffectId, kLibrary);
    speed.Set(25);
}

void QS_UnderwaterFX::WriteBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_UnderwaterFX", kVersion);
    context.WriteDword(amplitude.Get());
    context.WriteDword(wavelength.Get());
    QS_FX_Constructor::WriteBlock(context);
}

void QS_UnderwaterFX::Read(IOF_ReadContext& context) {
    SetRaw(amplitude, context.ReadDword());
    SetRaw(wavelength, context.ReadDword());
    // The base's header sits after this class's fields, so it can only be read here; its version
    // tells the base how to read its body.
    const DWORD version = context.ReadBlockHeader();
    QS_FX_Constructor::Read(context, version);
}

void QS_UnderwaterFX::DrawEffect(QS_ABRender& renderer) {
    ID3DXEffect* e = effect.Get();
    if (!e) return;
    const float f = Inverse(wavelength.Result());
    // Only x takes the aspect. A raw wavelength of 50 scales to 0.002 * 50 + 0.001 = 0.101, so f
    // is about 9.9 and a 2:1 picture gets {19.8, 9.9}.
    const float frequency[2] = {f * Aspect(renderer), f};
    SetEffectFloats(e, "frequency", frequency, 2);
    SetEffectFloat(e, "amplitude", amplitude.Result());
    SetEffectFloat(e, "time", phase * 0.08f);
    DrawFullFrame(renderer);
}

// --- waves --------------------------------------------------------------------------------

QS_WavesFX::QS_WavesFX() {
    effectFile = QS_HLSLEffectFile(kDefaultEffectId, kLibrary);
    speed.Set(25);
    timing.flags |= 0x1;
    tag = 1;
    ConnectCallbacks();
    UpdateDirection();
}

// The controls are left out of the copy because their callbacks point at the source object and its
// settings; the new object connects its own.
QS_WavesFX::QS_WavesFX(const QS_WavesFX& o)
    : QS_FX_Constructor(o),
      amplitude(o.amplitude),
      wavelength(o.wavelength),
      angle(o.angle),
      normalFlag(o.normalFlag),
      direction(o.direction),
      normal(o.normal) {
    ConnectCallbacks();
    UpdateDirection();
}

void QS_WavesFX::ConnectCallbacks() {
    // Both settings lead to the same method, since the normal depends on the angle as well as on
    // the flag.
    controls.Add(new SmartCalbackCtrl<QS_WavesFX>(this, &QS_WavesFX::UpdateDirection, &angle));
    controls.Add(new SmartCalbackCtrl<QS_WavesFX>(this, &QS_WavesFX::UpdateDirection, &normalFlag));
}

// An angle of 90 turns by 270 degrees: the direction becomes (0, -1), and the normal (1, 0), or
// (0, 1) with the flag set.
void QS_WavesFX::UpdateDirection() {
    // The difference is taken in integers first, as stored angles are unsigned.
    const float r = float(int(360 - angle.Get())) * kPi / 180.0f;
    D3DXMATRIX rotation;
    D3DXMatrixRotationZ(&rotation, r);
    const D3DXVECTOR4 x(1.0f, 0.0f, 0.0f, 0.0f);
    const D3DXVECTOR4 n = normalFlag.Get() ? D3DXVECTOR4(-1.0f, 0.0f, 0.0f, 0.0f) : D3DXVECTOR4(0.0f, 1.0f, 0.0f, 0.0f);
    D3DXVec4Transform(&direction, &x, &rotation);
    D3DXVec4Transform(&normal, &n, &rotation);
}

void QS_WavesFX::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_WavesFX", kVersion);
    context.WriteDword(amplitude.Get());
    context.WriteDword(wavelength.Get());
    context.WriteDword(angle.Get());
    context.WriteInt(normalFlag.Get());
    QS_FX_Constructor::WriteBlock(context);
}

void QS_WavesFX::Read(IOF_ReadContext& context, unsigned) {
    SetRaw(amplitude, context.ReadDword());
    SetRaw(wavelength, context.ReadDword());
    angle.Load(context.ReadDword());
    normalFlag.Load(context.ReadInt());
    const DWORD version = context.ReadBlockHeader();
    QS_FX_Constructor::Read(context, version);
}

void QS_WavesFX::DrawEffect(QS_ABRender& renderer) {
    ID3DXEffect* e = effect.Get();
    if (!e) return;
    // The direction is sent negated but the normal is not, so with the flag set both constants
    // hold the same vector.
    const float d[2] = {-direction.x, -direction.y};
    SetEffectFloats(e, "direction", d, 2);
    const float n[2] = {normal.x, normal.y};
    SetEffectFloats(e, "direction_n", n, 2);
    SetEffectFloat(e, "frequency", Inverse(wavelength.Result()));
    SetEffectFloat(e, "amplitude", TimelineValue() * amplitude.Result());
    SetEffectFloat(e, "time", phase * 0.08f);
    DrawFullFrame(renderer);
}

// --- water --------------------------------------------------------------------------------

float WaterSurfaceCurve(float p) {
    // At p = 1 the curve has its pole (m = 1), beyond p = 2 the root of a negative m;
    // towards 0 it tends to 1. The stored raw values reach 0.0001 steps.
    if (!(p > 0.0f)) return 1.0f;
    // The upper bound keeps m above 1 and the divisor positive. For p = 0.5, m is 3 and the result
    // (1.732 + 3) / 2 = 2.366; at the bound it is about 10000. A NaN has already left through the
    // negated test above.
    p = std::min(p, 0.9999f);
    const float m = 2.0f / p - 1.0f;
    return (std::sqrt(m) + m) / (m - 1.0f);
}

QS_WaterFX::QS_WaterFX() {
    effectFile = QS_HLSLEffectFile(kDefaultEffectId, kLibrary);
    bumpImage = QS_ImageFileLink(kDefaultBumpId, kLibrary);
    speed.SetScale(0.02f);
    speed.SetOffset(0.0f);
    speed.Set(50);
    // The scale and offset differ from those the base set up, so the result is recomputed from
    // them: 50 * 0.02 = 1.
    speed.Recompute();
    maskScale.Set(30);
    ConnectCallbacks();
    // The angle starts at 40, while the direction's initial value is that of angle 0.
    UpdateDirection();
}

// The bump texture and its transform are not copied: a clone has no texture until LoadResources
// and a zero transform until Animate.
QS_WaterFX::QS_WaterFX(const QS_WaterFX& o)
    : QS_FX_Constructor(o),
      surfaceFactor(o.surfaceFactor),
      bumpAmount(o.bumpAmount),
      waveDrift(o.waveDrift),
      waveLength(o.waveLength),
      angle(o.angle),
      shadows(o.shadows),
      lightHeight(o.lightHeight),
      color(o.color),
      bumpImage(o.bumpImage),
      direction(o.direction) {
    ConnectCallbacks();
    UpdateDirection();
}

void QS_WaterFX::ConnectCallbacks() {
    controls.Add(new SmartCalbackCtrl<QS_WaterFX>(this, &QS_WaterFX::UpdateDirection, &angle));
}

void QS_WaterFX::UpdateDirection() {
    D3DXMATRIX rotation;
    // The remainder keeps large stored angles precise in float: 400 gives the same direction as
    // 40, about (0.766, 0.643).
    D3DXMatrixRotationZ(&rotation, float(angle.Get() % 360u) * kPi / 180.0f);
    const D3DXVECTOR4 x(1.0f, 0.0f, 0.0f, 0.0f);
    D3DXVec4Transform(&direction, &x, &rotation);
}

void QS_WaterFX::Write(IOF_WriteContext& context) {
    // The document gets the link before anything is written; without a current document the link
    // is still written.
    if (QS_DocResManager* doc = GetCurrentDocument()) doc->CollectImageLink(bumpImage);
    context.WriteBlockHeader("QS_WaterFX", kVersion);
    context.WriteDword(surfaceFactor.Get());
    context.WriteDword(bumpAmount.Get());
    context.WriteDword(waveDrift.Get());
    context.WriteDword(waveLength.Get());
    context.WriteDword(angle.Get());
    context.WriteDword(shadows.Get());
    context.WriteDword(lightHeight.Get());
    context.WriteDword(color.Get());
    WriteImageFileLink(context, bumpImage);
    QS_FX_Constructor::WriteBlock(context);
}

void QS_WaterFX::Read(IOF_ReadContext& context, unsigned) {
    SetRaw(surfaceFactor, context.ReadDword());
    SetRaw(bumpAmount, context.ReadDword());
    SetRaw(waveDrift, context.ReadDword());
    SetRaw(waveLength, context.ReadDword());
    angle.Load(context.ReadDword());
    SetRaw(shadows, context.ReadDword());
    SetRaw(lightHeight, context.ReadDword());
    color.Load(context.ReadDword());
    ReadImageFileLink(context, bumpImage);
    const DWORD version = context.ReadBlockHeader();
    QS_FX_Constructor::Read(context, version);
}

void QS_WaterFX::LoadResources(ComPtr<IDirect3DTexture9>* maskHolder) {
    // Cleared first, so that a reload without a document does not keep the previous texture.
    bumpTexture = nullptr;
    if (QS_DocResManager* doc = GetCurrentDocument()) bumpTexture = doc->GetTextureSet(bumpImage).CurrentFrame();
    QS_FX_Constructor::LoadResources(maskHolder);
}

void QS_WaterFX::Animate(float t) {
    // The base goes first because the angle below is taken from the phase it advances.
    QS_FX_Constructor::Animate(t);
    const float u = phase * 0.5f * 9.0f, b = bumpAmount.Result();
    // A 2 x 2 rotation by u = 4.5 * phase radians, scaled by the bump amount and stored row by
    // row. At phase 0 it is {b, 0, 0, b}.
    bumpTransform[0] = b * std::cos(u);
    bumpTransform[1] = -b * std::sin(u);
    bumpTransform[2] = b * std::sin(u);
    bumpTransform[3] = b * std::cos(u);
}

void QS_WaterFX::DrawEffect(QS_ABRender& renderer) {
    ID3DXEffect* e = effect.Get();
    if (!e) return;
    const float p = surfaceFactor.Result();
    SetEffectTexture(e, "BumpMap", bumpTexture.Get());
    SetEffectFloats(e, "BampTrans", bumpTransform, 4);
    const float p1[3] = {p - 1.0f, -1.0f, p - 1.0f};
    SetEffectFloats(e, "P1", p1, 3);
    const float p2[3] = {1.0f, WaterSurfaceCurve(p), 1.0f};
    SetEffectFloats(e, "P2", p2, 3);
    SetEffectFloat(e, "Time", phase * 2.0f);
    // The wavelength divides while the drift multiplies. The wavelength's offset of 0.001 keeps
    // the divisor above 0: raw 0 gives k1 = -500, and the default raw 20 gives 0.011 and about
    // -45.5.
    const float k1 = -0.5f / waveLength.Result(), k2 = -0.5f * waveDrift.Result();
    const float d1[2] = {direction.x * k1, direction.y * k1};
    SetEffectFloats(e, "Direction1", d1, 2);
    const float d2[2] = {direction.x * k2, direction.y * k2};
    SetEffectFloats(e, "Direction2", d2, 2);
    SetEffectFloat(e, "Shadows", shadows.Result());
    // The fixed x and y keep the length at sqrt(5) or more, so normalising never meets a zero
    // vector, even at light height 0.
    D3DXVECTOR3 half(1.0f, 2.0f, lightHeight.Result());
    D3DXVec3Normalize(&half, &half);
    const float vhalf[3] = {half.x, half.y, half.z};
    SetEffectFloats(e, "Vhalf", vhalf, 3);
    const COLORREF c = color.Get();
    // A COLORREF holds red in its low byte, so 0x0000FF becomes (1, 0, 0).
    const float rgb[3] = {float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float((c >> 16) & 0xFF) / 255.0f};
    SetEffectFloats(e, "Color", rgb, 3);
    DrawFullFrame(renderer);
}
