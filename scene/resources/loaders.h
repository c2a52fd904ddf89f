// The raw loaders: pictures and meshes from the program's own resources, from a
// resource library, from bytes in memory and from files. Result codes are Direct3D's:
// 0, the decoder's error, or E_FAIL when no texture resulted.
#pragma once

#include <cstddef>
#include <list>

#include "platform/resources/resources.h"
#include "scene/resources/resource_types.h"

// The program's "DDS" picture `id`; the full-chain flag gives every mip level.
HRESULT LoadOwnTexture(DWORD id, bool fullMipChain, ComPtr<IDirect3DTexture9>& texture);
// A library's "DDS" picture (a null module is the program itself).
HRESULT LoadLibraryTexture(HMODULE module, DWORD id, ComPtr<IDirect3DTexture9>& texture, PictureSize* info);
HRESULT CreateTextureFromBytes(const void* bytes, std::size_t size, ComPtr<IDirect3DTexture9>& texture,
                               PictureSize* info);
// Sizes 0 and aspect 1.0 when nothing decodes.
TextureInfo LoadTextureFromMemory(const void* bytes, std::size_t size);

// Meshes stay empty (no buffers, counts 0) when the data is no mesh.
void LoadLibraryMesh(HMODULE module, DWORD id, UINT vertexSize, MeshData& mesh);
void LoadMeshFromMemory(const void* bytes, std::size_t size, UINT vertexSize, MeshData& mesh);
void LoadMeshFromFile(const WString& path, UINT vertexSize, MeshData& mesh);

// One texture per frame record. An empty list, or a first frame that does not decode,
// leaves the set without frames.
void CreateFrameTextures(FrameSet& set, const std::list<FrameFileBytes>& records, bool gif, DWORD filter);

// The bytes of a resource of the module, or null.
const BYTE* FindResourceBytes(HMODULE module, DWORD id, const ResourceId& type, DWORD* size);
