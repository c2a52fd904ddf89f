// Vertex-buffer meshes on a transform node, and their indexed form whose DX_V::PCT
// instance is the quad batch particle systems, generators and sprites write into.
// Buffers are managed and written through a lock of the whole buffer.
#pragma once

#include <algorithm>

#include "platform/d3d9/d3d9.h"
#include "scene/registry/current_device.h"
#include "scene/render/frame.h"
#include "scene/render/vertex_types.h"

constexpr DWORD kPrimitiveTriangleList = 4;
constexpr DWORD kPrimitiveTriangleStrip = 5;

// 16-bit indices address 65536 vertices: 16384 quads of four.
constexpr UINT kMaxQuadsPerBatch = 16384;

template <class V>
class QS_SimpleMesh : public QS_Frame {
public:
    QS_SimpleMesh() = default;
    QS_SimpleMesh(const QS_SimpleMesh&) = default;   // shares the buffer
    QS_SimpleMesh& operator=(const QS_SimpleMesh&) = default;
    QS_SimpleMesh(QS_SimpleMesh&&) noexcept = default;
    QS_SimpleMesh& operator=(QS_SimpleMesh&&) noexcept = default;

    // n vertices, write-only and managed; a triangle list without primitives yet.
    HRESULT CreateVertexBuffer(UINT n) {
        HRESULT hr = MakeVertexBuffer(n, D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED);
        primitiveCount = 0;
        primitiveType = kPrimitiveTriangleList;
        return hr;
    }

    // Locks the whole buffer; null when there is none or the lock fails.
    V* LockVertices() {
        locked = nullptr;
        void* p = nullptr;
        if (vertexBuffer && SUCCEEDED(vertexBuffer->Lock(0, 0, &p, 0))) locked = p;
        return static_cast<V*>(locked);
    }
    void UnlockVertices() {
        if (locked && vertexBuffer) vertexBuffer->Unlock();
        locked = nullptr;
    }

    ComPtr<IDirect3DVertexBuffer9> vertexBuffer;
    void* locked = nullptr;
    UINT vertexCount = 0;
    DWORD primitiveType = kPrimitiveTriangleStrip;
    UINT primitiveCount = 0;

    // Releases the old buffer and makes one of n vertices with the usage and pool.
    HRESULT MakeVertexBuffer(UINT n, DWORD usage, D3DPOOL pool) {
        vertexBuffer = nullptr;
        vertexCount = n;
        IDirect3DDevice9* device = GetCurrentDevice();
        if (!device || n == 0) return D3DERR_INVALIDCALL;
        IDirect3DVertexBuffer9* vb = nullptr;
        const HRESULT hr = device->CreateVertexBuffer(n * UINT(sizeof(V)), usage, V::FVF, pool, &vb, nullptr);
        vertexBuffer = ComPtr<IDirect3DVertexBuffer9>::Attach(vb);
        return hr;
    }
};

template <class V>
class QS_IndexedMesh : public QS_SimpleMesh<V> {
public:
    QS_IndexedMesh() = default;
    QS_IndexedMesh(const QS_IndexedMesh&) = default;   // shares both buffers
    QS_IndexedMesh& operator=(const QS_IndexedMesh&) = default;
    QS_IndexedMesh(QS_IndexedMesh&&) noexcept = default;
    QS_IndexedMesh& operator=(QS_IndexedMesh&&) noexcept = default;

    // Room for n quads, indexed 0 1 2 2 1 3 each. A batch holds at most kMaxQuadsPerBatch
    // quads so that its 16-bit indices never wrap; more are not made. Returns the quads made.
    UINT CreateQuadBuffers(UINT n) {
        n = std::min(n, kMaxQuadsPerBatch);
        this->CreateVertexBuffer(4 * n);
        capacity = 2 * n;
        indexBuffer = nullptr;
        IDirect3DDevice9* device = GetCurrentDevice();
        if (!device || n == 0) return n;
        IDirect3DIndexBuffer9* ib = nullptr;
        device->CreateIndexBuffer(6 * n * UINT(sizeof(WORD)), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                  &ib, nullptr);
        indexBuffer = ComPtr<IDirect3DIndexBuffer9>::Attach(ib);
        void* p = nullptr;
        if (indexBuffer && SUCCEEDED(indexBuffer->Lock(0, 0, &p, 0))) {
            if (p) {
                auto* idx = static_cast<WORD*>(p);
                for (UINT q = 0; q < n; ++q) {
                    const WORD b = static_cast<WORD>(4 * q);
                    idx[6 * q + 0] = b;
                    idx[6 * q + 1] = static_cast<WORD>(b + 1);
                    idx[6 * q + 2] = static_cast<WORD>(b + 2);
                    idx[6 * q + 3] = static_cast<WORD>(b + 2);
                    idx[6 * q + 4] = static_cast<WORD>(b + 1);
                    idx[6 * q + 5] = static_cast<WORD>(b + 3);
                }
            }
            indexBuffer->Unlock();
        }
        return n;
    }

    UINT QuadCapacity() const { return capacity / 2; }

    ComPtr<IDirect3DIndexBuffer9> indexBuffer;
    UINT capacity = 0;   // in triangles
    void* lockedIndices = nullptr;
};

template <class V>
class QS_SpriteArrayT : public QS_IndexedMesh<V> {};
