/*
 * Holds quad batches by layer number and sizes, textures and draws them. ResizeLayer comes first:
 * it makes the layer and its buffers, has FillLayerUVs write the texture coordinates, and records
 * how many quads are in use. DrawLayer later draws that many quads through the current render
 * context and an effect.
 */
#include "scene/render/quad_layers.h"

#include "scene/render/render_context.h"

UINT QuadLayers::ResizeLayer(BYTE layer, UINT n, const FrameSet& frames, bool mirrorH, bool mirrorV) {
    if (layer >= layers.size()) {
        layers.resize(size_t(layer) + 1);
        counts.resize(size_t(layer) + 1, 0);
    }
    QS_IndexedMesh<DX_V::PCT>& mesh = layers[layer];
    n = std::min(n, kMaxQuadsPerBatch);
    // The capacity counts triangles, two per quad. A layer with capacity 200 holds 100 quads: a
    // request for 80 keeps its buffers, one for 150 replaces both, and positions and colours must
    // then be written again.
    if (mesh.capacity < 2 * n) {
        mesh.vertexBuffer = nullptr;
        mesh.CreateQuadBuffers(n);
    }
    // Needed even when nothing grew, because the frames or the mirroring may differ from the last
    // call.
    FillLayerUVs(layer, frames, mirrorH, mirrorV);
    counts[layer] = std::min(n, mesh.QuadCapacity());
    return counts[layer];
}

void QuadLayers::FillLayerUVs(BYTE layer, const FrameSet& frames, bool mirrorH, bool mirrorV) {
    if (layer >= layers.size()) return;
    QS_IndexedMesh<DX_V::PCT>& mesh = layers[layer];
    float uL = 0.0f, uR = frames.uScale, vT = 0.0f, vB = frames.vScale;
    if (mirrorH) std::swap(uL, uR);
    if (mirrorV) std::swap(vT, vB);
    DX_V::PCT* v = mesh.LockVertices();
    if (!v) return;
    // The smaller of the two limits keeps the writes inside the locked vertices.
    const UINT quads = std::min(mesh.capacity / 2, mesh.vertexCount / 4);
    for (UINT q = 0; q < quads; ++q, v += 4) {
        v[0].u = uL; v[0].v = vB;
        v[1].u = uL; v[1].v = vT;
        v[2].u = uR; v[2].v = vB;
        v[3].u = uR; v[3].v = vT;
    }
    mesh.UnlockVertices();
}

void QuadLayers::DrawLayer(ID3DXEffect* effect, const char* technique, BYTE layer) {
    IDirect3DDevice9* device = GetCurrentDevice();
    if (!device || !effect || layer >= layers.size()) return;
    QS_IndexedMesh<DX_V::PCT>& mesh = layers[layer];
    const UINT quads = std::min(counts[layer], mesh.QuadCapacity());
    if (!mesh.vertexBuffer || !mesh.indexBuffer || quads == 0) return;
    // Without a render context the device keeps whatever transforms it has.
    if (RenderContext* rc = GetRenderContext()) {
        device->SetTransform(D3DTS_VIEW, &rc->view);
        device->SetTransform(D3DTS_PROJECTION, &rc->projection);
        rc->SetWorld(mesh.world);
    }
    effect->SetTechnique(technique);
    UINT passes = 0;
    if (FAILED(effect->Begin(&passes, 0))) return;
    for (UINT p = 0; p < passes; ++p) {
        effect->BeginPass(p);
        device->SetIndices(mesh.indexBuffer.Get());
        device->SetFVF(DX_V::PCT::FVF);
        device->SetStreamSource(0, mesh.vertexBuffer.Get(), 0, sizeof(DX_V::PCT));
        device->DrawIndexedPrimitive(static_cast<D3DPRIMITIVETYPE>(mesh.primitiveType), 0, 0, mesh.vertexCount, 0,
                                     2 * quads);
        effect->EndPass();
    }
    effect->End();
}
