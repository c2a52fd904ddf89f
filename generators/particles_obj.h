// The run-time object of every generator: owns the generator's clone, forwards time,
// drawing and queries to it, and holds the quad layers the generator writes each
// frame (a quad batch per layer, the bounds of every quad, the quads in use).
#pragma once

#include <vector>

#include "generators/generator_quad.h"
#include "scene/items/scene_item.h"
#include "scene/render/meshes.h"

class GeneratorParticle;
class ColorWithAlpha;
class QS_ParticleGenerator;

class QS_ParticlesObj : public QS_ABObj {
public:
    // Takes the clone and lets it attach (it sizes the layers).
    explicit QS_ParticlesObj(QS_ParticleGenerator* clone);

    void Draw(QS_ABRender& renderer) override;
    int NeedsBackgroundCopy() override;
    void Update(float t) override;
    void ForwardHook(int a, int) override;
    void SyncToView() override {}
    bool HitTest(const POINT& point, int) override;
    // Every layer's bounds, layer by layer.
    void AddScreenRects(std::vector<ScreenRect>& rects) override;

    // n empty layers.
    void SetLayerCount(size_t n);
    size_t LayerCount() const { return layers.size(); }
    // Room for n quads (buffers grow, never shrink; a batch holds at most
    // kMaxQuadsPerBatch quads so its 16-bit indices never wrap), n bounds and the count.
    // An index past the last layer is ignored.
    void ResizeLayer(size_t layer, unsigned n);
    // The layer's vertices locked for writing; false past the last layer or without buffer,
    // and then the layer draws nothing until it is written again.
    bool LockLayer(size_t layer);
    void UnlockLayer(size_t layer);
    // Quad `index` of a locked layer and its bounds; ignored past the layer's count or
    // while the layer is not locked.
    void SetQuad(size_t layer, unsigned index, const GeneratorQuad& quad);
    void WriteParticleQuad(size_t layer, unsigned index, const GeneratorParticle& particle, float scale,
                           float alphaFactor, const ColorWithAlpha& color);
    // The particle's quad rotated by its Angle; always layer 0.
    void WriteRotatedParticleQuad(unsigned index, const GeneratorParticle& particle, float scaleX, float scaleY,
                                  float alphaFactor, const ColorWithAlpha& color);

    QS_ParticleGenerator* Generator() const { return generator_; }

    std::vector<QS_IndexedMesh<DX_V::PCT>> layers;
    std::vector<std::vector<QuadBounds>> layerBounds;
    std::vector<unsigned> quadCounts;

private:
    QS_ParticleGenerator* generator_;
};
