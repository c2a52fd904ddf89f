// Vertex and index buffers: a GL buffer with a CPU copy that locks hand out.
#pragma once

#include <epoxy/gl.h>

#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/device_object.h"

namespace orv::d3d9 {

// The shared part: the CPU copy keeps managed buffers across a reset and serves read-only locks.
class GlBuffer {
public:
    // Needs a current GL context and no GL name held yet, since name_ is overwritten without a
    // delete. False means GL gave no name.
    bool Init(UINT size);
    HRESULT Lock(Device* device, UINT offset, UINT size, void** data, DWORD flags);
    HRESULT Unlock(Device* device);
    void ReleaseGL();
    GLuint name() const { return name_; }
    UINT size() const { return UINT(cpu_.size()); }
    // Stays valid until the next Init, the one place that resizes the CPU copy.
    const std::uint8_t* data() const { return cpu_.data(); }

private:
    GLuint name_ = 0;
    std::vector<std::uint8_t> cpu_;
    // Open locks, read-only ones included; the upload waits until this returns to zero.
    unsigned locks_ = 0;
    // Half-open byte range [begin, end) written since the last upload; equal ends mean there is
    // nothing to upload.
    UINT dirtyBegin_ = 0, dirtyEnd_ = 0;
    // Set by any writing lock with D3DLOCK_DISCARD and kept until the last Unlock, so it covers
    // the whole nest of locks.
    bool discard_ = false;
};

class VertexBuffer final : public RefCounted<IDirect3DVertexBuffer9>, public DeviceObject {
public:
    // Leaves buffer_ empty and without a GL name; the creator must call Init through buffer()
    // before the first lock.
    VertexBuffer(Device* device, const D3DVERTEXBUFFER_DESC& desc) : DeviceObject(device, desc.Pool, true), desc_(desc) {}
    ~VertexBuffer() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
    void ReleaseGL() override { buffer_.ReleaseGL(); }
    GlBuffer& buffer() { return buffer_; }

private:
    D3DVERTEXBUFFER_DESC desc_;
    GlBuffer buffer_;
};

class IndexBuffer final : public RefCounted<IDirect3DIndexBuffer9>, public DeviceObject {
public:
    IndexBuffer(Device* device, const D3DINDEXBUFFER_DESC& desc) : DeviceObject(device, desc.Pool, true), desc_(desc) {}
    ~IndexBuffer() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
    void ReleaseGL() override { buffer_.ReleaseGL(); }
    GlBuffer& buffer() { return buffer_; }
    // Every format other than D3DFMT_INDEX32 counts as 16-bit: six indices take 24 bytes or 12.
    UINT IndexSize() const { return desc_.Format == D3DFMT_INDEX32 ? 4 : 2; }

private:
    D3DINDEXBUFFER_DESC desc_;
    GlBuffer buffer_;
};

}  // namespace orv::d3d9
