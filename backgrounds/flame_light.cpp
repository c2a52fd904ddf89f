/*
 * Blends an animated fire over the lower part of a slide and can pass the finished frame through a
 * moving distortion. A frame runs from UpdateCamera, which moves the fire and haze clocks, through
 * BeginFrame, which adds the fire after the base's drawing, to EndFrame, which takes the
 * off-screen frame back and redraws it as haze. NeedsBackgroundCopy decides on that last step from
 * the setting and from what RestoreDeviceObjects managed to create. The flame quad follows the
 * picture's size, so its buffer has to exist before OnImageChanged can place it. Write and Read
 * must keep the same field order.
 */
#include "backgrounds/flame_light.h"

#include "core/stream/io_context.h"
#include "scene/document/doc_res_manager.h"
#include "scene/registry/current_device.h"
#include "scene/render/render_context.h"

ORV_REGISTER_CLASS(QS_2D_Light, QS_FlameLight);

namespace {

const WString kLibrary = u"Parvenna.dll";

}  // namespace

// Both fire images are named by library and numeric id. The quad has no vertex buffer until
// RestoreDeviceObjects makes one.
QS_FlameLight::QS_FlameLight() {
    fire.patternImage.AssignValue(kLibrary, kPatternId);
    fire.noiseImage.AssignValue(kLibrary, kNoiseId);
    flameQuad.primitiveType = kPrimitiveTriangleStrip;
    flameQuad.primitiveCount = 2;
}

// Writes the version 2 layout: settings, haze, the fire as a nested block, then the base class
// with its own header. Without a current document the links are still written, just not collected.
void QS_FlameLight::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_FlameLight", kVersion);
    context.WriteInt(flameOn.Get());
    context.WriteInt(heatHazeOn.Get());
    context.WriteDword(flameHeight.Get());
    QS_DocResManager* doc = GetCurrentDocument();
    if (doc) doc->CollectImageLink(heatHaze.bumpImage);
    WriteImageFileLink(context, heatHaze.bumpImage);
    if (doc) doc->CollectFileLink(heatHaze.effectFile);
    WriteFileLink(context, heatHaze.effectFile);
    context.WriteDword(heatHaze.speed.Get());
    context.WriteDword(heatHaze.strength.Get());
    context.WriteDword(heatHaze.bumpScale.Get());
    fire.WriteBlock(context);
    QS_2D_Light::Write(context);
}

// Version 1 has the fire's speed directly after the flame height and two image links after the
// haze; version 2 has a nested fire block in their place. The branches must consume exactly those
// fields, or the base header further down is read from the wrong position.
bool QS_FlameLight::Read(IOF_ReadContext& context, unsigned version) {
    flameOn.Load(context.ReadInt());
    heatHazeOn.Load(context.ReadInt());
    flameHeight.Load(context.ReadDword());
    if (version < 2) {
        // A raw speed read in place takes effect at once: without the recompute the fire
        // would run at the factor it had before the read.
        fire.speed.Load(context.ReadDword());
        fire.speed.Recompute();
    }
    ReadImageFileLink(context, heatHaze.bumpImage);
    ReadFileLink(context, heatHaze.effectFile);
    heatHaze.speed.Load(context.ReadDword());
    heatHaze.speed.Recompute();
    heatHaze.strength.Set(context.ReadDword());
    heatHaze.bumpScale.Set(context.ReadDword());
    // The two old links are read just to move past them; the fire keeps the images it already has.
    if (version < 2) {
        QS_ImageFileLink discarded;
        ReadImageFileLink(context, discarded);
        ReadImageFileLink(context, discarded);
    } else {
        WString name;
        const DWORD fireVersion = context.ReadBlockHeader(&name);
        // Another class's block read as a fire would take its fields for the fire's.
        if (name != u"QS_FireFX") ThrowSceneLoadFailure("QS_FlameLight: the embedded fire is not a QS_FireFX");
        // Read into a fresh object and copied over at the end, so an exception halfway leaves the
        // current fire as it was.
        QS_FireFX read;
        read.Read(context, fireVersion);
        fire = read;
    }
    const DWORD baseVersion = context.ReadBlockHeader();
    return QS_2D_Light::Read(context, baseVersion);
}

void QS_FlameLight::RestoreDeviceObjects() {
    QS_2D_Light::RestoreDeviceObjects();
    // The 800 by 600 corners are provisional, since PlaceFlameQuad rewrites the positions. The
    // texture coordinates set here stay, with v ending at 0.95, so the lowest 5 % of the texture
    // is not shown.
    if (SUCCEEDED(flameQuad.MakeVertexBuffer(4, D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED))) {
        flameQuad.primitiveType = kPrimitiveTriangleStrip;
        flameQuad.primitiveCount = 2;
        if (DX_V::PT* v = flameQuad.LockVertices()) {
            v[0] = {0, 0, 0, 0, 0};
            v[1] = {800, 0, 0, 1, 0};
            v[2] = {0, 600, 0, 0, 0.95f};
            v[3] = {800, 600, 0, 1, 0.95f};
            flameQuad.UnlockVertices();
        }
    }
    hazeAvailable_ = heatHaze.RestoreDeviceObjects();
    // Has to follow the buffer's creation: PlaceFlameQuad returns at once when there is none.
    OnImageChanged();
    ComPtr<IDirect3DTexture9> holder;
    fire.LoadResources(&holder);
}

// Sets the fixed-function states in full without calling the base method. Stage 0 passes its
// texture through and stage 1 is off; with depth testing off, the order of drawing decides what
// lies on top.
void QS_FlameLight::SetRenderStates() {
    if (IDirect3DDevice9* d = GetCurrentDevice()) {
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        d->SetTransform(D3DTS_WORLD, &identity);
        d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
        d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
        d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        for (DWORD s = 0; s < 4; ++s) {
            d->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
            d->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        }
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
    }
    if (QS_DocResManager* doc = GetCurrentDocument()) doc->ResetDeviceObjects();
    ApplyView(currentView_);
    // The pair is made when the first frame is drawn off-screen, as for every light.
    targets_.ReleaseTextures();
    targetsTried_ = false;
}

// The fire is drawn before EndFrame takes the frame back, so the haze distorts it together with
// the slide.
void QS_FlameLight::BeginFrame(bool keep) {
    QS_2D_Light::BeginFrame(keep);
    if (flameOn.Get() != 0) fire.DrawAsEffect(*this, flameQuad);
}

void QS_FlameLight::EndFrame(bool keep) {
    IDirect3DDevice9* d = GetCurrentDevice();
    if (NeedsBackgroundCopy()) {
        // Popped even when there is no device or context to draw with, so the redirection ends
        // either way; a null frame just skips the haze.
        const ComPtr<IDirect3DTexture9> frame = PopRenderTarget(false);
        RenderContext* context = GetRenderContext();
        if (d && context && frame) {
            d->SetTransform(D3DTS_VIEW, &context->view);
            d->SetTransform(D3DTS_PROJECTION, &context->projection);
            D3DXMATRIX world;
            context->ComposeWorld(&world, heatHaze.world);
            d->SetTransform(D3DTS_WORLD, &world);
            heatHaze.Draw(frame.Get());
        }
    }
    if (d) d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The bars come after the haze, which would otherwise distort or cover them.
    if (!keep)
        if (RenderContext* context = GetRenderContext()) context->DrawBars();
    if (d) d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
}

void QS_FlameLight::UpdateCamera(float t) {
    fire.Animate(t);
    camera_.Update(t);
    heatHaze.Update(t);
}

bool QS_FlameLight::AddScreenRects(std::vector<ScreenRect>& rects) {
    const RenderContext* rc = GetRenderContext();
    rects.push_back({0.0f, 0.0f, rc ? rc->viewWidth : 0.0f, rc ? rc->viewHeight : 0.0f});
    return true;
}

// The haze needs a setting of exactly 1, whereas the flame accepts any nonzero value.
bool QS_FlameLight::NeedsBackgroundCopy() { return heatHazeOn.Get() == 1 && hazeAvailable_; }

void QS_FlameLight::OnImageChanged() {
    QS_2D_Light::OnImageChanged();
    const float w = float(ImageWidth()), h = float(ImageHeight());
    heatHaze.SetPictureSize(w, h);
    PlaceFlameQuad(w, h);
}

// Each unit of flame height lowers the quad by 0.5 % of the picture's height. For a height of 600,
// a setting of 0 spans 210 to 600 and a setting of 20 spans 270 to 660.
void QS_FlameLight::PlaceFlameQuad(float width, float height) {
    if (!flameQuad.vertexBuffer) return;
    const float bottom = (1.0f + 0.005f * float(flameHeight.Get())) * height;
    const float top = bottom - 0.65f * height;
    if (DX_V::PT* v = flameQuad.LockVertices()) {
        // The corner order must match the one in RestoreDeviceObjects, because u and v are left
        // untouched here.
        const float positions[4][2] = {{0, top}, {width, top}, {0, bottom}, {width, bottom}};
        for (int i = 0; i < 4; ++i) v[i].x = positions[i][0], v[i].y = positions[i][1], v[i].z = 0.0f;
        flameQuad.UnlockVertices();
    }
}
