#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/d3d9/level_upload.h"
#include "platform/d3d9/texture_residency.h"
#include "platform/d3dx/d3dx_texture.h"
#include "platform/d3dx/image_decode.h"
#include "platform/d3dx/image_filter.h"
#include "platform/d3dx/pixel_convert.h"
#include "platform/d3dx/surface_io.h"
#include "platform/win/files.h"
#include "platform/win/wide_string.h"

namespace {

constexpr std::size_t kMaxFileBytes = std::size_t(256) << 20;

UINT NextPow2(UINT v) {
    UINT p = 1;
    while (p < v && p < 0x80000000u) p <<= 1;
    return p;
}

UINT ChainLength(UINT w, UINT h) {
    UINT n = 1;
    for (UINT s = w > h ? w : h; s > 1; s >>= 1) ++n;
    return n;
}

// Only a regular file is read: a FIFO or a device named as a picture is missing.
bool ReadPictureFile(const char16_t* path, std::vector<BYTE>* out) {
    if (!path) return false;
    auto bytes = ReadWholeFile(WideToUtf8(path), kMaxFileBytes);
    if (!bytes) return false;
    *out = std::move(*bytes);
    return true;
}

D3DXIMAGE_INFO ToImageInfo(const PictureInfo& p) {
    D3DXIMAGE_INFO info;
    info.Width = p.width;
    info.Height = p.height;
    info.Depth = 1;
    info.MipLevels = p.mipLevels;
    info.Format = static_cast<D3DFORMAT>(p.format);
    info.ResourceType = D3DRTYPE_TEXTURE;
    info.ImageFileFormat = static_cast<D3DXIMAGE_FILEFORMAT>(p.kind);
    return info;
}

// The texture format for a picture's own format: formats with no texture
// counterpart here widen to 32 bits.
D3DFORMAT TextureFormatFor(DWORD pictureFormat) {
    switch (pictureFormat) {
    case D3DFMT_R8G8B8: case D3DFMT_X8B8G8R8: case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case 30 /* X4R4G4B4 */:
        return D3DFMT_X8R8G8B8;
    case D3DFMT_A8B8G8R8: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4: case D3DFMT_A8L8:
        return D3DFMT_A8R8G8B8;
    default:
        return static_cast<D3DFORMAT>(pictureFormat);
    }
}

// Sizes the device can hold: no larger than its maximum, whole blocks for
// the compressed formats.
void FitToDevice(IDirect3DDevice9* device, D3DFORMAT format, UINT* w, UINT* h) {
    D3DCAPS9 caps;
    if (SUCCEEDED(device->GetDeviceCaps(&caps))) {
        if (caps.MaxTextureWidth && *w > caps.MaxTextureWidth) *w = caps.MaxTextureWidth;
        if (caps.MaxTextureHeight && *h > caps.MaxTextureHeight) *h = caps.MaxTextureHeight;
    }
    if (format_code::IsCompressed(format)) {
        *w = (*w + 3) & ~3u;
        *h = (*h + 3) & ~3u;
    }
}

bool DeviceRequiresPow2(IDirect3DDevice9* device, UINT levels) {
    D3DCAPS9 caps;
    if (FAILED(device->GetDeviceCaps(&caps))) return false;
    if (!(caps.TextureCaps & D3DPTEXTURECAPS_POW2)) return false;
    return !(caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) || levels != 1;
}

// Whether the picture's pixels are already the texel bytes of the format: 32-bit B, G, R, A
// (and opaque, where the format has no alpha).
bool IsTexelLayout(const ImageBuffer& image, D3DFORMAT format) {
    if (format == D3DFMT_A8R8G8B8) return true;
    if (format != D3DFMT_X8R8G8B8) return false;
    return std::all_of(image.pixels.begin(), image.pixels.end(), [](DWORD p) { return p >= 0xFF000000u; });
}

HRESULT WriteLevel(IDirect3DTexture9* texture, UINT level, const ImageBuffer& image, D3DFORMAT format) {
    // Straight from the picture where no conversion is needed: a locked copy of the level
    // would be a second buffer of its size.
    if (IsTexelLayout(image, format) &&
        SUCCEEDED(UploadTextureLevel(texture, level, image.pixels.data(), std::size_t(image.width) * 4)))
        return D3D_OK;
    ComPtr<IDirect3DSurface9> surface;
    HRESULT hr = texture->GetSurfaceLevel(level, surface.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    return WriteSurfaceImage(surface.Get(), RECT{0, 0, LONG(image.width), LONG(image.height)}, image);
}

// Stored DDS bits of the texture's own format and size go in unchanged.
bool CopyStoredLevel(IDirect3DTexture9* texture, UINT level, const DdsLevel& stored, D3DFORMAT format) {
    D3DLOCKED_RECT lr;
    if (FAILED(texture->LockRect(level, &lr, nullptr, 0))) return false;
    const std::size_t rowBytes = FormatRowBytes(format, stored.width);
    const UINT rows = FormatRowCount(format, stored.height);
    bool ok = rowBytes <= stored.pitch && std::size_t(lr.Pitch) >= rowBytes;
    for (UINT r = 0; ok && r < rows; ++r)
        std::memcpy(static_cast<BYTE*>(lr.pBits) + std::size_t(r) * lr.Pitch, stored.data.data() + std::size_t(r) * stored.pitch,
                    rowBytes);
    texture->UnlockRect(level);
    return ok;
}

// What a caller asked of the texture made for a picture. `into`, when set, is the texture
// the same request made before, to be written again instead of making one.
struct TextureRequest {
    IDirect3DDevice9* device;
    UINT width, height, mipLevels;
    DWORD usage;
    D3DFORMAT format;
    D3DPOOL pool;
    IDirect3DTexture9* into = nullptr;
};

// The texture for a picture of the given header: its size and levels from the request
// and the picture, its format the requested one or the picture's own.
struct TexturePlan {
    UINT width = 0, height = 0, levels = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    bool fromFile = false;
};

HRESULT PlanTexture(const TextureRequest& r, const PictureInfo& info, TexturePlan* plan) {
    auto side = [](UINT requested, UINT own) {
        if (requested == 0 || requested == D3DX_DEFAULT) return NextPow2(own);
        if (requested == D3DX_DEFAULT_NONPOW2 || requested == D3DX_FROM_FILE) return own;
        return requested;
    };
    UINT w = side(r.width, info.width), h = side(r.height, info.height);
    UINT levels = r.mipLevels == D3DX_FROM_FILE ? info.mipLevels : r.mipLevels;
    if (DeviceRequiresPow2(r.device, levels)) {
        w = NextPow2(w);
        h = NextPow2(h);
    }
    const bool fromFile = r.format == D3DFMT_UNKNOWN || r.format == D3DFMT_FROM_FILE;
    D3DFORMAT fmt = fromFile ? TextureFormatFor(info.format) : r.format;
    if (!IsConvertibleFormat(fmt)) {
        if (!fromFile) return D3DERR_INVALIDCALL;
        fmt = D3DFMT_A8R8G8B8;
    }
    FitToDevice(r.device, fmt, &w, &h);
    const UINT chain = ChainLength(w, h);
    if (levels == 0 || levels == D3DX_DEFAULT || levels > chain) levels = chain;
    *plan = TexturePlan{w, h, levels, fmt, fromFile};
    return D3D_OK;
}

// Makes the planned texture, widening the picture's own format where the device offers
// no such texture; plan->format is the format made.
HRESULT MakePlannedTexture(const TextureRequest& r, TexturePlan* plan, ComPtr<IDirect3DTexture9>* tex) {
    if (r.into) {
        D3DSURFACE_DESC top;
        if (r.into->GetLevelCount() != plan->levels || FAILED(r.into->GetLevelDesc(0, &top)) ||
            top.Width != plan->width || top.Height != plan->height)
            return D3DERR_INVALIDCALL;
        plan->format = top.Format;
        *tex = r.into;
        return D3D_OK;
    }
    HRESULT hr = r.device->CreateTexture(plan->width, plan->height, plan->levels, r.usage, plan->format, r.pool,
                                         tex->ReleaseAndGetAddressOf(), nullptr);
    if (FAILED(hr) && plan->fromFile && plan->format != D3DFMT_A8R8G8B8) {
        plan->format = D3DFMT_A8R8G8B8;
        hr = r.device->CreateTexture(plan->width, plan->height, plan->levels, r.usage, plan->format, r.pool,
                                     tex->ReleaseAndGetAddressOf(), nullptr);
    }
    return hr;
}

// Takes a picture's rows straight into the texture made for it, when that texture is a
// single level of the picture's own size in 32-bit B, G, R, A texels (opaque pictures
// only where the format has no alpha, as the decoders that hand rows on give).
class StripLoader final : public PictureRowSink {
public:
    explicit StripLoader(const TextureRequest& request) : request_(request) {}

    bool Prepare(const PictureInfo& info) override {
        TexturePlan plan;
        if (FAILED(PlanTexture(request_, info, &plan)) || plan.levels != 1 || plan.width != info.width ||
            plan.height != info.height || (plan.format != D3DFMT_X8R8G8B8 && plan.format != D3DFMT_A8R8G8B8))
            return false;
        // A texture that cannot be made, or only in another format, is left to the whole path.
        if (FAILED(MakePlannedTexture(request_, &plan, &texture)) ||
            (plan.format != D3DFMT_X8R8G8B8 && plan.format != D3DFMT_A8R8G8B8)) {
            texture = nullptr;
            return false;
        }
        width_ = info.width;
        return true;
    }

    bool Rows(const DWORD* rows, UINT first, UINT count) override {
        if (SUCCEEDED(UploadTextureRows(texture.Get(), 0, first, count, rows, std::size_t(width_) * 4))) return true;
        uploadFailed = true;
        return false;
    }

    ComPtr<IDirect3DTexture9> texture;
    bool uploadFailed = false;   // the texture takes no rows this way (not one of this layer's)

private:
    TextureRequest request_;
    UINT width_ = 0;
};

}  // namespace

HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info) {
    if (!data || size == 0) return D3DERR_INVALIDCALL;
    PictureInfo p;
    if (!ReadPictureInfo(data, size, &p)) return D3DXERR_INVALIDDATA;
    if (info) *info = ToImageInfo(p);
    return D3D_OK;
}

HRESULT D3DXGetImageInfoFromFileW(const char16_t* path, D3DXIMAGE_INFO* info) {
    std::vector<BYTE> bytes;
    if (!ReadPictureFile(path, &bytes)) return D3DXERR_INVALIDDATA;
    return D3DXGetImageInfoFromFileInMemory(bytes.data(), UINT(bytes.size()), info);
}

HRESULT D3DXCheckTextureRequirements(IDirect3DDevice9* device, UINT* width, UINT* height, UINT* mipLevels,
                                     DWORD usage, D3DFORMAT* format, D3DPOOL pool) {
    (void)usage;
    (void)pool;
    if (!device) return D3DERR_INVALIDCALL;
    UINT w = width ? *width : 0, h = height ? *height : 0;
    if (w == 0 || w == D3DX_DEFAULT) w = 256;
    if (h == 0 || h == D3DX_DEFAULT) h = 256;
    UINT levels = mipLevels ? *mipLevels : 0;
    if (DeviceRequiresPow2(device, levels)) {
        w = NextPow2(w);
        h = NextPow2(h);
    }
    if (format && (*format == D3DFMT_UNKNOWN || *format == D3DFMT_FROM_FILE)) *format = D3DFMT_A8R8G8B8;
    FitToDevice(device, format ? *format : D3DFMT_A8R8G8B8, &w, &h);
    const UINT chain = ChainLength(w, h);
    if (levels == 0 || levels == D3DX_DEFAULT || levels > chain) levels = chain;
    if (width) *width = w;
    if (height) *height = h;
    if (mipLevels) *mipLevels = levels;
    return D3D_OK;
}

HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT mipLevels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture) {
    if (!device || !texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    HRESULT hr = D3DXCheckTextureRequirements(device, &width, &height, &mipLevels, usage, &format, pool);
    if (FAILED(hr)) return hr;
    return device->CreateTexture(width, height, mipLevels, usage, format, pool, texture, nullptr);
}

namespace {

// How a picture goes into its texture; the same for the first fill and a refill.
struct PictureFill {
    DWORD filter, mipFilter;
    D3DCOLOR colorKey;
};

HRESULT FillFromDecoded(const TextureRequest& request, const PictureFill& fill, DecodedPicture* decoded,
                        ComPtr<IDirect3DTexture9>* out, PictureInfo* outInfo);

HRESULT FillFromPicture(const TextureRequest& request, const PictureFill& fill, const void* data, UINT size,
                        ComPtr<IDirect3DTexture9>* out, PictureInfo* outInfo) {
    // A JPEG that fills a single-level texture of its own size goes in a strip of rows
    // at a time, so that no whole copy of it is held beside the texture's.
    if (fill.colorKey == 0) {
        StripLoader strips(request);
        PictureInfo head;
        switch (DecodePictureRows(data, size, &strips, &head)) {
            case RowDecodeResult::Decoded:
                *outInfo = head;
                *out = std::move(strips.texture);
                return D3D_OK;
            case RowDecodeResult::Failed:
                if (!strips.uploadFailed) return D3DXERR_INVALIDDATA;
                break;   // the picture may be sound: the whole path decides
            case RowDecodeResult::Declined:
                break;
        }
    }

    DecodedPicture pic;
    if (!DecodePicture(data, size, &pic)) return D3DXERR_INVALIDDATA;
    return FillFromDecoded(request, fill, &pic, out, outInfo);
}

// The whole-picture path; the decoded levels are used up.
HRESULT FillFromDecoded(const TextureRequest& request, const PictureFill& fill, DecodedPicture* decoded,
                        ComPtr<IDirect3DTexture9>* out, PictureInfo* outInfo) {
    const DWORD filter = fill.filter, mipFilter = fill.mipFilter;
    const D3DCOLOR colorKey = fill.colorKey;
    DecodedPicture& pic = *decoded;
    const PictureInfo& info = pic.info;
    TexturePlan plan;
    HRESULT hr = PlanTexture(request, info, &plan);
    if (FAILED(hr)) return hr;
    ComPtr<IDirect3DTexture9> tex;
    hr = MakePlannedTexture(request, &plan, &tex);
    if (FAILED(hr)) return hr;
    const D3DFORMAT fmt = plan.format;
    const UINT levels = tex->GetLevelCount();

    const bool storedBitsFit = info.kind == PictureFileKind::Dds && pic.dds.knownLayout && DWORD(fmt) == pic.dds.format &&
                               colorKey == 0;
    ImageBuffer current;
    for (UINT level = 0; level < levels; ++level) {
        D3DSURFACE_DESC desc;
        hr = tex->GetLevelDesc(level, &desc);
        if (FAILED(hr)) return hr;
        const bool stored = level < pic.levels.size() && pic.levels[level].width == desc.Width &&
                            pic.levels[level].height == desc.Height;
        if (stored && storedBitsFit && CopyStoredLevel(tex.Get(), level, pic.dds.levels[level], fmt)) {
            current = pic.levels[level];
            continue;
        }
        if (level == 0 || stored) {
            ImageBuffer& src = stored ? pic.levels[level] : pic.levels[0];
            ApplyColorKey(&src, colorKey);
            if (src.width == desc.Width && src.height == desc.Height) {
                current = std::move(src);   // every filter leaves a picture of the level's size as it is
            } else {
                current = ImageBuffer(desc.Width, desc.Height);
                FilterImage(src, &current, level == 0 ? filter : mipFilter);
            }
            // Each decoded level is read once here: it need not stay beside the texture's.
            std::vector<DWORD>().swap(src.pixels);
        } else {
            current = NextMipLevel(current, mipFilter == D3DX_DEFAULT ? D3DX_FILTER_BOX : mipFilter);
            if (current.width != desc.Width || current.height != desc.Height) {
                ImageBuffer sized(desc.Width, desc.Height);
                FilterImage(current, &sized, D3DX_FILTER_POINT);
                current = std::move(sized);
            }
        }
        hr = WriteLevel(tex.Get(), level, current, fmt);
        if (FAILED(hr)) return hr;
    }
    *outInfo = info;
    *out = std::move(tex);
    return D3D_OK;
}

}  // namespace

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD filter, DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                                            PALETTEENTRY* palette, IDirect3DTexture9** texture) {
    (void)palette;
    if (!device || !data || size == 0 || !texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (!IsValidFilter(filter) || !IsValidFilter(mipFilter)) return D3DERR_INVALIDCALL;

    const TextureRequest request{device, width, height, mipLevels, usage, format, pool};
    const PictureFill fill{filter, mipFilter, colorKey};
    ComPtr<IDirect3DTexture9> tex;
    PictureInfo info;
    const HRESULT hr = FillFromPicture(request, fill, data, size, &tex, &info);
    if (FAILED(hr)) return hr;
    // A large picture keeps its file's bytes so that its texture may let its storage go
    // while unused and decode them again when drawn.
    if (TextureMayRefill(tex.Get())) {
        auto bytes = std::make_shared<const std::vector<BYTE>>(static_cast<const BYTE*>(data),
                                                               static_cast<const BYTE*>(data) + size);
        TextureRefill refill;
        refill.decode = [bytes]() -> std::shared_ptr<void> {
            auto pic = std::make_shared<DecodedPicture>();
            if (!DecodePicture(bytes->data(), bytes->size(), pic.get())) return nullptr;
            return pic;
        };
        refill.fill = [request, fill, bytes](IDirect3DTexture9* into, const std::shared_ptr<void>& decoded) {
            TextureRequest again = request;
            again.into = into;
            ComPtr<IDirect3DDevice9> device;
            if (FAILED(into->GetDevice(device.ReleaseAndGetAddressOf()))) return false;
            again.device = device.Get();
            ComPtr<IDirect3DTexture9> same;
            PictureInfo ignored;
            if (decoded)
                return SUCCEEDED(FillFromDecoded(again, fill, static_cast<DecodedPicture*>(decoded.get()), &same,
                                                 &ignored));
            return SUCCEEDED(FillFromPicture(again, fill, bytes->data(), UINT(bytes->size()), &same, &ignored));
        };
        SetTextureRefill(tex.Get(), std::move(refill));
    }
    if (srcInfo) *srcInfo = ToImageInfo(info);
    *texture = tex.Detach();
    return D3D_OK;
}

HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice9* device, const void* data, UINT size,
                                          IDirect3DTexture9** texture) {
    return D3DXCreateTextureFromFileInMemoryEx(device, data, size, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                               D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                               nullptr, texture);
}

HRESULT D3DXCreateTextureFromFileExW(IDirect3DDevice9* device, const char16_t* path, UINT width, UINT height,
                                     UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                     DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                                     PALETTEENTRY* palette, IDirect3DTexture9** texture) {
    if (texture) *texture = nullptr;
    if (!device || !path || !texture) return D3DERR_INVALIDCALL;
    std::vector<BYTE> bytes;
    if (!ReadPictureFile(path, &bytes) || bytes.empty()) return D3DXERR_INVALIDDATA;
    return D3DXCreateTextureFromFileInMemoryEx(device, bytes.data(), UINT(bytes.size()), width, height, mipLevels,
                                               usage, format, pool, filter, mipFilter, colorKey, srcInfo, palette,
                                               texture);
}

HRESULT D3DXCreateTextureFromFileW(IDirect3DDevice9* device, const char16_t* path, IDirect3DTexture9** texture) {
    return D3DXCreateTextureFromFileExW(device, path, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                        D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, texture);
}
