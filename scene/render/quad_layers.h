// The render layers of a particle run-time object: quad batches written one quad per
// particle each frame, with the number of quads in use in each.
#pragma once

#include <vector>

#include "platform/d3dx/effect/effect.h"
#include "scene/render/meshes.h"
#include "scene/resources/resource_types.h"

class QuadLayers {
public:
    // Makes room for n quads (a layer only grows, and never past one batch's reach),
    // writes the texture coordinates and sets the quad count. Returns the count kept.
    UINT ResizeLayer(BYTE layer, UINT n, const FrameSet& frames, bool mirrorH, bool mirrorV);
    // The texture coordinates of every quad the layer has room for; positions and colours stay.
    void FillLayerUVs(BYTE layer, const FrameSet& frames, bool mirrorH, bool mirrorV);
    // Every pass of the technique over the layer's quads in use, placed by the current
    // render context.
    void DrawLayer(ID3DXEffect* effect, const char* technique, BYTE layer);

    std::vector<QS_IndexedMesh<DX_V::PCT>> layers;
    std::vector<UINT> counts;
};
