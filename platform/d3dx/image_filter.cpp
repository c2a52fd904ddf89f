#include "platform/d3dx/image_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>


namespace {

DWORD FilterType(DWORD filter) { return filter == D3DX_DEFAULT ? D3DX_FILTER_TRIANGLE : (filter & 0xFF); }

ImageBuffer Crop(const ImageBuffer& src, const RECT& r) {
    ImageBuffer out(UINT(r.right - r.left), UINT(r.bottom - r.top));
    for (UINT y = 0; y < out.height; ++y)
        for (UINT x = 0; x < out.width; ++x) out.at(x, y) = src.at(UINT(r.left) + x, UINT(r.top) + y);
    return out;
}

// Bilinear between pixel centres, clamped at the edges, in 8-bit fixed point.
// For enlarging, the triangle filter is exactly this interpolation.
void Bilinear(const ImageBuffer& s, ImageBuffer* d) {
    const UINT sw = s.width, sh = s.height, dw = d->width, dh = d->height;
    struct Tap { UINT i0, i1, w; };
    auto taps = [](UINT from, UINT to) {
        std::vector<Tap> t(to);
        for (UINT i = 0; i < to; ++i) {
            float f = std::clamp((float(i) + 0.5f) * float(from) / float(to) - 0.5f, 0.0f, float(from - 1));
            UINT i0 = UINT(f);
            t[i] = {i0, std::min(i0 + 1, from - 1), UINT(std::lround((f - float(i0)) * 256.0f))};
        }
        return t;
    };
    const std::vector<Tap> tx = taps(sw, dw), ty = taps(sh, dh);
    // Two channels in the 32-bit halves of one word (blue and red, then green and alpha):
    // a horizontal value is at most 255 x 256 and a vertical sum below 2^32, so the
    // halves never carry into each other and each equals the per-channel arithmetic.
    constexpr std::uint64_t kLanes = 0x000000FF000000FFull;
    auto spread = [](DWORD v) {
        const std::uint64_t x = v & 0x00FF00FFu;
        return (x | (x << 16)) & kLanes;
    };
    // Horizontally interpolated source rows, channel values times 256.
    std::vector<std::uint64_t> rows[2][2];
    for (auto& slot : rows)
        for (auto& half : slot) half.resize(dw);
    UINT rowOf[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    auto row = [&](UINT sy, int slot) {
        if (rowOf[slot] == sy) return;
        rowOf[slot] = sy;
        const DWORD* in = s.pixels.data() + std::size_t(sy) * sw;
        std::uint64_t* br = rows[slot][0].data();
        std::uint64_t* ga = rows[slot][1].data();
        for (UINT x = 0; x < dw; ++x) {
            const DWORD a = in[tx[x].i0], b = in[tx[x].i1], w = tx[x].w;
            br[x] = spread(a) * (256 - w) + spread(b) * w;
            ga[x] = spread(a >> 8) * (256 - w) + spread(b >> 8) * w;
        }
    };
    constexpr std::uint64_t kHalf = 0x0000800000008000ull;
    for (UINT y = 0; y < dh; ++y) {
        // Keep a row that is still needed in its slot.
        int s0 = rowOf[1] == ty[y].i0 ? 1 : 0;
        row(ty[y].i0, s0);
        row(ty[y].i1, 1 - s0);
        const std::uint64_t* br0 = rows[s0][0].data();
        const std::uint64_t* ga0 = rows[s0][1].data();
        const std::uint64_t* br1 = rows[1 - s0][0].data();
        const std::uint64_t* ga1 = rows[1 - s0][1].data();
        const std::uint64_t w = ty[y].w;
        DWORD* out = d->pixels.data() + std::size_t(y) * dw;
        for (UINT x = 0; x < dw; ++x) {
            const std::uint64_t br = ((br0[x] * (256 - w) + br1[x] * w + kHalf) >> 16) & kLanes;
            const std::uint64_t ga = ((ga0[x] * (256 - w) + ga1[x] * w + kHalf) >> 16) & kLanes;
            out[x] = DWORD(br | (br >> 16)) | (DWORD(ga | (ga >> 16)) << 8);
        }
    }
}

// Separable resampling with the box (area) or triangle (tent) kernel, its
// width one source pixel when enlarging and one destination pixel when
// reducing; edge pixels repeat outward. Our own rather than
// stb_image_resize, which asserts on some size ratios.
struct Contribution {
    std::vector<std::pair<UINT, float>> taps;
};

std::vector<Contribution> Contributions(UINT from, UINT to, DWORD type) {
    std::vector<Contribution> out(to);
    const float scale = float(from) / float(to);
    const float width = std::max(1.0f, scale);   // kernel scale in source pixels
    const float radius = type == D3DX_FILTER_BOX ? 0.5f * width : width;
    for (UINT i = 0; i < to; ++i) {
        const float c = (float(i) + 0.5f) * scale;
        const long first = long(std::floor(c - radius)), last = long(std::ceil(c + radius));
        float total = 0.0f;
        for (long j = first; j <= last; ++j) {
            float w;
            if (type == D3DX_FILTER_BOX) {
                w = std::max(0.0f, std::min(float(j + 1), c + radius) - std::max(float(j), c - radius));
            } else {
                w = std::max(0.0f, 1.0f - std::fabs((float(j) + 0.5f - c) / width));
            }
            if (w <= 0.0f) continue;
            const UINT src = UINT(std::clamp<long>(j, 0, long(from) - 1));
            out[i].taps.push_back({src, w});
            total += w;
        }
        if (total <= 0.0f) {
            out[i].taps = {{std::min<UINT>(UINT(c), from - 1), 1.0f}};
            total = 1.0f;
        }
        for (auto& t : out[i].taps) t.second /= total;
    }
    return out;
}

void Resample(const ImageBuffer& s, ImageBuffer* d, DWORD type) {
    const UINT sw = s.width, sh = s.height, dw = d->width, dh = d->height;
    const std::vector<Contribution> cx = Contributions(sw, dw, type), cy = Contributions(sh, dh, type);
    // Horizontal pass into floats, then vertical into the destination.
    std::vector<float> mid(std::size_t(dw) * sh * 4);
    for (UINT y = 0; y < sh; ++y) {
        const DWORD* in = s.pixels.data() + std::size_t(y) * sw;
        float* out = mid.data() + std::size_t(y) * dw * 4;
        for (UINT x = 0; x < dw; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (auto [j, w] : cx[x].taps)
                for (int c = 0; c < 4; ++c) acc[c] += float((in[j] >> (8 * c)) & 0xFF) * w;
            for (int c = 0; c < 4; ++c) out[x * 4 + c] = acc[c];
        }
    }
    for (UINT y = 0; y < dh; ++y) {
        DWORD* out = d->pixels.data() + std::size_t(y) * dw;
        for (UINT x = 0; x < dw; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (auto [j, w] : cy[y].taps)
                for (int c = 0; c < 4; ++c) acc[c] += mid[(std::size_t(j) * dw + x) * 4 + c] * w;
            DWORD p = 0;
            for (int c = 0; c < 4; ++c) p |= DWORD(std::clamp(std::lround(acc[c]), 0L, 255L)) << (8 * c);
            out[x] = p;
        }
    }
}

// The box filter at exactly half the size: each pixel the mean of a 2 x 2 block, rounded
// half up, as Resample computes it (its weights of one half are exact in floats).
void HalveBox(const ImageBuffer& s, ImageBuffer* d) {
    const UINT sw = s.width, dw = d->width, dh = d->height;
    for (UINT y = 0; y < dh; ++y) {
        const DWORD* r0 = s.pixels.data() + std::size_t(2 * y) * sw;
        const DWORD* r1 = r0 + sw;
        DWORD* out = d->pixels.data() + std::size_t(y) * dw;
        for (UINT x = 0; x < dw; ++x) {
            const DWORD a = r0[2 * x], b = r0[2 * x + 1], c = r1[2 * x], e = r1[2 * x + 1];
            // Red and blue, then alpha and green, two channels at a time.
            const DWORD lo = ((a & 0x00FF00FFu) + (b & 0x00FF00FFu) + (c & 0x00FF00FFu) + (e & 0x00FF00FFu) +
                              0x00020002u) >> 2;
            const DWORD hi = (((a >> 8) & 0x00FF00FFu) + ((b >> 8) & 0x00FF00FFu) + ((c >> 8) & 0x00FF00FFu) +
                              ((e >> 8) & 0x00FF00FFu) + 0x00020002u) >> 2;
            out[x] = (lo & 0x00FF00FFu) | ((hi & 0x00FF00FFu) << 8);
        }
    }
}

void Scale(const ImageBuffer& s, ImageBuffer* d, DWORD type) {
    const UINT sw = s.width, sh = s.height, dw = d->width, dh = d->height;
    if (sw == dw && sh == dh) {
        d->pixels = s.pixels;
        return;
    }
    if (type == D3DX_FILTER_BOX && sw == 2 * dw && sh == 2 * dh) {
        HalveBox(s, d);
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
    if (type == D3DX_FILTER_LINEAR || (type == D3DX_FILTER_TRIANGLE && dw >= sw && dh >= sh)) {
        Bilinear(s, d);
        return;
    }
    Resample(s, d, type);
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
    const UINT sw = UINT(srcRect.right - srcRect.left), sh = UINT(srcRect.bottom - srcRect.top);
    if (FilterType(filter) == D3DX_FILTER_NONE) {
        // Rows straight across; what the source does not cover is transparent black.
        const UINT w = std::min(sw, dw);
        for (UINT y = 0; y < dh; ++y) {
            DWORD* out = &dst->at(UINT(dstRect.left), UINT(dstRect.top) + y);
            UINT copied = 0;
            if (y < sh) {
                std::memcpy(out, src.pixels.data() + std::size_t(UINT(srcRect.top) + y) * src.width + UINT(srcRect.left),
                            std::size_t(w) * 4);
                copied = w;
            }
            std::fill(out + copied, out + dw, DWORD(0));
        }
        return;
    }
    const bool wholeSource = srcRect.left == 0 && srcRect.top == 0 && sw == src.width && sh == src.height;
    const bool wholeDest = dstRect.left == 0 && dstRect.top == 0 && dw == dst->width && dh == dst->height;
    if (sw == 0 || sh == 0) return;
    if (wholeSource && wholeDest) {
        Scale(src, dst, FilterType(filter));
        return;
    }
    ImageBuffer piece(dw, dh);
    Scale(wholeSource ? src : Crop(src, srcRect), &piece, FilterType(filter));
    for (UINT y = 0; y < dh; ++y)
        std::memcpy(&dst->at(UINT(dstRect.left), UINT(dstRect.top) + y), &piece.at(0, y), std::size_t(dw) * 4);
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
