/*
 * Turns picture and mesh bytes into managed Direct3D objects on the current device. Textures from
 * resources, memory and animation frames all end in MakeTexture; meshes from memory, files and
 * libraries end in TakeLoadedMesh, which rebuilds what D3DX read into plain vertex and index
 * buffers. The texture loaders and the mesh loaders clear their output before doing anything else,
 * so after a failure the caller holds an empty texture or mesh and not an old one.
 * CreateFrameTextures differs: it fills its set only after the whole list has been worked through.
 */
#include "scene/resources/loaders.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/d3dx/d3dx_mesh.h"
#include "platform/win/files.h"
#include "platform/win/wide_string.h"
#include "scene/registry/current_device.h"

namespace {

constexpr DWORD kFvfPositionNormalTex = 0x112;   // D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1
// Three floats of position, three of normal and two of texture coordinates: 8 x 4 = 32 bytes. It
// must agree with the format above, because the copy and the bounding sphere step through the
// locked vertices by it.
constexpr UINT kPntStride = 32;

// Requests a managed texture, which Direct3D restores by itself after a device reset. The info
// pointer may be null, as LoadOwnTexture passes it.
HRESULT MakeTexture(const void* bytes, std::size_t size, UINT levels, DWORD filter, DWORD mipFilter, D3DFORMAT format,
                    ComPtr<IDirect3DTexture9>& texture, PictureSize* info) {
    texture = nullptr;
    IDirect3DTexture9* made = nullptr;
    const HRESULT hr = CreateTextureFromPictureBytes(GetCurrentDevice(), bytes, size, levels, filter, mipFilter, format,
                                                     D3DPOOL_MANAGED, info, &made);
    // Attach takes over the reference the creation call handed out without adding another, so the
    // texture is released exactly once. It comes before the error check so that a returned pointer
    // is owned on either path.
    texture = ComPtr<IDirect3DTexture9>::Attach(made);
    if (FAILED(hr)) return hr;
    // A call that reports success but yields no texture counts as a failure, so a success code
    // guarantees a non-null texture.
    return texture ? S_OK : E_FAIL;
}

}  // namespace

// Returns a pointer into the loaded module's own image: the caller must not free it, and it holds
// only while the module stays loaded. On failure the result is null and the size 0.
const BYTE* FindResourceBytes(HMODULE module, DWORD id, const ResourceId& type, DWORD* size) {
    *size = 0;
    // Integer resource ids are 16-bit, so the upper half of the id is dropped: 0x10005 looks up 5.
    HRSRC found = FindResource(module, MAKEINTRESOURCE(static_cast<WORD>(id & 0xFFFF)), type);
    if (!found) return nullptr;
    HGLOBAL loaded = LoadResource(module, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return nullptr;
    *size = SizeofResource(module, found);
    return static_cast<const BYTE*>(bytes);
}

HRESULT LoadOwnTexture(DWORD id, bool fullMipChain, ComPtr<IDirect3DTexture9>& texture) {
    texture = nullptr;
    DWORD size = 0;
    const BYTE* bytes = FindResourceBytes(nullptr, id, "DDS", &size);
    if (!bytes || size == 0) return E_FAIL;
    // With the full chain, D3DX_DEFAULT asks for every level down to 1 x 1, and the smaller ones
    // are filtered from the top one. Otherwise there is a single level and no mip filter is
    // needed. The picture itself is not stretched.
    return MakeTexture(bytes, size, fullMipChain ? D3DX_DEFAULT : 1, D3DX_FILTER_NONE,
                       fullMipChain ? D3DX_DEFAULT : D3DX_FILTER_NONE, D3DFMT_UNKNOWN, texture, nullptr);
}

HRESULT LoadLibraryTexture(HMODULE module, DWORD id, ComPtr<IDirect3DTexture9>& texture, PictureSize* info) {
    texture = nullptr;
    DWORD size = 0;
    const BYTE* bytes = FindResourceBytes(module, id, "DDS", &size);
    if (!bytes || size == 0) return E_FAIL;
    // The triangle filter stretches the picture over the whole texture if the device needs other
    // dimensions, so texture coordinates 0..1 still span it.
    return MakeTexture(bytes, size, 1, D3DX_FILTER_TRIANGLE, D3DX_FILTER_NONE, D3DFMT_UNKNOWN, texture, info);
}

HRESULT CreateTextureFromBytes(const void* bytes, std::size_t size, ComPtr<IDirect3DTexture9>& texture,
                               PictureSize* info) {
    texture = nullptr;
    if (!bytes || size == 0) return E_FAIL;
    return MakeTexture(bytes, size, 1, D3DX_FILTER_TRIANGLE, D3DX_FILTER_NONE, D3DFMT_UNKNOWN, texture, info);
}

TextureInfo LoadTextureFromMemory(const void* bytes, std::size_t size) {
    TextureInfo info;
    PictureSize picture;
    ComPtr<IDirect3DTexture9> texture;
    // Set takes a reference of its own, so the texture outlives the local pointer. If decoding
    // fails, the info keeps its defaults.
    if (SUCCEEDED(CreateTextureFromBytes(bytes, size, texture, &picture)) && texture) info.Set(texture.Get(), picture);
    return info;
}

namespace {

// The processing every mesh gets once D3DX has read it: a clone in the DX_V::PNT
// layout with fresh normals, optimised with the adjacency of the loaded mesh, then
// copied into managed buffers of the caller's vertex size with its bounding sphere.
void TakeLoadedMesh(IDirect3DDevice9* device, ID3DXMesh* loaded, ID3DXBuffer* adjacency, UINT vertexSize,
                    MeshData& mesh) {
    ComPtr<ID3DXMesh> clone;
    // The clone lives in system memory so the processor can read it back below. Cloning comes
    // before the normals because the loaded layout may have no room for them.
    if (FAILED(loaded->CloneMeshFVF(D3DXMESH_SYSTEMMEM, kFvfPositionNormalTex, device, clone.ReleaseAndGetAddressOf())))
        return;
    // No adjacency is passed, so vertices that share a position but are stored separately keep
    // separate normals and the edge between them stays hard.
    if (FAILED(D3DXComputeNormals(clone.Get(), nullptr))) return;
    // Cloning keeps the order of the faces, so the adjacency D3DX gave for the loaded mesh also
    // describes the clone.
    const DWORD* adjacencyIn = adjacency ? static_cast<const DWORD*>(adjacency->GetBufferPointer()) : nullptr;
    if (FAILED(clone->OptimizeInplace(D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE,
                                      adjacencyIn, nullptr, nullptr, nullptr)))
        return;
    // The counts are read after the optimisation, because compacting can remove unused vertices
    // and faces.
    const UINT vertexCount = clone->GetNumVertices();
    const UINT faceCount = clone->GetNumFaces();
    if (vertexCount == 0 || faceCount == 0 || clone->GetNumBytesPerVertex() != kPntStride) return;
    // The clone was made without D3DXMESH_32BIT: its indices are 16-bit.
    if (std::uint64_t(vertexSize) * vertexCount > 0xFFFFFFFFu || std::uint64_t(faceCount) * 6 > 0xFFFFFFFFu) return;

    IDirect3DIndexBuffer9* ib = nullptr;
    // Three 16-bit indices make 6 bytes a face, so 12 faces take 72 bytes.
    if (FAILED(device->CreateIndexBuffer(faceCount * 6, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib,
                                         nullptr)))
        return;
    ComPtr<IDirect3DIndexBuffer9> indexBuffer = ComPtr<IDirect3DIndexBuffer9>::Attach(ib);
    void* from = nullptr;
    void* to = nullptr;
    if (FAILED(clone->LockIndexBuffer(D3DLOCK_READONLY, &from))) return;
    if (SUCCEEDED(ib->Lock(0, 0, &to, 0)) && to) {
        std::memcpy(to, from, std::size_t(faceCount) * 6);
        ib->Unlock();
    }
    clone->UnlockIndexBuffer();

    IDirect3DVertexBuffer9* vb = nullptr;
    if (FAILED(device->CreateVertexBuffer(vertexSize * vertexCount, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb,
                                          nullptr)))
        return;
    ComPtr<IDirect3DVertexBuffer9> vertexBuffer = ComPtr<IDirect3DVertexBuffer9>::Attach(vb);
    if (FAILED(clone->LockVertexBuffer(D3DLOCK_READONLY, &from))) return;
    if (SUCCEEDED(vb->Lock(0, 0, &to, 0)) && to) {
        // Only the bytes both layouts have room for are copied. A vertexSize of 24 receives
        // position and normal without texture coordinates; one of 40 leaves its last 8 bytes
        // unwritten here.
        const UINT copy = std::min(vertexSize, kPntStride);
        for (UINT v = 0; v < vertexCount; ++v)
            std::memcpy(static_cast<BYTE*>(to) + std::size_t(v) * vertexSize,
                        static_cast<const BYTE*>(from) + std::size_t(v) * kPntStride, copy);
        vb->Unlock();
    }
    D3DXVECTOR3 center(0, 0, 0);
    float radius = 0.0f;
    // The sphere is computed from the clone's locked vertices, whose first 12 bytes are the
    // position, so this must come before the unlock. The new buffer is write-only and could not
    // serve as the source.
    D3DXComputeBoundingSphere(static_cast<const D3DXVECTOR3*>(from), vertexCount, kPntStride, &center, &radius);
    clone->UnlockVertexBuffer();

    // The result is stored only once both buffers exist, so an early return above leaves the mesh
    // empty, and callers can test vertexCount.
    mesh.vertexBuffer = vertexBuffer;
    mesh.indexBuffer = indexBuffer;
    mesh.vertexCount = vertexCount;
    mesh.faceCount = faceCount;
    mesh.radius = radius;
    mesh.center[0] = center.x;
    mesh.center[1] = center.y;
    mesh.center[2] = center.z;
}

}  // namespace

void LoadMeshFromMemory(const void* bytes, std::size_t size, UINT vertexSize, MeshData& mesh) {
    mesh = MeshData();
    IDirect3DDevice9* device = GetCurrentDevice();
    // D3DX takes the length as a 32-bit value, so anything larger is refused before the cast could
    // shorten it.
    if (!device || !bytes || size == 0 || size > 0xFFFFFFFFu || vertexSize == 0) return;
    ComPtr<ID3DXMesh> loaded;
    ComPtr<ID3DXBuffer> adjacency;
    if (FAILED(D3DXLoadMeshFromXInMemory(bytes, DWORD(size), D3DXMESH_SYSTEMMEM, device,
                                         adjacency.ReleaseAndGetAddressOf(), nullptr, nullptr, nullptr,
                                         loaded.ReleaseAndGetAddressOf())))
        return;
    TakeLoadedMesh(device, loaded.Get(), adjacency.Get(), vertexSize, mesh);
}

void LoadMeshFromFile(const WString& path, UINT vertexSize, MeshData& mesh) {
    mesh = MeshData();
    IDirect3DDevice9* device = GetCurrentDevice();
    if (!device || vertexSize == 0) return;
    ComPtr<ID3DXMesh> loaded;
    ComPtr<ID3DXBuffer> adjacency;
    if (FAILED(D3DXLoadMeshFromXW(path.c_str(), D3DXMESH_SYSTEMMEM, device, adjacency.ReleaseAndGetAddressOf(),
                                  nullptr, nullptr, nullptr, loaded.ReleaseAndGetAddressOf())))
        return;
    TakeLoadedMesh(device, loaded.Get(), adjacency.Get(), vertexSize, mesh);
}

void LoadLibraryMesh(HMODULE module, DWORD id, UINT vertexSize, MeshData& mesh) {
    mesh = MeshData();
    DWORD size = 0;
    // Meshes are looked up under the same "DDS" resource type as pictures.
    const BYTE* bytes = FindResourceBytes(module, id, "DDS", &size);
    if (bytes && size) LoadMeshFromMemory(bytes, size, vertexSize, mesh);
}

void CreateFrameTextures(FrameSet& set, const std::list<FrameFileBytes>& records, bool gif, DWORD filter) {
    std::vector<ComPtr<IDirect3DTexture9>> frames;
    std::vector<float> delays;
    frames.reserve(records.size());
    UINT pictureWidth = 0, pictureHeight = 0;
    for (const FrameFileBytes& record : records) {
        ComPtr<IDirect3DTexture9> texture;
        PictureSize size;
        // The smaller of the recorded size and the buffer's real size is used, so the decoder
        // never reads past the buffer. GIF frames are requested as DXT1, half a byte a pixel;
        // others take their format from the picture.
        MakeTexture(record.Data(), record.Data() ? std::min<size_t>(record.size, record.bytes->size()) : 0, 1, filter,
                    D3DX_FILTER_NONE, gif ? D3DFMT_DXT1 : D3DFMT_UNKNOWN, texture, &size);
        if (frames.empty() && !texture) return;   // callers treat a set without frames as not loaded
        // A later frame that fails is kept as a null entry, so frames and delays stay the same
        // length and one index serves both.
        frames.push_back(texture);
        delays.push_back(record.delay);
        // Each decoded frame overwrites the picture size, so the last one decides it, while the
        // texture size below comes from the first frame.
        if (texture) {
            pictureWidth = size.width;
            pictureHeight = size.height;
        }
    }
    if (frames.empty()) return;
    D3DSURFACE_DESC desc{};
    // The first entry cannot be null here, because the loop returns when the first frame does not
    // decode.
    frames[0]->GetLevelDesc(0, &desc);
    set.frames = std::move(frames);
    set.delays = std::move(delays);
    set.pictureWidth = pictureWidth;
    set.pictureHeight = pictureHeight;
    set.textureWidth = desc.Width;
    set.textureHeight = desc.Height;
    // The share of the texture the picture covers: 800 pixels in a texture 1024 wide give 0.78125,
    // and u beyond that would show padding.
    set.uScale = desc.Width ? float(pictureWidth) / float(desc.Width) : 1.0f;
    set.vScale = desc.Height ? float(pictureHeight) / float(desc.Height) : 1.0f;
    set.aspect = pictureWidth ? float(pictureHeight) / float(pictureWidth) : 1.0f;
    // Any other filter has stretched the picture over the whole texture, so the full 0..1 range is
    // used.
    if (filter != D3DX_FILTER_NONE) {
        set.uScale = 1.0f;
        set.vScale = 1.0f;
    }
}
