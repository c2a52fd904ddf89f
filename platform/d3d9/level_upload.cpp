#include "platform/d3d9/level_upload.h"

#include "platform/d3d9/debug_layer.h"
#include "platform/d3d9/device.h"
#include "platform/d3d9/texture.h"

using namespace orv::d3d9;

HRESULT UploadTextureLevel(IDirect3DTexture9* textureIface, UINT level, const void* rows, std::size_t pitch) {
    Texture* texture = AsTexture(textureIface);
    if (!texture || !rows || level >= texture->GetLevelCount()) return D3DERR_INVALIDCALL;
    Surface* s = texture->Level(level);
    const FormatInfo& f = s->format();
    Device* device = s->OwnerDevice();
    if (!device || !s->IsGpu() || s->IsLocked() || f.compressed || f.bytes == 0 || pitch % f.bytes != 0 ||
        pitch / f.bytes < s->desc().Width)
        return D3DERR_INVALIDCALL;
    const GlCall gl(device, "UploadTextureLevel");
    device->MakeCurrent();
    device->BindScratchTexture(s->glTexture());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(pitch / f.bytes));
    glTexSubImage2D(GL_TEXTURE_2D, s->glLevel(), 0, 0, GLsizei(s->desc().Width), GLsizei(s->desc().Height), f.glFormat,
                    f.glType, rows);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    s->DropCpuCopy();
    return D3D_OK;
}
