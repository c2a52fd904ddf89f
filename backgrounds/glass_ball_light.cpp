/*
 * Draws the slide into an off-screen target and shows it refracted in a ball in front of a picture
 * or a colour gradient. RestoreDeviceObjects builds the slope, mask and gradient textures and the
 * quads; ApplyView derives the zoom, offset and share factors from the current view. UpdateCamera
 * refreshes those factors and advances a clock shared by all instances, which scrolls or swings
 * the slide. EndFrame then layers surroundings, refracted ball, overlays, surroundings outside the
 * circle, lower overlay and bars. SetBallTransforms depends on the factors, so ApplyView must have
 * run before it.
 */
#include "backgrounds/glass_ball_light.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "core/stream/io_context.h"
#include "scene/document/doc_res_manager.h"
#include "scene/registry/current_device.h"
#include "scene/render/render_context.h"

ORV_REGISTER_CLASS(QS_2D_Light, QS_GlassBallLight);

namespace {

constexpr float kPi = 3.14159265358979f;
// Position plus two texture coordinate pairs, 12 + 8 + 8 = 28 bytes; this must describe the same
// layout as BallVertex, whose size is also the stream stride.
constexpr DWORD kBallFvf = D3DFVF_XYZ | D3DFVF_TEX2;

struct BallVertex {
    float x, y, z, u, v, u2, v2;   // the second pair is not read
};
static_assert(sizeof(BallVertex) == 28);

// A zero divisor (a view or picture without a size) gives 0 rather than infinity.
float Ratio(float a, float b) { return b != 0.0f ? a / b : 0.0f; }

// Rounds toward zero, so 99.6 gives 99 and -0.5 gives 0; infinities and NaN become 0 so that they
// don't spread into the quad corners.
float Truncated(float v) { return std::isfinite(v) ? std::trunc(v) : 0.0f; }

ViewQuad Rect(float left, float top, float width, float height) {
    ViewQuad q;
    q.SetRect(left, top, width, height);
    return q;
}

// When the lock fails the quad keeps its previous corners.
void WriteQuad(TexturedScreenQuad& quad, const ViewQuad& rect) {
    if (DX_V::SCT* v = quad.LockVertices()) {
        quad.SetFromViewQuad(v, rect);
        quad.UnlockVertices();
    }
}

void WriteQuad(ColoredScreenQuad& quad, const ViewQuad& rect) {
    if (DX_V::SC* v = quad.LockVertices()) {
        quad.SetCorners(v, rect);
        quad.UnlockVertices();
    }
}

void DrawScreenQuadPrimitive(IDirect3DDevice9* d, TexturedScreenQuad& quad) {
    if (!quad.vertexBuffer) return;
    BindScreenQuad(quad);
    d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
}

// Height of the hemisphere of radius 128 over (128, 128); 0 outside its circle.
double HemisphereHeight(int x, int y) {
    // 16384 is 128 squared. The centre gives 128, (128, 64) gives about 110.9, and a point exactly
    // on the rim gives 0.
    const double dx = x - 128, dy = y - 128, r2 = dx * dx + dy * dy;
    return r2 <= 16384.0 ? std::sqrt(16384.0 - r2) : 0.0;
}

// Blends one 8-bit channel, with f = 0 for the top colour and 1 for the bottom one. The clamp
// comes before the cast, since converting a float outside the byte's range is undefined.
std::uint8_t Lerp(DWORD top, DWORD bottom, int shift, float f) {
    const float a = float((top >> shift) & 0xFF), b = float((bottom >> shift) & 0xFF);
    return std::uint8_t(std::clamp(a + (b - a) * f, 0.0f, 255.0f));
}

// Texture stage states are passed as DWORDs, but the bump matrix entries are floats, so their bit
// pattern is handed over rather than a converted number.
DWORD FloatBits(float f) { return std::bit_cast<DWORD>(f); }

// A managed square texture of the procedural kind; none without a device or when it
// cannot be made.
ComPtr<IDirect3DTexture9> NewManagedTexture(UINT side, UINT levels, D3DFORMAT format) {
    IDirect3DDevice9* d = GetCurrentDevice();
    IDirect3DTexture9* t = nullptr;
    if (!d || FAILED(d->CreateTexture(side, side, levels, 0, format, D3DPOOL_MANAGED, &t, nullptr)) || !t)
        return nullptr;
    // Attach takes over the reference CreateTexture returned instead of adding another, which
    // would leak the texture.
    return ComPtr<IDirect3DTexture9>::Attach(t);
}

}  // namespace

// One clock for the whole process, so the turning carries on from one glass-ball slide to the next
// instead of starting again.
QS_GlassBallLight::TurnClock& QS_GlassBallLight::SharedTurnClock() {
    static TurnClock clock;
    return clock;
}

QS_GlassBallLight::QS_GlassBallLight() { D3DXMatrixIdentity(&textureMatrix_); }

// --- Stream --------------------------------------------------------------------------------

void QS_GlassBallLight::Write(IOF_WriteContext& context) {
    // Read takes the fields in exactly this order, and the base block with its own header comes
    // last. A new field needs a higher version and a matching branch in Read.
    context.WriteBlockHeader("QS_GlassBallLight", kVersion);
    QS_DocResManager* doc = GetCurrentDocument();
    for (QS_ImageFileLink* link : {&overlayAImage, &overlayBImage, &lowerOverlayImage, &surroundingsImage}) {
        if (doc) doc->CollectImageLink(*link);
        WriteImageFileLink(context, *link);
    }
    context.WriteDword(turnSpeed.Get());
    context.WritePoint(ballPosition.Get());
    context.WriteDword(ballSize.Get());
    context.WriteDword(magnification.Get());
    context.WriteInt(overlayAOn.Get());
    context.WriteInt(overlayBOn.Get());
    context.WriteInt(lowerOverlayOn.Get());
    context.WriteInt(surroundingsMode.Get());
    context.WriteInt(turnMode.Get());
    context.WriteDword(gradientTop.Get());
    context.WriteDword(gradientBottom.Get());
    QS_2D_Light::Write(context);
}

// The speed goes in through Set, while the fields after it are loaded raw: UpdateCamera uses the
// speed's Result(), and the others are read with Get(). A version 1 speed is converted once all
// fields are in: raw 50 becomes 2 * 50 / 3 + 33 = 66 in whole numbers.
bool QS_GlassBallLight::Read(IOF_ReadContext& context, unsigned version) {
    ReadImageFileLink(context, overlayAImage);
    ReadImageFileLink(context, overlayBImage);
    ReadImageFileLink(context, lowerOverlayImage);
    ReadImageFileLink(context, surroundingsImage);
    turnSpeed.Set(context.ReadDword());
    ballPosition.Load(context.ReadPoint());
    ballSize.Load(context.ReadDword());
    magnification.Load(context.ReadDword());
    overlayAOn.Load(context.ReadInt());
    overlayBOn.Load(context.ReadInt());
    lowerOverlayOn.Load(context.ReadInt());
    surroundingsMode.Load(context.ReadInt());
    turnMode.Load(context.ReadInt());
    gradientTop.Load(context.ReadDword());
    gradientBottom.Load(context.ReadDword());
    // Older scenes turned faster for the same raw value (unsigned arithmetic, as stored).
    if (version < 2) turnSpeed.Set(2u * turnSpeed.Get() / 3u + 33u);
    return QS_2D_Light::Read(context, context.ReadBlockHeader());
}

// --- Procedural textures -------------------------------------------------------------------

HRESULT QS_GlassBallLight::CreateBumpTexture() {
    // Dropped first, so a failure leaves no texture from an earlier device; the member is set
    // again once the new one is filled and unlocked.
    bump_ = nullptr;
    const ComPtr<IDirect3DTexture9> texture = NewManagedTexture(kBumpSide, 1, D3DFMT_V16U16);
    if (!texture) return E_FAIL;
    D3DLOCKED_RECT lr{};
    if (FAILED(texture->LockRect(0, &lr, nullptr, 0))) return E_FAIL;
    constexpr double kScale = 16297.466;   // 25600 / (pi / 2): within +-25600
    for (int y = 0; y < int(kBumpSide); ++y) {
        // Rows are stepped by the pitch the lock returns, which may be larger than the row's own
        // bytes.
        auto* row = reinterpret_cast<std::int16_t*>(static_cast<BYTE*>(lr.pBits) + std::ptrdiff_t(y) * lr.Pitch);
        for (int x = 0; x < int(kBumpSide); ++x) {
            std::int16_t du = 0, dv = 0;
            // The last column has no neighbour to its right and keeps zero slopes. The last row
            // needs no such case, because the height is calculated and can be asked for one row
            // further down.
            if (x != int(kBumpSide) - 1) {
                const double h = HemisphereHeight(x, y);
                // The slope angle toward the next texel, negative where the surface rises. At (0,
                // 128) the height goes from 0 to about 15.97, which gives du of about -24580; at
                // the centre the drop is tiny and du is 63.
                du = std::int16_t(std::trunc(std::atan(h - HemisphereHeight(x + 1, y)) * kScale));
                dv = std::int16_t(std::trunc(std::atan(h - HemisphereHeight(x, y + 1)) * kScale));
            }
            // In this format U is the low 16 bits, so du comes first in memory.
            row[2 * x] = du;
            row[2 * x + 1] = dv;
        }
    }
    texture->UnlockRect(0);
    bump_ = texture;
    return S_OK;
}

HRESULT QS_GlassBallLight::CreateMaskTexture() {
    // The mask's alpha is 0 inside the circle and 255 outside. EndFrame blends the surroundings
    // with it, which leaves the ball visible and covers the square's corners.
    mask_ = nullptr;
    const ComPtr<IDirect3DTexture9> texture = NewManagedTexture(kMaskSide, 1, D3DFMT_A8);
    if (!texture) return E_FAIL;
    D3DLOCKED_RECT lr{};
    if (FAILED(texture->LockRect(0, &lr, nullptr, 0))) return E_FAIL;
    const int half = int(kMaskSide) / 2;
    for (int row = 0; row < int(kMaskSide); ++row) {
        BYTE* p = static_cast<BYTE*>(lr.pBits) + std::ptrdiff_t(row) * lr.Pitch;
        const int y = row - half;
        for (int column = 0; column < int(kMaskSide); ++column) {
            const int x = column - half;
            // 258064 is 508 squared: 508 texels from the centre along a row still counts as
            // inside, 509 as outside.
            p[column] = x * x + y * y > 258064 ? 255 : 0;   // outside the radius of 508
        }
    }
    texture->UnlockRect(0);
    mask_ = texture;
    return S_OK;
}

HRESULT QS_GlassBallLight::CreateGradientTexture() {
    gradient_ = nullptr;
    const ComPtr<IDirect3DTexture9> texture = NewManagedTexture(kGradientSide, 0, D3DFMT_A8R8G8B8);   // all levels
    if (!texture) return E_FAIL;
    const DWORD top = gradientTop.Get(), bottom = gradientBottom.Get();
    // Every level, each row at the height of the first level's rows it stands for.
    for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
        D3DSURFACE_DESC desc{};
        D3DLOCKED_RECT lr{};
        // A failure on the first level means there is no gradient. On a smaller level the method
        // ends with success, since gradient_ was set once the first level was filled.
        if (FAILED(texture->GetLevelDesc(level, &desc)) || FAILED(texture->LockRect(level, &lr, nullptr, 0)))
            return level == 0 ? E_FAIL : S_OK;
        // How many first-level rows one row stands for. On a level a quarter as high the step is
        // 4, so row 10 takes the colour of row 40, with f = 40 / 255, about 0.157.
        const UINT step = kGradientSide / std::max(desc.Height, 1u);
        for (UINT y = 0; y < desc.Height; ++y) {
            const float f = float(y * step) / 255.0f;
            // The setting keeps red in its lowest byte and the texture keeps blue there, so the
            // outer channels swap: 0x000000FF becomes 0x00FF0000. Alpha stays 0, which doesn't
            // show because EndFrame draws the surroundings either unblended or with the mask's
            // alpha.
            const DWORD colour = DWORD(Lerp(top, bottom, 0, f)) << 16 | DWORD(Lerp(top, bottom, 8, f)) << 8 |
                                 DWORD(Lerp(top, bottom, 16, f));
            auto* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(lr.pBits) + std::ptrdiff_t(y) * lr.Pitch);
            std::fill(row, row + desc.Width, colour);
        }
        texture->UnlockRect(level);
        if (level == 0) gradient_ = texture;
    }
    return S_OK;
}

HRESULT QS_GlassBallLight::CreateQuadBuffer(ComPtr<IDirect3DVertexBuffer9>& buffer) {
    buffer = nullptr;
    IDirect3DDevice9* d = GetCurrentDevice();
    IDirect3DVertexBuffer9* vb = nullptr;
    if (!d) return E_FAIL;
    const HRESULT hr = d->CreateVertexBuffer(4 * sizeof(BallVertex), D3DUSAGE_WRITEONLY, kBallFvf, D3DPOOL_MANAGED, &vb,
                                             nullptr);
    // Attached before the result is tested, so a buffer that was returned is owned in every case
    // and a null leaves the member empty.
    buffer = ComPtr<IDirect3DVertexBuffer9>::Attach(vb);
    return SUCCEEDED(hr) && vb ? S_OK : E_FAIL;
}

// --- Device objects ------------------------------------------------------------------------

void QS_GlassBallLight::RestoreDeviceObjects() {
    QS_2D_Light::RestoreDeviceObjects();
    QS_DocResManager* doc = GetCurrentDocument();
    auto frame = [doc](QS_ImageFileLink& link) -> ComPtr<IDirect3DTexture9> {
        return doc ? ComPtr<IDirect3DTexture9>(doc->GetTextureSet(link).CurrentFrame()) : nullptr;
    };
    // These images and the three generated textures may each end up null; the restore goes on
    // regardless.
    overlayA_ = frame(overlayAImage);
    overlayB_ = frame(overlayBImage);
    lowerOverlay_ = frame(lowerOverlayImage);
    CreateBumpTexture();
    CreateGradientTexture();
    CreateMaskTexture();

    ViewQuad screen;
    screen.SetToBackBuffer();
    // Needs the gradient made just above. The full-screen corners are a starting position:
    // ApplyView places this quad and the bars, PlaceScrollQuads the two scrolling ones.
    surroundingsQuad_.Set(gradient_.Get(), screen);
    for (TexturedScreenQuad& quad : scroll_) quad.Set(nullptr, screen);
    for (ColoredScreenQuad& bar : bars_) bar.Set(screen, 0xFF000000);

    // A buffer that cannot be made stays empty and is not drawn; every later step still
    // runs, so that nothing of an earlier restore is left behind.
    auto fill = [](IDirect3DVertexBuffer9* buffer, const BallVertex (&v)[4]) {
        void* p = nullptr;
        if (!buffer || FAILED(buffer->Lock(0, 0, &p, 0)) || !p) return;
        std::copy(v, v + 4, static_cast<BallVertex*>(p));
        buffer->Unlock();
    };
    // A square of 512 units around the origin, so the world translation alone puts the ball in
    // place. World y points up and texture v down, hence v = 1 at y = -256.
    if (SUCCEEDED(CreateQuadBuffer(ball_)))
        fill(ball_.Get(), {{-256, -256, 0, 0, 1, 0, 0}, {-256, 256, 0, 0, 0, 0, 0}, {256, -256, 0, 1, 1, 0, 0},
                           {256, 256, 0, 1, 0, 0, 0}});
    // A strip from y = -372.2 to -185.6, which overlaps the lowest 70 units of the ball's square.
    // It is drawn with the ball's transforms and so moves and scales with it.
    if (SUCCEEDED(CreateQuadBuffer(lower_)))
        fill(lower_.Get(), {{-230.4f, -372.19293f, 0, 0, 1, 0, 0}, {-230.4f, -185.61412f, 0, 0, 0, 0, 0},
                            {232.9f, -372.19293f, 0, 1, 1, 0, 0}, {232.9f, -185.61412f, 0, 1, 0, 0, 0}});

    // Starting transforms; SetBallTransforms replaces all three before the ball is drawn.
    if (IDirect3DDevice9* d = GetCurrentDevice()) {
        D3DXMATRIX world, view, projection;
        D3DXMatrixScaling(&world, 0.5f, 0.5f, 0.5f);
        const D3DXVECTOR3 eye(0, 0, -2001), at(0, 0, 0), up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, kPi / 4, 1.0f, 1.0f, 3000.0f);
        d->SetTransform(D3DTS_WORLD, &world);
        d->SetTransform(D3DTS_VIEW, &view);
        d->SetTransform(D3DTS_PROJECTION, &projection);
    }
    // The first call chooses the source and placement from the mode. The second fetches the
    // picture and, in mode 1, hands its texture to the quad, replacing whatever an earlier restore
    // left there.
    SelectSurroundingsTexture();
    LoadSurroundingsPicture();
}

// Mode 1 shows the picture with placement 1; other modes show the gradient with placement 2. The
// view is applied again because the placement feeds the zoom and offset factors.
void QS_GlassBallLight::SelectSurroundingsTexture() {
    if (surroundingsMode.Get() == 1) {
        surroundingsQuad_.texture = surroundings_.texture;
        placement_ = 1;
    } else {
        surroundingsQuad_.texture = gradient_;
        placement_ = 2;
    }
    ApplyView(currentView_);
}

void QS_GlassBallLight::LoadSurroundingsPicture() {
    QS_DocResManager* doc = GetCurrentDocument();
    // Fetched in every mode, since ApplyView fits the surroundings from its size, but the quad
    // takes the texture in mode 1 alone.
    surroundings_ = doc ? doc->GetTextureSet(surroundingsImage).GetFirstFrameInfo() : TextureInfo();
    if (surroundingsMode.Get() == 1) {
        surroundingsQuad_.texture = surroundings_.texture;
        ApplyView(currentView_);
    }
}

void QS_GlassBallLight::SetRenderStates() {
    QS_2D_Light::SetRenderStates();
    IDirect3DDevice9* d = GetCurrentDevice();
    if (!d) return;
    // The slide is read through stage 1, where the bump shift and the turning push coordinates
    // outside 0 to 1; wrapping brings in the opposite edge.
    d->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d->SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    for (DWORD s : {1u, 0u}) {
        d->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        d->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    }
    d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    // The bump texel scaled by this matrix is added to stage 1's coordinates. The largest stored
    // slope, 25600, reads as about 0.78 and so shifts u by about 0.16 and v by about 0.2. The zero
    // entries keep the two directions independent.
    d->SetTextureStageState(0, D3DTSS_BUMPENVMAT00, FloatBits(0.2f));
    d->SetTextureStageState(0, D3DTSS_BUMPENVMAT01, FloatBits(0.0f));
    d->SetTextureStageState(0, D3DTSS_BUMPENVMAT10, FloatBits(0.0f));
    d->SetTextureStageState(0, D3DTSS_BUMPENVMAT11, FloatBits(0.25f));
    d->SetTextureStageState(0, D3DTSS_BUMPENVLSCALE, FloatBits(1.0f));
    d->SetTextureStageState(0, D3DTSS_BUMPENVLOFFSET, FloatBits(0.0f));
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    // Stage 1 selects its texture only in the draws that bind one to it (the ball and its
    // mask): a stage without a texture reads white here and would whiten the slide.
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

void QS_GlassBallLight::ReleaseDeviceObjects() {
    QS_2D_Light::ReleaseDeviceObjects();
    // EndFrame leaves the render target's texture in these quads. Render targets live in the
    // default pool, and a reference still held would make a device reset fail.
    for (TexturedScreenQuad& quad : scroll_) quad.texture = nullptr;
}

// --- Views ---------------------------------------------------------------------------------

void QS_GlassBallLight::PushView(int width, int height, int mode) {
    // Saved and flagged before the base call, so an ApplyView made from within it already sees a
    // pushed view. One placement is remembered, so each push needs its pop before the next.
    savedPlacement_ = placement_;
    viewPushed_ = true;
    QS_2D_Light::PushView(width, height, mode);
    // Mode 3 keeps the current placement. Otherwise the caller's mode counts with a picture as
    // surroundings, while the gradient stays at placement 2.
    if (mode != 3) {
        placement_ = surroundingsMode.Get() == 1 ? mode : 2;
        ApplyView(currentView_);
    }
}

void QS_GlassBallLight::PopView() {
    // Cleared before the view is applied, because ApplyView scales to the back buffer when no view
    // is pushed.
    viewPushed_ = false;
    QS_2D_Light::PopView();
    placement_ = surroundingsMode.Get() == 1 ? savedPlacement_ : 2;
    ApplyView(currentView_);
}

const DocViewInfo& QS_GlassBallLight::SetPicturePosition(int mode) {
    placement_ = surroundingsMode.Get() == 1 ? mode : 2;
    return ApplyView(currentView_);
}

// Turns ball size and magnification into the camera's z position (L0_), the scale of the slide's
// projection (L1_) and the width of the swing (L3_). With a zoom of 1, size 100 puts the camera at
// -600 and size 0 at -2400, so the ball looks a quarter as large. The zoom is built from ky_ and
// zx_, so this has to run again when they change.
void QS_GlassBallLight::UpdateLensConstants() {
    const float s = float(ballSize.Get()), e = float(magnification.Get()) * 0.5f;
    const float zoom = ky_ * zx_;
    // A placement without a size keeps the camera where size alone puts it.
    L0_ = -600.0f / (s * 0.75f / 100.0f + 0.25f) / (zoom != 0.0f && std::isfinite(zoom) ? zoom : 1.0f);
    // A larger value makes SetBallTransforms spread a smaller part of the slide over the ball,
    // which magnifies it. Size 100, magnification 100 and factors of 1 give (1.105 + 0.385) * 1.05
    // * 1.5, about 2.35.
    L1_ = (ky_ * s * zx_ / 100.0f * 1.105f + 0.385f) * 1.05f * (e / 100.0f + 1.0f);
    L3_ = e * 0.125f / 100.0f + 0.125f;
}

// Places the slide, then the surroundings, and derives from them the factors the ball is drawn
// with. The camera is set for the surroundings' placement first, and the screen view is read after
// that. UpdateCamera calls this each time, so it must give the same result when repeated with the
// same view.
const DocViewInfo& QS_GlassBallLight::ApplyView(const ViewQuad& view) {
    QS_2D_Light::ApplyView(view);
    camera_.PlacePicture(view, surroundings_, placement_, viewPushed_);
    UpdateLensConstants();
    const int Wv0 = int(view.Width()), Hv0 = int(view.Height());
    ViewQuad q;
    q.Fit(surroundings_, Wv0, Hv0);
    // A pushed view is measured in its own pixels, so its quad isn't scaled to the back buffer.
    if (!viewPushed_) q.ScaleToBackBuffer(Wv0, Hv0);
    const float X0 = q.Left(), Y0 = q.Top(), Wr = q.Width(), Hr = q.Height();
    const RenderContext* context = GetRenderContext();
    const ScreenView* screen = context ? context->screenView : nullptr;
    const float Dw = float(surroundings_.width), Dh = float(surroundings_.height);
    if (screen) {
        const D3DXMATRIX& M = screen->textureTransform;
        // The diagonal gives the zoom. The translation is rescaled from the picture's width to the
        // quad's: 10 on a picture 1000 wide, shown 800 wide, becomes 8. Without a screen view the
        // factors are neutral.
        zx_ = M._11;
        zy_ = M._22;
        offx_ = Ratio(M._41 * Wr, Dw);
        offy_ = Ratio(M._42 * Hr, Dh);
    } else {
        zx_ = zy_ = 1.0f;
        offx_ = offy_ = 0.0f;
    }
    WriteQuad(surroundingsQuad_, Rect(X0 + offx_, Y0 + offy_, Wr * zx_, Hr * zy_));
    // Without a size the ball keeps the whole document.
    const float kx = Ratio(zx_ * Wr, 2.0f * (Truncated(zx_ * X0) + 1.0f) + zx_ * Wr);
    // The share of the full extent that the quad covers, with the leading margin counted on both
    // sides. Along x, a zoom of 1, a left edge at 99 and a width of 800 give 800 / (2 * 100 + 800)
    // = 0.8. Results that are zero, negative or NaN are replaced by 1 below.
    const float ky = Ratio(zy_ * Hr, 2.0f * (Truncated(zy_ * Y0) + 1.0f) + zy_ * Hr);
    kx_ = kx > 0.0f ? kx : 1.0f;
    ky_ = ky > 0.0f ? ky : 1.0f;

    const float sx = screen ? screen->inverseScaleU : 1.0f, sy = screen ? screen->inverseScaleV : 1.0f;
    const float ox = screen ? screen->textureOffsetX : 0.0f, oy = screen ? screen->textureOffsetY : 0.0f;
    // The bars follow the edges of the visible picture, which differ from the quad's own edges
    // when the screen view scales or shifts the texture.
    const float L = X0 + Ratio(ox * sx * zx_ * Wr, Dw), T = Y0 + Ratio(oy * sy * zy_ * Hr, Dh);
    PlaceBars(L, T, L + sx * Wr, T + sy * Hr);

    // Repeated because zx_ and ky_ have changed since the first call; without it the ball would be
    // sized by the previous view.
    UpdateLensConstants();
    // Leaves the camera placed for the current view in mode 1, now that the values depending on
    // placement_ have been read.
    camera_.PlacePicture(currentView_, surroundings_, 1, viewPushed_);
    return GetDocViewInfo();
}

// Left, right, top and bottom bars around the visible picture. The added pixel covers a partly
// filled column or row: a left edge at 99.6 gives a bar 100 wide. An edge at 0 still gets a bar
// one pixel wide.
void QS_GlassBallLight::PlaceBars(float L, float T, float R, float B) {
    const float side = Truncated(L) + 1.0f, height = Truncated(B - T);
    const float width = Truncated(R - L), band = Truncated(T) + 1.0f;
    WriteQuad(bars_[0], Rect(0.0f, 0.0f, side, height));
    WriteQuad(bars_[1], Rect(R, 0.0f, side, height));
    WriteQuad(bars_[2], Rect(0.0f, 0.0f, width, band));
    WriteQuad(bars_[3], Rect(0.0f, B, width, band));
}

// --- Turn clock ----------------------------------------------------------------------------

void QS_GlassBallLight::UpdateCamera(float t) {
    camera_.Update(t);
    ApplyView(currentView_);
    const int mode = turnMode.Get();
    // Without turning, the swing returns to the middle and the shared clock stays where it is.
    if (mode == 0) {
        wobble_ = 0.0f;
        return;
    }
    TurnClock& clock = SharedTurnClock();
    // A time that is not a number would stop every glass ball for good.
    if (!std::isfinite(t)) return;
    // The first time seen becomes the starting point; measured from zero, the slide would jump by
    // the whole time already passed.
    if (!clock.started) {
        clock.started = true;
        clock.last = t;
    }
    // A slide that starts again (or another glass-ball slide, with its own time) gives an
    // earlier time: the clock goes on from there instead of turning back by the gap.
    if (t > clock.last) clock.total += (t - clock.last) * turnSpeed.Result() * 0.0625f;
    // A clock total of 2 is one full turn, and mode 1 runs against mode 2. Subtracting the floor
    // keeps the fraction from 0 up to 1 for negative values too: a total of 0.5 gives 0.75 in mode
    // 1 and 0.25 in mode 2.
    if (mode == 1 || mode == 2) {
        wobble_ = 0.0f;
        const float s = clock.total * (mode == 1 ? -0.5f : 0.5f);
        scrollFraction_ = s - std::floor(s);
        PlaceScrollQuads();
    } else if (mode == 3) {
        // A triangle wave between 1 and -1 that repeats each time the total grows by 2: totals of
        // 0, 0.5 and 1 give 1, 0 and -1. SetBallTransforms multiplies it by L3_.
        const float s = clock.total * 0.5f;
        wobble_ = std::fabs(2.0f * (s - std::floor(s)) - 1.0f) * 2.0f - 1.0f;
    }
    // Also updated when time ran backwards, so the next step is measured from the new slide's
    // time.
    clock.last = t;
}

// Two copies side by side, one target width apart, leave no gap. With a width of 800 and a
// fraction of 0.25 they cover 200 to 1000 and -600 to 200.
void QS_GlassBallLight::PlaceScrollQuads() {
    const float Wt = float(targets_.Width()), Ht = float(targets_.Height()), f = scrollFraction_;
    WriteQuad(scroll_[0], Rect(f * Wt, 0.0f, Wt, Ht));
    WriteQuad(scroll_[1], Rect((f - 1.0f) * Wt, 0.0f, Wt, Ht));
}

// --- Ball ----------------------------------------------------------------------------------

void QS_GlassBallLight::BallViewSize(float* width, float* height) const {
    // A pushed view counts in whole pixels of its own size; otherwise the ball is measured against
    // the back buffer.
    if (viewPushed_) {
        *width = float(int(currentView_.Width()));
        *height = float(int(currentView_.Height()));
        return;
    }
    D3DSURFACE_DESC desc{};
    GetBackBufferDesc(&desc);
    *width = float(desc.Width);
    *height = float(desc.Height);
}

// Sets the ball's position and the projection that gives stage 1 its texture coordinates. World,
// view and projection are the same for both values of forBump, so the passes cover the same
// pixels; what differs is the texture matrix, which is fitted to the slide for the bump pass and
// to the surroundings otherwise.
void QS_GlassBallLight::SetBallTransforms(bool forBump) {
    float Wv = 0.0f, Hv = 0.0f;
    BallViewSize(&Wv, &Hv);
    const float aspect = currentView_.Height() != 0.0f ? currentView_.Width() / currentView_.Height() : 1.0f;
    const POINT p = ballPosition.Get();
    // A picture without a size counts as square.
    const float W = float(ImageWidth()), H = float(ImageHeight());
    const float pictureRatio = W > 0.0f && H > 0.0f ? W / H : 1.0f;
    const float Dw = float(surroundings_.width), Dh = float(surroundings_.height);
    const float surroundingsRatio = Dw > 0.0f && Dh > 0.0f ? Dw / Dh : 1.0f;

    // Positions are zoomed about -250 and then scaled with the camera's distance, so size changes
    // don't move the ball on screen: at L0_ = -1200, position 100 becomes 200. Y divides by +600
    // instead, which flips the sign because stored positions grow downward and world y grows
    // upward.
    float X = ((float(p.x) + 250.0f) * zx_ - 250.0f + Ratio(Ratio(offx_ * 500.0f, Wv), kx_)) * (L0_ / -600.0f);
    float Y = ((float(p.y) + 250.0f) * zy_ - 250.0f + Ratio(Ratio(offy_ * 500.0f, Hv), ky_)) * (L0_ / 600.0f);
    // With a picture around the ball, the position is relative to the picture's area rather than
    // to the whole screen.
    if (surroundingsMode.Get() == 1) {
        Y *= ky_;
        X *= aspect * kx_;
    }
    float u = 0.0f, v = 0.0f, c = ky_;
    if (forBump) {
        // Moves the lookup with the ball, so it shows the part of the slide it is in front of. The
        // factor falls from 1.5 at magnification 0 to 1.0 at 100.
        const float F = 1.5f - 0.01f * float(magnification.Get() / 2);
        u = L3_ * wobble_ - Ratio(X, Wv) * F / pictureRatio;
        v = Ratio(Y, Hv) * F;
        c = L1_;
    }
    D3DXMATRIX world, view, projection, P2;
    D3DXMatrixTranslation(&world, X, Y, 0.0f);
    const D3DXVECTOR3 eye(0.0f, 0.0f, L0_), at(0.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // A small ball on a fitted surroundings picture puts the camera further away than
    // 3000: the far plane then moves beyond the ball instead of cutting it away.
    const float farPlane = std::max(3000.0f, std::fabs(L0_) + 500.0f);
    D3DXMatrixPerspectiveFovLH(&projection, kPi / 4, aspect, 1.0f, std::isfinite(farPlane) ? farPlane : 3000.0f);
    D3DXMatrixPerspectiveFovLH(&P2, kPi / 4, !forBump && surroundingsMode.Get() != 0 ? surroundingsRatio : pictureRatio,
                               1.0f, 3000.0f);
    // The length of the view's translation is the camera's distance. The ball is flat and faces
    // the camera, so one divisor N fits all its points and no division per pixel is needed.
    const float distance = std::sqrt(view._41 * view._41 + view._42 * view._42 + view._43 * view._43) * c;
    const float N = P2._33 * distance + P2._34;
    D3DXMatrixIdentity(&textureMatrix_);
    // Maps camera-space x and y to texture coordinates around 0.5, with v flipped because it runs
    // downward. At distance 600 with c = 1 and no offset, the view's upper edge at y = 248.5 lands
    // at v of about 0.001.
    textureMatrix_._11 = Ratio(P2._11, N) * 0.5f;
    textureMatrix_._22 = Ratio(P2._22, N) * -0.5f;
    // Whole turns are dropped, as the wrapping sampler makes them equal: u = -0.3 becomes 0.7 and
    // the offset 1.2. A value that is not finite falls back to the centre.
    textureMatrix_._41 = std::isfinite(u) ? u - std::floor(u) + 0.5f : 0.5f;
    textureMatrix_._42 = v + 0.5f;
    if (IDirect3DDevice9* d = GetCurrentDevice()) {
        d->SetTransform(D3DTS_WORLD, &world);
        d->SetTransform(D3DTS_VIEW, &view);
        d->SetTransform(D3DTS_PROJECTION, &projection);
        // Stage 1 takes its coordinates from the camera-space position and ignores those in the
        // vertices. EndFrame must switch this off again before the next slide is drawn. The matrix
        // stays in a member because the mask pass adjusts it.
        d->SetTransform(D3DTS_TEXTURE1, &textureMatrix_);
        d->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
        d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION | 1);
    }
}

// Also draws the lower overlay. Textures, stage states and transforms are the caller's to set, and
// a missing buffer draws nothing.
void QS_GlassBallLight::DrawBall(IDirect3DDevice9* d, IDirect3DVertexBuffer9* buffer) {
    if (!buffer) return;
    d->SetFVF(kBallFvf);
    d->SetStreamSource(0, buffer, 0, sizeof(BallVertex));
    d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
}

// --- Frame ---------------------------------------------------------------------------------

void QS_GlassBallLight::BeginFrame(bool) {
    // Without an off-screen target the frame goes to the screen: there the picture is
    // placed as a plain light places it, not in the surroundings' document space.
    if (!redirected_) QS_2D_Light::ApplyView(currentView_);
    // The argument is ignored and the base is given false every time.
    QS_2D_Light::BeginFrame(false);
}

void QS_GlassBallLight::EndFrame(bool) {
    IDirect3DDevice9* d = GetCurrentDevice();
    if (!d) return;
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    RestoreStageZero(d);
    // Read before the pop, so the test below still tells how the frame was drawn even if popping
    // changes the flag.
    const bool offscreen = redirected_;
    const int mode = turnMode.Get();
    if (offscreen && (mode == 1 || mode == 2)) {
        // The frame laid down again, shifted with wrap-around, in the other target.
        const ComPtr<IDirect3DTexture9> drawn = CurrentRenderTarget();
        // Placed again here because the quads depend on the target's size, which may have changed
        // since UpdateCamera.
        PlaceScrollQuads();
        for (TexturedScreenQuad& quad : scroll_) {
            quad.texture = drawn;
            DrawScreenQuadPrimitive(d, quad);
        }
    }
    // Popped on every path that has a device, ahead of the early return, so the drawing below goes
    // to the restored target.
    const ComPtr<IDirect3DTexture9> frame = PopRenderTarget(false);
    // Without an off-screen target the frame was drawn on the screen: it stays there.
    if (!offscreen || !frame) return;

    DrawScreenQuadPrimitive(d, surroundingsQuad_);

    // First pass: stage 0 reads the slopes and shifts stage 1's coordinates, and stage 1 returns
    // the slide's colour at the shifted place. Blending is still off, so the square covers the
    // surroundings completely, corners included; the mask pass repairs those.
    SetBallTransforms(true);
    d->SetTexture(0, bump_.Get());
    d->SetTexture(1, frame.Get());
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    DrawBall(d, ball_.Get());

    // From here the passes blend by stage 0's alpha. Stage 1 is emptied and switched off so the
    // slide doesn't show through the overlays, and overlay B goes on top of A.
    SetBallTransforms(false);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetTexture(1, nullptr);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    if (overlayAOn.Get() != 0) {
        d->SetTexture(0, overlayA_.Get());
        DrawBall(d, ball_.Get());
    }
    if (overlayBOn.Get() != 0) {
        d->SetTexture(0, overlayB_.Get());
        DrawBall(d, ball_.Get());
    }

    // The surroundings again outside the ball's circle.
    d->SetTexture(0, mask_.Get());
    d->SetTexture(1, surroundingsQuad_.texture.Get());
    float Wv = 0.0f, Hv = 0.0f;
    BallViewSize(&Wv, &Hv);
    D3DXMATRIX& m = textureMatrix_;
    // Takes the surroundings' own zoom and offset out of the matrix, so the masked square reads
    // the same texels the background quad shows there and no seam appears. At a zoom of 2, one
    // step on screen covers half as much of the texture.
    m._11 = Ratio(m._11, zx_);
    m._22 = Ratio(m._22, zy_);
    m._41 = Ratio(m._41 - Ratio(Ratio(offx_, Wv), kx_), zx_);
    m._42 = Ratio(m._42 - Ratio(Ratio(offy_, Hv), ky_), zy_);
    d->SetTransform(D3DTS_TEXTURE1, &m);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // The square reaches past the screen's edges, where a wrapping lookup would bring the
    // gradient's other end in as a line: the surroundings are read clamped.
    d->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d->SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    DrawBall(d, ball_.Get());
    // Wrapping is restored for the next frame's bump pass, which needs it when the slide turns.
    d->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d->SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);

    d->SetTexture(1, nullptr);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    // Drawn after the mask pass, which would otherwise paint the surroundings over the part that
    // lies within the ball's square.
    if (lowerOverlayOn.Get() != 0) {
        d->SetTexture(0, lowerOverlay_.Get());
        DrawBall(d, lower_.Get());
    }
    // Stage 0 is released before the bars, which have a colour and no texture.
    d->SetTexture(0, nullptr);
    if (surroundingsMode.Get() == 1 && placement_ == 1)
        for (ColoredScreenQuad& bar : bars_) DrawOverlayQuad(&bar);

    // The states the slide's drawing expects in the next frame.
    d->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    // Stage 1 goes back to the vertices' second coordinate pair; with generated coordinates left
    // on, the next draw through it would be projected like the ball.
    d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    RestoreStageZero(d);
}
