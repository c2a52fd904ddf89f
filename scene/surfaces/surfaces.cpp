/*
 * Redirects drawing into textures, optionally blurs the result, and builds vertex and index data
 * for large batches of quads. Both surfaces work in a Begin and End pair: Begin keeps the device's
 * targets, switches to a texture and pushes a view, and End puts the targets back, pops the view
 * and hands out the texture. A flag set at the end of a successful Begin tells End whether there
 * is anything to undo. The sprite buckets split a large number of quads over several buffers,
 * which are locked, filled, unlocked and then drawn.
 */
#include "scene/surfaces/surfaces.h"

#include <algorithm>

#include "scene/items/renderer.h"
#include "scene/light/picture_quad.h"
#include "scene/registry/current_device.h"
#include "scene/render/render_target_pair.h"

namespace {

// Render target 0 and the depth surface, kept for the end of an off-screen draw.
void KeepTargets(IDirect3DDevice9* d, ComPtr<IDirect3DSurface9>& target, ComPtr<IDirect3DSurface9>& depth) {
    // Both getters add a reference to the surface they return. Attach takes that reference over
    // without adding another, so the holders release it exactly once.
    IDirect3DSurface9* rt = nullptr;
    IDirect3DSurface9* ds = nullptr;
    d->GetRenderTarget(0, &rt);
    // A device with no depth surface reports an error here. The null kept for it later restores
    // the same state, with no depth surface set.
    if (FAILED(d->GetDepthStencilSurface(&ds))) ds = nullptr;
    target = ComPtr<IDirect3DSurface9>::Attach(rt);
    depth = ComPtr<IDirect3DSurface9>::Attach(ds);
}

void RestoreTargets(IDirect3DDevice9* d, ComPtr<IDirect3DSurface9>& target, ComPtr<IDirect3DSurface9>& depth) {
    if (d && target) {
        d->SetRenderTarget(0, target.Get());
        d->SetDepthStencilSurface(depth.Get());
    }
    // The references are dropped even when nothing was restored, because a surface still held from
    // the default pool makes a device reset fail.
    target = nullptr;
    depth = nullptr;
}

// Makes level 0 of the texture the render target. The local reference may go at the end, since the
// device holds its own to the target that is set.
bool DrawInto(IDirect3DDevice9* d, const ComPtr<IDirect3DTexture9>& texture) {
    if (!d || !texture) return false;
    ComPtr<IDirect3DSurface9> level;
    if (FAILED(texture->GetSurfaceLevel(0, level.ReleaseAndGetAddressOf())) || !level) return false;
    d->SetRenderTarget(0, level.Get());
    return true;
}

// Rounds to the nearest whole value and clamps: 127.6 gives 128, 300 gives 255 and -5 gives 0. The
// negated test also turns a value that is not a number into 0.
BYTE Channel(float value) {
    const float v = value / 255.0f;
    if (v >= 1.0f) return 255;
    if (!(v > 0.0f)) return 0;
    return static_cast<BYTE>(v * 255.0f + 0.5f);
}

}  // namespace

// --- KZI_PrerenderSurface ------------------------------------------------------------

KZI_PrerenderSurface::~KZI_PrerenderSurface() {
    savedTarget_ = nullptr;
    savedDepth_ = nullptr;
    texture = nullptr;
}

// The owner sets width and height beforehand; while either is 0 no texture is made.
void KZI_PrerenderSurface::OnResetDevice() {
    OnLostDevice();
    if (width && height) CreateRenderTargetTexture(texture, width, height);
}

// Must be paired with End. A second Begin in between would keep this surface's own texture as the
// target to go back to.
void KZI_PrerenderSurface::Begin(QS_ABRender& renderer) {
    IDirect3DDevice9* d = GetCurrentDevice();
    begun_ = false;
    if (!d || !texture) return;
    KeepTargets(d, savedTarget_, savedDepth_);
    if (!DrawInto(d, texture)) {
        // Nothing was redirected, so the kept references are released here; with the flag still
        // false, End will not do it.
        savedTarget_ = nullptr;
        savedDepth_ = nullptr;
        return;
    }
    // Direct3D 9 needs a depth surface at least as large as the render target, which the screen's
    // may not be for this texture, so drawing goes without one.
    d->SetDepthStencilSurface(nullptr);
    renderer.PushView(int(width), int(height), 3);
    // Clear without rectangles fills the current viewport, so it comes after the view has been
    // pushed. The colour is transparent black, so places not drawn on stay see-through.
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    begun_ = true;
}

const ComPtr<IDirect3DTexture9>& KZI_PrerenderSurface::End(QS_ABRender& renderer) {
    if (!begun_) return texture;
    begun_ = false;
    // Setting a render target resets the viewport to the size of that target, so the view is
    // popped after the targets are back. The returned reference is to the member and becomes empty
    // when the device is lost.
    RestoreTargets(GetCurrentDevice(), savedTarget_, savedDepth_);
    renderer.PopView();
    return texture;
}

// --- KZI_BlurSurface -----------------------------------------------------------------

KZI_BlurSurface::~KZI_BlurSurface() {
    a = nullptr;
    b = nullptr;
    savedTarget_ = nullptr;
    savedDepth_ = nullptr;
    effect = nullptr;
}

void KZI_BlurSurface::OnLostDevice() {
    a = nullptr;
    b = nullptr;
}

void KZI_BlurSurface::OnResetDevice() {
    if (fullWidth && fullHeight) ResizeTargets();
}

// Also runs whenever the amount changes, through onAmount_. The sizes are set even without a
// device; the textures then follow in OnResetDevice.
void KZI_BlurSurface::ResizeTargets() {
    // The cap at 80 keeps the percentage at 20 or more and the unsigned subtraction from wrapping.
    // For 1920 x 1080 an amount of 50 gives 960 x 540, and 95 counts as 80 and gives 384 x 216.
    const unsigned p = 100u - std::min(amount.Get(), 80u);
    auto working = [p](UINT full) {
        const UINT w = static_cast<UINT>(static_cast<float>(full * p) / 100.0f);
        // Truncation could leave 0, as for a full width of 3 at 20 %, and a texture needs at least
        // one pixel.
        return std::max(w, 1u);
    };
    workWidth = working(fullWidth);
    workHeight = working(fullHeight);
    a = nullptr;
    b = nullptr;
    if (!GetCurrentDevice()) return;
    CreateRenderTargetTexture(a, workWidth, workHeight);
    CreateRenderTargetTexture(b, workWidth, workHeight);
}

void KZI_BlurSurface::Begin(QS_ABRender& renderer) {
    IDirect3DDevice9* d = GetCurrentDevice();
    begun_ = false;
    // Both textures are needed, because the passes in End draw from one into the other.
    if (!d || !a || !b) return;
    KeepTargets(d, savedTarget_, savedDepth_);
    if (!DrawInto(d, a)) {
        savedTarget_ = nullptr;
        savedDepth_ = nullptr;
        return;
    }
    d->SetDepthStencilSurface(nullptr);
    renderer.PushView(int(workWidth), int(workHeight), 3);
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    begun_ = true;
}

// Target and source must be different textures, since a texture cannot be read while it is being
// drawn into. The view pushed by Begin is still active and has the working size of both.
void KZI_BlurSurface::RenderPass(const ComPtr<IDirect3DTexture9>& target, const ComPtr<IDirect3DTexture9>& source,
                                 QS_ABRender& renderer, const char* technique) {
    IDirect3DDevice9* d = GetCurrentDevice();
    if (!DrawInto(d, target)) return;
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    if (!effect) return;
    effect->SetTexture("Texture", source.Get());
    effect->SetTechnique(effect->GetTechniqueByName(technique));
    ID3DXEffect* holder = effect.Get();
    renderer.DrawWithEffect(renderer.BackgroundQuad(), &holder);
}

const ComPtr<IDirect3DTexture9>& KZI_BlurSurface::End(QS_ABRender& renderer, int extraPasses) {
    if (!begun_) return a;
    begun_ = false;
    if (effect) {
        // The passes run on the reduced textures, so the effect gets the working size and not the
        // full one.
        effect->SetFloat("TexW", float(workWidth));
        effect->SetFloat("TexH", float(workHeight));
    }
    RenderPass(b, a, renderer, "GaussianBlurVFirst");
    RenderPass(a, b, renderer, "GaussianBlurH");
    // Passes come in pairs, so the result ends up in a. Two extra pairs make six passes in total;
    // zero leaves the first two.
    for (int i = 0; i < extraPasses; ++i) {
        RenderPass(b, a, renderer, "GaussianBlurV");
        RenderPass(a, b, renderer, "GaussianBlurH");
    }
    RestoreTargets(GetCurrentDevice(), savedTarget_, savedDepth_);
    renderer.PopView();
    return a;
}

// --- Quad buckets --------------------------------------------------------------------

void SpriteBucket::Allocate(UINT quads) {
    // At the cap of 16383 quads there are 65532 vertices, which 16-bit indices can still reach.
    quads = std::min(quads, kQuadsPerBucket);
    CreateQuadBuffers(quads);
    primitiveCount = 2 * quads;
    if (DX_V::PCT* v = LockVertices()) {
        // Corner order within a quad: bottom left, top left, bottom right, top right. Positions
        // and colour start at zero, so a quad has no area until it is filled in.
        const float uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
        for (UINT i = 0; i < 4 * quads; ++i) v[i] = {0.0f, 0.0f, 0.0f, 0u, uv[i % 4][0], uv[i % 4][1]};
        UnlockVertices();
    }
}

// Makes all buffers anew, so earlier vertices are lost and pointers from LockAll are no longer
// valid. The texture is carried over from the first bucket; after a resize to 0 there is none to
// carry, and SetTexture has to be called again.
void SpriteBucketArray::Resize(UINT quads) {
    const ComPtr<IDirect3DTexture9> texture = buckets_.empty() ? ComPtr<IDirect3DTexture9>() : buckets_[0].texture;
    // Rounds up: 40000 quads need 3 buckets, holding 16383, 16383 and 7234.
    const UINT count = (quads + SpriteBucket::kQuadsPerBucket - 1) / SpriteBucket::kQuadsPerBucket;
    buckets_.clear();
    buckets_.resize(count);
    for (UINT i = 0; i < count; ++i) {
        buckets_[i].Allocate(std::min(quads - SpriteBucket::kQuadsPerBucket * i, SpriteBucket::kQuadsPerBucket));
        buckets_[i].texture = texture;
    }
    quads_ = quads;
}

// A bucket that cannot be locked has a null pointer, so check it before writing; the result counts
// buckets, not successful locks. Quad 20000 lies in bucket 1 as its quad 3617, starting at vertex
// 14468.
int SpriteBucketArray::LockAll() {
    for (SpriteBucket& bucket : buckets_) bucket.vertices = bucket.LockVertices();
    return int(buckets_.size());
}

int SpriteBucketArray::UnlockAll() {
    for (SpriteBucket& bucket : buckets_) {
        bucket.vertices = nullptr;
        bucket.UnlockVertices();
    }
    return int(buckets_.size());
}

int SpriteBucketArray::SetTexture(const ComPtr<IDirect3DTexture9>& texture) {
    for (SpriteBucket& bucket : buckets_) bucket.texture = texture;
    return int(buckets_.size());
}

// Call after UnlockAll, as a buffer must not be locked while it is drawn. Indices start from 0 in
// each bucket, so the buffers are set again for every one.
int SpriteBucketArray::Draw() {
    IDirect3DDevice9* d = GetCurrentDevice();
    if (!d) return int(buckets_.size());
    for (SpriteBucket& bucket : buckets_) {
        if (!bucket.vertexBuffer || !bucket.indexBuffer || bucket.primitiveCount == 0) continue;
        d->SetTexture(0, bucket.texture.Get());
        d->SetIndices(bucket.indexBuffer.Get());
        d->SetFVF(DX_V::PCT::FVF);
        d->SetStreamSource(0, bucket.vertexBuffer.Get(), 0, sizeof(DX_V::PCT));
        d->DrawIndexedPrimitive(D3DPRIMITIVETYPE(bucket.primitiveType), 0, 0, bucket.vertexCount, 0,
                                bucket.primitiveCount);
    }
    return int(buckets_.size());
}

// --- Grids and colours ---------------------------------------------------------------

WORD* GridIndexBuffer::Lock() {
    locked = nullptr;
    void* p = nullptr;
    if (indexBuffer && SUCCEEDED(indexBuffer->Lock(0, 0, &p, 0))) locked = static_cast<WORD*>(p);
    return locked;
}

// Does nothing unless the last Lock succeeded, so the calls on the buffer stay balanced.
void GridIndexBuffer::Unlock() {
    if (locked && indexBuffer) indexBuffer->Unlock();
    locked = nullptr;
}

void BuildGridIndexBuffer(UINT columns, UINT rows, GridIndexBuffer& grid) {
    // Emptied first, so every early return leaves a grid with no buffer and no triangles instead
    // of the previous one.
    grid.indexBuffer = nullptr;
    grid.triangles = 0;
    // The product is taken in 64 bits, as 65536 x 65536 would wrap to 0 in 32. The largest square
    // grid is 256 x 256, whose last index is 65535.
    if (columns < 2 || rows < 2 || std::uint64_t(columns) * rows > 65536u) return;
    IDirect3DDevice9* d = GetCurrentDevice();
    if (!d) return;
    const UINT triangles = 2 * (columns - 1) * (rows - 1);
    IDirect3DIndexBuffer9* ib = nullptr;
    // A managed buffer survives a device reset, so the grid need not be rebuilt after one.
    if (FAILED(d->CreateIndexBuffer(triangles * 3 * UINT(sizeof(WORD)), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                    D3DPOOL_MANAGED, &ib, nullptr)) ||
        !ib)
        return;
    grid.indexBuffer = ComPtr<IDirect3DIndexBuffer9>::Attach(ib);
    grid.triangles = triangles;
    if (WORD* out = grid.Lock()) {
        for (UINT j = 0; j + 1 < rows; ++j)
            for (UINT k = 0; k + 1 < columns; ++k) {
                // Two triangles per cell that share a diagonal. With 3 columns the second cell of
                // the first row has base 1 and gives 1, 2, 4 and 4, 2, 5.
                const WORD base = WORD(j * columns + k);
                const WORD c = WORD(columns);
                *out++ = base;
                *out++ = WORD(base + 1);
                *out++ = WORD(base + c);
                *out++ = WORD(base + c);
                *out++ = WORD(base + 1);
                *out++ = WORD(base + c + 1);
            }
        grid.Unlock();
    }
}

void SetQuadColor(DX_V::PCT quad[4], COLORREF color, float alpha) {
    // A COLORREF has red in its lowest byte, while the vertex colour has blue there, so the two
    // change places: 0x00332211 with alpha 128 becomes 0x80112233.
    const DWORD packed = DWORD(Channel(alpha)) << 24 | DWORD(Channel(float(color & 0xFF))) << 16 |
                         DWORD(Channel(float((color >> 8) & 0xFF))) << 8 | DWORD(Channel(float((color >> 16) & 0xFF)));
    for (int i = 0; i < 4; ++i) quad[i].color = packed;
}
