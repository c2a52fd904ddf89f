// The geometry the renderer's draw services take from the item families: mesh
// batches of 3D items, sprite arrays and quad objects drawn with a preparation step.
#pragma once

#include <vector>

#include "scene/render/meshes.h"

class ID3DXEffect;

// One mesh of a 3D item: a DX_V::PNT indexed mesh with its texture and its copies,
// each placed by an instance node whose flag word selects the culling.
struct MeshBatch : QS_IndexedMesh<DX_V::PNT> {
    ComPtr<IDirect3DTexture9> texture;
    bool twoSided = false;
    std::vector<QS_Frame*> instances;   // not owned
    // The index buffer followed by its triangles with their winding reversed, and the
    // buffer it was made from; the renderer makes it when it first draws both faces.
    ComPtr<IDirect3DIndexBuffer9> bothWindings;
    ComPtr<IDirect3DIndexBuffer9> bothWindingsOf;
};

// What the renderer reads of a sprite array's run-time object.
class SpriteArrayDrawable {
public:
    virtual ~SpriteArrayDrawable() = default;
    virtual QS_IndexedMesh<DX_V::PCT>& SpriteBatch() = 0;
    // The texture of the current frame, or null.
    virtual IDirect3DTexture9* CurrentFrameTexture() = 0;
    // Sprites now in the batch.
    virtual int SpriteCount() = 0;
    // 0 normal alpha blending; other values additive (1 also for the overlay pass).
    virtual int BlendMode() = 0;
    // The overlay texture with a new reference, or null.
    virtual void GetOverlayTexture(ComPtr<IDirect3DTexture9>* out) = 0;
};

// A DX_V::PT quad mesh that sets up its vertices (and any texture transform) itself
// before it is drawn.
class SpriteQuadObject : public QS_IndexedMesh<DX_V::PT> {
public:
    virtual ~SpriteQuadObject() = default;
    virtual void Prepare(int argument) = 0;

    ComPtr<IDirect3DTexture9> texture;
};
