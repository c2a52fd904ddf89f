// Surface-to-surface copies and read-backs.
#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/d3d9/device.h"

using namespace orv::d3d9;

namespace {

// Accepts rectangles that are not empty and lie wholly inside the surface. Right and bottom are
// exclusive: on a 4x4 surface {0,0,4,4} passes, while {2,0,2,4} fails as empty. CopySurfaceRect
// relies on this for its divisions and pixel indices.
bool ValidRect(const RECT& r, const D3DSURFACE_DESC& d) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= LONG(d.Width) &&
           r.bottom <= LONG(d.Height);
}

// Blends the four bytes separately. With t from 0 to 1 each result stays within 0 to 255, so it
// cannot spill into the next byte: 0x10 and 0x20 at t = 0.25 give 16 + 16 * 0.25 = 20, or 0x14.
std::uint32_t Lerp(std::uint32_t a, std::uint32_t b, float t) {
    std::uint32_t r = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float x = float((a >> shift) & 0xFF), y = float((b >> shift) & 0xFF);
        r |= std::uint32_t(std::lround(x + (y - x) * t)) << shift;
    }
    return r;
}

}  // namespace

HRESULT ReadSurfacePixels(IDirect3DSurface9* surfaceIface, std::vector<std::uint32_t>* argb, UINT* width, UINT* height) {
    Surface* s = AsSurface(surfaceIface);
    if (!s || !argb || s->kind() == Surface::Kind::DepthStencil || !IsConvertible(s->desc().Format))
        return D3DERR_INVALIDCALL;
    const D3DSURFACE_DESC& d = s->desc();
    // Declared outside the condition so that the call scope lasts until the function returns and
    // covers the read-back in CpuPixels. A surface without a device is read without one.
    std::optional<GlCall> gl;
    if (s->OwnerDevice()) gl.emplace(s->OwnerDevice(), "ReadSurfacePixels");
    const std::vector<std::uint8_t>& pixels = s->CpuPixels();
    const UINT bpp = s->format().bytes;
    argb->resize(size_t(d.Width) * d.Height);
    for (size_t i = 0; i < argb->size(); ++i) (*argb)[i] = LoadArgb(d.Format, &pixels[i * bpp]);
    if (width) *width = d.Width;
    if (height) *height = d.Height;
    return D3D_OK;
}

HRESULT CopySurfaceRect(IDirect3DSurface9* dstIface, const RECT* dstRect, IDirect3DSurface9* srcIface,
                        const RECT* srcRect, D3DTEXTUREFILTERTYPE filter) {
    Surface* dst = AsSurface(dstIface);
    Surface* src = AsSurface(srcIface);
    // A surface cannot be copied onto itself, even between separate rectangles.
    if (!dst || !src || dst == src || !dst->OwnerDevice() || !src->OwnerDevice() ||
        dst->kind() == Surface::Kind::DepthStencil || src->kind() == Surface::Kind::DepthStencil)
        return D3DERR_INVALIDCALL;
    const D3DSURFACE_DESC& sd = src->desc();
    const D3DSURFACE_DESC& dd = dst->desc();
    const RECT s = srcRect ? *srcRect : RECT{0, 0, LONG(sd.Width), LONG(sd.Height)};
    const RECT d = dstRect ? *dstRect : RECT{0, 0, LONG(dd.Width), LONG(dd.Height)};
    if (!ValidRect(s, sd) || !ValidRect(d, dd)) return D3DERR_INVALIDCALL;
    // Anisotropic counts as linear; every other filter value takes the nearest pixel.
    const bool linear = filter == D3DTEXF_LINEAR || filter == D3DTEXF_ANISOTROPIC;

    Device* device = src->OwnerDevice();
    const GlCall gl(device, "surface copy (StretchRect, D3DXLoadSurfaceFromSurface)");
    // Two colour targets of one device are copied inside GL. Any other pair goes through the CPU
    // copies below, which also convert between formats.
    if (src->IsColorTarget() && dst->IsColorTarget() && device == dst->OwnerDevice()) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, device->CopyFbo(0));
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, src->glTexture(), src->glLevel());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, device->CopyFbo(1));
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, dst->glTexture(), dst->glLevel());
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        // A blit obeys the scissor test, so a rectangle left from drawing would cut the copy
        // short.
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // Both are in Direct3D row order, so the rectangles carry over unchanged.
        glBlitFramebuffer(s.left, s.top, s.right, s.bottom, d.left, d.top, d.right, d.bottom, GL_COLOR_BUFFER_BIT,
                          linear ? GL_LINEAR : GL_NEAREST);
        // Detached at once, because a texture deleted while attached to an unbound framebuffer
        // keeps its storage.
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        // The framebuffer bindings, scissor test and colour mask were set directly, so the device
        // has to learn that they no longer match its own record.
        device->StateChangedBehindBack();
        dst->GpuChanged();
        return D3D_OK;
    }

    if (!IsConvertible(sd.Format) || !IsConvertible(dd.Format)) return D3DERR_INVALIDCALL;
    const std::vector<std::uint8_t>& sp = src->CpuPixels();
    const UINT sbpp = src->format().bytes, dbpp = dst->format().bytes;
    auto at = [&](LONG x, LONG y) {
        // Clamping to the source rectangle, not the whole surface, makes linear filtering repeat
        // the edge pixel instead of blending in neighbours from outside.
        x = std::clamp(x, s.left, s.right - 1);
        y = std::clamp(y, s.top, s.bottom - 1);
        return LoadArgb(sd.Format, &sp[(size_t(y) * sd.Width + size_t(x)) * sbpp]);
    };
    // The present pixels are fetched first because UploadAll sends the whole level, including
    // those outside the destination rectangle.
    std::vector<std::uint8_t>& dp = dst->CpuPixels();
    const float sx = float(s.right - s.left) / float(d.right - d.left);
    const float sy = float(s.bottom - s.top) / float(d.bottom - d.top);
    for (LONG y = d.top; y < d.bottom; ++y) {
        for (LONG x = d.left; x < d.right; ++x) {
            // Sample at the destination pixel's centre mapped into the source rectangle.
            const float fx = float(s.left) + (float(x - d.left) + 0.5f) * sx;
            const float fy = float(s.top) + (float(y - d.top) + 0.5f) * sy;
            std::uint32_t c;
            if (linear) {
                // Shifting by half a pixel measures from pixel centres. Halving 4 pixels to 2
                // gives sx = 2, fx = 1 and px = 0.5 for the first, an even mix of pixels 0 and 1.
                // At equal sizes tx is 0 and the copy is exact. Doubling 2 pixels gives px =
                // -0.25, which floor takes to -1 with tx = 0.75; a plain cast would give 0 and a
                // negative weight.
                const float px = fx - 0.5f, py = fy - 0.5f;
                const LONG x0 = LONG(std::floor(px)), y0 = LONG(std::floor(py));
                const float tx = px - float(x0), ty = py - float(y0);
                c = Lerp(Lerp(at(x0, y0), at(x0 + 1, y0), tx), Lerp(at(x0, y0 + 1), at(x0 + 1, y0 + 1), tx), ty);
            } else {
                c = at(LONG(std::floor(fx)), LONG(std::floor(fy)));
            }
            StoreArgb(dd.Format, c, &dp[(size_t(y) * dd.Width + size_t(x)) * dbpp]);
        }
    }
    dst->UploadAll();
    return D3D_OK;
}
