/*
 * Draws a waterfall over the region's grid as an optional noise pass followed by one pass per wave
 * layer. LoadResources fixes the number of layers and builds the grid, Animate turns the phase
 * into each layer's shift and translucency, and DrawEffect only sends those values to the shader.
 * A changed layer count therefore shows only after the next LoadResources.
 */
#include "effects/waterfall.h"

#include <cmath>

#include "core/stream/io_context.h"
#include "scene/document/doc_res_manager.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_WaterfallFX);

QS_WaterfallFX::QS_WaterfallFX() {
    strength.SetScale(0.004f);
    strength.SetOffset(0.0f);
    strength.Recompute();
    speed.SetScale(0.02f);
    speed.SetOffset(0.0f);
    speed.Recompute();
}

void QS_WaterfallFX::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_WaterfallFX", kVersion);
    context.WriteDword(opacity.Get());
    context.WriteDword(layerCount.Get());
    context.WriteDword(noiseAmplitude.Get());
    // No calculation here uses this value, but it must keep its place, as the fields are read back
    // by position.
    context.WriteDword(reservedValue.Get());
    context.WriteDword(threshold.Get());
    WriteImageFileLink(context, noiseMap);
    context.WriteDword(baseColor.Get());
    context.WriteInt(hidden.Get());
    QS_DirectionBased::WriteBlock(context);
}

void QS_WaterfallFX::Read(IOF_ReadContext& context, unsigned) {
    SetRaw(opacity, context.ReadDword());
    layerCount.Load(context.ReadDword());
    SetRaw(noiseAmplitude, context.ReadDword());
    SetRaw(reservedValue, context.ReadDword());
    SetRaw(threshold, context.ReadDword());
    ReadImageFileLink(context, noiseMap);
    baseColor.Load(context.ReadDword());
    hidden.Load(context.ReadInt());
    // The version is not needed by the base's Read, but the header must be consumed for the body
    // to start at the right place.
    context.ReadBlockHeader();
    QS_DirectionBased::Read(context);
}

void QS_WaterfallFX::LoadResources(ComPtr<IDirect3DTexture9>* maskHolder) {
    // The bound applies to the working layers only; the setting keeps its stored count and is
    // written back unchanged.
    layers.resize(std::min(layerCount.Get(), kMaxWaterfallLayers));
    noiseTexture = nullptr;
    if (QS_DocResManager* doc = GetCurrentDocument()) noiseTexture = doc->GetTextureSet(noiseMap).CurrentFrame();
    QS_FX_Constructor::LoadResources(maskHolder);
    grid.Build(2, 2);
    UpdateGrid();
}

void QS_WaterfallFX::Animate(float t) {
    QS_FX_Constructor::Animate(t);
    const float s = strength.Result(), dx = direction.x, dy = direction.y;
    const float n = float(layers.size());
    float p = phase;
    for (WaterfallLayer& layer : layers) {
        // The layers are spread evenly over one cycle: with 4 layers and phase 0.1, f is 0.1,
        // 0.35, 0.6 and 0.85.
        const float f = p - std::trunc(p);
        layer.shiftX = -(dx * f * s);
        layer.shiftY = -(dy * f * s);
        // A triangle over the cycle, 0 at both ends and 1 at f = 0.5, so a layer's value is near 0
        // when its shift jumps back to the start. For f = 0.35 the factor is 0.7.
        layer.translucency = (1.0f - std::fabs(2.0f * f - 1.0f)) * opacity.Result();
        // With no layers the loop body never runs, so n = 0 is not divided by.
        p = p + 1.0f / n;
    }
    const float m = maskScale.Result();
    noiseShift[0] = -(dx * 0.1f * phase / m);
    noiseShift[1] = -(dy * 0.1f * phase / m);
}

void QS_WaterfallFX::DrawEffect(QS_ABRender& renderer) {
    ID3DXEffect* e = effect.Get();
    if (!e) return;
    SetEffectTexture(e, "Mask", GetMaskTexture()->Get());
    SetEffectTexture(e, "Background", renderer.BackgroundTexture().Get());
    // The textures above are set even for a hidden waterfall; only the drawing is skipped.
    if (hidden.Get() != 0 || !grid.Drawable()) return;
    // Set for the waves too, whether or not the noise pass runs: another waterfall of the
    // same compiled effect would otherwise leave its own.
    const float h = float(renderer.ImageHeight());
    const float m = maskScale.Result();
    const float bump[2] = {h > 0.0f ? float(renderer.ImageWidth()) / h / m : 1.0f / m, 1.0f / m};
    SetEffectFloats(e, "bump_scale", bump, 2);
    // The raw setting is tested, so 0 saves the whole pass.
    if (noiseAmplitude.Get() > 0) {
        SetEffectTexture(e, "NoiseMap", noiseTexture.Get());
        SetEffectTechnique(e, "Noise");
        SetEffectFloats(e, "noise_shift", noiseShift, 2);
        SetEffectFloat(e, "noise_amplitude", noiseAmplitude.Result());
        renderer.DrawIndexedWithEffect(grid, effect.GetAddressOf());
    }
    if (layers.empty()) return;
    SetEffectTechnique(e, "ColorWaves");
    const COLORREF c = baseColor.Get();
    const float color[3] = {float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float((c >> 16) & 0xFF) / 255.0f};
    SetEffectFloats(e, "base_color", color, 3);
    SetEffectFloat(e, "treshold", threshold.Result());
    // The constants are shared by the layers, so each draw must directly follow its own shift and
    // translucency.
    for (const WaterfallLayer& layer : layers) {
        const float shift[2] = {layer.shiftX, layer.shiftY};
        SetEffectFloats(e, "shift", shift, 2);
        SetEffectFloat(e, "transluency", layer.translucency);
        renderer.DrawIndexedWithEffect(grid, effect.GetAddressOf());
    }
}
