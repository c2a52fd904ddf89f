// The cache of decoded textures and meshes, so that each is made once. Tables only
// grow; everything is released with the cache.
#pragma once

#include <map>
#include <utility>

#include "core/stream/embedded_file.h"
#include "platform/resources/resources.h"
#include "scene/resources/resource_types.h"

class ResourceCacheTables {
public:
    // Whether the library name resolves, and its module (null: the program itself).
    // An empty name is the program; a library that fails to load is not remembered.
    bool FindLibrary(const WString& name, HMODULE* module);

protected:
    std::map<DWORD, ComPtr<IDirect3DTexture9>> builtIn_;                    // 1
    std::map<WString, TextureInfo> fileTextures_;                           // 2
    std::map<std::pair<HMODULE, DWORD>, TextureInfo> libraryTextures_;      // 3
    std::map<std::pair<WString, DWORD>, TextureInfo> fallbackTextures_;     // 4
    // 5: by module and id, so two libraries' meshes under one id stay apart.
    std::map<std::pair<HMODULE, DWORD>, MeshData> meshes_;
    std::map<WString, HMODULE> libraries_;                                  // 6
};

class ResourceCache : public ResourceCacheTables {
public:
    // A copy with its own reference; an entry without a texture is filled again next time.
    TextureInfo GetTexture(const EmbeddedFileRecord& record);
    TextureInfo LoadTextureFromFile(const EmbeddedFileRecord& record);
    // The program's "DDS" picture 2 with a new reference.
    ComPtr<IDirect3DTexture9> GetBuiltInTexture();
    // The library's mesh under the record's id, kept once loaded; without one, the
    // record's own bytes (or, for a library that does not open and no bytes, its file).
    MeshData GetMesh(const EmbeddedFileRecord& record, UINT vertexSize);

    size_t LibraryCount() const { return libraries_.size(); }
};

// The process-wide cache: the one of the most recently made document.
ResourceCache* GetResourceCache();
void SetResourceCache(ResourceCache* cache);

// The size a library picture is given when its library cannot be opened.
constexpr UINT kFallbackPictureWidth = 800;
constexpr UINT kFallbackPictureHeight = 600;
