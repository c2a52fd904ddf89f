/*
 * Advances a simulated water surface and draws a texture through it. UpdateCamera adds drops and
 * steps the waves; drawing only uses the vertices that step left. Outside mode 1, BeginFrame draws
 * the surface with the picture. In mode 1 the base class starts the frame there, and EndFrame pops
 * the rendered frame and draws the surface with it. The wave settings are copied into the grid by
 * RestoreDeviceObjects and its size by RebuildGrid, so a changed value shows only once these run
 * again.
 */
#include "backgrounds/water_ring_light.h"

#include <algorithm>
#include <cmath>

#include "core/stream/io_context.h"
#include "scene/document/doc_res_manager.h"
#include "scene/registry/current_device.h"
#include "scene/render/render_context.h"
#include "scene/render/render_target_pair.h"

ORV_REGISTER_CLASS(QS_2D_Light, QS_WaterRingLight);

namespace {

// The surface's simulation diverges for a kept velocity of 1 or more, and grows wild
// long before its time step reaches the stability limit (about 7.6): the settings'
// ranges end at damping 0.999 and a step of 3 (raw values of 100).
constexpr float kMaxDamping = 0.999f;
constexpr float kMaxTimeStep = 3.0f;

void SetLighting(bool on) {
    if (IDirect3DDevice9* d = GetCurrentDevice()) {
        d->SetRenderState(D3DRS_LIGHTING, on);
        d->SetRenderState(D3DRS_SPECULARENABLE, on);
    }
}

// With lighting on, the fixed pipeline would compute the batches' colours from the water's light.
// The guard leaves the specular state alone, and its destructor writes TRUE whatever the state was
// on entry.
class LightingOff {
public:
    LightingOff() {
        if (IDirect3DDevice9* d = GetCurrentDevice()) d->SetRenderState(D3DRS_LIGHTING, FALSE);
    }
    ~LightingOff() {
        if (IDirect3DDevice9* d = GetCurrentDevice()) d->SetRenderState(D3DRS_LIGHTING, TRUE);
    }
};

}  // namespace

// A turn of -90 degrees about X makes the camera look down -Y, with world -Z up on the screen. The
// eye is written in after the turn, so it is not rotated itself. The inverse takes world to camera
// space: a point at height 0 lands at z = -120. The projection starts as the identity because
// ApplyView can return without computing one.
QS_WaterRingLight::QS_WaterRingLight() {
    D3DXMatrixIdentity(&gridWorld_);
    D3DXMatrixRotationX(&camera_matrix_, -3.14159265f / 2.0f);
    camera_matrix_._41 = kEye[0], camera_matrix_._42 = kEye[1], camera_matrix_._43 = kEye[2];
    D3DXMatrixInverse(&view_, nullptr, &camera_matrix_);
    D3DXMatrixIdentity(&projection_);
}

// Read takes the values back in exactly this order and they carry no names, so a changed layout
// needs a new kVersion and a branch there.
void QS_WaterRingLight::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_WaterRingLight", kVersion);
    context.WriteDword(rippleSpeed.Get());
    context.WriteDword(rowDensity.Get());
    context.WriteDword(density.Get());
    context.WriteDword(dropStrength.Get());
    context.WriteDword(damping.Get());
    context.WriteDword(refractionDepth.Get());
    context.WriteDword(dropRate.Get());
    context.WriteDword(specularLevel.Get());
    context.WriteDword(specularPower.Get());
    context.WriteInt(mode.Get());
    QS_2D_Light::Write(context);
}

bool QS_WaterRingLight::Read(IOF_ReadContext& context, unsigned version) {
    // A version 1 block holds only the mode ahead of the base block; the nine other settings keep
    // their values.
    if (version > 1) {
        rippleSpeed.Load(context.ReadDword());
        rowDensity.Load(context.ReadDword());
        density.Load(context.ReadDword());
        dropStrength.Load(context.ReadDword());
        damping.Load(context.ReadDword());
        refractionDepth.Load(context.ReadDword());
        dropRate.Set(context.ReadDword());
        specularLevel.Set(context.ReadDword());
        specularPower.Set(context.ReadDword());
    }
    mode.Load(context.ReadInt());
    const DWORD baseVersion = context.ReadBlockHeader();
    return QS_2D_Light::Read(context, baseVersion);
}

// --- Settings to grid values -----------------------------------------------------------

float QS_WaterRingLight::GridTimeStep() const {
    return std::min(1.0f + 0.02f * float(rippleSpeed.Get()), kMaxTimeStep);
}

// Raw 0 to 100 maps to 0.1 to 0.8, so the strength never reaches zero; the default 50 gives 0.45.
float QS_WaterRingLight::GridDropStrength() const { return float(dropStrength.Get()) * 0.01f * 0.7f + 0.1f; }

float QS_WaterRingLight::GridDamping() const {
    const unsigned v = damping.Get();
    // Two slopes meet at 50. Below it a unit adds 0.0018 (0 gives 0.9, 49 gives 0.9882); from
    // there it adds 0.00018 (50 gives 0.99, 100 gives 0.999), so the setting is finer near the
    // limit. The unsigned subtraction cannot wrap, as v is at least 50 in that branch.
    const float d = v < 50 ? float(v) * 0.09f * 0.02f + 0.9f : float(v - 50) * 0.009f * 0.02f + 0.99f;
    return std::min(d, kMaxDamping);
}

float QS_WaterRingLight::GridRefractionDepth() const { return float(refractionDepth.Get()) * 0.01f; }

float QS_WaterRingLight::PictureAspect() const {
    const UINT w = quad_.picture.width, h = quad_.picture.height;
    return w > 0 && h > 0 ? float(h) / float(w) : 1.0f;
}

void QS_WaterRingLight::RebuildGrid() {
    // The width follows the picture's shape: 1600 x 1200 has an aspect of 0.75 and gives 40 x 30
    // units. Resize flattens the water, so every call loses the ripples under way, and the drop
    // starts new ones.
    grid_.Resize(1.0f + 0.01f * float(density.Get()), 30.0f / PictureAspect(), 30.0f,
                 1.0f + 0.01f * float(rowDensity.Get()));
    grid_.AddDrop();
}

void QS_WaterRingLight::SetLightAndMaterial(IDirect3DDevice9* d) {
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = lightColor_;
    light.Specular = {1.0f, 1.0f, 1.0f, 0.0f};
    light.Direction = lightDirection_;
    d->SetLight(0, &light);
    d->LightEnable(0, TRUE);
    D3DMATERIAL9 material{};
    // Black diffuse and no ambient or emissive part leave the highlight as the only light gained.
    // Direct3D adds it after the texture stages, so it shows although they pass the texture alone.
    material.Diffuse = {0.0f, 0.0f, 0.0f, 1.0f};
    const float level = specularLevel.Result();
    material.Specular = {level, level, level, 0.0f};
    material.Power = specularPower.Result();
    d->SetMaterial(&material);
}

// --- Device objects ----------------------------------------------------------------------

void QS_WaterRingLight::RestoreDeviceObjects() {
    QS_2D_Light::RestoreDeviceObjects();
    grid_.BuildRefractionTable();
    D3DXMatrixRotationX(&camera_matrix_, -3.14159265f / 2.0f);
    camera_matrix_._41 = kEye[0], camera_matrix_._42 = kEye[1], camera_matrix_._43 = kEye[2];
    D3DXMatrixInverse(&view_, nullptr, &camera_matrix_);
    grid_.timeStep = GridTimeStep();
    grid_.dropStrength = GridDropStrength();
    grid_.damping = GridDamping();
    grid_.refractionDepth = GridRefractionDepth();
    RebuildGrid();
    if (IDirect3DDevice9* d = GetCurrentDevice()) SetLightAndMaterial(d);
}

void QS_WaterRingLight::SetRenderStates() {
    if (IDirect3DDevice9* d = GetCurrentDevice()) {
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        SetLightAndMaterial(d);
        d->SetFVF(D3DFVF_XYZ);
        d->SetTransform(D3DTS_VIEW, &view_);
        d->SetTransform(D3DTS_WORLD, &gridWorld_);
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
        d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
        for (DWORD s = 0; s < 2; ++s) {
            d->SetTextureStageState(s, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            d->SetTextureStageState(s, D3DTSS_COLORARG2, D3DTA_CURRENT);
            d->SetTextureStageState(s, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
            d->SetTextureStageState(s, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            d->SetTextureStageState(s, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
            d->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, 0);
        }
        d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        // Refraction can push texture coordinates past 0 or 1 near the rim. Mirroring then shows
        // nearby content, where wrapping would bring in the opposite edge.
        d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
        d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_MIRROR);
    }
    RebuildGrid();
    ApplyView(currentView_);
    if (QS_DocResManager* doc = GetCurrentDocument()) doc->ResetDeviceObjects();
    // The pair is made when the first frame is drawn off-screen, as for every light.
    targets_.ReleaseTextures();
    targetsTried_ = false;
}

void QS_WaterRingLight::ReleaseDeviceObjects() {
    QS_2D_Light::ReleaseDeviceObjects();
    grid_.ReleaseBuffers();
}

// --- View --------------------------------------------------------------------------------

const DocViewInfo& QS_WaterRingLight::ApplyView(const ViewQuad& view) {
    if (view.Width() == 0.0f || view.Height() == 0.0f) return GetDocViewInfo();
    QS_2D_Light::ApplyView(view);
    const UINT pw = quad_.picture.width, ph = quad_.picture.height;
    D3DSURFACE_DESC target{};
    GetRenderTargetDesc(&target);
    // A picture or target without a size keeps the projection it has.
    if (pw == 0 || ph == 0 || target.Width == 0 || target.Height == 0) return GetDocViewInfo();
    // The projection spans the whole target in surface units, at the picture's own pixel scale and
    // with the picture at the top left. For a picture of 800 x 600 on a target of 1600 x 600, a is
    // 20, c is 40 and e is 15: x runs from -20 to 60 and y from -15 to 15, so the 40 units of
    // surface fill the left half.
    const float a = 15.0f / PictureAspect();
    const float c = float(target.Width) / float(pw) * a;
    const float e = float(target.Height) / float(ph) * 15.0f;
    D3DXMatrixOrthoOffCenterRH(&projection_, -a, 2.0f * c - a, 15.0f - 2.0f * e, 15.0f, -1.0f, 2000.0f);
    if (IDirect3DDevice9* d = GetCurrentDevice()) d->SetTransform(D3DTS_PROJECTION, &projection_);
    return GetDocViewInfo();
}

void QS_WaterRingLight::PlaceAgain(int placement) {
    picturePosition_ = placement;
    camera_.PlacePicture(currentView_, quad_.picture, placement, false);
    QS_2D_Light::ApplyView(currentView_);
    ApplyView(currentView_);
}

const DocViewInfo& QS_WaterRingLight::SetPicturePosition(int placement) {
    PlaceAgain(placement);
    return GetDocViewInfo();
}

// The base call comes first, so that PlaceAgain, through ApplyView, measures the target then in
// use.
void QS_WaterRingLight::PushRenderTarget() {
    QS_2D_Light::PushRenderTarget();
    if (mode.Get() != 1) PlaceAgain(0);
}

ComPtr<IDirect3DTexture9> QS_WaterRingLight::PopRenderTarget(bool clear) {
    if (mode.Get() != 1) PlaceAgain(1);
    return QS_2D_Light::PopRenderTarget(clear);
}

// --- Time and frame ----------------------------------------------------------------------

void QS_WaterRingLight::UpdateCamera(float t) {
    camera_.Update(t);
    // Time has gone back: without this, no drop would fall until t had passed the old drop time
    // again.
    if (t < lastDrop_) lastDrop_ = t;
    const float rate = dropRate.Result();
    // A rate of 0 stops the timed drops and must not reach the division. At a rate of 0.5 a drop
    // falls once more than 2 time units have passed. lastDrop_ takes t itself, so a long gap
    // brings one drop, not a burst.
    if (rate > 0.0f && t - lastDrop_ > 1.0f / rate) {
        grid_.AddDrop();
        lastDrop_ = t;
    }
    // One step per call, however far t has moved, so the waves keep pace with the calls and not
    // with the clock.
    grid_.Step(kEye);
}

void QS_WaterRingLight::DrawRipples(IDirect3DTexture9* texture) {
    IDirect3DDevice9* d = GetCurrentDevice();
    RenderContext* context = GetRenderContext();
    if (!d || !context) return;
    DWORD clipPlanes = 0;
    d->GetRenderState(D3DRS_CLIPPLANEENABLE, &clipPlanes);
    d->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    ApplyView(currentView_);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    D3DXMATRIX c;
    context->ComposeWorld(&c, gridWorld_);
    D3DXMatrixMultiply(&c, &c, &context->view);
    const float pw = float(quad_.picture.width), ph = float(quad_.picture.height);
    // The camera's shift in picture fractions; none for a degenerate placement.
    const float sx = c._11 != 0.0f && pw > 0.0f ? c._41 / c._11 / pw : 0.0f;
    const float sy = c._22 != 0.0f && ph > 0.0f ? c._42 / c._22 / ph : 0.0f;
    // The shift goes into t1 in surface units instead. With _41 = 160, _11 = 2, a picture 800 wide
    // and w = 40, sx is 0.1 and t1 moves x by 20 + 4 = 24.
    c._41 = 0.0f;
    c._42 = 0.0f;
    const float w = grid_.Width(), h = grid_.Height();
    D3DXMATRIX t1, t2, world;
    D3DXMatrixTranslation(&t1, w / 2.0f + w * sx, 0.0f, h / 2.0f + h * sy);
    D3DXMatrixTranslation(&t2, -w / 2.0f, h / 2.0f, 0.0f);
    // Vectors are rows, so the factors apply from left to right: t1 brings the corner of a centred
    // surface to the origin, view_ turns it to face the viewer, c scales it about that corner, and
    // t2 puts the corner at (-w/2, h/2), the top left of ApplyView's projection. Scaling before t1
    // would move the corner.
    D3DXMatrixMultiply(&world, &t1, &view_);
    D3DXMatrixMultiply(&world, &world, &c);
    D3DXMatrixMultiply(&world, &world, &t2);
    d->SetTransform(D3DTS_WORLD, &world);
    // The world matrix already contains view_, so the view slot gets gridWorld_, which stays the
    // identity. The light direction is therefore taken in the turned space and stays fixed to the
    // screen.
    d->SetTransform(D3DTS_VIEW, &gridWorld_);
    d->SetTransform(D3DTS_PROJECTION, &projection_);
    d->SetTexture(0, texture);
    grid_.Draw();
    d->SetRenderState(D3DRS_CLIPPLANEENABLE, clipPlanes);
}

void QS_WaterRingLight::BeginFrame(bool keep) {
    IDirect3DDevice9* d = GetCurrentDevice();
    SetLighting(true);
    if (mode.Get() == 1) {
        if (d) {
            d->SetRenderState(D3DRS_LIGHTING, FALSE);
            d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
            d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
            d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
        }
        QS_2D_Light::BeginFrame(keep);
    } else {
        // The surface covers the picture only: what lies beside it starts black.
        if (d && !keep) d->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
        DrawRipples(quad_.bound.Get());
    }
    SetLighting(false);
}

void QS_WaterRingLight::EndFrame(bool keep) {
    SetLighting(true);
    if (mode.Get() == 1) {
        // The pop must come before the draw: a texture cannot be read while it is still the render
        // target.
        const ComPtr<IDirect3DTexture9> frame = PopRenderTarget(true);
        // Without a frame (no off-screen target could be made) it was drawn on the screen.
        if (frame) DrawRipples(frame.Get());
    }
    if (!keep)
        if (RenderContext* context = GetRenderContext()) context->DrawBars();
    SetLighting(false);
}

// --- Renderer services ---------------------------------------------------------------------

void QS_WaterRingLight::DrawQuadRange(QS_IndexedMesh<DX_V::PCT>& batch, ID3DXEffect** effect, int first, int count) {
    LightingOff off;
    QS_2D_Light::DrawQuadRange(batch, effect, first, count);
}

void QS_WaterRingLight::DrawMeshBatches(MeshBatch& batch) {
    LightingOff off;
    QS_2D_Light::DrawMeshBatches(batch);
}

void QS_WaterRingLight::DrawSpriteArray(SpriteArrayDrawable& sprites) {
    LightingOff off;
    QS_2D_Light::DrawSpriteArray(sprites);
}

void QS_WaterRingLight::DrawMeshInstances(MeshBatch& batch) {
    LightingOff off;
    QS_2D_Light::DrawMeshInstances(batch);
}

void QS_WaterRingLight::DrawOverlayQuad(ColoredScreenQuad* quad) {
    QS_2D_Light::DrawOverlayQuad(quad);
    if (IDirect3DDevice9* d = GetCurrentDevice()) d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

void QS_WaterRingLight::DrawScreenQuad(TexturedScreenQuad& quad) {
    IDirect3DDevice9* d = GetCurrentDevice();
    // Runs on both sides of the base call: before it for this quad, after it so that both states
    // are off whatever the base left.
    auto plain = [d] {
        if (!d) return;
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    };
    plain();
    if (d) d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    QS_2D_Light::DrawScreenQuad(quad);
    plain();
}

bool QS_WaterRingLight::AddScreenRects(std::vector<ScreenRect>& rects) {
    const RenderContext* rc = GetRenderContext();
    // Without a render context an empty rectangle is still added and the result is still true.
    rects.push_back({0.0f, 0.0f, rc ? rc->viewWidth : 0.0f, rc ? rc->viewHeight : 0.0f});
    return true;
}
