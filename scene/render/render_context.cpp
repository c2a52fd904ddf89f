/*
 * Works out how a picture lands on the render target and hands the result to the device as
 * transforms. SetPlacement turns a view rectangle and a picture size into the projection, the view
 * matrix and the positions of four masking bars; SetCamera and ComposeWorld then add pan, zoom and
 * parallax to an object's world matrix. PlacePicture drives SetPlacement and passes the same view
 * size on to a ScreenView, which expresses the placement as a texture transform. Call SetPlacement
 * before SetCamera, since the camera is centred on the shown size stored there.
 */
#include "scene/render/render_context.h"

#include "scene/registry/current_device.h"
#include "scene/render/render_target_pair.h"
#include "scene/resources/resource_types.h"

namespace {

// Each thread has its own pointer. It owns nothing, so a context must stay alive for as long as it
// is set here.
thread_local RenderContext* t_renderContext = nullptr;

// How far the bars reach beyond the picture, in picture pixels before the view scale.
constexpr float kBarReach = 1000.0f;

// The surface the picture is placed on: the back buffer, or the off-screen target a
// light draws its frame into (up to three times the screen); projecting the back buffer
// there would fill the target with the frame's top-left corner.
void TargetOrtho(D3DXMATRIX* out) {
    D3DSURFACE_DESC desc{};
    GetRenderTargetDesc(&desc);
    // A target query that fails leaves a zero size, and an orthographic projection cannot be built
    // from that.
    if (desc.Width == 0 || desc.Height == 0) GetBackBufferDesc(&desc);
    // Bottom is the height and top is 0, so y grows downwards and one unit is one target pixel.
    D3DXMatrixOrthoOffCenterLH(out, 0.0f, float(desc.Width), float(desc.Height), 0.0f, -5000.0f, 5000.0f);
}

D3DXMATRIX Scaling(float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixScaling(&m, x, y, z);
    return m;
}

D3DXMATRIX Translation(float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

// Vectors are rows in D3DX, so the product applies a first and b second.
D3DXMATRIX Mul(const D3DXMATRIX& a, const D3DXMATRIX& b) {
    D3DXMATRIX m;
    D3DXMatrixMultiply(&m, &a, &b);
    return m;
}

// A zero size gives a zero scale rather than an infinite one: nothing is shown.
float Ratio(float a, float b) { return b != 0.0f ? a / b : 0.0f; }

}  // namespace

RenderContext* RenderContextSlot::Get() { return t_renderContext; }
void RenderContextSlot::Set(RenderContext* context) { t_renderContext = context; }

// Fit keeps the whole picture visible, fill covers the whole target, and both centre the result. A
// 1600 x 900 picture in a 1000 x 1000 target has d = 0.5625 and c = 1: fit gives {0, 218.75, 1000,
// 562.5}, fill gives about {-388.9, 0, 1777.8, 1000}. Other modes and empty sizes get the whole
// target.
FloatRect ComputePictureRect(const FloatRect& size, float a, float b, int mode) {
    const float W = size.w, H = size.h;
    if ((mode != kPictureFit && mode != kPictureFill) || W <= 0.0f || H <= 0.0f || a <= 0.0f)
        return {0.0f, 0.0f, a, b};
    const float d = H / W;
    const float c = b / a;
    const bool fullWidth = mode == kPictureFit ? d <= c : d > c;
    if (fullWidth) return {0.0f, (b - d * a) * 0.5f, a, d * a};
    return {(a - b / d) * 0.5f, 0.0f, b / d, b};
}

// --- ScreenView ----------------------------------------------------------------------

ScreenView::ScreenView() {
    D3DXMatrixIdentity(&pictureToView);
    D3DXMatrixIdentity(&textureTransform);
    D3DXMatrixIdentity(&world);
    const D3DXVECTOR3 eye(0, 0, -1), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixIdentity(&projection);
    D3DXMatrixIdentity(&spare[0]);
    D3DXMatrixIdentity(&spare[1]);
}

// The offset is applied before the scale, so it is in unscaled units. A zero scale stores a zero
// inverse instead of dividing by it.
void ScreenView::SetTextureTransform(float offsetX, float offsetY, float u, float v) {
    inverseScaleU = u != 0.0f ? 1.0f / u : 0.0f;
    inverseScaleV = v != 0.0f ? 1.0f / v : 0.0f;
    textureOffsetX = offsetX;
    textureOffsetY = offsetY;
    textureTransform = Mul(Translation(offsetX, offsetY, 0.0f), Scaling(u, v, 1.0f));
}

void ScreenView::Place(int W, int H, const TextureInfo& picture, int type, bool pushed) {
    placementType = type;
    pictureWidth = picture.width;
    pictureHeight = picture.height;
    ViewQuad q;
    q.Fit(picture, W, H);
    fittedLeft = int(q.Left());
    fittedTop = int(q.Top());
    fittedRight = int(q.Left() + q.Width());
    fittedBottom = int(q.Top() + q.Height());
    // Tells which side Fit filled by comparing widths, so it must run while q is still in view
    // units, before ScaleToBackBuffer. A picture 1920 wide across a view 960 wide gives 2.
    picturePixelsPerViewPixel =
        q.Width() == float(W) ? Ratio(float(picture.width), float(W)) : Ratio(float(picture.height), float(H));
    if (!pushed) q.ScaleToBackBuffer(W, H);
    D3DXMatrixOrthoOffCenterLH(&projection, 0.0f, float(W), float(H), 0.0f, -5000.0f, 5000.0f);
    float X = float(W), Y = float(H);
    // X and Y must be in the same units as q: back-buffer pixels after the scaling above, view
    // units when pushed.
    if (!pushed) {
        D3DSURFACE_DESC desc{};
        GetBackBufferDesc(&desc);
        X = float(desc.Width);
        Y = float(desc.Height);
    }
    scaleX = Ratio(X, q.Width());
    scaleY = Ratio(Y, q.Height());
    const float s = picturePixelsPerViewPixel;
    const float inv = s != 0.0f ? 1.0f / s : 0.0f;
    // Dividing the corner by X / W and Y / H brings it back to view units, whichever units q is
    // in.
    pictureToView = Mul(Scaling(inv, inv, 1.0f),
                        Translation(Ratio(q.Left(), Ratio(X, float(W))), Ratio(q.Top(), Ratio(Y, float(H))), 0.0f));
    if (IDirect3DDevice9* device = GetCurrentDevice()) {
        device->SetTransform(D3DTS_WORLD, &world);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
    }
    float u = 1.0f, v = 1.0f;
    // The quad is centred, so twice its margin plus its size is the full view extent in the units
    // of q.
    const float left2w = 2.0f * q.Left() + q.Width();
    const float top2h = 2.0f * q.Top() + q.Height();
    if (type == 0 || type == 3) {
        u = Ratio(left2w, q.Width());
        v = Ratio(top2h, q.Height());
    } else if (type == 2) {
        // Fill needs one factor for both axes, taken from the axis that has margins.
        u = v = q.Left() == 0.0f ? Ratio(top2h, q.Height()) : Ratio(left2w, q.Width());
    }
    // The offset keeps the picture's centre in place. With v = 2 and a height of 1000 it is -250,
    // so 500 maps to (500 - 250) * 2 = 500, while 250 and 750 map to 0 and 1000.
    SetTextureTransform(0.5f * (1.0f - u) * float(picture.width) * Ratio(1.0f, u),
                        0.5f * (1.0f - v) * float(picture.height) * Ratio(1.0f, v), u, v);
}

// --- RenderContext -------------------------------------------------------------------

RenderContext::RenderContext() {
    D3DXMatrixIdentity(&projection);
    D3DXMatrixIdentity(&view);
    D3DXMatrixIdentity(&viewRelative);
    D3DXMatrixIdentity(&inverseView);
    D3DXMatrixIdentity(&baseWorld);
    D3DXMatrixIdentity(&secondCorrection);
    D3DXMatrixIdentity(&camera);
    D3DXMatrixIdentity(&parallax);
}

void RenderContext::PlacePicture(const ViewQuad& viewQuad, const TextureInfo& picture, const TextureInfo& shown,
                                 int mode, bool pushed) {
    // Corners 0 to 3 are bottom-left, top-left, bottom-right and top-right, so the left edge comes
    // from corner 0 and the top edge from corner 1.
    const FloatRect rect{viewQuad.v[0].x, viewQuad.v[1].y, viewQuad.v[3].x - viewQuad.v[0].x,
                         viewQuad.v[2].y - viewQuad.v[1].y};
    SetPlacement(rect, {0.0f, 0.0f, float(shown.width), float(shown.height)}, mode);
    pictureWidth = float(picture.width);
    pictureHeight = float(picture.height);
    // Reads the view size that SetPlacement has just stored, so it has to come after it.
    if (screenView) screenView->Place(int(viewWidth), int(viewHeight), picture, mode, pushed);
}

void RenderContext::SetPlacement(const FloatRect& rect, const FloatRect& size, int mode) {
    const float W = size.w, H = size.h;
    shownWidth = W;
    shownHeight = H;
    viewWidth = rect.w;
    viewHeight = rect.h;
    picturePosition = mode;
    const FloatRect pr = ComputePictureRect(size, rect.w, rect.h, mode);
    TargetOrtho(&projection);
    const D3DXMATRIX scale = Scaling(Ratio(pr.w, W), Ratio(pr.h, H), 1.0f);
    view = Mul(scale, Translation(rect.x + pr.x, rect.y + pr.y, 0.0f));
    // A zero scale makes the view matrix singular; the identity then stands in for the inverse.
    if (!D3DXMatrixInverse(&inverseView, nullptr, &view)) D3DXMatrixIdentity(&inverseView);
    // The same placement without the view rectangle's own corner.
    viewRelative = Mul(scale, Translation(pr.x, pr.y, 0.0f));

    // The bars are in picture pixels and go through the view matrix like the picture, so their
    // inner edges meet its borders at any scale. SetPositions writes into existing buffers, so
    // ResetBars has to run before this.
    const float R = kBarReach;
    const D3DXVECTOR3 top[4] = {{W + R, -R, 0}, {W + R, 0, 0}, {-R, -R, 0}, {-R, 0, 0}};
    const D3DXVECTOR3 left[4] = {{-R, -R, 0}, {0, -R, 0}, {-R, H + R, 0}, {0, H + R, 0}};
    const D3DXVECTOR3 bottom[4] = {{-R, H + R, 0}, {-R, H, 0}, {W + R, H + R, 0}, {W + R, H, 0}};
    const D3DXVECTOR3 right[4] = {{W + R, H + R, 0}, {W, H + R, 0}, {W + R, -R, 0}, {W, -R, 0}};
    bars[0].SetPositions(top);
    bars[1].SetPositions(left);
    bars[2].SetPositions(bottom);
    bars[3].SetPositions(right);
}

void RenderContext::SetCamera(UINT pw, UINT ph, const D3DXVECTOR3& center, float zoom, bool active) {
    cameraActive = active;
    const float w = shownWidth, h = shownHeight;
    // Moves the centre point to the middle of the shown picture, then zooms about that middle.
    // With a width of 1000, center.x = 300 and zoom 2, x = 300 lands on 500 and x = 400 on 700.
    camera = Mul(Mul(Translation(w / 2 - center.x, h / 2 - center.y, 0.0f), Translation(-w / 2, -h / 2, 0.0f)),
                 Mul(Scaling(zoom, zoom, 1.0f), Translation(w / 2, h / 2, 0.0f)));
    parallaxOffset.x = float(pw) * 0.5f - center.x;
    parallaxOffset.y = float(ph) * 0.5f - center.y;
}

D3DXMATRIX* RenderContext::ComposeWorld(D3DXMATRIX* out, const D3DXMATRIX& object) const {
    // The as-is position skips both the camera and the base matrix; parallax is still added last
    // while the camera is active.
    if (picturePosition == kPictureAsIs)
        *out = object;
    else
        *out = Mul(object, cameraActive ? camera : baseWorld);
    if (cameraActive) *out = Mul(*out, parallax);
    return out;
}

void RenderContext::SetWorld(const D3DXMATRIX& object) const {
    IDirect3DDevice9* device = GetCurrentDevice();
    if (!device) return;
    D3DXMATRIX world;
    ComposeWorld(&world, object);
    device->SetTransform(D3DTS_WORLD, &world);
}

void RenderContext::ResetBars() {
    // Makes the buffers as empty opaque black quads; SetPlacement gives them their real positions.
    for (ColoredQuad& bar : bars) bar.Set({0.0f, 0.0f, 0.0f, 0.0f}, 0xFF000000);
}

void RenderContext::DrawBars() {
    IDirect3DDevice9* device = GetCurrentDevice();
    if (!device) return;
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    // The base matrix rather than the camera keeps the mask still while the picture pans and
    // zooms.
    device->SetTransform(D3DTS_WORLD, &baseWorld);
    // These vertices carry no texture coordinates, so colour and alpha come from the vertex. The
    // stage is set back to the texture after the loop for later draws.
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    for (ColoredQuad& bar : bars) {
        if (!bar.vertexBuffer) continue;
        device->SetFVF(DX_V::PC::FVF);
        device->SetStreamSource(0, bar.vertexBuffer.Get(), 0, sizeof(DX_V::PC));
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    }
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
}
