#include "platform/d3dx/image_filter.h"

#include <algorithm>
#include <cmath>

#include <stb_image_resize.h>

namespace {

DWORD FilterType(DWORD filter) { return filter == D3DX_DEFAULT ? D3DX_FILTER_TRIANGLE : (filter & 0xFF); }

ImageBuffer Crop(const ImageBuffer& src, const RECT& r) {
    ImageBuffer out(UINT(r.right - r.left), UINT(r.bottom - r.top));
    for (UINT y = 0; y < out.height; ++y)
        for (UINT x = 0; x < out.width; ++x) out.at(x, y) = src.at(UINT(r.left) + x, UINT(r.top) + y);
    return out;
}

DWORD Lerp(DWORD a, DWORD b, float t) {
    DWORD out = 0;
    for (int s = 0; s < 32; s += 8) {
        float ca = float((a >> s) & 0xFF), cb = float((b >> s) & 0xFF);
        DWORD c = DWORD(ca + (cb - ca) * t + 0.5f);
        out |= std::min<DWORD>(c, 255) << s;
    }
    return out;
}

void Scale(const ImageBuffer& s, ImageBuffer* d, DWORD type) {
    const UINT sw = s.width, sh = s.height, dw = d->width, dh = d->height;
    if (sw == dw && sh == dh) {
        d->pixels = s.pixels;
        return;
    }
    if (type == D3DX_FILTER_POINT) {
        for (UINT y = 0; y < dh; ++y) {
            UINT sy = std::min<UINT>(UINT((std::uint64_t(y) * 2 + 1) * sh / (std::uint64_t(dh) * 2)), sh - 1);
            for (UINT x = 0; x < dw; ++x) {
                UINT sx = std::min<UINT>(UINT((std::uint64_t(x) * 2 + 1) * sw / (std::uint64_t(dw) * 2)), sw - 1);
                d->at(x, y) = s.at(sx, sy);
            }
        }
        return;
    }
    if (type == D3DX_FILTER_LINEAR) {
        // Bilinear between pixel centres, clamped at the edges.
        for (UINT y = 0; y < dh; ++y) {
            float fy = std::clamp((float(y) + 0.5f) * float(sh) / float(dh) - 0.5f, 0.0f, float(sh - 1));
            UINT y0 = UINT(fy), y1 = std::min(y0 + 1, sh - 1);
            float ty = fy - float(y0);
            for (UINT x = 0; x < dw; ++x) {
                float fx = std::clamp((float(x) + 0.5f) * float(sw) / float(dw) - 0.5f, 0.0f, float(sw - 1));
                UINT x0 = UINT(fx), x1 = std::min(x0 + 1, sw - 1);
                float tx = fx - float(x0);
                d->at(x, y) = Lerp(Lerp(s.at(x0, y0), s.at(x1, y0), tx), Lerp(s.at(x0, y1), s.at(x1, y1), tx), ty);
            }
        }
        return;
    }
    // Triangle and box: separable resampling; all four channels alike, no gamma.
    stbir_filter f = type == D3DX_FILTER_BOX ? STBIR_FILTER_BOX : STBIR_FILTER_TRIANGLE;
    stbir_resize_uint8_generic(reinterpret_cast<const unsigned char*>(s.pixels.data()), int(sw), int(sh), 0,
                               reinterpret_cast<unsigned char*>(d->pixels.data()), int(dw), int(dh), 0, 4,
                               STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, f, STBIR_COLORSPACE_LINEAR, nullptr);
}

}  // namespace

bool IsValidFilter(DWORD filter) {
    if (filter == D3DX_DEFAULT) return true;
    DWORD type = filter & 0xFF;
    if (type < D3DX_FILTER_NONE || type > D3DX_FILTER_BOX) return false;
    return (filter & ~DWORD(0xFF | D3DX_FILTER_MIRROR | D3DX_FILTER_DITHER | 0xFFF00000u)) == 0;
}

void FilterRect(const ImageBuffer& src, const RECT& srcRect, ImageBuffer* dst, const RECT& dstRect, DWORD filter) {
    const UINT dw = UINT(dstRect.right - dstRect.left), dh = UINT(dstRect.bottom - dstRect.top);
    if (dw == 0 || dh == 0) return;
    ImageBuffer piece(dw, dh);
    const UINT sw = UINT(srcRect.right - srcRect.left), sh = UINT(srcRect.bottom - srcRect.top);
    if (FilterType(filter) == D3DX_FILTER_NONE) {
        for (UINT y = 0; y < std::min(sh, dh); ++y)
            for (UINT x = 0; x < std::min(sw, dw); ++x)
                piece.at(x, y) = src.at(UINT(srcRect.left) + x, UINT(srcRect.top) + y);
    } else if (sw > 0 && sh > 0) {
        ImageBuffer from = Crop(src, srcRect);
        Scale(from, &piece, FilterType(filter));
    }
    for (UINT y = 0; y < dh; ++y)
        for (UINT x = 0; x < dw; ++x) dst->at(UINT(dstRect.left) + x, UINT(dstRect.top) + y) = piece.at(x, y);
}

void FilterImage(const ImageBuffer& src, ImageBuffer* dst, DWORD filter) {
    RECT s{0, 0, LONG(src.width), LONG(src.height)}, d{0, 0, LONG(dst->width), LONG(dst->height)};
    FilterRect(src, s, dst, d, filter);
}

ImageBuffer NextMipLevel(const ImageBuffer& src, DWORD filter) {
    ImageBuffer out(std::max<UINT>(1, src.width / 2), std::max<UINT>(1, src.height / 2));
    DWORD type = FilterType(filter);
    // Halving with the triangle filter averages 2 x 2 blocks, as the box filter does.
    FilterImage(src, &out, type == D3DX_FILTER_TRIANGLE ? D3DX_FILTER_BOX : type);
    return out;
}

void ApplyColorKey(ImageBuffer* image, DWORD colorKey) {
    if (colorKey == 0) return;
    for (DWORD& p : image->pixels)
        if (p == colorKey) p = 0;
}
