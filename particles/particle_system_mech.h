// The run-time half of every particle system: owns the controller clone and the render
// layers the controller writes one quad per particle into, and forwards the frame's
// update and drawing to the controller.
#pragma once

#include "scene/items/scene_item.h"
#include "scene/render/quad_layers.h"

class KZI_ParticleSystemCtrl;
class ParticleAppearance;

class KZI_ParticleSystemMech : public QS_ABObj {
public:
    // Takes ownership of the clone, attaches it and resets it.
    explicit KZI_ParticleSystemMech(KZI_ParticleSystemCtrl* clone);
    ~KZI_ParticleSystemMech() override;

    void Draw(QS_ABRender&) override {}
    void Render(QS_ABRender& renderer, int* backgroundCopies) override;
    int NeedsBackgroundCopy() override;
    void Update(float localTime) override;
    void ForwardHook(int, int) override {}
    void SyncToView() override {}
    bool HitTest(const POINT&, int) override { return false; }

    // Room for n quads in layer i (made when missing), texture coordinates with the
    // appearance's mirrors; returns the quads in use.
    UINT ResizeLayer(BYTE layer, UINT n, const FrameSet& frames, const ParticleAppearance& appearance);
    void FillLayerUVs(BYTE layer, const FrameSet& frames, const ParticleAppearance& appearance);
    // Room for n quads in layer i and n of them in use, without touching the vertices:
    // for writers that fill whole vertices. Returns the quads in use.
    UINT ReserveLayer(BYTE layer, UINT n);
    // Layer i's whole vertex buffer, or null without that layer; UnlockLayer ends it.
    DX_V::PCT* LockLayer(BYTE layer);
    void UnlockLayer(BYTE layer);
    // The layer's quads in use with the technique of the effect, through the renderer.
    void DrawLayer(QS_ABRender& renderer, ID3DXEffect* effect, const char* technique, BYTE layer);
    // One colour on the quad: the appearance's first colour, alpha = its alpha byte x factor.
    void SetQuadColor(DX_V::PCT quad[4], float alphaFactor) const;

    KZI_ParticleSystemCtrl* controller;
    QuadLayers layers;   // layers and quad counts
};
