// Screen-space and picture-space quads: the fade overlay, the textured overlays and the
// loading splash, the letterbox bars, and the shader effects' region grid.
#pragma once

#include <vector>

#include "scene/render/meshes.h"
#include "scene/render/view_quad.h"

class ColoredScreenQuad : public QS_SimpleMesh<DX_V::SC> {
public:
    void CreateVertexBuffer();
    void Set(const ViewQuad& quad, D3DCOLOR color);
    void SetCorners(DX_V::SC* vertices, const ViewQuad& quad);
    // a1 bottom-left, a2 bottom-right, a3 top-left, a4 top-right (0..1).
    void SetCornerAlphas(float a1, float a2, float a3, float a4);
    // Every corner's alpha byte is 0, as Set or SetCornerAlphas last wrote them.
    bool Transparent() const { return transparent_; }

private:
    bool transparent_ = false;
};

// The program's loading picture, and where it lies on a back buffer of the size: a square
// of two thirds of the height, centred.
constexpr DWORD kSplashPictureId = 5;
struct SplashSquare {
    float left, top, side;
};
SplashSquare SplashSquareOn(int width, int height);

class TexturedScreenQuad : public QS_SimpleMesh<DX_V::SCT> {
public:
    void CreateVertexBuffer();
    void Set(IDirect3DTexture9* texture, const ViewQuad& quad);
    void SetFromViewQuad(DX_V::SCT* vertices, const ViewQuad& quad);
    // The program's "DDS" picture with one mip level; an id without a picture gives none.
    void SetFromResource(DWORD id, const ViewQuad& quad);
    void SetAlpha(float a);
    // The loading picture on its square of the back buffer.
    void SetupSplash();
    // (Re)creates a buffer of n DX_V::SCT vertices.
    HRESULT CreateScreenQuadVertexBuffer(UINT n, DWORD usage, D3DPOOL pool);

    ComPtr<IDirect3DTexture9> texture;
    DWORD extra = 0;
};

class DualTextureScreenQuad : public TexturedScreenQuad {
public:
    // A managed square copy, side 128 x 2^n.
    void SetSecondTexture(const ComPtr<IDirect3DTexture9>& source, int n);

    ComPtr<IDirect3DTexture9> secondTexture;
};

// Stage 0 texture, vertex format and stream 0 of a textured screen quad.
void BindScreenQuad(TexturedScreenQuad& quad);

struct QuadRect {
    float x, y, width, height;
};

class ColoredQuad : public QS_SimpleMesh<DX_V::PC> {
public:
    void CreateVertexBuffer();
    void Set(const QuadRect& rect, D3DCOLOR color);
    void SetRect(DX_V::PC* vertices, const QuadRect& rect);
    void SetPositions(const D3DXVECTOR3 positions[4]);
    void SetColor(D3DCOLOR color);
    void SetCornerAlphas(float a1, float a2, float a3, float a4);
};

// Recreates a DX_V::PT vertex buffer of n vertices with the usage and pool.
inline HRESULT CreateQuadVertexBuffer(QS_SimpleMesh<DX_V::PT>& mesh, UINT n, DWORD usage, D3DPOOL pool) {
    return mesh.MakeVertexBuffer(n, usage, pool);
}

class RegionGrid : public QS_IndexedMesh<DX_V::PT> {
public:
    // (columns + 1) x (rows + 1) vertices, row by row, interpolated from the four corners.
    void InterpolateVertices(const DX_V::PT& c00, const DX_V::PT& c0N, const DX_V::PT& cM0, const DX_V::PT& cMN);

    UINT columns = 1;
    UINT rows = 1;
};

// Interpolated grid vertices without a buffer (the grid writes them into its own).
std::vector<DX_V::PT> InterpolateGrid(UINT columns, UINT rows, const DX_V::PT& c00, const DX_V::PT& c0N,
                                      const DX_V::PT& cM0, const DX_V::PT& cMN);

// A byte of alpha from 0..1, truncated.
inline DWORD AlphaByte(float a) {
    const float v = a * 255.0f;
    return v <= 0.0f ? 0u : v >= 255.0f ? 255u : static_cast<DWORD>(v);
}
