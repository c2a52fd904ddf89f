/*
 * Builds triangle meshes on Direct3D 9 vertex and index buffers, draws them by attribute and loads
 * them from X file data. Work on the geometry follows one path: Load copies the buffers into a
 * MeshGeometry, a helper from another header changes or reads it, and Store or a new mesh takes
 * the result. Attributes stay in CPU memory, beside an optional range table that drawing prefers
 * when it is not empty. The free functions at the end check arguments, parse or read the input and
 * hand finished objects to the caller with their references.
 */
#include "platform/d3dx/d3dx_mesh.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/d3dx/mesh_x.h"
#include "platform/win/files.h"
#include "platform/win/wide_string.h"

namespace {

// 256 MiB, passed to ReadWholeFile as its size limit. The value also fits a DWORD, which the size
// cast in D3DXLoadMeshFromXW relies on.
constexpr std::size_t kMaxFileBytes = std::size_t(256) << 20;

// The bits are parameters so that vertex and index buffers can share the rule. System memory wins
// when both bits are set, and neither bit means the default pool.
D3DPOOL PoolOf(DWORD options, DWORD systemBit, DWORD managedBit) {
    if (options & systemBit) return D3DPOOL_SYSTEMMEM;
    if (options & managedBit) return D3DPOOL_MANAGED;
    return D3DPOOL_DEFAULT;
}

// The buffers hold vertices and indices, while attributes_ holds one id per face. faces_, stride_
// and fvf_ are fixed at construction; vertices_ changes only in OptimizeInplace, together with
// vb_. Load and Store depend on these counts matching the buffer sizes.
class Mesh final : public RefCounted<ID3DXMesh> {
public:
    // Makes a mesh with buffers of the right size but writes nothing into them; FromGeometry adds
    // the content. *out is null on every failure.
    static HRESULT Create(IDirect3DDevice9* device, DWORD options, DWORD fvf, DWORD faces, DWORD vertices, Mesh** out) {
        *out = nullptr;
        if (!device || faces == 0 || vertices == 0) return D3DERR_INVALIDCALL;
        FvfLayout layout;
        if (!ComputeFvfLayout(fvf, &layout)) return D3DERR_INVALIDCALL;
        const bool wide = (options & D3DXMESH_32BIT) != 0;
        // A 16-bit index reaches 0 to 0xFFFF, so exactly 0x10000 vertices still fit and one more
        // needs D3DXMESH_32BIT.
        if (!wide && vertices > 0x10000) return D3DERR_INVALIDCALL;
        // The products are taken in 64 bits because the buffer calls accept a 32-bit length. For
        // example, 0x10000000 vertices of 32 bytes make 0x200000000, which would wrap to 0 in 32
        // bits and pass the check below.
        const std::uint64_t vbBytes = std::uint64_t(vertices) * layout.stride;
        const std::uint64_t ibBytes = std::uint64_t(faces) * 3 * (wide ? 4 : 2);
        if (vbBytes > 0xFFFFFFFFu || ibBytes > 0xFFFFFFFFu) return D3DERR_INVALIDCALL;
        // Attach takes over the new object's first reference, so an early return below releases
        // the mesh and whichever buffer it already has. Detach passes that reference to the caller
        // on success.
        ComPtr<Mesh> mesh = ComPtr<Mesh>::Attach(new Mesh(device, options, fvf, layout.stride, faces, vertices));
        HRESULT hr = device->CreateVertexBuffer(UINT(vbBytes), Usage(options, D3DXMESH_VB_WRITEONLY, D3DXMESH_VB_DYNAMIC),
                                                fvf, PoolOf(options, D3DXMESH_VB_SYSTEMMEM, D3DXMESH_VB_MANAGED),
                                                mesh->vb_.ReleaseAndGetAddressOf(), nullptr);
        if (FAILED(hr)) return hr;
        hr = device->CreateIndexBuffer(UINT(ibBytes), Usage(options, D3DXMESH_IB_WRITEONLY, D3DXMESH_IB_DYNAMIC),
                                       wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                       PoolOf(options, D3DXMESH_IB_SYSTEMMEM, D3DXMESH_IB_MANAGED),
                                       mesh->ib_.ReleaseAndGetAddressOf(), nullptr);
        if (FAILED(hr)) return hr;
        *out = mesh.Detach();
        return D3D_OK;
    }

    // A mesh holding the given geometry.
    static HRESULT FromGeometry(IDirect3DDevice9* device, DWORD options, const MeshGeometry& g, Mesh** out) {
        HRESULT hr = Create(device, options, g.fvf, g.faceCount(), g.vertexCount(), out);
        if (FAILED(hr)) return hr;
        // Store can still fail on a lock, so the half-filled mesh is released and the caller sees
        // null.
        hr = (*out)->Store(g);
        if (FAILED(hr)) {
            (*out)->Release();
            *out = nullptr;
        }
        return hr;
    }

    // Sets the vertex format, stream 0 and indices on the device, and leaves them set afterwards.
    // Materials and textures are up to the caller. An attribute no face uses draws nothing and
    // still returns D3D_OK.
    HRESULT DrawSubset(DWORD attribId) override {
        HRESULT hr = device_->SetFVF(fvf_);
        if (SUCCEEDED(hr)) hr = device_->SetStreamSource(0, vb_.Get(), 0, stride_);
        if (SUCCEEDED(hr)) hr = device_->SetIndices(ib_.Get());
        if (FAILED(hr)) return hr;
        // With a table, each draw names the narrow vertex range its faces use. Ranges are matched
        // by id and not by position, since one attribute can own several ranges when its faces are
        // not contiguous.
        if (!table_.empty()) {
            for (const D3DXATTRIBUTERANGE& r : table_) {
                if (r.AttribId != attribId || r.FaceCount == 0) continue;
                hr = device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, r.VertexStart, r.VertexCount, r.FaceStart * 3,
                                                   r.FaceCount);
                if (FAILED(hr)) return hr;
            }
            return D3D_OK;
        }
        // Without a table, every run of faces with the attribute is drawn.
        for (DWORD f = 0; f < faces_;) {
            if (attributes_[f] != attribId) {
                ++f;
                continue;
            }
            // For attributes 0 0 1 1 0 and attribId 0, the first run is faces 0 to 1, drawn from
            // index 0 with 2 triangles, and the second is face 4, drawn from index 12 with 1. The
            // vertex range is the whole buffer because no narrower one is known here.
            DWORD end = f;
            while (end < faces_ && attributes_[end] == attribId) ++end;
            hr = device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertices_, f * 3, end - f);
            if (FAILED(hr)) return hr;
            f = end;
        }
        return D3D_OK;
    }

    DWORD GetNumFaces() override { return faces_; }
    DWORD GetNumVertices() override { return vertices_; }
    DWORD GetFVF() override { return fvf_; }
    DWORD GetNumBytesPerVertex() override { return stride_; }
    DWORD GetOptions() override { return options_; }
    HRESULT GetDevice(IDirect3DDevice9** device) override {
        if (!device) return D3DERR_INVALIDCALL;
        *device = device_.Get();
        // The caller gets its own reference and must release it. The same holds for the two buffer
        // getters below.
        device_->AddRef();
        return D3D_OK;
    }

    // Goes through CPU geometry, so the clone may differ in vertex format, options and device. The
    // options are taken as given and not merged with this mesh's: a clone without D3DXMESH_32BIT
    // fails if there are more than 0x10000 vertices. A null device means this mesh's own.
    HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device, ID3DXMesh** mesh) override {
        if (!mesh) return D3DERR_INVALIDCALL;
        *mesh = nullptr;
        MeshGeometry g, converted;
        HRESULT hr = Load(&g);
        if (FAILED(hr)) return hr;
        if (!ConvertMeshFvf(g, fvf, &converted)) return D3DERR_INVALIDCALL;
        Mesh* clone = nullptr;
        hr = FromGeometry(device ? device : device_.Get(), options, converted, &clone);
        if (FAILED(hr)) return hr;
        // Ranges count faces and vertices, not bytes, so they do not depend on the new stride.
        clone->table_ = table_;
        *mesh = clone;
        return D3D_OK;
    }

    HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** vb) override {
        if (!vb) return D3DERR_INVALIDCALL;
        *vb = vb_.Get();
        vb_->AddRef();
        return D3D_OK;
    }
    HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** ib) override {
        if (!ib) return D3DERR_INVALIDCALL;
        *ib = ib_.Get();
        ib_->AddRef();
        return D3D_OK;
    }
    // Offset 0 with size 0 locks the whole buffer.
    HRESULT LockVertexBuffer(DWORD flags, void** data) override { return vb_->Lock(0, 0, data, flags); }
    HRESULT UnlockVertexBuffer() override { return vb_->Unlock(); }
    HRESULT LockIndexBuffer(DWORD flags, void** data) override { return ib_->Lock(0, 0, data, flags); }
    HRESULT UnlockIndexBuffer() override { return ib_->Unlock(); }

    HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) override {
        if (!size) return D3DERR_INVALIDCALL;
        // The incoming *size is not read, so the array must have room for the whole table. Callers
        // can ask with a null table first to learn the count, which is 0 until a table is built.
        if (table) std::copy(table_.begin(), table_.end(), table);
        *size = DWORD(table_.size());
        return D3D_OK;
    }

    HRESULT GenerateAdjacency(float /*epsilon*/, DWORD* adjacency) override {
        if (!adjacency) return D3DERR_INVALIDCALL;
        MeshGeometry g;
        HRESULT hr = Load(&g);
        if (FAILED(hr)) return hr;
        std::vector<DWORD> adj = ComputeMeshAdjacency(g);
        std::copy(adj.begin(), adj.end(), adjacency);
        return D3D_OK;
    }

    // Hands out the vector's own storage, not a copy, so writes take effect at once and unlocking
    // has nothing to do. The pointer should not be kept across calls that end in Store, which
    // assigns the vector anew. Writing here does not rebuild table_.
    HRESULT LockAttributeBuffer(DWORD /*flags*/, DWORD** data) override {
        if (!data) return D3DERR_INVALIDCALL;
        *data = attributes_.data();
        return D3D_OK;
    }
    HRESULT UnlockAttributeBuffer() override { return D3D_OK; }

    // Reorders a CPU copy, reports the remaps, then writes the copy back. The face count stays the
    // same, but the vertex count may drop, which forces a new vertex buffer before Store.
    HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                            ID3DXBuffer** vertexRemap) override {
        if (vertexRemap) *vertexRemap = nullptr;
        MeshGeometry g;
        HRESULT hr = Load(&g);
        if (FAILED(hr)) return hr;
        std::vector<DWORD> faceOrder, vertexOrder;
        OptimizeMeshGeometry(&g, flags, &faceOrder, &vertexOrder);
        if (adjacencyOut) {
            // New face i had old face faceOrder[i]; neighbours are renumbered the same way.
            std::vector<DWORD> newOfOld(faces_);
            // Inverts the order, since neighbour values are old face numbers. With faceOrder 2 0
            // 1, newOfOld is 1 2 0: if old face 2 had neighbour 0, new face 0 gets neighbour 1.
            for (DWORD i = 0; i < faces_; ++i) newOfOld[faceOrder[i]] = i;
            // Working from a copy lets the caller pass the same array for input and output.
            // Without input adjacency, every edge is reported as having no neighbour.
            std::vector<DWORD> in = adjacencyIn ? std::vector<DWORD>(adjacencyIn, adjacencyIn + 3 * std::size_t(faces_))
                                                : std::vector<DWORD>(3 * std::size_t(faces_), 0xFFFFFFFF);
            for (DWORD i = 0; i < faces_; ++i)
                for (int e = 0; e < 3; ++e) {
                    DWORD n = in[3 * std::size_t(faceOrder[i]) + e];
                    // 0xFFFFFFFF marks an edge without a neighbour. The range test keeps that mark
                    // and stops it from being used as a subscript.
                    adjacencyOut[3 * std::size_t(i) + e] = n < faces_ ? newOfOld[n] : 0xFFFFFFFF;
                }
        }
        if (faceRemap) std::copy(faceOrder.begin(), faceOrder.end(), faceRemap);
        if (vertexRemap) {
            hr = D3DXCreateBuffer(DWORD(vertexOrder.size() * sizeof(DWORD)), vertexRemap);
            if (FAILED(hr)) return hr;
            std::memcpy((*vertexRemap)->GetBufferPointer(), vertexOrder.data(), vertexOrder.size() * sizeof(DWORD));
        }
        if (g.vertexCount() != vertices_) {
            // Fewer vertices: a smaller vertex buffer.
            Mesh* smaller = nullptr;
            // Borrows Create to make the buffer with the same usage, pool and format. Only the
            // vertex buffer is taken from the temporary mesh; its index buffer goes away with it,
            // as the existing one still has the right size.
            hr = Create(device_.Get(), options_, fvf_, faces_, g.vertexCount(), &smaller);
            if (FAILED(hr)) return hr;
            vb_ = ComPtr<IDirect3DVertexBuffer9>(smaller->vb_.Get());
            // Must change along with vb_, because Store compares the geometry with vertices_ and
            // rejects a mismatch.
            vertices_ = g.vertexCount();
            smaller->Release();
        }
        hr = Store(g);
        if (FAILED(hr)) return hr;
        // Comes after Store because BuildTable reads the reordered indices back from the buffer
        // and the ids from attributes_.
        if (flags & (D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER)) BuildTable();
        return D3D_OK;
    }

    // Reads the buffers into CPU geometry.
    HRESULT Load(MeshGeometry* g) {
        g->fvf = fvf_;
        g->stride = stride_;
        g->attributes = attributes_;
        void* p = nullptr;
        HRESULT hr = vb_->Lock(0, 0, &p, D3DLOCK_READONLY);
        if (FAILED(hr)) return hr;
        g->vertices.assign(static_cast<BYTE*>(p), static_cast<BYTE*>(p) + std::size_t(vertices_) * stride_);
        vb_->Unlock();
        hr = ib_->Lock(0, 0, &p, D3DLOCK_READONLY);
        if (FAILED(hr)) return hr;
        g->indices.resize(std::size_t(faces_) * 3);
        for (std::size_t i = 0; i < g->indices.size(); ++i)
            g->indices[i] = wide() ? static_cast<DWORD*>(p)[i] : static_cast<WORD*>(p)[i];
        ib_->Unlock();
        return D3D_OK;
    }

    // Writes CPU geometry of this mesh's counts into the buffers.
    HRESULT Store(const MeshGeometry& g) {
        if (g.vertexCount() != vertices_ || g.faceCount() != faces_ || g.stride != stride_) return D3DERR_INVALIDCALL;
        void* p = nullptr;
        HRESULT hr = vb_->Lock(0, 0, &p, 0);
        if (FAILED(hr)) return hr;
        std::memcpy(p, g.vertices.data(), g.vertices.size());
        vb_->Unlock();
        hr = ib_->Lock(0, 0, &p, 0);
        if (FAILED(hr)) return hr;
        // Narrowing to WORD keeps the value of any index below the vertex count, since Create
        // limits 16-bit meshes to 0x10000 vertices.
        for (std::size_t i = 0; i < g.indices.size(); ++i) {
            if (wide()) static_cast<DWORD*>(p)[i] = g.indices[i];
            else static_cast<WORD*>(p)[i] = WORD(g.indices[i]);
        }
        ib_->Unlock();
        attributes_ = g.attributes;
        // Geometry with too few attributes gets id 0 for the rest, so attributes_ has one entry
        // per face, as DrawSubset and BuildTable expect.
        attributes_.resize(faces_, 0);
        return D3D_OK;
    }

private:
    Mesh(IDirect3DDevice9* device, DWORD options, DWORD fvf, UINT stride, DWORD faces, DWORD vertices)
        : device_(device), options_(options), fvf_(fvf), stride_(stride), faces_(faces), vertices_(vertices),
          attributes_(faces, 0) {}

    // The counterpart of PoolOf for usage flags: the caller passes the vertex or index buffer's
    // bits, and both flags may be set together.
    static DWORD Usage(DWORD options, DWORD writeOnlyBit, DWORD dynamicBit) {
        return ((options & writeOnlyBit) ? D3DUSAGE_WRITEONLY : 0) | ((options & dynamicBit) ? D3DUSAGE_DYNAMIC : 0);
    }
    bool wide() const { return (options_ & D3DXMESH_32BIT) != 0; }

    // One range per run of equal attributes, with the vertices its faces use.
    void BuildTable() {
        table_.clear();
        MeshGeometry g;
        // On failure the table stays empty, and DrawSubset falls back to scanning attributes_.
        if (FAILED(Load(&g))) return;
        for (DWORD f = 0; f < faces_; ++f) {
            if (table_.empty() || table_.back().AttribId != attributes_[f]) {
                // VertexStart begins at 0xFFFFFFFF as a mark for no vertex yet, so the first
                // vertex becomes the start whatever its number.
                table_.push_back({attributes_[f], f, 0, 0xFFFFFFFF, 0});
            }
            D3DXATTRIBUTERANGE& r = table_.back();
            ++r.FaceCount;
            for (int k = 0; k < 3; ++k) {
                DWORD v = g.indices[3 * std::size_t(f) + k];
                // The end is worked out before VertexStart can move, or lowering the start would
                // shift the end too. For vertices 5, 3, 9 the range goes from start 5 count 1, to
                // start 3 count 3, to start 3 count 7.
                DWORD end = r.VertexStart == 0xFFFFFFFF ? v + 1 : r.VertexStart + r.VertexCount;
                if (v < r.VertexStart) r.VertexStart = v;
                if (v + 1 > end) end = v + 1;
                r.VertexCount = end - r.VertexStart;
            }
        }
    }

    // Declared before the buffers, so on destruction they are released first and the device
    // reference last.
    ComPtr<IDirect3DDevice9> device_;
    DWORD options_;
    DWORD fvf_;
    UINT stride_;
    DWORD faces_;
    DWORD vertices_;
    ComPtr<IDirect3DVertexBuffer9> vb_;
    ComPtr<IDirect3DIndexBuffer9> ib_;
    std::vector<DWORD> attributes_;
    // Empty until BuildTable fills it or CloneMeshFVF copies it from another mesh. Its ranges
    // follow face order, without gaps.
    std::vector<D3DXATTRIBUTERANGE> table_;
};

// Packs the materials into one block: the D3DXMATERIAL array first, then the texture names one
// after another with their terminators. The first loop measures and the second fills, and both
// must skip empty names alike. Two materials, one with the texture "a.dds", need two structs plus
// 6 bytes. The name pointers last only as long as the buffer.
HRESULT MaterialsBuffer(const std::vector<XMaterial>& materials, ID3DXBuffer** out) {
    std::size_t bytes = materials.size() * sizeof(D3DXMATERIAL);
    for (const XMaterial& m : materials)
        if (!m.textureFile.empty()) bytes += m.textureFile.size() + 1;
    HRESULT hr = D3DXCreateBuffer(DWORD(bytes), out);
    if (FAILED(hr)) return hr;
    BYTE* base = static_cast<BYTE*>((*out)->GetBufferPointer());
    auto* table = reinterpret_cast<D3DXMATERIAL*>(base);
    char* names = reinterpret_cast<char*>(base + materials.size() * sizeof(D3DXMATERIAL));
    for (std::size_t i = 0; i < materials.size(); ++i) {
        table[i].MatD3D = materials[i].material;
        table[i].pTextureFilename = nullptr;
        if (!materials[i].textureFile.empty()) {
            std::memcpy(names, materials[i].textureFile.c_str(), materials[i].textureFile.size() + 1);
            table[i].pTextureFilename = names;
            names += materials[i].textureFile.size() + 1;
        }
    }
    return D3D_OK;
}

}  // namespace

HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, IDirect3DDevice9* device,
                          ID3DXMesh** mesh) {
    if (!mesh) return D3DERR_INVALIDCALL;
    // Create needs a Mesh**, so a local stands in for the interface pointer. It is null after a
    // failure, and so is *mesh.
    Mesh* m = nullptr;
    HRESULT hr = Mesh::Create(device, options, fvf, numFaces, numVertices, &m);
    *mesh = m;
    return hr;
}

// Outputs are cleared before the arguments are checked, so a failed call leaves null or 0 in each
// one supplied. Every output except mesh is optional, and its work is skipped when it is not
// wanted.
HRESULT D3DXLoadMeshFromXInMemory(const void* data, DWORD size, DWORD options, IDirect3DDevice9* device,
                                  ID3DXBuffer** adjacency, ID3DXBuffer** materials, ID3DXBuffer** effectInstances,
                                  DWORD* numMaterials, ID3DXMesh** mesh) {
    if (adjacency) *adjacency = nullptr;
    if (materials) *materials = nullptr;
    if (effectInstances) *effectInstances = nullptr;
    if (numMaterials) *numMaterials = 0;
    if (!mesh) return D3DERR_INVALIDCALL;
    *mesh = nullptr;
    if (!data || size == 0 || !device) return D3DERR_INVALIDCALL;
    XMeshData x;
    if (!LoadXMesh(data, size, &x)) return D3DXERR_INVALIDDATA;
    // Create would refuse this too, but with D3DERR_INVALIDCALL; testing here reports it as a
    // matter of the file's data.
    if (!(options & D3DXMESH_32BIT) && x.geometry.vertexCount() > 0x10000) return D3DXERR_INVALIDDATA;

    ComPtr<Mesh> m;
    HRESULT hr = Mesh::FromGeometry(device, options, x.geometry, m.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    // Results wait in local ComPtrs until everything has succeeded. An early return then releases
    // them all, and the caller never gets part of a set.
    ComPtr<ID3DXBuffer> adj, mats, effects;
    if (adjacency) {
        // Computed from the parsed geometry, which avoids locking and reading back the buffers
        // just filled.
        std::vector<DWORD> a = ComputeMeshAdjacency(x.geometry);
        hr = D3DXCreateBuffer(DWORD(a.size() * sizeof(DWORD)), adj.ReleaseAndGetAddressOf());
        if (FAILED(hr)) return hr;
        std::memcpy(adj->GetBufferPointer(), a.data(), a.size() * sizeof(DWORD));
    }
    if (materials) {
        hr = MaterialsBuffer(x.materials, mats.ReleaseAndGetAddressOf());
        if (FAILED(hr)) return hr;
    }
    if (effectInstances) {
        // No effect file names: one empty instance per material.
        hr = D3DXCreateBuffer(DWORD(x.materials.size() * sizeof(D3DXEFFECTINSTANCE)), effects.ReleaseAndGetAddressOf());
        if (FAILED(hr)) return hr;
    }
    if (adjacency) *adjacency = adj.Detach();
    if (materials) *materials = mats.Detach();
    if (effectInstances) *effectInstances = effects.Detach();
    if (numMaterials) *numMaterials = DWORD(x.materials.size());
    *mesh = m.Detach();
    return D3D_OK;
}

HRESULT D3DXLoadMeshFromXW(const char16_t* path, DWORD options, IDirect3DDevice9* device, ID3DXBuffer** adjacency,
                           ID3DXBuffer** materials, ID3DXBuffer** effectInstances, DWORD* numMaterials,
                           ID3DXMesh** mesh) {
    if (mesh) *mesh = nullptr;
    if (!path) return D3DERR_INVALIDCALL;
    // Only a regular file is read: a FIFO or a device named as a mesh is missing.
    auto bytes = ReadWholeFile(WideToUtf8(path), kMaxFileBytes);
    // A file that cannot be read and an empty one both give D3DXERR_INVALIDDATA.
    if (!bytes || bytes->empty()) return D3DXERR_INVALIDDATA;
    return D3DXLoadMeshFromXInMemory(bytes->data(), DWORD(bytes->size()), options, device, adjacency, materials,
                                     effectInstances, numMaterials, mesh);
}

HRESULT D3DXComputeNormals(ID3DXBaseMesh* mesh, const DWORD* /*adjacency*/) {
    // Load and Store are not on the interface, so the concrete class is needed. The cast gives
    // null for a null pointer or another implementation of ID3DXBaseMesh, and both are refused.
    Mesh* m = dynamic_cast<Mesh*>(mesh);
    if (!m) return D3DERR_INVALIDCALL;
    MeshGeometry g;
    HRESULT hr = m->Load(&g);
    if (FAILED(hr)) return hr;
    // Normals are computed on the copy, so when this returns false the mesh's buffers are left as
    // they were.
    if (!ComputeMeshNormals(&g)) return D3DERR_INVALIDCALL;
    return m->Store(g);
}
