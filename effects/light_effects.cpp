/*
 * Turns a flicker level, computed from the inherited phase, into shader values for a light or a
 * blended colour over the whole picture. Neither class moves the phase itself, so each DrawEffect
 * just combines it with the timeline value and the stored settings. Write and Read mirror each
 * other: own fields first, then the nested base block, whose header Read takes before the base
 * continues.
 */
#include "effects/light_effects.h"

#include <cmath>

#include "core/stream/io_context.h"
#include "core/util/math_util.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_LightFX);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_LightFX_II);

namespace {

const WString kLibrary = u"Parvenna.dll";

// The sine's -1..1 is mapped to 0..1, so phase 0 gives 0.5 and a full cycle takes about 31.4 units
// of phase.
float SineLevel(float phase) { return (std::sin(phase * 0.2f) + 1.0f) * 0.5f; }
// The comparison is strict: at phase 0 the sine level is exactly 0.5, so the light starts off.
float OnOffLevel(float phase) { return SineLevel(phase) > 0.5f ? 1.0f : 0.0f; }
float NoiseLevel(float phase) { return (float(PerlinNoise1D(2, double(phase) * 10.0, 75.0, 0.5)) + 1.0f) * 0.5f; }

}  // namespace

const char* LightBlendTechnique(int blendMode) {
    static const char* const kTechniques[] = {"Blend_Normal", "Blend_Screen", "Blend_ColorDodge", "Linear_Dodge",
                                              "Blend_Sum"};
    // The range test comes before the lookup because a mode can arrive straight from the stream: 4
    // gives "Blend_Sum", while 5 or -1 gives null.
    return blendMode >= 0 && blendMode < 5 ? kTechniques[blendMode] : nullptr;
}

// --- flickering light ------------------------------------------------------------------

QS_LightFX::QS_LightFX() {
    effectFile = QS_HLSLEffectFile(kDefaultEffectId, kLibrary);
    speed.Set(40);
    timing.flags |= 0x1;
    tag = 1;
}

void QS_LightFX::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_LightFX", kVersion);
    context.WriteDword(multiplier.Get());
    context.WriteInt(flickerMode.Get());
    QS_FX_Constructor::WriteBlock(context);
}

void QS_LightFX::Read(IOF_ReadContext& context, unsigned) {
    SetRaw(multiplier, context.ReadDword());
    flickerMode.Load(context.ReadInt());
    const DWORD version = context.ReadBlockHeader();
    QS_FX_Constructor::Read(context, version);
}

// The mode numbers are this class's own: 1 is on/off here but sine in QS_LightFX_II, so sharing
// one mapping would change how stored scenes flicker.
float QS_LightFX::Flicker() const {
    const int mode = flickerMode.Get();
    if (mode == 1) return OnOffLevel(phase);
    if (mode >= 2) return NoiseLevel(phase);
    return SineLevel(phase);
}

void QS_LightFX::DrawEffect(QS_ABRender& renderer) {
    ID3DXEffect* e = effect.Get();
    if (!e) return;
    SetEffectFloat(e, "multiplier", TimelineValue() * (multiplier.Result() * Flicker()));
    DrawFullFrame(renderer);
}

// --- coloured light --------------------------------------------------------------------

void QS_LightFX_II::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_LightFX_II", kVersion);
    context.WriteDword(multiplier.Get());
    context.WriteInt(flickerMode.Get());
    context.WriteInt(blendMode.Get());
    context.WriteDword(color.Get());
    QS_FX_Constructor::WriteBlock(context);
}

void QS_LightFX_II::Read(IOF_ReadContext& context, unsigned version) {
    SetRaw(multiplier, context.ReadDword());
    flickerMode.Load(context.ReadInt());
    blendMode.Load(context.ReadInt());
    color.Load(context.ReadDword());
    const DWORD baseVersion = context.ReadBlockHeader();
    QS_FX_Constructor::Read(context, baseVersion);
    // Both corrections follow the base read, so nothing read there can replace the new effect
    // link. Without the remap an old 3 would select "Linear_Dodge".
    if (version < 2) {
        effectFile.AssignValue(kLibrary, kOlderScenesEffectId);
        if (blendMode.Get() == 3) blendMode.Load(4);
    }
}

void QS_LightFX_II::LoadResources(ComPtr<IDirect3DTexture9>* maskHolder) {
    QS_FX_Constructor::LoadResources(maskHolder);
    grid.Build(2, 2);
    UpdateGrid();
}

float QS_LightFX_II::Flicker() const {
    switch (flickerMode.Get()) {
        case 1: return SineLevel(phase);
        case 2: return OnOffLevel(phase);
        case 3: return NoiseLevel(phase);
        default: return 1.0f;
    }
}

void QS_LightFX_II::DrawEffect(QS_ABRender& renderer) {
    ID3DXEffect* e = effect.Get();
    if (!e) return;
    // A mode with no technique would draw with whichever technique another item of the
    // same compiled effect chose last.
    const char* technique = LightBlendTechnique(blendMode.Get());
    if (!technique || !e->GetTechniqueByName(technique)) return;
    const COLORREF c = color.Get();
    // COLORREF keeps red in its lowest byte: 0x000080FF gives 1.0, 0.502 and 0.0. The fourth value
    // carries the strength: multiplier 0.4, timeline value 0.5 and flicker 1 give 0.2.
    const float blend[4] = {float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                            float((c >> 16) & 0xFF) / 255.0f, multiplier.Result() * TimelineValue() * Flicker()};
    SetEffectFloats(e, "BlendColor", blend, 4);
    SetEffectTexture(e, "Mask", GetMaskTexture()->Get());
    SetEffectTexture(e, "Background", renderer.BackgroundTexture().Get());
    SetEffectTechnique(e, technique);
    renderer.DrawWithEffect(renderer.BackgroundQuad(), effect.GetAddressOf());
}
