// What the document hands out for links: a texture with its picture size, the
// pictures of an image link, a multi-frame picture, a loaded mesh, and the bytes of
// one picture frame held in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/win/wide_string.h"
#include "scene/resources/texture_loading.h"

struct TextureInfo {
    ComPtr<IDirect3DTexture9> texture;
    UINT width = 0;
    UINT height = 0;
    float aspect = 1.0f;   // height / width

    // Holds the new texture (a reference of its own) and takes the size.
    void Set(IDirect3DTexture9* tex, const PictureSize& size);
};

struct TextureSet {
    std::vector<ComPtr<IDirect3DTexture9>> frames;
    std::vector<float> delays;   // seconds each frame is shown
    UINT width = 0;
    UINT height = 0;
    float aspect = 1.0f;
    float lastSwitch = 0.0f;
    int frameIndex = 0;
    int reserved = 0;

    void SetSingle(const TextureInfo& info);
    // An empty info for a set without frames.
    TextureInfo GetFirstFrameInfo() const;
    void AdvanceFrame(float t);
    IDirect3DTexture9* CurrentFrame() const;
};

struct FrameSet {
    UINT pictureWidth = 0;
    UINT pictureHeight = 0;
    UINT textureWidth = 0;
    UINT textureHeight = 0;
    float uScale = 1.0f;
    float vScale = 1.0f;
    float aspect = 1.0f;
    std::vector<ComPtr<IDirect3DTexture9>> frames;
    std::vector<float> delays;
    int frameIndex = 0;
    float lastSwitch = 0.0f;

    FrameSet() = default;
    explicit FrameSet(const TextureSet& set);
    FrameSet(const FrameSet&) = default;
    FrameSet& operator=(const FrameSet&) = default;
    FrameSet(FrameSet&&) noexcept = default;
    FrameSet& operator=(FrameSet&& o) noexcept;

    void AdvanceFrame(float t);
    void AdvanceFrameBackward(float t);
    IDirect3DTexture9* CurrentFrame() const;
};

// A loaded .X mesh as plain buffers (managed, write-only; 16-bit indices). Copies share
// the buffers. The index buffer is released before the vertex buffer.
struct MeshData {
    ComPtr<IDirect3DVertexBuffer9> vertexBuffer;
    ComPtr<IDirect3DIndexBuffer9> indexBuffer;
    UINT vertexCount = 0;
    UINT faceCount = 0;
    float radius = 0.0f;
    float center[3] = {0.0f, 0.0f, 0.0f};
};

// The file of one picture frame held in memory; copies share the bytes.
struct FrameFileBytes {
    DWORD size = 0;
    std::shared_ptr<std::vector<BYTE>> bytes;
    float delay = 0.0f;
    WString name;   // in memory only, never stored

    // A new buffer of the size (zeroed), dropping this record's share of the old one.
    void Allocate(DWORD newSize);
    // The whole file; a file that cannot be read changes nothing.
    void ReadFile(const WString& path);
    const BYTE* Data() const { return bytes && !bytes->empty() ? bytes->data() : nullptr; }
};

// The animation step both picture kinds share; returns whether the frame switches.
bool AdvanceFrameClock(float t, float& lastSwitch, const std::vector<float>& delays, int frameIndex);
