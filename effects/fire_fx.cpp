/*
 * Draws a procedural flame by giving an HLSL effect a pattern, a noise picture and three scroll
 * offsets. LoadResources fetches the pictures, then builds the grid and fills it from the region;
 * until then a new fire has nothing to draw and DrawEffect returns at once. DrawEffect covers that
 * grid and fades with the timeline, while DrawAsEffect covers a caller's mesh at full strength;
 * both set their constants through SetAsEffectConstants and SetColourConstants. The scroll follows
 * the phase that the base class advances in Animate.
 */
#include "effects/fire_fx.h"

#include "core/stream/io_context.h"
#include "scene/document/doc_res_manager.h"
#include "scene/document/doc_view_info.h"
#include "scene/registry/current_device.h"
#include "scene/render/render_context.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_FireFX);

namespace {

const WString kLibrary = u"Parvenna.dll";

// A COLORREF keeps red in its lowest byte, so 0x0000FF becomes (1, 0, 0); the top byte is ignored.
void ColourFloats(COLORREF c, float out[3]) {
    out[0] = float(c & 0xFF) / 255.0f;
    out[1] = float((c >> 8) & 0xFF) / 255.0f;
    out[2] = float((c >> 16) & 0xFF) / 255.0f;
}

// Clip planes off while the fire draws, as they were afterwards.
class ClipPlanesOff {
public:
    ClipPlanesOff() : device_(GetCurrentDevice()) {
        if (!device_) return;
        device_->GetRenderState(D3DRS_CLIPPLANEENABLE, &saved_);
        device_->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    }
    // Runs when the drawing method returns, so the object has to be a named local; a temporary
    // would restore the state before anything is drawn.
    ~ClipPlanesOff() {
        if (device_) device_->SetRenderState(D3DRS_CLIPPLANEENABLE, saved_);
    }

private:
    IDirect3DDevice9* device_;
    DWORD saved_ = 0;
};

}  // namespace

QS_FireFX::QS_FireFX() {
    effectFile = QS_HLSLEffectFile(kDefaultEffectId, kLibrary);
    patternImage = QS_ImageFileLink(kDefaultPatternId, kLibrary);
    noiseImage = QS_ImageFileLink(kDefaultNoiseId, kLibrary);
    speed.SetScale(0.02f);
    speed.SetOffset(0.0f);
    speed.Set(50);
    speed.Recompute();
}

void QS_FireFX::WriteBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_FireFX", kVersion);
    WriteFields(context);
}

// The order has to match Read. The region is not written here because the base block carries it
// from version 3 on.
void QS_FireFX::WriteFields(IOF_WriteContext& context) {
    context.WriteDword(color1.Get());
    context.WriteDword(color2.Get());
    context.WriteInt(mode.Get());
    QS_DocResManager* doc = GetCurrentDocument();
    if (doc) doc->CollectImageLink(patternImage);
    WriteImageFileLink(context, patternImage);
    if (doc) doc->CollectImageLink(noiseImage);
    WriteImageFileLink(context, noiseImage);
    context.WriteDword(density.Get());
    context.WriteDword(brightness.Get());
    context.WriteDword(patternScale.Get());
    QS_FX_Constructor::WriteBlock(context);
}

void QS_FireFX::Read(IOF_ReadContext& context, unsigned version) {
    // The header that gave the version is already consumed. A version 0 or 1 stream goes straight
    // to the base block, and the colours, pictures and strengths keep their present values.
    if (version >= 2) {
        // A base block older than version 3 leaves the region read here alone; a newer one
        // replaces it.
        if (version == 2) ReadMediaQuad(context, region);
        color1.Load(context.ReadDword());
        color2.Load(context.ReadDword());
        mode.Load(context.ReadInt());
        ReadImageFileLink(context, patternImage);
        ReadImageFileLink(context, noiseImage);
        if (version == 2) regionOption.Load(context.ReadInt());
        SetRaw(density, context.ReadDword());
        SetRaw(brightness, context.ReadDword());
        SetRaw(patternScale, context.ReadDword());
    }
    const DWORD baseVersion = context.ReadBlockHeader();
    QS_FX_Constructor::Read(context, baseVersion);
}

void QS_FireFX::LoadResources(ComPtr<IDirect3DTexture9>* maskHolder) {
    QS_FX_Constructor::LoadResources(maskHolder);
    patternTexture = nullptr;
    noiseTexture = nullptr;
    if (QS_DocResManager* doc = GetCurrentDocument()) {
        patternTexture = doc->GetTextureSet(patternImage).CurrentFrame();
        noiseTexture = doc->GetTextureSet(noiseImage).CurrentFrame();
    }
    // 8 x 8 cells give 81 vertices and 128 triangles. UpdateGrid returns without a vertex buffer,
    // so Build has to come first.
    grid.Build(8, 8);
    UpdateGrid();
}

void QS_FireFX::UpdateGrid() {
    if (!grid.vertexBuffer) return;
    // A pattern of no width would stretch the texture coordinate to infinity; such a
    // fire is not drawn (DrawEffect), and its grid stays finite.
    const float k = patternScale.Result();
    const float u = k > 0.0f ? 1.0f / k : 0.0f;
    // A pattern scale of 0.5 gives u = 2, so the horizontal coordinate runs from 0 at corners 0
    // and 1 to 2 at corners 2 and 3.
    const float uv[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {u, 0.0f}, {u, 1.0f}};
    DX_V::PT c[4];
    for (int i = 0; i < 4; ++i) {
        const D3DXVECTOR3& p = region.corners[i].Get();
        c[i] = {p.x, p.y, p.z, uv[i][0], uv[i][1]};
    }
    grid.InterpolateVertices(c[0], c[1], c[2], c[3]);
}

// The effect has to be loaded, which both drawing methods test before calling. Without a render
// context the matrices stay as the effect last had them.
void QS_FireFX::SetAsEffectConstants(const QS_Frame& mesh) {
    ID3DXEffect* e = effect.Get();
    if (RenderContext* context = GetRenderContext()) {
        D3DXMATRIX world, m;
        context->ComposeWorld(&world, mesh.world);
        D3DXMatrixMultiply(&m, &world, &context->view);
        D3DXMatrixMultiply(&m, &m, &context->projection);
        if (D3DXHANDLE h = e->GetParameterByName(nullptr, "WorldViewProj")) e->SetMatrix(h, &m);
        D3DXMatrixMultiply(&m, &context->view, &context->projection);
        if (D3DXHANDLE h = e->GetParameterByName(nullptr, "ViewProj")) e->SetMatrix(h, &m);
    }
    SetEffectTexture(e, "Noise", noiseTexture.Get());
    SetEffectTexture(e, "Pattern", patternTexture.Get());
    // A phase of 2 gives vertical offsets of 2.6, 4.2 and 4.6; the unequal factors keep the three
    // from scrolling in step.
    const float c11[2] = {0.0f, 1.3f * phase}, c12[2] = {0.0f, 2.1f * phase}, c13[2] = {0.0f, 2.3f * phase};
    SetEffectFloats(e, "c11", c11, 2);
    SetEffectFloats(e, "c12", c12, 2);
    SetEffectFloats(e, "c13", c13, 2);
}

void QS_FireFX::SetColourConstants(QS_ABRender& renderer, float v) {
    ID3DXEffect* e = effect.Get();
    float k1[3], c1[3];
    ColourFloats(color2.Get(), k1);
    ColourFloats(color1.Get(), c1);
    // The second constant is a difference, so ColorK1 + ColorK2 gives color1. The default colours
    // give (1, 0, 0) and (0, 1, 0), which add up to yellow.
    const float k2[3] = {c1[0] - k1[0], c1[1] - k1[1], c1[2] - k1[2]};
    SetEffectFloats(e, "ColorK1", k1, 3);
    SetEffectFloats(e, "ColorK2", k2, 3);
    const DocViewInfo& info = GetDocViewInfo();
    const float scale[2] = {info.pictureWidth ? 1.0f / float(info.pictureWidth) : 0.0f,
                            info.pictureHeight ? 1.0f / float(info.pictureHeight) : 0.0f};
    SetEffectFloats(e, "bg_scale_factor", scale, 2);
    SetEffectTexture(e, "Mask", GetMaskTexture()->Get());
    SetEffectTexture(e, "Background", renderer.BackgroundTexture().Get());
    // Brightness fades with the square of the timeline: at v = 0.5 a quarter of it is left.
    SetEffectFloat(e, "Brightness", v * v * brightness.Result());
    // Density slides from -1 at v = 0 to its own value at v = 1; a density of 0.2 at v = 0.5 gives
    // -0.4.
    SetEffectFloat(e, "Density", v * (density.Result() + 1.0f) - 1.0f);
}

void QS_FireFX::DrawEffect(QS_ABRender& renderer) {
    if (!effect || !(patternScale.Result() > 0.0f) || !grid.Drawable()) return;
    ClipPlanesOff clipPlanes;
    SetAsEffectConstants(grid);
    SetColourConstants(renderer, TimelineValue());
    SetEffectTechnique(effect.Get(), "Main");
    renderer.DrawIndexedWithEffect(grid, effect.GetAddressOf());
}

void QS_FireFX::DrawAsEffect(QS_ABRender& renderer, QS_SimpleMesh<DX_V::PT>& mesh) {
    if (!effect) return;
    ClipPlanesOff clipPlanes;
    SetAsEffectConstants(mesh);
    // The flame has no timeline of its own; its colours and strengths are set all the
    // same, or those of a fire item sharing the compiled effect would show.
    SetColourConstants(renderer, 1.0f);
    SetEffectTechnique(effect.Get(), "AsEffect");
    renderer.DrawWithEffect(mesh, effect.GetAddressOf());
}
