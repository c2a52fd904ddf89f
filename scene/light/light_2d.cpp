#include "scene/light/light_2d.h"

#include "core/stream/io_context.h"
#include "scene/document/doc_res_manager.h"
#include "scene/light/blend_shortcuts.h"
#include "scene/registry/current_device.h"
#include "scene/render/render_context.h"

ORV_REGISTER_CLASS(QS_2D_Light, QS_2D_Light);

namespace {

struct OffscreenValues {
    bool set = false;
    UINT width = 0;
    UINT height = 0;
    int multiple = 3;
};
OffscreenValues g_offscreen;

// No side of the off-screen pair goes beyond this, whatever the multiple: the graphics
// hardware scenes were made for refused larger render targets, and at three times a
// 1920 x 1080 screen the pair alone would hold 142 MiB.
constexpr UINT kOffscreenSideLimit = 4096;

ViewQuad RectQuad(float width, float height) {
    ViewQuad q;
    q.SetRect(0.0f, 0.0f, width, height);
    return q;
}

}  // namespace

std::vector<ViewQuad>& LightViewStack() {
    static std::vector<ViewQuad> stack;
    return stack;
}

void OffscreenScreen::Set(UINT width, UINT height, int multiple) { g_offscreen = {true, width, height, multiple}; }
void OffscreenScreen::Clear() { g_offscreen = OffscreenValues(); }

// --- QS_2D_Light ---------------------------------------------------------------------

QS_2D_Light::QS_2D_Light() {
    observers_.Add(new SmartCalbackCtrl<QS_2D_Light>(this, &QS_2D_Light::OnImageChanged, &pictureLink));
}

QS_2D_Light::~QS_2D_Light() { observers_.Clear(); }

void QS_2D_Light::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_2D_Light", kVersion);
    WriteImageFileLink(context, pictureLink);
    camera_.Write(context);
}

bool QS_2D_Light::Read(IOF_ReadContext& context, unsigned version) {
    if (version >= 2) ReadImageFileLink(context, pictureLink);
    if (version >= 3) {
        const DWORD cameraVersion = context.ReadBlockHeader();
        QSM_Camera read;
        read.ReadBody(context, cameraVersion);
        camera_ = read;
    }
    return true;
}

int QS_2D_Light::ContextMode() const {
    const RenderContext* context = GetRenderContext();
    return context ? context->picturePosition : picturePosition_;
}

void QS_2D_Light::PublishViewInfo(const ViewQuad& quad, int viewWidth, int viewHeight, UINT pictureWidth,
                                  UINT pictureHeight) {
    QS_DocResManager* doc = GetCurrentDocument();
    if (!doc) return;
    D3DSURFACE_DESC desc{};
    GetBackBufferDesc(&desc);
    DocViewInfo& info = doc->ViewInfo();
    info.xScale = viewWidth > 0 ? float(desc.Width) / float(viewWidth) : 0.0f;
    info.yScale = viewHeight > 0 ? float(desc.Height) / float(viewHeight) : 0.0f;
    info.viewQuad = quad;
    info.pictureWidth = int(pictureWidth);
    info.pictureHeight = int(pictureHeight);
}

// --- Views ---------------------------------------------------------------------------

const DocViewInfo& QS_2D_Light::ApplyView(const ViewQuad& view) {
    if (!pushed_) currentView_ = view;
    camera_.PlacePicture(currentView_, quad_.picture, ContextMode(), pushed_);
    const int w = static_cast<int>(currentView_.Width());
    const int h = static_cast<int>(currentView_.Height());
    ViewQuad q;
    if (w > 0 && h > 0) {
        q.Fit(quad_.picture, w, h);
        q.ScaleToBackBuffer(w, h);
    }
    PublishViewInfo(q, w, h, quad_.picture.width, quad_.picture.height);
    return GetDocViewInfo();
}

const DocViewInfo& QS_2D_Light::SetPicturePosition(int mode) {
    picturePosition_ = mode;
    camera_.PlacePicture(currentView_, quad_.picture, mode, false);
    return ApplyView(currentView_);
}

void QS_2D_Light::PushView(int width, int height, int mode) {
    pushedViewMode_ = ContextMode();
    LightViewStack().push_back(currentView_);
    pushed_ = true;
    currentView_ = RectQuad(float(width), float(height));
    camera_.PlacePicture(currentView_, quad_.picture, mode, true);
    // A pushed view is an off-screen target of its own size: it is projected whole.
    if (RenderContext* context = GetRenderContext())
        if (width > 0 && height > 0)
            D3DXMatrixOrthoOffCenterLH(&context->projection, 0.0f, float(width), float(height), 0.0f, -5000.0f, 5000.0f);
}

void QS_2D_Light::PopView() {
    auto& stack = LightViewStack();
    // A pop without its push keeps the view it has.
    if (!stack.empty()) {
        currentView_ = stack.back();
        stack.pop_back();
    }
    if (stack.empty()) pushed_ = false;
    camera_.PlacePicture(currentView_, quad_.picture, pushedViewMode_, false);
}

bool QS_2D_Light::EnableCamera(bool on) {
    const bool was = camera_.enabled.Get() == 1;
    camera_.enabled.Load(on ? 1 : 0);
    camera_.RestartPath();
    camera_.PlacePicture(currentView_, quad_.picture, ContextMode(), false);
    return was;
}

void QS_2D_Light::UpdateCamera(float t) { camera_.Update(t); }

void QS_2D_Light::OnImageChanged() {
    quad_.LoadTexture(pictureLink);
    camera_.SetAreaFromPicture(ImageWidth(), ImageHeight());
    ApplyView(currentView_);
}

// --- Device objects ------------------------------------------------------------------

void QS_2D_Light::RestoreDeviceObjects() {
    quad_.ResetVertices();
    quad_.LoadTexture(pictureLink);
    if (RenderContext* context = GetRenderContext()) context->ResetBars();
}

void QS_2D_Light::SetRenderStates() {
    if (IDirect3DDevice9* d = GetCurrentDevice()) {
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
        d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_MIRROR);
        d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
        d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    }
    if (QS_DocResManager* doc = GetCurrentDocument()) doc->ResetDeviceObjects();
    // The pair is made when the first background copy of this activation is drawn: most
    // slides never ask for one, and a pair of an older size is not kept.
    targets_.ReleaseTextures();
    targetsTried_ = false;
}

void QS_2D_Light::EnsureOffscreenTargets() {
    if (targets_.Current() || targetsTried_) return;
    // One attempt per activation: a size no multiple could make stays refused.
    targetsTried_ = true;
    CreateOffscreenTargets();
}

bool QS_2D_Light::CreateOffscreenTargets() {
    UINT width = g_offscreen.width, height = g_offscreen.height;
    if (!g_offscreen.set) {
        D3DSURFACE_DESC desc{};
        GetBackBufferDesc(&desc);
        width = desc.Width;
        height = desc.Height;
    }
    // A pair of an older size is not kept when no new one can be made.
    targets_.ReleaseTextures();
    for (int k = g_offscreen.multiple; k >= 1; --k) {
        const UINT w = width * UINT(k), h = height * UINT(k);
        if (k > 1 && (w > kOffscreenSideLimit || h > kOffscreenSideLimit)) continue;
        if (targets_.Create(w, h)) return true;
    }
    return false;
}

void QS_2D_Light::ReleaseDeviceObjects() {
    targets_.ReleaseTextures();
    targetsTried_ = false;
    background_ = nullptr;
}

// --- Frame ---------------------------------------------------------------------------

void QS_2D_Light::BeginFrame(bool keep) {
    IDirect3DDevice9* d = GetCurrentDevice();
    RenderContext* context = GetRenderContext();
    if (!d || !context) return;
    d->SetTransform(D3DTS_VIEW, &context->view);
    d->SetTransform(D3DTS_PROJECTION, &context->projection);
    const D3DXVECTOR3 none = context->parallaxOffset * 0.0f;
    D3DXMatrixTranslation(&context->parallax, none.x, none.y, none.z);
    D3DXMATRIX world;
    context->ComposeWorld(&world, quad_.world);
    d->SetTransform(D3DTS_WORLD, &world);
    if (!keep) d->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    if (!quad_.vertexBuffer) return;
    d->SetTexture(0, quad_.bound.Get());
    d->SetFVF(DX_V::PT::FVF);
    d->SetStreamSource(0, quad_.vertexBuffer.Get(), 0, sizeof(DX_V::PT));
    // A picture without alpha blended with source alpha gives its own colour; drawn without
    // blending it costs a read of every pixel less.
    const bool unblended = OpaqueTextureNeedsNoBlend(d, quad_.bound.Get());
    if (unblended) d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->DrawPrimitive(D3DPRIMITIVETYPE(quad_.primitiveType), 0, quad_.primitiveCount);
    if (unblended) d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
}

void QS_2D_Light::EndFrame(bool keep) {
    if (keep) return;
    if (RenderContext* context = GetRenderContext()) context->DrawBars();
}

void QS_2D_Light::RenderObjects(std::vector<QS_SafePtr<QS_ABObj>>& objects, int backgroundCopies) {
    RenderContext* context = GetRenderContext();
    background_ = quad_.picture.texture;
    for (size_t i = objects.size(); i-- > 0;) {
        QS_ABObj* object = objects[i].get();
        if (object && object->enabled) {
            const QS_ABObj_Constructor* settings = object->Settings();
            const float f = settings ? ParallaxFactor(settings->depth.Get()) : 0.0f;
            if (context) {
                const D3DXVECTOR3 shift = context->parallaxOffset * f;
                D3DXMatrixTranslation(&context->parallax, shift.x, shift.y, shift.z);
            }
            object->Render(*this, &backgroundCopies);
        }
        background_ = quad_.picture.texture;
    }
}

// --- Background copies ---------------------------------------------------------------

void QS_2D_Light::PushRenderTarget() {
    picturePosition_ = ContextMode();
    EnsureOffscreenTargets();
    // Without off-screen textures (none could be made) the frame is drawn on the screen.
    redirected_ = static_cast<bool>(targets_.Current());
    if (!redirected_) return;
    targets_.Begin(targets_);
    LightViewStack().push_back(currentView_);
    currentView_ = RectQuad(float(targets_.Width()), float(targets_.Height()));
    camera_.PlacePicture(currentView_, quad_.picture, 3, false);
}

ComPtr<IDirect3DTexture9> QS_2D_Light::CurrentRenderTarget() {
    EnsureOffscreenTargets();
    return targets_.Flip();
}

ComPtr<IDirect3DTexture9> QS_2D_Light::PopRenderTarget(bool clear) {
    if (!redirected_) return targets_.Current();
    redirected_ = false;
    targets_.End();
    if (clear)
        if (IDirect3DDevice9* d = GetCurrentDevice())
            d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    auto& stack = LightViewStack();
    if (!stack.empty()) {
        currentView_ = stack.back();
        stack.pop_back();
    }
    camera_.PlacePicture(currentView_, quad_.picture, picturePosition_, false);
    return targets_.Current();
}

void QS_2D_Light::AdvanceBackgroundTarget(int* remaining) {
    int n = remaining ? *remaining - 1 : 0;
    if (remaining) *remaining = n;
    // The target drawn next (the screen, or the other off-screen texture, cleared) does
    // not hold the frame: it gets the frame back from the copy, so that an item that
    // redraws only part of it keeps the rest.
    const bool handedOver = redirected_;
    if (n <= 0)
        background_ = PopRenderTarget(false);
    else
        background_ = redirected_ ? targets_.Flip() : ComPtr<IDirect3DTexture9>();
    if (handedOver && background_) DrawFrameCopy(background_);
    // Without off-screen textures (their creation failed) the picture stands in.
    if (!background_) background_ = quad_.picture.texture;
}

void QS_2D_Light::DrawFrameCopy(const ComPtr<IDirect3DTexture9>& copy) {
    IDirect3DDevice9* d = GetCurrentDevice();
    RenderContext* context = GetRenderContext();
    if (!d || !context || !quad_.vertexBuffer) return;
    // The picture quad as the frame began, without the parallax of the item about to
    // draw, opaque; the states it changes are put back.
    const D3DXMATRIX parallax = context->parallax;
    D3DXMatrixIdentity(&context->parallax);
    D3DXMATRIX world;
    context->ComposeWorld(&world, quad_.world);
    context->parallax = parallax;
    DWORD blend = FALSE;
    d->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetTransform(D3DTS_VIEW, &context->view);
    d->SetTransform(D3DTS_PROJECTION, &context->projection);
    d->SetTransform(D3DTS_WORLD, &world);
    d->SetTexture(0, copy.Get());
    RestoreStageZero(d);
    d->SetFVF(DX_V::PT::FVF);
    d->SetStreamSource(0, quad_.vertexBuffer.Get(), 0, sizeof(DX_V::PT));
    d->DrawPrimitive(D3DPRIMITIVETYPE(quad_.primitiveType), 0, quad_.primitiveCount);
    d->SetTexture(0, nullptr);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, blend);
}
