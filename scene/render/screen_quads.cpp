/*
 * Builds four-vertex quads as triangle strips, in the corner order bottom-left, top-left,
 * bottom-right, top-right. ViewQuad works out corners in memory, and the screen quads copy them
 * into vertex buffers as ready target pixels; ColoredQuad holds positions that still pass through
 * the device's transforms. A quad's Set makes its buffer and fills it, while the setters for
 * colour, alpha and position change an existing buffer and do nothing when it cannot be locked. At
 * the end, RegionGrid fills its buffer with points interpolated between four corners.
 */
#include "scene/render/screen_quads.h"

#include "scene/render/render_target_pair.h"
#include "scene/resources/loaders.h"

namespace {

// Texture coordinates in corner order. v is 1 at the bottom and 0 at the top, so the picture
// stands upright with y growing downwards.
constexpr float kDefaultU[4] = {0, 0, 1, 1};
constexpr float kDefaultV[4] = {1, 0, 1, 0};

// CreateVertexBuffer leaves a triangle list without primitives, so the strip type and its two
// triangles must be set after it.
template <class Mesh>
void MakeStripQuad(Mesh& mesh) {
    mesh.CreateVertexBuffer(4);
    mesh.primitiveType = kPrimitiveTriangleStrip;
    mesh.primitiveCount = 2;
}

}  // namespace

// --- ViewQuad ------------------------------------------------------------------------

void ViewQuad::Reset() {
    // The z of 1 is not a depth: the screen quads copy it into rhw, where 1 means no perspective.
    for (int i = 0; i < 4; ++i) v[i] = {0.0f, 0.0f, 1.0f, kDefaultU[i], kDefaultV[i]};
}

// Writes x and y alone, so z and the texture coordinates from Reset remain.
void ViewQuad::SetRect(float left, float top, float width, float height) {
    v[0].x = left;         v[0].y = top + height;
    v[1].x = left;         v[1].y = top;
    v[2].x = left + width; v[2].y = top + height;
    v[3].x = left + width; v[3].y = top;
}

void ViewQuad::SetToBackBuffer() {
    Reset();
    D3DSURFACE_DESC desc{};
    GetBackBufferDesc(&desc);
    SetRect(0.0f, 0.0f, float(desc.Width), float(desc.Height));
}

// Centres the largest rectangle with the picture's aspect inside the view. A 1600 x 900 picture in
// a 1000 x 1000 view has c = 0.5625 and becomes 1000 x 562.5 with top 218.75; a 900 x 1600 one
// takes the first branch and becomes 562.5 x 1000 with left 218.75.
void ViewQuad::Fit(const TextureInfo& picture, int width, int height) {
    Reset();
    const float W = float(width), H = float(height);
    // A picture without a size has no aspect to keep: it fills the view.
    const float c = picture.width ? float(picture.height) / float(picture.width) : (W > 0 ? H / W : 1.0f);
    if (W > 0 && c > H / W) {
        const float w = H / c;
        SetRect((W - w) / 2.0f, 0.0f, w, H);
    } else {
        const float h = W * c;
        SetRect(0.0f, (H - h) / 2.0f, W, h);
    }
}

// Each axis has its own factor, so the aspect changes when the view and the back buffer differ in
// shape. A zero view size leaves that axis as it is.
void ViewQuad::ScaleToBackBuffer(int width, int height) {
    D3DSURFACE_DESC desc{};
    GetBackBufferDesc(&desc);
    const float sx = width ? float(desc.Width) / float(width) : 1.0f;
    const float sy = height ? float(desc.Height) / float(height) : 1.0f;
    for (auto& vertex : v) {
        vertex.x *= sx;
        vertex.y *= sy;
    }
}

// --- ColoredScreenQuad ---------------------------------------------------------------

void ColoredScreenQuad::CreateVertexBuffer() { MakeStripQuad(static_cast<QS_SimpleMesh<DX_V::SC>&>(*this)); }

// Colours are left alone. The vertices carry rhw, so Direct3D takes x and y as target pixels and
// applies no world, view or projection transform.
void ColoredScreenQuad::SetCorners(DX_V::SC* vertices, const ViewQuad& quad) {
    for (int i = 0; i < 4; ++i) {
        vertices[i].x = quad.v[i].x;
        vertices[i].y = quad.v[i].y;
        vertices[i].z = 0.0f;
        vertices[i].rhw = quad.v[i].z;
    }
}

void ColoredScreenQuad::Set(const ViewQuad& quad, D3DCOLOR color) {
    CreateVertexBuffer();
    // Cleared first, so a quad whose lock fails does not keep the flag of its former colour.
    transparent_ = false;
    if (DX_V::SC* vertices = LockVertices()) {
        SetCorners(vertices, quad);
        for (int i = 0; i < 4; ++i) vertices[i].color = color;
        UnlockVertices();
        transparent_ = (color >> 24) == 0;
    }
}

// The arguments run bottom-left, bottom-right, top-left, top-right, which is why the second and
// third swap places in the array.
void ColoredScreenQuad::SetCornerAlphas(float a1, float a2, float a3, float a4) {
    if (DX_V::SC* vertices = LockVertices()) {
        // Vertex order is bottom-left, top-left, bottom-right, top-right.
        const float alphas[4] = {a1, a3, a2, a4};
        // Stays true when all four alpha bytes are zero; the test is on the stored bytes, not on
        // the floats passed in.
        bool transparent = true;
        for (int i = 0; i < 4; ++i) {
            const DWORD alpha = AlphaByte(alphas[i]);
            vertices[i].color = (vertices[i].color & 0x00FFFFFF) | (alpha << 24);
            transparent = transparent && alpha == 0;
        }
        UnlockVertices();
        transparent_ = transparent;
    }
}

// --- TexturedScreenQuad --------------------------------------------------------------

HRESULT TexturedScreenQuad::CreateScreenQuadVertexBuffer(UINT n, DWORD usage, D3DPOOL pool) {
    return MakeVertexBuffer(n, usage, pool);
}

// Replaces the buffer, so its vertices must be written again before drawing.
void TexturedScreenQuad::CreateVertexBuffer() {
    CreateScreenQuadVertexBuffer(4, D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED);
    primitiveType = kPrimitiveTriangleStrip;
    primitiveCount = 2;
}

void TexturedScreenQuad::SetFromViewQuad(DX_V::SCT* vertices, const ViewQuad& quad) {
    for (int i = 0; i < 4; ++i) {
        vertices[i].x = quad.v[i].x;
        vertices[i].y = quad.v[i].y;
        vertices[i].z = 0.0f;
        vertices[i].rhw = quad.v[i].z;
        vertices[i].u = quad.v[i].u;
        vertices[i].v = quad.v[i].v;
    }
}

void TexturedScreenQuad::Set(IDirect3DTexture9* tex, const ViewQuad& quad) {
    texture = tex;
    CreateVertexBuffer();
    if (DX_V::SCT* vertices = LockVertices()) {
        SetFromViewQuad(vertices, quad);
        // Opaque white leaves the texture unchanged where a stage multiplies it by the vertex
        // colour.
        for (int i = 0; i < 4; ++i) vertices[i].color = 0xFFFFFFFF;
        UnlockVertices();
    }
}

void TexturedScreenQuad::SetFromResource(DWORD id, const ViewQuad& quad) {
    // Lets go of the held texture before loading, so this quad does not hold two at once.
    texture = nullptr;
    ComPtr<IDirect3DTexture9> loaded;
    LoadOwnTexture(id, false, loaded);
    Set(loaded.Get(), quad);
}

void TexturedScreenQuad::SetAlpha(float a) {
    if (DX_V::SCT* vertices = LockVertices()) {
        for (int i = 0; i < 4; ++i) vertices[i].color = (vertices[i].color & 0x00FFFFFF) | (AlphaByte(a) << 24);
        UnlockVertices();
    }
}

// The side is two thirds of the height, centred on both axes. A 1920 x 1080 screen gives side 720,
// left 600 and top 180.
SplashSquare SplashSquareOn(int width, int height) {
    const float a = float(height) * 2.0f / 3.0f;
    return SplashSquare{(float(width) - a) / 2.0f, (float(height) - a) / 2.0f, a};
}

void TexturedScreenQuad::SetupSplash() {
    texture = nullptr;
    LoadOwnTexture(kSplashPictureId, false, texture);
    CreateVertexBuffer();
    ViewQuad screen;
    // The square is placed in back-buffer pixels, since these vertices are not transformed.
    screen.SetToBackBuffer();
    const SplashSquare square =
        SplashSquareOn(static_cast<int>(screen.Width()), static_cast<int>(screen.Height()));
    const float a = square.side, c = square.left, b = square.top;
    if (DX_V::SCT* vertices = LockVertices()) {
        const float xs[4] = {c, c, c + a, c + a};
        const float ys[4] = {b + a, b, b + a, b};
        for (int i = 0; i < 4; ++i) vertices[i] = {xs[i], ys[i], 0.0f, 1.0f, 0xFFFFFFFF, kDefaultU[i], kDefaultV[i]};
        UnlockVertices();
    }
}

void DualTextureScreenQuad::SetSecondTexture(const ComPtr<IDirect3DTexture9>& source, int n) {
    // The side doubles with each step of n: 0 gives 128, 3 gives 1024 and 6 gives 8192. Values
    // outside 0 to 6 are clamped, which also keeps the shift count valid.
    const UINT side = 128u << std::clamp(n, 0, 6);
    // Takes a copy of its own at that size; without a source the second texture becomes empty.
    secondTexture = CopyTexture(source, side, side, D3DFMT_UNKNOWN);
}

// Binds the texture, vertex format and stream but draws nothing; the caller issues the draw call.
void BindScreenQuad(TexturedScreenQuad& quad) {
    IDirect3DDevice9* device = GetCurrentDevice();
    if (!device) return;
    device->SetTexture(0, quad.texture.Get());
    device->SetFVF(DX_V::SCT::FVF);
    device->SetStreamSource(0, quad.vertexBuffer.Get(), 0, sizeof(DX_V::SCT));
}

// --- ColoredQuad ---------------------------------------------------------------------

void ColoredQuad::CreateVertexBuffer() { MakeStripQuad(static_cast<QS_SimpleMesh<DX_V::PC>&>(*this)); }

// Fills positions in strip order at z = 0 and leaves the colours to the caller.
void ColoredQuad::SetRect(DX_V::PC* vertices, const QuadRect& r) {
    const float xs[4] = {r.x, r.x, r.x + r.width, r.x + r.width};
    const float ys[4] = {r.y + r.height, r.y, r.y + r.height, r.y};
    for (int i = 0; i < 4; ++i) {
        vertices[i].x = xs[i];
        vertices[i].y = ys[i];
        vertices[i].z = 0.0f;
    }
}

// This call makes the buffer, so it has to come before SetPositions, SetColor or SetCornerAlphas
// can have an effect.
void ColoredQuad::Set(const QuadRect& rect, D3DCOLOR color) {
    CreateVertexBuffer();
    if (DX_V::PC* vertices = LockVertices()) {
        SetRect(vertices, rect);
        for (int i = 0; i < 4; ++i) vertices[i].color = color;
        UnlockVertices();
    }
}

// The caller must pass the corners in an order that forms a strip; colours stay as they were.
void ColoredQuad::SetPositions(const D3DXVECTOR3 positions[4]) {
    if (DX_V::PC* vertices = LockVertices()) {
        for (int i = 0; i < 4; ++i) {
            vertices[i].x = positions[i].x;
            vertices[i].y = positions[i].y;
            vertices[i].z = positions[i].z;
        }
        UnlockVertices();
    }
}

void ColoredQuad::SetColor(D3DCOLOR color) {
    if (DX_V::PC* vertices = LockVertices()) {
        // The alpha of the argument is ignored: 0xFF00FF00 on a vertex of 0x80FF0000 gives
        // 0x8000FF00.
        for (int i = 0; i < 4; ++i) vertices[i].color = (vertices[i].color & 0xFF000000) | (color & 0x00FFFFFF);
        UnlockVertices();
    }
}

void ColoredQuad::SetCornerAlphas(float a1, float a2, float a3, float a4) {
    if (DX_V::PC* vertices = LockVertices()) {
        // Same argument order as ColoredScreenQuad::SetCornerAlphas, rearranged into vertex order.
        const float alphas[4] = {a1, a3, a2, a4};
        for (int i = 0; i < 4; ++i) vertices[i].color = (vertices[i].color & 0x00FFFFFF) | (AlphaByte(alphas[i]) << 24);
        UnlockVertices();
    }
}

// --- Region grid ---------------------------------------------------------------------

namespace {
// Blends position and texture coordinates with the same t, so the texture stays aligned with the
// grid. t is not clamped.
DX_V::PT Lerp(const DX_V::PT& a, const DX_V::PT& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.u + (b.u - a.u) * t,
            a.v + (b.v - a.v) * t};
}
}  // namespace

// Columns run from c00 towards c0N and rows from c00 towards cM0. The points are stored row by
// row, so point (i, j) is at i * (columns + 1) + j. Two columns and one row give 3 * 2 = 6 points:
// c00, a midpoint, c0N, cM0, a midpoint, cMN.
std::vector<DX_V::PT> InterpolateGrid(UINT columns, UINT rows, const DX_V::PT& c00, const DX_V::PT& c0N,
                                      const DX_V::PT& cM0, const DX_V::PT& cMN) {
    std::vector<DX_V::PT> out;
    // Returning early also avoids dividing by zero below.
    if (columns == 0 || rows == 0) return out;
    out.reserve(size_t(columns + 1) * (rows + 1));
    for (UINT i = 0; i <= rows; ++i) {
        const float ti = float(i) / float(rows);
        // Each row first finds its two ends on the left and right edges, then blends between them,
        // so the four corners need not form a rectangle.
        const DX_V::PT left = Lerp(c00, cM0, ti);
        const DX_V::PT right = Lerp(c0N, cMN, ti);
        for (UINT j = 0; j <= columns; ++j) out.push_back(Lerp(left, right, float(j) / float(columns)));
    }
    return out;
}

void RegionGrid::InterpolateVertices(const DX_V::PT& c00, const DX_V::PT& c0N, const DX_V::PT& cM0,
                                     const DX_V::PT& cMN) {
    const std::vector<DX_V::PT> grid = InterpolateGrid(columns, rows, c00, c0N, cM0, cMN);
    if (grid.size() > vertexCount) return;   // the buffer has no room for this grid
    if (DX_V::PT* vertices = LockVertices()) {
        // A grid smaller than the buffer leaves the vertices after it unchanged.
        std::copy(grid.begin(), grid.end(), vertices);
        UnlockVertices();
    }
}
