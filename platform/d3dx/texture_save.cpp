/*
 * Saves level 0 of a 2D texture as a PNG held in a D3DX buffer. The level is read as 32-bit
 * pixels, reordered to RGBA bytes, encoded into a growing vector and copied into a buffer of the
 * final size. That buffer is made last, so the earlier failures return with *out null.
 */
#include "platform/d3dx/texture_save.h"

#include <stb_image_write.h>

#include <cstring>
#include <vector>

#include "platform/d3dx/surface_io.h"

HRESULT D3DXSaveTextureToFileInMemory(ID3DXBuffer** out, D3DXIMAGE_FILEFORMAT format, IDirect3DBaseTexture9* texture,
                                      const PALETTEENTRY*) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!texture || format != D3DXIFF_PNG || texture->GetType() != D3DRTYPE_TEXTURE) return D3DERR_INVALIDCALL;
    IDirect3DSurface9* level = nullptr;
    HRESULT hr = static_cast<IDirect3DTexture9*>(texture)->GetSurfaceLevel(0, &level);
    if (FAILED(hr) || !level) return D3DERR_INVALIDCALL;
    ComPtr<IDirect3DSurface9> surface = ComPtr<IDirect3DSurface9>::Attach(level);
    ImageBuffer image;
    if (FAILED(ReadSurfaceImage(surface.Get(), &image)) || image.empty()) return D3DERR_INVALIDCALL;

    std::vector<unsigned char> rgba;
    rgba.reserve(image.pixels.size() * 4);
    // PNG wants the bytes in R, G, B, A order: 0x80FF4020 becomes FF 40 20 80.
    for (DWORD p : image.pixels)
        rgba.insert(rgba.end(), {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                 static_cast<unsigned char>(p), static_cast<unsigned char>(p >> 24)});
    std::vector<unsigned char> file;
    // The encoder may deliver its output in several pieces, so each is appended. The lambda
    // captures nothing, as it must convert to a plain function pointer; the vector arrives through
    // context.
    const auto append = [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<unsigned char>*>(context);
        bytes->insert(bytes->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
    };
    if (!stbi_write_png_to_func(append, &file, int(image.width), int(image.height), 4, rgba.data(),
                                int(image.width) * 4))
        return D3DERR_INVALIDCALL;
    hr = D3DXCreateBuffer(DWORD(file.size()), out);
    if (FAILED(hr)) return hr;
    std::memcpy((*out)->GetBufferPointer(), file.data(), file.size());
    return D3D_OK;
}
