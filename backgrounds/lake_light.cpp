/*
 * Draws the lower part of a picture as rippling water: a mirrored copy bent by a bump map, with a
 * colour tint over it and a fading band above the horizon. RestoreDeviceObjects builds the quads
 * and takes the bump map from the document, or makes one from a noise texture. UpdateCamera turns
 * the matrix that steers the ripples, and BeginFrame draws the lake over the base light's frame
 * using it. The horizon setting drives the whole layout, so a new picture has to run through
 * LayoutLake again. The identity is the key under which the document keeps the bump map between
 * Write and Read.
 */
#include "backgrounds/lake_light.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/stream/io_context.h"
#include "platform/d3dx/d3dx_texture.h"
#include "scene/document/doc_res_manager.h"
#include "scene/registry/current_device.h"
#include "scene/render/render_context.h"
#include "scene/render/render_target_pair.h"
#include "scene/resources/resource_cache.h"

ORV_REGISTER_CLASS(QS_2D_Light, FakeLake2D);

namespace {

// A fresh GUID gives each new lake its own document entry, so two lakes do not share a bump map;
// Read replaces it with the stored one.
GuidKey NewIdentity() {
    GUID id{};
    CoCreateGuid(&id);
    return GuidKey(id, WString(), true);
}

// COLORREF holds red in its low byte and D3DCOLOR holds blue there, so the two swap places:
// 0x00336699 becomes 0xFF996633.
D3DCOLOR ToArgb(COLORREF c) { return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF); }

void SetStageFloat(IDirect3DDevice9* d, DWORD stage, D3DTEXTURESTAGESTATETYPE state, float value) {
    DWORD bits;
    static_assert(sizeof bits == sizeof value);
    // The device wants the float's bit pattern in a DWORD. A plain cast would turn 0.04 into 0.
    std::memcpy(&bits, &value, sizeof bits);
    d->SetTextureStageState(stage, state, bits);
}

struct SavedTargets {
    // The device's getters add a reference to each surface; these pointers release it on every way
    // out of BuildNormalMap.
    ComPtr<IDirect3DSurface9> colour;
    ComPtr<IDirect3DSurface9> depth;
};

}  // namespace

FakeLake2D::FakeLake2D() : identity(NewIdentity()) {
    lakeMesh_.primitiveType = kPrimitiveTriangleList;
    lakeMesh_.primitiveCount = 2;
}

FakeLake2D::~FakeLake2D() = default;

// --- Stream ------------------------------------------------------------------------------

void FakeLake2D::Write(IOF_WriteContext& context) {
    // The bump map goes to the document under the identity, to be saved with the scene;
    // the picture the document gave stays as it is, so that it is written as it was read.
    if (QS_DocResManager* doc = GetCurrentDocument(); doc && bump_) {
        ComPtr<IDirect3DTexture9>& entry = doc->GetGuidTexture(identity);
        // An entry equal to source_ is the one TakeBumpMap saw, so it is left alone, even when it
        // was unusable and the lake runs on a map of its own.
        if (entry.Get() != source_.Get()) {
            entry = bump_;
            source_ = bump_;
        }
    }
    // The order of these writes is the stored layout. Read takes the fields in the same order, and
    // the base class's block comes last.
    context.WriteBlockHeader("FakeLake2D", kVersion);
    context.WriteDword(bumpTiling.Get());
    context.WriteDword(bumpSpeed.Get());
    context.WriteDword(horizon.Get());
    context.WriteDword(calmTop.Get());
    context.WriteDword(tintStrength.Get());
    context.WriteDword(tintFade.Get());
    context.WriteDword(bumpAmplitude.Get());
    context.WriteDword(horizonBand.Get());
    context.WriteInt(mirrorSize.Get());
    context.WriteDword(waterColor.Get());
    context.WriteGuid(identity.guid);
    context.WriteWideString(identity.name);
    context.WriteBool(identity.flag);
    QS_2D_Light::Write(context);
}

bool FakeLake2D::Read(IOF_ReadContext& context, unsigned version) {
    // Older blocks hold only the identity and the base part, so the settings keep the values they
    // have.
    if (version > 1) {
        bumpTiling.Set(context.ReadDword());
        // Read in place, the speed takes effect at once: without the recompute the bump
        // matrix would turn with the factor it had before the read.
        bumpSpeed.Load(context.ReadDword());
        bumpSpeed.Recompute();
        horizon.Set(context.ReadDword());
        calmTop.Set(context.ReadDword());
        tintStrength.Set(context.ReadDword());
        tintFade.Set(context.ReadDword());
        bumpAmplitude.Load(context.ReadDword());
        horizonBand.Load(context.ReadDword());
        mirrorSize.Load(context.ReadInt());
        waterColor.Load(context.ReadDword());
    }
    context.ReadGuid(identity.guid);   // a malformed text keeps the identity it had
    identity.name = context.ReadWideString();
    identity.flag = context.ReadBool();
    const DWORD baseVersion = context.ReadBlockHeader();
    return QS_2D_Light::Read(context, baseVersion);
}

// --- Settings ----------------------------------------------------------------------------

float FakeLake2D::LakeFraction() const {
    // This is the lake's share of the picture height, counted from the bottom: 0.4 of 600 puts the
    // horizon at 360. Negative values count as no lake.
    const float c = horizon.Result();
    return c > 0.0f ? c : 0.0f;
}

// Each step doubles the side, from 128 at 0, and the clamp keeps a stored value from shifting out
// of range.
UINT FakeLake2D::MirrorSide() const { return 128u << std::clamp(mirrorSize.Get(), 0, kMaxMirrorSize); }

float FakeLake2D::BandHeight(float H) const {
    const float c = LakeFraction();
    if (H <= 0.0f || c <= 0.0f) return 0.0f;
    // The horizon cancels out: with H 600, c 0.4 and a band of 50, 240 / 600 * 50 / 0.4 is 50
    // pixels again. Rounding on the way can land just below a whole number and lose a pixel to the
    // truncation, so a shortened formula may move the edge.
    const float lakeHeight = H - (1.0f - c) * H;
    // A band taller than the picture above the horizon reaches past its top edge, as
    // stored scenes show it.
    return std::max(std::trunc(lakeHeight / H * float(horizonBand.Get()) / c), 0.0f);
}

// --- Layout ------------------------------------------------------------------------------

void FakeLake2D::LayoutLake() {
    const float W = float(quad_.picture.width), H = float(quad_.picture.height), c = LakeFraction();
    const float top = (1.0f - c) * H;
    if (LakeVertex* v = lakeMesh_.LockVertices()) {
        // Top-left, bottom-left, bottom-right; top-left, bottom-right, top-right. The
        // picture's v runs from the horizon's up the picture as the lake runs down.
        const float corners[4][4] = {{0, top, 0, 1 - c}, {0, H, 0, 1 - 2 * c}, {W, H, 1, 1 - 2 * c}, {W, top, 1, 1 - c}};
        const int order[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i) {
            const float* k = corners[order[i]];
            v[i].x = k[0], v[i].y = k[1], v[i].z = 0.0f;
            v[i].pu = k[2], v[i].pv = k[3];
        }
        lakeMesh_.UnlockVertices();
    }
    if (DX_V::PC* v = tint_.LockVertices()) {
        tint_.SetRect(v, QuadRect{0.0f, top, W, H - top});
        tint_.UnlockVertices();
    }
    if (DX_V::PC* v = band_.LockVertices()) {
        const float h = BandHeight(H);
        // The band stands on the horizon and reaches upwards, so its lower edge meets the tint's
        // upper one.
        band_.SetRect(v, QuadRect{0.0f, top - h, std::trunc(W), h});
        band_.UnlockVertices();
    }
}

void FakeLake2D::WriteBumpCoordinates() {
    const float t = bumpTiling.Result();
    if (LakeVertex* v = lakeMesh_.LockVertices()) {
        // Only the bump coordinates are written, so the positions and picture coordinates from
        // LayoutLake survive. The corner order must match the one there, or vertices would get
        // another corner's values.
        const float corners[4][2] = {{0.01f, 0.01f}, {0.01f, t}, {t, t}, {t, 0.01f}};
        const int order[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i) v[i].bu = corners[order[i]][0], v[i].bv = corners[order[i]][1];
        lakeMesh_.UnlockVertices();
    }
}

void FakeLake2D::SetQuadAlphas() {
    const float near = tintStrength.Result();
    // A strength of 0.5 with a fade of 0.6 leaves 0.2 at the horizon. The band starts from that
    // same value and runs to 0, so the tint dies away above the horizon instead of ending in a
    // visible edge.
    const float far = (1.0f - tintFade.Result()) * near;
    tint_.SetCornerAlphas(near, near, far, far);
    band_.SetCornerAlphas(far, far, 0.0f, 0.0f);
}

// --- Device objects ----------------------------------------------------------------------

// Every step makes its own object afresh, whatever became of the others: a step that
// fails leaves its object empty, never the one of an earlier restore.
void FakeLake2D::RestoreDeviceObjects() {
    QS_2D_Light::RestoreDeviceObjects();
    if (SUCCEEDED(lakeMesh_.MakeVertexBuffer(6, D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED))) {
        lakeMesh_.primitiveType = kPrimitiveTriangleList;
        lakeMesh_.primitiveCount = 2;
    }
    const D3DCOLOR colour = ToArgb(waterColor.Get());
    tint_.Set(QuadRect{0, 0, 0, 0}, colour);
    band_.Set(QuadRect{0, 0, 0, 0}, colour);
    SetQuadAlphas();
    // The layout steps need the buffers made above, because they skip whatever they cannot lock.
    LayoutLake();
    WriteBumpCoordinates();
    tint_.SetColor(colour);
    band_.SetColor(colour);
    // This takes the clamped setting itself, not the side in pixels that MirrorSide gives.
    // OnImageChanged repeats the call because the bound picture changes there.
    copy_.SetSecondTexture(quad_.bound, std::clamp(mirrorSize.Get(), 0, kMaxMirrorSize));
    TakeBumpMap();
}

// Gives back the stored texture itself when it already holds signed offsets, a converted copy for
// other formats, and null when it is missing, unreadable, empty or too large. Callers therefore
// have to compare against the original, not the result, to know what the document holds.
ComPtr<IDirect3DTexture9> FakeLake2D::UsableBumpMap(const ComPtr<IDirect3DTexture9>& stored) {
    D3DSURFACE_DESC desc{};
    if (!stored || FAILED(stored->GetLevelDesc(0, &desc))) return nullptr;
    if (desc.Width == 0 || desc.Height == 0 || desc.Width > kMaxBumpSide || desc.Height > kMaxBumpSide) return nullptr;
    if (desc.Format == D3DFMT_V8U8) return stored;
    // Another format (a picture file holds no signed texels): grey is no offset.
    ComPtr<IDirect3DTexture9> bump = CopyTexture(stored, desc.Width, desc.Height, D3DFMT_V8U8);
    D3DSURFACE_DESC made{};
    // The copy is asked for its real format, because stage 0 reads the texels as signed offsets
    // and any other format would bend the picture wrongly.
    if (!bump || FAILED(bump->GetLevelDesc(0, &made)) || made.Format != D3DFMT_V8U8) return nullptr;
    // The smaller levels are rebuilt from level 0, so that a distant or shrunken lake samples
    // matching offsets.
    D3DXFilterTexture(bump.Get(), nullptr, 0, D3DX_FILTER_BOX);
    return bump;
}

void FakeLake2D::TakeBumpMap() {
    bump_ = nullptr;
    source_ = nullptr;
    QS_DocResManager* doc = GetCurrentDocument();
    if (!doc) return;
    // This is a reference into the document, so assigning to it below stores the map there.
    ComPtr<IDirect3DTexture9>& entry = doc->GetGuidTexture(identity);
    if (entry) {
        // The raw entry is remembered even if UsableBumpMap converts or refuses it; Write relies
        // on that to recognise an unchanged entry.
        source_ = entry;
        bump_ = UsableBumpMap(entry);
        if (bump_) return;
    }
    // A new lake (or one whose stored map cannot be used) makes its own; the document
    // keeps it for a new lake, so that it is saved with the scene.
    bump_ = BuildNormalMap();
    if (bump_ && !entry) {
        entry = bump_;
        source_ = bump_;
    }
}

// Draws the noise into an off-screen target, flattens it towards the top with a grey gradient, and
// takes the result as a height field from which D3DX computes the normals. It leaves the device on
// the targets it found, and gives null when a step it depends on fails.
ComPtr<IDirect3DTexture9> FakeLake2D::BuildNormalMap() {
    IDirect3DDevice9* d = GetCurrentDevice();
    ResourceCache* cache = GetResourceCache();
    if (!d || !cache) return nullptr;
    const ComPtr<IDirect3DTexture9> noise = cache->GetBuiltInTexture();
    D3DSURFACE_DESC desc{};
    if (!noise || FAILED(noise->GetLevelDesc(0, &desc)) || desc.Width == 0 || desc.Height == 0) return nullptr;
    const UINT w = desc.Width, h = desc.Height;

    ComPtr<IDirect3DTexture9> target;
    if (FAILED(CreateRenderTargetTexture(target, w, h))) return nullptr;
    ComPtr<IDirect3DSurface9> surface;
    if (FAILED(target->GetSurfaceLevel(0, surface.ReleaseAndGetAddressOf()))) return nullptr;
    SavedTargets saved;
    d->GetRenderTarget(0, saved.colour.ReleaseAndGetAddressOf());
    d->GetDepthStencilSurface(saved.depth.ReleaseAndGetAddressOf());
    if (FAILED(d->SetRenderTarget(0, surface.Get()))) return nullptr;
    // Direct3D 9 needs a depth surface at least as large as the colour target, and the current one
    // may be smaller than the noise; the two flat quads need none.
    d->SetDepthStencilSurface(nullptr);

    // Only a pass that was drawn gives a map: the target holds nothing defined before it.
    bool drawn = false;
    // BeginScene fails inside a scene that is already open, so this cannot make a map in the
    // middle of a frame.
    if (SUCCEEDED(d->BeginScene())) {
        const float fw = float(w), fh = float(h);
        const DX_V::SCT picture[4] = {{0, fh, 0, 1, 0xFFFFFFFF, 0, 1},
                                      {0, 0, 0, 1, 0xFFFFFFFF, 0, 0},
                                      {fw, fh, 0, 1, 0xFFFFFFFF, 1, 1},
                                      {fw, 0, 0, 1, 0xFFFFFFFF, 1, 0}};
        // The overlay's alpha goes from the calm setting at the top to 0 at the bottom. At a
        // setting of 1 the top row becomes plain grey, which has no slope and so no ripples, and
        // that row lies at the horizon because the bump coordinates start there.
        const DWORD calm = AlphaByte(calmTop.Result()) << 24 | 0x808080u;
        const DX_V::SC grey[4] = {{0, fh, 0, 1, 0x00808080u}, {0, 0, 0, 1, calm}, {fw, fh, 0, 1, 0x00808080u},
                                  {fw, 0, 0, 1, calm}};
        d->SetVertexShader(nullptr);
        d->SetPixelShader(nullptr);
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // The noise has to replace the target's undefined contents, so blending stays off for this
        // first quad.
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        d->SetTexture(0, noise.Get());
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        d->SetFVF(DX_V::SCT::FVF);
        d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, picture, sizeof(DX_V::SCT));

        d->SetTexture(0, nullptr);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        // The colour operation is still SELECTARG1 from the first quad, so changing its argument
        // is enough to draw the plain vertex colour.
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        d->SetFVF(DX_V::SC::FVF);
        d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, grey, sizeof(DX_V::SC));
        d->EndScene();
        drawn = true;

        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        RestoreStageZero(d);
    }
    // The old targets go back whether or not the scene could begin; otherwise later drawing would
    // land in this texture.
    d->SetRenderTarget(0, saved.colour.Get());
    d->SetDepthStencilSurface(saved.depth.Get());
    if (!drawn) return nullptr;

    // D3DX has to read the texels on the CPU, so the heights are copied out of the render target
    // first.
    const ComPtr<IDirect3DTexture9> heights = CopyTexture(target, w, h, D3DFMT_A8R8G8B8);
    if (!heights) return nullptr;
    IDirect3DTexture9* made = nullptr;
    if (FAILED(D3DXCreateTexture(d, w, h, D3DX_DEFAULT, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &made)) || !made)
        return nullptr;
    // Attach takes over the reference that D3DXCreateTexture returned, without adding another.
    const ComPtr<IDirect3DTexture9> normals = ComPtr<IDirect3DTexture9>::Attach(made);
    // The red channel serves as the height, and the amplitude scales the slopes and with them the
    // strength of the ripples.
    if (FAILED(D3DXComputeNormalMap(normals.Get(), heights.Get(), nullptr, 0, D3DX_CHANNEL_RED,
                                    float(bumpAmplitude.Get()))))
        return nullptr;
    return UsableBumpMap(normals);
}

// Sets up two stages for the water. Stage 0 reads the bump map and shifts the coordinates of the
// stage after it, which is why the picture copy must be on stage 1.
void FakeLake2D::SetLakeStates() {
    IDirect3DDevice9* d = GetCurrentDevice();
    if (!d) return;
    d->SetTexture(0, bump_.Get());
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    SetStageFloat(d, 0, D3DTSS_BUMPENVMAT00, bumpMatrix_[0]);
    SetStageFloat(d, 0, D3DTSS_BUMPENVMAT01, bumpMatrix_[1]);
    SetStageFloat(d, 0, D3DTSS_BUMPENVMAT10, bumpMatrix_[2]);
    SetStageFloat(d, 0, D3DTSS_BUMPENVMAT11, bumpMatrix_[3]);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    d->SetTexture(1, PictureCopy().Get());
    // Stage 1 takes the bent picture alone, since a bump stage adds no colour of its own.
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    m._11 = 0.8f, m._22 = 0.8f, m._31 = 0.5f, m._32 = -0.5f;
    d->SetTransform(D3DTS_TEXTURE1, &m);
}

void FakeLake2D::SetRenderStates() {
    if (IDirect3DDevice9* d = GetCurrentDevice()) {
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        D3DXMATRIX identityMatrix;
        D3DXMatrixIdentity(&identityMatrix);
        d->SetTransform(D3DTS_WORLD, &identityMatrix);
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        // This runs twice: SetLakeStates in between switches stage 0 to bump mapping, and the
        // second run puts it back to modulating texture with colour.
        auto common = [d] {
            d->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
            d->SetRenderState(D3DRS_DITHERENABLE, TRUE);
            d->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
            d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
            d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        };
        common();
        for (DWORD s = 0; s < 2; ++s) {
            d->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
            d->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
            // SetLakeStates later clamps stage 0, so the mirroring remains only on stage 1, where
            // the lake's picture coordinates may leave the 0 to 1 range.
            d->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
            d->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_MIRROR);
        }
        d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
        d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
        d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        SetLakeStates();
        common();
        d->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        // Stage 1 stays off for ordinary drawing; BeginFrame switches it on just for the lake
        // mesh.
        d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    }
    if (QS_DocResManager* doc = GetCurrentDocument()) doc->ResetDeviceObjects();
    // The pair is made when the first frame is drawn off-screen, as for every light.
    targets_.ReleaseTextures();
    targetsTried_ = false;
}

// --- Time and frame ----------------------------------------------------------------------

void FakeLake2D::UpdateCamera(float t) {
    camera_.Update(t);
    bumpSpeed.Advance(t);
    // The total is multiplied by 4.5, so a total of about 0.349 makes a quarter turn.
    const float angle = bumpSpeed.Total() * 0.5f * 9.0f;
    const float c = std::cos(angle) * 0.04f, s = std::sin(angle) * 0.04f;
    // This is a rotation scaled by 0.04: the ripples' direction turns with time while a full
    // offset always moves the picture by 4 percent of its size. The device sees the new values at
    // the next SetLakeStates.
    bumpMatrix_[0] = c;
    bumpMatrix_[1] = -s;
    bumpMatrix_[2] = s;
    bumpMatrix_[3] = c;
}

void FakeLake2D::BeginFrame(bool keep) {
    IDirect3DDevice9* d = GetCurrentDevice();
    RenderContext* context = GetRenderContext();
    if (d) d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    // The base's frame comes first so that the lake covers its lower part.
    QS_2D_Light::BeginFrame(keep);
    if (!d || !context) return;
    // A horizon at the bottom edge leaves no lake to draw.
    if (LakeFraction() <= 0.0f) return;
    d->SetTransform(D3DTS_VIEW, &context->view);
    d->SetTransform(D3DTS_PROJECTION, &context->projection);
    D3DXMATRIX world;
    context->ComposeWorld(&world, lakeMesh_.world);
    d->SetTransform(D3DTS_WORLD, &world);
    if (lakeMesh_.vertexBuffer) {
        d->SetStreamSource(0, lakeMesh_.vertexBuffer.Get(), 0, sizeof(LakeVertex));
        // The bump stages are set again each frame, because the quads drawn after the lake switch
        // them off.
        SetLakeStates();
        d->SetVertexShader(nullptr);
        d->SetFVF(LakeVertex::FVF);
        d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
        // The mirrored band is opaque, whatever the last frame's quads left on.
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, lakeMesh_.primitiveCount);
    }
    // The tint and band carry only a colour, so the picture is unbound and the second stage closed
    // before they are drawn.
    d->SetTexture(1, nullptr);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    DrawColoredQuad(tint_);
    if (BandHeight(float(ImageHeight())) > 0.0f) DrawColoredQuad(band_);
}

void FakeLake2D::DrawSpriteQuad(SpriteQuadObject& quad, int argument, int unused) {
    IDirect3DDevice9* d = GetCurrentDevice();
    if (d) {
        // The base draws its sprites with wrapped coordinates. Afterwards stage 0 goes to
        // clamping, the mode SetLakeStates uses, and not to whatever was set before the call.
        d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    }
    QS_2D_Light::DrawSpriteQuad(quad, argument, unused);
    if (d) {
        d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }
}

void FakeLake2D::OnImageChanged() {
    quad_.LoadTexture(pictureLink);
    camera_.SetAreaFromPicture(ImageWidth(), ImageHeight());
    ApplyView(currentView_);
    // This has to follow LoadTexture, since the copy would otherwise keep reading the previous
    // picture.
    copy_.SetSecondTexture(quad_.bound, std::clamp(mirrorSize.Get(), 0, kMaxMirrorSize));
    QS_2D_Light::ApplyView(currentView_);
    // The lake, tint and band are placed in picture pixels, so they are laid out anew. The bump
    // coordinates and alphas do not depend on the picture's size and stay as they are.
    LayoutLake();
}
