/*
 * Turns a file link into a textured rectangle sized in picture pixels. Corner positions and
 * texture coordinates are written at different times: ResetVertices makes the buffer and sets the
 * coordinates, and later fits move the corners alone, so ResetVertices has to come first.
 */
#include "scene/light/picture_quad.h"

#include "scene/document/doc_res_manager.h"
#include "scene/links/file_link.h"

void PictureQuad::CreateVertexBuffer() {
    MakeVertexBuffer(4, D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED);
    vertexCount = 4;
    primitiveType = kPrimitiveTriangleStrip;
    primitiveCount = 2;
}

void PictureQuad::ResetVertices() {
    CreateVertexBuffer();
    if (DX_V::PT* v = LockVertices()) {
        const float uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
        for (int i = 0; i < 4; ++i) v[i] = {0.0f, 0.0f, 0.0f, uv[i][0], uv[i][1]};
        UnlockVertices();
    }
}

void PictureQuad::FitToSize(float width, float height) {
    if (DX_V::PT* v = LockVertices()) {
        // The corner order must match the coordinates in ResetVertices: bottom left, top left,
        // bottom right, top right. u and v keep their values.
        const float xy[4][2] = {{0, height}, {0, 0}, {width, height}, {width, 0}};
        for (int i = 0; i < 4; ++i) {
            v[i].x = xy[i][0];
            v[i].y = xy[i][1];
            v[i].z = 0.0f;
        }
        UnlockVertices();
    }
}

void PictureQuad::SetTexture(const TextureInfo& info) {
    bound = info.texture;
    FitToSize(static_cast<float>(info.width), static_cast<float>(info.height));
}

void PictureQuad::LoadTexture(const QS_FileLink3& link) {
    picture = TextureInfo();
    if (QS_DocResManager* doc = GetCurrentDocument()) picture = doc->GetTextureSet(link).GetFirstFrameInfo();
    SetTexture(picture);
}
