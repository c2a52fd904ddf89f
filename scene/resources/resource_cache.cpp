/*
 * Resolves a scene record to a texture or mesh, decoding it on the first request and answering
 * later ones from tables. FindLibrary turns a library name into a module, which together with the
 * record's id forms the key for library pictures and meshes. Where the library fails to deliver,
 * the bytes carried in the record are tried. Failed loads are not final: an entry without a
 * texture, or a mesh that was never stored, is attempted again on the next request.
 */
#include "scene/resources/resource_cache.h"

#include "platform/resources/resource_library.h"
#include "scene/resources/loaders.h"

namespace {
// Not owned: replacing the pointer deletes nothing, and it is null until SetResourceCache has been
// called.
ResourceCache* g_resourceCache = nullptr;
}

ResourceCache* GetResourceCache() { return g_resourceCache; }
void SetResourceCache(ResourceCache* cache) { g_resourceCache = cache; }

bool ResourceCacheTables::FindLibrary(const WString& name, HMODULE* module) {
    *module = nullptr;
    if (auto it = libraries_.find(name); it != libraries_.end()) {
        *module = it->second;
        return true;
    }
    if (name.empty()) {
        // The empty name is stored with a null module, which the resource functions take as the
        // program itself. A null module therefore does not mean failure; only the return value
        // does.
        libraries_.emplace(name, nullptr);
        return true;
    }
    HMODULE loaded = GetResourceLibrary(name);
    if (!loaded) return false;
    libraries_.emplace(name, loaded);
    *module = loaded;
    return true;
}

TextureInfo ResourceCache::LoadTextureFromFile(const EmbeddedFileRecord& record) {
    // The lookup creates the entry if there is none, and the reference stays valid because map
    // nodes do not move. After a failed read the entry remains without a texture, which the next
    // line treats as not loaded.
    TextureInfo& entry = fileTextures_[record.Name()];
    if (entry.texture) return entry;
    FrameFileBytes file;
    file.ReadFile(record.Name());
    ComPtr<IDirect3DTexture9> texture;
    PictureSize size;
    if (file.Data()) CreateTextureFromBytes(file.Data(), file.size, texture, &size);
    entry.Set(texture.Get(), size);
    return entry;
}

TextureInfo ResourceCache::GetTexture(const EmbeddedFileRecord& record) {
    // A name takes precedence over library and id, so a named record never reaches the library
    // tables.
    if (!record.Name().empty()) {
        // Bytes carried with the record are decoded on every call; a bare name is a file.
        if (record.HasData()) return LoadTextureFromMemory(record.Data(), record.Size());
        return LoadTextureFromFile(record);
    }
    HMODULE module = nullptr;
    if (FindLibrary(record.Library(), &module)) {
        TextureInfo& entry = libraryTextures_[{module, record.Id()}];
        if (entry.texture) return entry;
        ComPtr<IDirect3DTexture9> texture;
        PictureSize size;
        if (FAILED(LoadLibraryTexture(module, record.Id(), texture, &size))) {
            // Whatever the failed attempt left behind is cleared before the record's own bytes are
            // tried. Their picture is then kept under the library's key, unlike a mesh in the same
            // situation.
            texture = nullptr;
            size = PictureSize();
            CreateTextureFromBytes(record.Data(), record.Size(), texture, &size);
        }
        entry.Set(texture.Get(), size);
        return entry;
    }
    // No module exists to form a key here, so the library's name takes its place.
    TextureInfo& entry = fallbackTextures_[{record.Library(), record.Id()}];
    if (entry.texture) return entry;
    // A record without bytes leaves this size untouched, so the entry reports 800 x 600 and an
    // aspect of 600 / 800 = 0.75 even with no texture.
    PictureSize size{kFallbackPictureWidth, kFallbackPictureHeight};
    ComPtr<IDirect3DTexture9> texture;
    CreateTextureFromBytes(record.Data(), record.Size(), texture, &size);
    entry.Set(texture.Get(), size);
    return entry;
}

ComPtr<IDirect3DTexture9> ResourceCache::GetBuiltInTexture() {
    ComPtr<IDirect3DTexture9>& entry = builtIn_[2];
    // The 2 is both table key and resource id. A failed load leaves the entry null, so the next
    // call tries again.
    if (!entry) LoadOwnTexture(2, true, entry);
    return entry;
}

MeshData ResourceCache::GetMesh(const EmbeddedFileRecord& record, UINT vertexSize) {
    HMODULE module = nullptr;
    if (FindLibrary(record.Library(), &module)) {
        const std::pair<HMODULE, DWORD> key{module, record.Id()};
        if (auto it = meshes_.find(key); it != meshes_.end()) return it->second;
        MeshData mesh;
        LoadLibraryMesh(module, record.Id(), vertexSize, mesh);
        // The loaders report no result code; a vertex count of 0 is the sign that nothing was
        // loaded.
        if (mesh.vertexCount != 0) return meshes_.emplace(key, mesh).first->second;
        // Not in the library (an empty name stands for the program's own resources): the
        // copy the scene carries, as for pictures. It is not kept under the library's id,
        // which names other bytes; a missing mesh is tried again next time.
        if (record.HasData()) LoadMeshFromMemory(record.Data(), record.Size(), vertexSize, mesh);
        return mesh;
    }
    // The library did not open, so nothing is cached on this path and the mesh is loaded anew on
    // each call.
    MeshData mesh;
    if (record.HasData())
        LoadMeshFromMemory(record.Data(), record.Size(), vertexSize, mesh);
    else
        LoadMeshFromFile(record.Name(), vertexSize, mesh);
    return mesh;
}
