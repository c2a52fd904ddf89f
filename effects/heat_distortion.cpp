/*
 * Distorts the picture behind a region with a scrolling bump map. Animate advances the base phase
 * and scrollSpeed together; DrawEffect sets the shared constants, then its own, and calls
 * DrawRegion last, because that draws with whatever the effect holds by then. Write and Read put
 * this class's three values before the base block.
 */
#include "effects/heat_distortion.h"

#include "core/stream/io_context.h"
#include "scene/document/doc_res_manager.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_HeatDistortion);

QS_HeatDistortion::QS_HeatDistortion() = default;

void QS_HeatDistortion::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_HeatDistortion", kVersion);
    context.WriteDword(scrollSpeed.Get());
    context.WriteDword(heatStrength.Get());
    context.WriteDword(bumpScale.Get());
    QS_FX_Constructor::WriteBlock(context);
}

void QS_HeatDistortion::Read(IOF_ReadContext& context, unsigned) {
    scrollSpeed.Ref() = context.ReadDword();
    SetRaw(heatStrength, context.ReadDword());
    SetRaw(bumpScale, context.ReadDword());
    const DWORD version = context.ReadBlockHeader();
    QS_FX_Constructor::Read(context, version);
}

void QS_HeatDistortion::LoadResources(ComPtr<IDirect3DTexture9>* maskHolder) {
    QS_FX_Constructor::LoadResources(maskHolder);
    grid.Build(2, 2);
    UpdateGrid();
    QS_DocResManager* doc = GetCurrentDocument();
    // The bump picture is fixed, so its link is built on the spot and is not written with the
    // item.
    const QS_ImageFileLink bump(kBumpPictureId, u"Parvenna.dll");
    bumpTexture = doc ? ComPtr<IDirect3DTexture9>(doc->GetTextureSet(bump).CurrentFrame()) : nullptr;
}

void QS_HeatDistortion::Animate(float t) {
    QS_FX_Constructor::Animate(t);
    scrollSpeed.Advance(t);
}

void QS_HeatDistortion::DrawEffect(QS_ABRender& renderer) {
    ID3DXEffect* e = effect.Get();
    if (!e) return;
    SetCommonConstants(renderer);
    SetEffectFloat(e, "stenght", heatStrength.Result() * 0.05f);
    const float scroll = Scroll();
    // Opposite signs move the map diagonally: a scroll of 0.25 gives (0.25, -0.25).
    const float offset[2] = {scroll, -scroll};
    SetEffectFloats(e, "Offset", offset, 2);
    const float iw = float(renderer.ImageWidth()), ih = float(renderer.ImageHeight());
    // Height over width corrects for the picture's shape: a scale of 1 on a 1920 x 1080 picture
    // gives (1, 0.5625).
    const float b = bumpScale.Result();
    // Without a picture the bump map keeps its own shape.
    const float bump[2] = {b, iw > 0.0f ? b * ih / iw : b};
    SetEffectFloats(e, "bump_scale", bump, 2);
    SetEffectTexture(e, "Bumpmap", bumpTexture.Get());
    DrawRegion(renderer);
}
