/*
 * Simulates a water surface as a grid of heights and velocities and turns it into a mesh whose
 * texture coordinates are bent as if seen through the water. Resize sets the dimensions, calms the
 * surface and makes the buffers, so it has to come first; until then AddDrop does nothing and Step
 * fails. AddDrop changes velocities only, and the next Step spreads them in four passes, computes
 * the vertices for the given eye and uploads them. Draw then sends the uploaded mesh with an index
 * strip that stays the same until the next Resize.
 */
#include "backgrounds/ripple_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/win/crt_rand.h"
#include "scene/registry/current_device.h"

namespace {

// The widest grid: with at least kMinSide rows the 16-bit limit still holds.
constexpr unsigned kMaxSide = RippleGrid::kMaxVertices / RippleGrid::kMinSide;

unsigned EvenSide(double value) {
    // A hair above the product, so that a 16:9 picture gets the rows its ratio gives and
    // not one fewer when float division lands just below a whole number.
    const double v = std::floor(value + 1e-3);
    // The negated test also sends NaN to 0, and the upper bound is applied before the cast, since
    // converting a too large double to unsigned is undefined.
    unsigned n = !(v > 0.0) ? 0u : v >= double(kMaxSide) ? kMaxSide : unsigned(v);
    // Rounds down to an even number, 73 to 72; small results are then lifted to kMinSide.
    n &= ~1u;
    return std::max(n, RippleGrid::kMinSide);
}

}  // namespace

// The table is built on the first call and shared by all grids. Entry i belongs to a cosine of i /
// 256 between the view direction and the surface normal.
const RippleGrid::RefractionEntry* RippleGrid::SharedRefractionTable() {
    static const std::vector<RefractionEntry> table = [] {
        std::vector<RefractionEntry> t(kTableSize);
        for (unsigned i = 0; i < kTableSize; ++i) {
            // Dividing by 256 keeps the cosine below 1 at index 255, so sinTi and sinTt stay above
            // 0 and the divisions below are defined.
            const float cosTi = float(i) / 256.0f;
            const float sinTi = std::sin(std::acos(cosTi));
            const float sinTt = sinTi / 1.333f;
            const float cosTt = std::cos(std::asin(sinTt));
            // By Snell's law with index 1.333, (a * n + e) * b is the refracted direction for
            // normal n and unit vector e towards the eye. The ratio of the sines makes b about
            // -0.75 in each entry.
            t[i].a = cosTt * (sinTi / sinTt) - cosTi;
            t[i].b = -(sinTt / sinTi);
            // The cube's bits 16 to 23 move into the alpha byte and the colour stays black. Index
            // 0, a grazing view, gives 255 cubed = 0xFD02FF and so alpha 0xFD; index 128 gives
            // alpha 31, index 255 gives 0.
            const std::uint32_t c = (255u - i) * (255u - i) * (255u - i);
            t[i].color = (c & 0xFFFF0000u) << 8;
        }
        return t;
    }();
    return table.data();
}

void RippleGrid::BuildRefractionTable() {
    if (!table_) table_ = SharedRefractionTable();
}

void RippleGrid::Resize(float density, float width, float height, float rowFactor) {
    // A surface without a size (a picture without one) is taken as a square.
    if (!(width > 0.0f) || !std::isfinite(width)) width = 30.0f;
    if (!(height > 0.0f) || !std::isfinite(height)) height = 30.0f;
    if (!(density > 0.0f) || !std::isfinite(density)) density = 1.0f;
    if (!(rowFactor > 0.0f) || !std::isfinite(rowFactor)) rowFactor = 1.0f;
    // Density 1 gives 128 columns. The rows follow the shape of the surface: 16 by 9 with row
    // factor 1 gives 72.
    columns_ = EvenSide(double(density) * 128.0);
    rows_ = EvenSide(double(height) / double(width) * double(columns_) * double(rowFactor));
    // Columns give way, not rows, to keep the vertex numbers within 16-bit indices. As rows never
    // exceed kMaxSide, kMinSide columns still fit.
    if (columns_ * rows_ > kMaxVertices) columns_ = std::max((kMaxVertices / rows_) & ~1u, kMinSide);
    vertexCount_ = columns_ * rows_;
    indexCount_ = 2 * vertexCount_;
    width_ = width;
    height_ = height;
    invWidth_ = 1.0f / width;
    invHeight_ = 1.0f / height;
    // Two floats a vertex, height then velocity, all zero for calm water.
    state_.assign(2 * size_t(vertexCount_), 0.0f);
    vertices_.clear();
    // CreateBuffers makes only what is missing, so buffers of the old size have to go first.
    // Without a device the grid still simulates, but Step and Draw report failure.
    ReleaseBuffers();
    CreateBuffers();
}

// Covers the grid with one triangle strip that spirals inwards. A ring of b by r vertices gives 2b
// + 2r - 4 pairs, as many as it has vertices, so the rings together fill two indices a vertex. A 4
// x 4 grid starts 0, 4, 1, 5, 2, 6, 3, 7, then turns down with 7, 6, and its two rings give 24 + 8
// = 32 indices.
std::vector<WORD> RippleGrid::StripIndices(unsigned columns, unsigned rows) {
    const int C = int(columns), R = int(rows);
    const size_t total = 2 * size_t(columns) * rows;
    std::vector<WORD> out;
    out.reserve(total);
    auto put = [&](int a, int b) {
        if (out.size() < total) out.push_back(WORD(a));
        if (out.size() < total) out.push_back(WORD(b));
    };
    // Ring by ring inwards: along the top, down the right, back along the bottom, up the left.
    int d = 0, f = 0;
    for (int k = 0; out.size() < total; ++k) {
        const int b = C - 2 * k, r = R - 2 * k, s = R - 2 - 2 * k;
        if (b <= 0 || r <= 0) break;
        for (int i = 0; i < b; ++i, ++d) put(f * C + d, (f + 1) * C + d);
        int g = f + 1;
        if (r > 1)
            for (int i = 0; i < s + 1; ++i, ++g) put(g * C + d - 1, g * C + d - 2);
        // Both counters have run past the corner. Stepping back puts d on the last column but one
        // and f on the row above the bottom, where the way back starts; in the 4 x 4 case both
        // become 2.
        d -= 2;
        f = g - 2;
        if (b > 1)
            for (int i = 0; i < b - 1; ++i, --d) put((g - 1) * C + d, f * C + d);
        if (r > 2)
            for (int i = 0; i < s; ++i, --f) put(f * C + d + 1, f * C + d + 2);
        // Moves to the top left corner of the next ring, (1, 1) after the first.
        d += 2;
        f += 1;
    }
    // An index beyond the last vertex becomes 0, so drawing does not read past the vertex buffer.
    for (WORD& i : out)
        if (i >= columns * rows) i = 0;
    // The length is exact whatever the loops gave, because the index buffer and the triangle count
    // are both sized from it. Padding with vertex 0 adds only triangles without area.
    out.resize(total, 0);
    return out;
}

// Creates just the buffers that are absent, so it can be called again after ReleaseBuffers. The
// indices are written once here; the vertices come with each Step.
HRESULT RippleGrid::CreateBuffers() {
    IDirect3DDevice9* device = GetCurrentDevice();
    if (!device) return D3DERR_INVALIDCALL;
    if (!indexBuffer_) {
        IDirect3DIndexBuffer9* ib = nullptr;
        HRESULT hr = device->CreateIndexBuffer(indexCount_ * UINT(sizeof(WORD)), 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                               &ib, nullptr);
        if (FAILED(hr)) return hr;
        indexBuffer_ = ComPtr<IDirect3DIndexBuffer9>::Attach(ib);
        void* p = nullptr;
        hr = indexBuffer_->Lock(0, 0, &p, 0);
        if (FAILED(hr)) return hr;
        const std::vector<WORD> indices = StripIndices(columns_, rows_);
        std::memcpy(p, indices.data(), indices.size() * sizeof(WORD));
        indexBuffer_->Unlock();
    }
    if (!vertexBuffer_) {
        IDirect3DVertexBuffer9* vb = nullptr;
        // Dynamic usage is what permits the discarding lock in Step.
        const HRESULT hr = device->CreateVertexBuffer(vertexCount_ * UINT(sizeof(RippleVertex)), D3DUSAGE_DYNAMIC,
                                                      RippleVertex::FVF, D3DPOOL_DEFAULT, &vb, nullptr);
        if (FAILED(hr)) return hr;
        vertexBuffer_ = ComPtr<IDirect3DVertexBuffer9>::Attach(vb);
    }
    return D3D_OK;
}

// Default-pool buffers have to be released before a device reset. The heights and velocities stay,
// so the waves carry on with new buffers.
void RippleGrid::ReleaseBuffers() {
    indexBuffer_ = nullptr;
    vertexBuffer_ = nullptr;
}

void RippleGrid::AddDrop() {
    if (state_.empty()) return;
    // Keeps one cell away from the edges, so the 3 x 3 patch below lies inside the grid: 128
    // columns give 1 to 126.
    const unsigned c = unsigned(crt_rand()) % (columns_ - 2) + 1;
    const unsigned r = unsigned(crt_rand()) % (rows_ - 2) + 1;
    const float s = dropStrength;
    auto velocity = [&](unsigned row, unsigned column) -> float& { return state_[2 * (row * columns_ + column) + 1]; };
    // Pushes the patch downwards. The nine weights add up to 1 (0.25 + 4 * 0.125 + 4 * 0.0625), so
    // dropStrength is the total velocity taken away.
    velocity(r, c) -= s * 0.25f;
    velocity(r - 1, c) -= s * 0.125f;
    velocity(r + 1, c) -= s * 0.125f;
    velocity(r, c - 1) -= s * 0.125f;
    velocity(r, c + 1) -= s * 0.125f;
    velocity(r - 1, c - 1) -= s * 0.0625f;
    velocity(r - 1, c + 1) -= s * 0.0625f;
    velocity(r + 1, c - 1) -= s * 0.0625f;
    velocity(r + 1, c + 1) -= s * 0.0625f;
}

// One step of the waves. The sweep updates velocities and zeroes the held edges; the other heights
// move only in the second loop, so inner cells are not affected by neighbours that have already
// moved.
void RippleGrid::Pass() {
    const unsigned C = columns_, R = rows_;
    float* st = state_.data();
    auto h = [&](unsigned row, unsigned column) { return st[2 * (row * C + column)]; };
    float heightSum = 0.0f;
    for (unsigned row = 0; row < R; ++row) {
        const unsigned up = row == 0 ? R - 1 : row - 1, down = row + 1 == R ? 0 : row + 1;
        for (unsigned col = 0; col < C; ++col) {
            float* cell = &st[2 * (row * C + col)];
            // The first and last rows and column 0 are held. The last column does move, with
            // column 0 as its right neighbour.
            if (row == 0 || row + 1 == R || col == 0) {
                cell[0] = 0.0f;
                cell[1] = 0.0f;
            } else {
                const unsigned left = col - 1, right = col + 1 == C ? 0 : col + 1;
                const float diagonal = h(up, left) + h(up, right) + h(down, left) + h(down, right);
                const float orthogonal = h(up, col) + h(down, col) + h(row, left) + h(row, right);
                // The weights add up to 1, 4 / 12 for the diagonals and 4 / 6 for the direct
                // neighbours, so on a flat surface the average equals the cell and nothing pulls
                // on it.
                const float avg = diagonal / 12.0f + orthogonal / 6.0f;
                cell[1] = (avg - cell[0]) * 0.25f + damping * cell[1];
            }
            heightSum += cell[0] + cell[1];
        }
    }
    // Taking the mean off keeps the water level from drifting. The sum counts each velocity in
    // full, so with a timeStep of 1 the new heights average 0.
    const float mean = heightSum / float(R * C);
    for (unsigned i = 0; i < R * C; ++i) st[2 * i] = st[2 * i] + st[2 * i + 1] * timeStep - mean;
}

// For each vertex, finds the normal from the neighbouring heights, refracts the line of sight and
// follows it to the bottom; where it lands gives the texture coordinates. The eye has to be in the
// grid's own space, centred on the origin with y upwards.
void RippleGrid::BuildVertices(const float eye[3]) {
    const unsigned C = columns_, R = rows_;
    BuildRefractionTable();
    vertices_.resize(vertexCount_);
    auto h = [&](unsigned row, unsigned column) { return state_[2 * (row * C + column)]; };
    const float dx = width_ / float(C - 1), dz = height_ / float(R - 1);
    // Draws the texture coordinates towards the centre to leave room for the bend: at
    // refractionDepth 1 an unbent edge gets 0.025 or 0.975 instead of 0 or 1.
    const float shrink = 1.0f - 0.05f * refractionDepth;
    for (unsigned row = 0; row < R; ++row) {
        const unsigned up = row == 0 ? R - 1 : row - 1, down = row + 1 == R ? 0 : row + 1;
        const float z = -height_ / 2.0f + dz * float(row);
        for (unsigned col = 0; col < C; ++col) {
            const unsigned left = col == 0 ? C - 1 : col - 1, right = col + 1 == C ? 0 : col + 1;
            const float x = -width_ / 2.0f + dx * float(col);
            const float y = h(row, col);
            const float lsum = h(up, left) + h(row, left) + h(down, left);
            const float rsum = h(up, right) + h(row, right) + h(down, right);
            const float usum = h(up, left) + h(up, col) + h(up, right);
            const float dsum = h(down, left) + h(down, col) + h(down, right);
            // The surface leans away from its higher side. With y at 1 the length is at least 1,
            // so the division below is defined.
            float n[3] = {lsum - rsum, 1.0f, usum - dsum};
            const float nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            for (float& c : n) c /= nl;
            float e[3] = {eye[0] - x, eye[1] - y, eye[2] - z};
            const float el = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
            if (el > 0.0f)
                for (float& c : e) c /= el;
            const float cosine = e[0] * n[0] + e[1] * n[1] + e[2] * n[2];
            // A cosine of 0.5 gives 127.5, rounded to entry 128. An eye below the surface gives a
            // negative cosine and is held at entry 0.
            const int j = std::clamp(int(std::lround(255.0f * cosine)), 0, 255);
            const RefractionEntry& entry = table_[j];
            const float t[3] = {(entry.a * n[0] + e[0]) * entry.b, (entry.a * n[1] + e[1]) * entry.b,
                                (entry.a * n[2] + e[2]) * entry.b};
            // The bottom: a sphere of radius 35 centred 20 above the surface plane.
            const float p[3] = {x, y - 20.0f, z};
            // Solves s * s + bq * s + c2 = 0 for the distance s along t, which has a length of
            // about 1; 1225 is 35 squared. Straight down from the centre bq = 40 and c2 = -825, so
            // the root is (70 - 40) / 2 = 15, the depth of the bottom there.
            const float bq = 2.0f * (t[0] * p[0] + t[1] * p[1] + t[2] * p[2]);
            const float c2 = p[0] * p[0] + p[1] * p[1] + p[2] * p[2] - 1225.0f;
            // Far out on a very wide surface the ray can miss the bottom: no bend there.
            const float disc = bq * bq - 4.0f * c2;
            const float q = disc >= 0.0f ? (std::sqrt(disc) - bq) / 2.0f * refractionDepth : 0.0f;
            RippleVertex& v = vertices_[row * C + col];
            v.x = x, v.y = y, v.z = z;
            v.nx = n[0], v.ny = n[1], v.nz = n[2];
            v.color = entry.color;
            v.u = shrink * (x + t[0] * q) * invWidth_ + 0.5f;
            v.v = shrink * (z + t[2] * q) * invHeight_ + 0.5f;
        }
    }
}

// The simulation and vertices_ advance even when there is no vertex buffer; only the upload is
// then reported as failed.
HRESULT RippleGrid::Step(const float eye[3]) {
    if (state_.empty()) return D3DERR_INVALIDCALL;
    for (int pass = 0; pass < 4; ++pass) Pass();
    BuildVertices(eye);
    if (!vertexBuffer_) return D3DERR_INVALIDCALL;
    void* p = nullptr;
    // Discarding gives up the old contents so the driver need not wait for the GPU, which is why
    // the whole vertex array is copied each time.
    const HRESULT hr = vertexBuffer_->Lock(0, 0, &p, D3DLOCK_DISCARD);
    if (FAILED(hr)) return hr;
    std::memcpy(p, vertices_.data(), vertices_.size() * sizeof(RippleVertex));
    return vertexBuffer_->Unlock();
}

HRESULT RippleGrid::Draw() {
    IDirect3DDevice9* d = GetCurrentDevice();
    if (!d || !vertexBuffer_ || !indexBuffer_ || indexCount_ < 3) return D3DERR_INVALIDCALL;
    HRESULT hr = d->SetFVF(RippleVertex::FVF);
    if (FAILED(hr)) return hr;
    hr = d->SetStreamSource(0, vertexBuffer_.Get(), 0, sizeof(RippleVertex));
    if (FAILED(hr)) return hr;
    hr = d->SetIndices(indexBuffer_.Get());
    if (FAILED(hr)) return hr;
    // A strip has two triangles fewer than indices: 32 indices make 30.
    return d->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 0, 0, vertexCount_, 0, indexCount_ - 2);
}
