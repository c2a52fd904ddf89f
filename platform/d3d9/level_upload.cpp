/*
 * Checks the caller's rows against the level's size and format, then copies them into its GL
 * texture; the whole-level call is the row call over the full height.
 */
#include "platform/d3d9/level_upload.h"

#include "platform/d3d9/debug_layer.h"
#include "platform/d3d9/device.h"
#include "platform/d3d9/texture.h"

using namespace orv::d3d9;

HRESULT UploadTextureRows(IDirect3DTexture9* textureIface, UINT level, UINT first, UINT count, const void* rows,
                          std::size_t pitch) {
    Texture* texture = AsTexture(textureIface);
    if (!texture || !rows || level >= texture->GetLevelCount()) return D3DERR_INVALIDCALL;
    Surface* s = texture->Level(level);
    const FormatInfo& f = s->format();
    Device* device = s->OwnerDevice();
    const D3DSURFACE_DESC& d = s->desc();
    // The test of first precedes the unsigned subtraction, which could otherwise wrap: with height
    // 256 and first 250, a count above 6 is refused.
    if (!device || !s->IsGpu() || s->IsLocked() || f.compressed || f.bytes == 0 || pitch % f.bytes != 0 ||
        pitch / f.bytes < d.Width || count == 0 || first >= d.Height || count > d.Height - first)
        return D3DERR_INVALIDCALL;
    const GlCall gl(device, "UploadTextureRows");
    device->MakeCurrent();
    device->BindScratchTexture(s->glTexture());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // GL counts this in texels: a pitch of 1024 bytes at 4 per texel gives 256.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(pitch / f.bytes));
    glTexSubImage2D(GL_TEXTURE_2D, s->glLevel(), 0, GLint(first), GLsizei(d.Width), GLsizei(count), f.glFormat, f.glType,
                    rows);
    // This state outlives the call and would skew later uploads of tightly packed rows.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    s->DropCpuCopy();
    return D3D_OK;
}

HRESULT UploadTextureLevel(IDirect3DTexture9* textureIface, UINT level, const void* rows, std::size_t pitch) {
    Texture* texture = AsTexture(textureIface);
    if (!texture || level >= texture->GetLevelCount()) return D3DERR_INVALIDCALL;
    return UploadTextureRows(textureIface, level, 0, texture->Level(level)->desc().Height, rows, pitch);
}
