/*
 * Keeps buffer contents twice, in a byte array that locks point into and in a GL buffer, and
 * brings the GL side up to date when the last open lock is released. Lock checks the request,
 * widens a dirty range for writes and counts the lock; Unlock uploads that range once the count is
 * back to zero. VertexBuffer and IndexBuffer forward to a GlBuffer and pass their device along.
 * Init has to come first, since it sizes the array and creates the GL name.
 */
#include "platform/d3d9/buffers.h"

#include <algorithm>

#include "platform/d3d9/device.h"

namespace orv::d3d9 {

bool GlBuffer::Init(UINT size) {
    cpu_.assign(size, 0);
    glGenBuffers(1, &name_);
    // Uploads go through the copy target so that no vertex-array state is touched.
    glBindBuffer(GL_COPY_WRITE_BUFFER, name_);
    // The zeros are uploaded too, so both copies agree from the start; later partial uploads rely
    // on that.
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(size), cpu_.data(), GL_DYNAMIC_DRAW);
    return name_ != 0;
}

HRESULT GlBuffer::Lock(Device* device, UINT offset, UINT size, void** data, DWORD flags) {
    if (!data) return D3DERR_INVALIDCALL;
    *data = nullptr;
    if (!device || offset > cpu_.size()) return D3DERR_INVALIDCALL;
    if (size == 0) size = UINT(cpu_.size()) - offset;
    // Compared by subtraction because offset + size can wrap: offset 16 with size 0xFFFFFFF8 would
    // add up to 8 and pass.
    if (size > cpu_.size() - offset) return D3DERR_INVALIDCALL;
    if (!(flags & D3DLOCK_READONLY)) {
        // An open read-only lock leaves locks_ above zero with an empty range at 0, and merging
        // with that would stretch the range down to 0. With writes to 64..80 and then 16..32 both
        // open, the range becomes 16..80.
        if (locks_ == 0 || dirtyBegin_ == dirtyEnd_) {
            dirtyBegin_ = offset;
            dirtyEnd_ = offset + size;
        } else {
            dirtyBegin_ = std::min(dirtyBegin_, offset);
            dirtyEnd_ = std::max(dirtyEnd_, offset + size);
        }
        if (flags & D3DLOCK_DISCARD) discard_ = true;
    }
    ++locks_;
    *data = cpu_.data() + offset;
    return D3D_OK;
}

HRESULT GlBuffer::Unlock(Device* device) {
    if (locks_ == 0) return D3DERR_INVALIDCALL;
    if (--locks_ > 0 || dirtyBegin_ == dirtyEnd_) return D3D_OK;
    if (device) {
        const GlCall gl(device, "Unlock of a vertex or index buffer");
        glBindBuffer(GL_COPY_WRITE_BUFFER, name_);
        // A discard lock still sends the entire CPU copy, so bytes the caller left alone keep
        // their old values.
        if (discard_ || (dirtyBegin_ == 0 && dirtyEnd_ == cpu_.size())) {
            // A new store: the draws still queued keep the old one.
            glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(cpu_.size()), cpu_.data(), GL_DYNAMIC_DRAW);
        } else {
            glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(dirtyBegin_), GLsizeiptr(dirtyEnd_ - dirtyBegin_),
                            cpu_.data() + dirtyBegin_);
        }
    }
    dirtyBegin_ = dirtyEnd_ = 0;
    discard_ = false;
    return D3D_OK;
}

void GlBuffer::ReleaseGL() {
    if (name_) glDeleteBuffers(1, &name_);
    name_ = 0;
}

VertexBuffer::~VertexBuffer() {
    if (Device* d = CurrentOwner(this)) {
        // The device gets the name first, because ReleaseGL sets it to 0.
        d->BufferDeleted(buffer_.name());
        buffer_.ReleaseGL();
    }
}

HRESULT VertexBuffer::GetDevice(IDirect3DDevice9** device) {
    if (!device || !device_) return D3DERR_INVALIDCALL;
    *device = static_cast<IDirect3DDevice9*>(device_);
    (*device)->AddRef();
    return D3D_OK;
}

HRESULT VertexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    return buffer_.Lock(device_, offset, size, data, flags);
}
HRESULT VertexBuffer::Unlock() { return buffer_.Unlock(device_); }

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
}

IndexBuffer::~IndexBuffer() {
    if (Device* d = CurrentOwner(this)) {
        d->BufferDeleted(buffer_.name());
        buffer_.ReleaseGL();
    }
}

HRESULT IndexBuffer::GetDevice(IDirect3DDevice9** device) {
    if (!device || !device_) return D3DERR_INVALIDCALL;
    *device = static_cast<IDirect3DDevice9*>(device_);
    (*device)->AddRef();
    return D3D_OK;
}

// Offset and size are in bytes, not indices: index 10 of a 16-bit buffer is at offset 20.
HRESULT IndexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    return buffer_.Lock(device_, offset, size, data, flags);
}
HRESULT IndexBuffer::Unlock() { return buffer_.Unlock(device_); }

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
}

}  // namespace orv::d3d9
