/*
 * Implements ID3DXBuffer over a byte vector, whose sizing constructor zero-fills the block and
 * whose storage goes with the object.
 */
#include "platform/d3dx/d3dx_buffer.h"

#include <new>
#include <vector>

namespace {

class Buffer final : public RefCounted<ID3DXBuffer> {
public:
    explicit Buffer(DWORD n) : bytes_(n) {}
    // A buffer of zero bytes reports null here, though creating it succeeded.
    void* GetBufferPointer() override { return bytes_.empty() ? nullptr : bytes_.data(); }
    DWORD GetBufferSize() override { return DWORD(bytes_.size()); }

private:
    std::vector<BYTE> bytes_;
};

}  // namespace

HRESULT D3DXCreateBuffer(DWORD numBytes, ID3DXBuffer** buffer) {
    if (!buffer) return E_POINTER;
    *buffer = nullptr;
    try {
        *buffer = new Buffer(numBytes);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
