// Off-screen drawing surfaces (a plain one and a two-pass Gaussian blur) and the
// helpers for large quad batches: bucketed sprite batches, grid index buffers and
// the quad colour.
#pragma once

#include <vector>

#include "core/params/media_controls.h"
#include "core/params/media_param.h"
#include "platform/d3dx/effect/effect.h"
#include "scene/registry/losable.h"
#include "scene/render/meshes.h"

class QS_ABRender;

class KZI_PrerenderSurface : public KZI_LosableObj {
public:
    KZI_PrerenderSurface() = default;
    ~KZI_PrerenderSurface();

    void OnLostDevice() override { texture = nullptr; }
    void OnResetDevice() override;

    // Draws into the texture until End; without a texture (none could be made) the
    // drawing stays where it was and End gives the empty holder.
    void Begin(QS_ABRender& renderer);
    const ComPtr<IDirect3DTexture9>& End(QS_ABRender& renderer);

    UINT width = 0;
    UINT height = 0;
    ComPtr<IDirect3DTexture9> texture;

private:
    ComPtr<IDirect3DSurface9> savedTarget_;
    ComPtr<IDirect3DSurface9> savedDepth_;
    bool begun_ = false;
};

class KZI_BlurSurface : public KZI_LosableObj {
public:
    KZI_BlurSurface() = default;
    ~KZI_BlurSurface();

    void OnLostDevice() override;
    void OnResetDevice() override;

    // The working size from the amount (100 % down to 20 % of the full size) and the
    // two working textures made again at it.
    void ResizeTargets();
    void Begin(QS_ABRender& renderer);
    // Blurs what was drawn since Begin: two passes, and two more per extra pair.
    const ComPtr<IDirect3DTexture9>& End(QS_ABRender& renderer, int extraPasses);
    void RenderPass(const ComPtr<IDirect3DTexture9>& target, const ComPtr<IDirect3DTexture9>& source,
                    QS_ABRender& renderer, const char* technique);

    MediaParamT<unsigned int> amount{0u};
    ComPtr<ID3DXEffect> effect;
    UINT fullWidth = 0;
    UINT fullHeight = 0;
    UINT workWidth = 0;
    UINT workHeight = 0;
    ComPtr<IDirect3DTexture9> a;
    ComPtr<IDirect3DTexture9> b;

private:
    ComPtr<IDirect3DSurface9> savedTarget_;
    ComPtr<IDirect3DSurface9> savedDepth_;
    bool begun_ = false;
    SmartCalbackCtrl<KZI_BlurSurface> onAmount_{this, &KZI_BlurSurface::ResizeTargets, &amount};
};

// One batch of a bucketed sprite array: at most kQuadsPerBucket quads.
class SpriteBucket : public QS_IndexedMesh<DX_V::PCT> {
public:
    static constexpr UINT kQuadsPerBucket = 16383;

    void Allocate(UINT quads);

    ComPtr<IDirect3DTexture9> texture;
    DX_V::PCT* vertices = nullptr;   // while locked
};

class SpriteBucketArray {
public:
    void Resize(UINT quads);
    int LockAll();
    int UnlockAll();
    int SetTexture(const ComPtr<IDirect3DTexture9>& texture);
    int Draw();

    UINT QuadCount() const { return quads_; }
    std::vector<SpriteBucket>& Buckets() { return buckets_; }

private:
    UINT quads_ = 0;
    std::vector<SpriteBucket> buckets_;
};

struct GridIndexBuffer {
    ComPtr<IDirect3DIndexBuffer9> indexBuffer;
    UINT triangles = 0;
    WORD* locked = nullptr;

    WORD* Lock();
    void Unlock();
};

// The triangles of a grid of columns x rows vertices, row by row. Grids of fewer than
// 2 rows or columns, or of more vertices than 16-bit indices reach, get none.
void BuildGridIndexBuffer(UINT columns, UINT rows, GridIndexBuffer& grid);

// One A8R8G8B8 colour on the four vertices; alpha 0..255.
void SetQuadColor(DX_V::PCT quad[4], COLORREF color, float alpha);
