// The picture's geometry: four DX_V::PT vertices in picture pixels, a triangle strip,
// with the picture's texture. A light draws it as its background; run-time objects get
// it from the renderer to redraw the picture through an effect.
#pragma once

#include "scene/render/meshes.h"
#include "scene/resources/resource_types.h"

class QS_FileLink3;

class PictureQuad : public QS_SimpleMesh<DX_V::PT> {
public:
    void CreateVertexBuffer();
    void ResetVertices();
    void FitToSize(float width, float height);
    void SetTexture(const TextureInfo& info);
    // The first frame of the link's texture set in the current document.
    void LoadTexture(const QS_FileLink3& link);

    ComPtr<IDirect3DTexture9> bound;
    BYTE flag = 0;
    TextureInfo picture;
};
