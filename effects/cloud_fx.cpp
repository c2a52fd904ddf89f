/*
 * Draws a cloud picture in perspective over the effect's region, coloured with two colours and
 * moved by the phase. Loading fetches the picture's frames and builds the grid; UpdateGrid places
 * the grid on the region's corners and works out which part of the document it covers. DrawEffect
 * then passes these on with the projection's constants. UpdateGrid has to run again when the
 * corners or the document size change, as drawing uses its stored results.
 */
#include "effects/cloud_fx.h"

#include "core/stream/io_context.h"
#include "scene/document/doc_res_manager.h"
#include "scene/document/doc_view_info.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_CloudFX);

namespace {

void SetColour3(ID3DXEffect* e, const char* name, COLORREF c) {
    // A COLORREF holds red in its lowest byte: 0x00FF8000 gives red 0, green 128 / 255 and blue 1.
    const float rgb[3] = {float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float((c >> 16) & 0xFF) / 255.0f};
    SetEffectFloats(e, name, rgb, 3);
}

float Fraction(float v, float size) { return size > 0.0f ? v / size : 0.0f; }

}  // namespace

// --- projection --------------------------------------------------------------------------

void CloudProjection::Write(IOF_WriteContext& context) {
    // These six values have no header of their own and lie inside the cloud block. The reserved
    // ones must be written and read too, or what follows would be read from the wrong place.
    context.WriteDword(perspective.Get());
    context.WriteDword(horizon.Get());
    context.WriteDword(shift.Get());
    context.WriteInt(flip.Get());
    context.WriteDword(reserved1.Get());
    context.WriteDword(reserved2.Get());
}

void CloudProjection::Read(IOF_ReadContext& context) {
    perspective.Set(context.ReadDword());
    horizon.Set(context.ReadDword());
    shift.Set(context.ReadDword());
    flip.Load(context.ReadInt());
    reserved1.Set(context.ReadDword());
    reserved2.Set(context.ReadDword());
}

void CloudProjection::SetConstants(ID3DXEffect* e) const {
    // The perspective's offset of 1 keeps P at 1 or more: no division by 0.
    const float p = perspective.Result(), q = horizon.Result(), r = shift.Result();
    // Raw settings of 0 give P = 1 and Q = 0, hence 0, 1 and 0: no perspective. With perspective
    // raw 50 and horizon raw 2, P = 2 and Q = 0.5, which gives 0.5, 1.25 and 0.5.
    SetEffectFloat(e, "PX_Transform", (p - 1.0f) / p);
    SetEffectFloat(e, "PY_TransformH", q / p + 1.0f);
    SetEffectFloat(e, "PY_TransformZ", q);
    const float flipped[4] = {1.0f, -1.0f, -r, 1.0f};
    const float upright[4] = {1.0f, 1.0f, -r, 0.0f};
    SetEffectFloats(e, "tex_shift", flip.Get() ? flipped : upright, 4);
}

// --- clouds --------------------------------------------------------------------------------

QS_CloudFX::QS_CloudFX() {
    speed.SetScale(0.001f);
    speed.SetOffset(0.0f);
    speed.Recompute();
    maskScale.SetScale(0.008f);
    maskScale.Recompute();
}

void QS_CloudFX::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_CloudFX", kVersion);
    context.WriteDword(color1.Get());
    context.WriteDword(color2.Get());
    WriteImageFileLink(context, picture);
    WriteImageFileLink(context, picture2);
    context.WriteDword(threshold.Get());
    context.WriteDword(density.Get());
    projection.Write(context);
    QS_DirectionBased::WriteBlock(context);
}

void QS_CloudFX::Read(IOF_ReadContext& context, unsigned) {
    color1.Load(context.ReadDword());
    color2.Load(context.ReadDword());
    ReadImageFileLink(context, picture);
    ReadImageFileLink(context, picture2);
    SetRaw(threshold, context.ReadDword());
    SetRaw(density, context.ReadDword());
    projection.Read(context);
    context.ReadBlockHeader();
    QS_DirectionBased::Read(context);
}

void QS_CloudFX::LoadResources(ComPtr<IDirect3DTexture9>* maskHolder) {
    QS_DocResManager* doc = GetCurrentDocument();
    // Without a document an empty set replaces the old frames, so none stay from an earlier load.
    pictureFrames = doc ? doc->GetTextureSet(picture) : TextureSet();
    QS_FX_Constructor::LoadResources(maskHolder);
    grid.Build(2, 2);
    UpdateGrid();
}

void QS_CloudFX::UpdateGrid() {
    const DocViewInfo& info = GetDocViewInfo();
    const float w = float(info.pictureWidth), h = float(info.pictureHeight);
    // Corners 1 to 3 span the width and 3 to 4 the height. In an 800 x 600 picture, a region from
    // (200, 150) to (600, 450) gives the shifts 0.5, 0.25, 0.5, 0.25: extent, then start, for x
    // and for y.
    const D3DXVECTOR3& c1 = region.corners[0].Get();
    const D3DXVECTOR3& c2 = region.corners[1].Get();
    const D3DXVECTOR3& c3 = region.corners[2].Get();
    const D3DXVECTOR3& c4 = region.corners[3].Get();
    // Without a document there is no size to take fractions of.
    maskTexShift[0] = Fraction(c3.x - c1.x, w);
    maskTexShift[1] = Fraction(c1.x, w);
    maskTexShift[2] = Fraction(c4.y - c3.y, h);
    maskTexShift[3] = Fraction(c1.y, h);
    // The shifts above are set even without a vertex buffer; only the vertices need one.
    if (!grid.vertexBuffer) return;
    grid.InterpolateVertices({c1.x, c1.y, c1.z, 0.0f, 0.0f}, {c2.x, c2.y, c2.z, 0.0f, 1.0f},
                             {c3.x, c3.y, c3.z, 1.0f, 0.0f}, {c4.x, c4.y, c4.z, 1.0f, 1.0f});
}

void QS_CloudFX::DrawEffect(QS_ABRender& renderer) {
    ID3DXEffect* e = effect.Get();
    if (!e) return;
    SetEffectTexture(e, "Mask", GetMaskTexture()->Get());
    SetEffectTexture(e, "Background", pictureFrames.CurrentFrame());
    // The first two are the cloud's (aspect / m, 1 / m); the z and w the base gives every
    // region, so that none is left from another item of the same effect.
    float scale[4];
    ScaleConstant(renderer, scale);
    SetEffectFloats(e, "Scale", scale, 4);
    SetEffectFloat(e, "Threshold", threshold.Result());
    SetEffectFloat(e, "Density", density.Result());
    SetColour3(e, "ColorK1", color1.Get());
    SetColour3(e, "ColorK2", color2.Get());
    // This is the whole displacement so far, not a rate: it grows with the phase, negated on both
    // axes.
    const float velocity[2] = {-direction.x * phase, -direction.y * phase};
    SetEffectFloats(e, "Velocity", velocity, 2);
    SetEffectFloats(e, "mask_tex_shift", maskTexShift, 4);
    projection.SetConstants(e);
    DrawRegion(renderer);
}
