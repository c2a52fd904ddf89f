/*
 * Connects the scene object to its generator clone and keeps the quad storage that the clone
 * fills. Updates, drawing, hit tests and background queries go straight to the generator. To fill
 * a layer it calls ResizeLayer, then LockLayer, writes quads by index and ends with UnlockLayer.
 * Meshes, bounds and quad counts lie in three vectors that share the layer index, and
 * SetLayerCount and ResizeLayer keep them in step.
 */
#include "generators/particles_obj.h"

#include <algorithm>

#include "core/params/compound_param.h"
#include "generators/generator_particle.h"
#include "generators/particle_generator.h"

QS_ParticlesObj::QS_ParticlesObj(QS_ParticleGenerator* clone) : QS_ABObj(clone), generator_(clone) {
    // Attaching runs inside the constructor and may already size layers and write quads; this
    // works because the layer vectors and generator_ are initialised before the body starts.
    if (generator_) generator_->AttachRenderObj(*this);
}

void QS_ParticlesObj::Draw(QS_ABRender& renderer) { generator_->DrawParticles(renderer, *this); }

int QS_ParticlesObj::NeedsBackgroundCopy() { return enabled && generator_->NeedsBackgroundCopy() ? 1 : 0; }

void QS_ParticlesObj::Update(float t) { generator_->UpdateParticles(t, *this); }

void QS_ParticlesObj::ForwardHook(int a, int) { generator_->ReservedHook10(a); }

bool QS_ParticlesObj::HitTest(const POINT& point, int) { return generator_->HitTest(point.x, point.y); }

void QS_ParticlesObj::AddScreenRects(std::vector<ScreenRect>& rects) {
    for (const std::vector<QuadBounds>& bounds : layerBounds)
        for (const QuadBounds& b : bounds) rects.push_back({b.x, b.y, b.width, b.height});
}

void QS_ParticlesObj::SetLayerCount(size_t n) {
    layers.clear();
    layers.resize(n);
    layerBounds.clear();
    layerBounds.resize(n);
    quadCounts.assign(n, 0u);
}

void QS_ParticlesObj::ResizeLayer(size_t layer, unsigned n) {
    if (layer >= layers.size()) return;
    n = std::min(n, kMaxQuadsPerBatch);
    QS_IndexedMesh<DX_V::PCT>& mesh = layers[layer];
    // The capacity is compared at two per quad, so 100 quads need 200. A larger buffer starts
    // without the old quads, so the caller has to write the whole layer again. The old buffer is
    // unlocked before it is let go.
    if (mesh.capacity < 2 * n) {
        mesh.UnlockVertices();
        mesh.vertexBuffer = nullptr;
        mesh.CreateQuadBuffers(n);
    }
    layerBounds[layer].resize(n);
    quadCounts[layer] = n;
}

bool QS_ParticlesObj::LockLayer(size_t layer) {
    if (layer >= layers.size()) return false;
    if (layers[layer].LockVertices() != nullptr) return true;
    // The buffer still holds an earlier frame's quads: nothing of it is drawn.
    quadCounts[layer] = 0;
    return false;
}

void QS_ParticlesObj::UnlockLayer(size_t layer) {
    if (layer < layers.size()) layers[layer].UnlockVertices();
}

void QS_ParticlesObj::SetQuad(size_t layer, unsigned index, const GeneratorQuad& quad) {
    // The bounds vector has the same length as the count, so this test also guards the write to
    // layerBounds below.
    if (layer >= layers.size() || index >= quadCounts[layer]) return;
    QS_IndexedMesh<DX_V::PCT>& mesh = layers[layer];
    // The count never passes the buffer, which may be smaller when its creation failed.
    if (!mesh.locked || 4 * (index + 1) > mesh.vertexCount) return;
    // Four vertices belong to a quad, so quad 3 starts at vertex 12.
    DX_V::PCT* v = static_cast<DX_V::PCT*>(mesh.locked) + 4 * index;
    std::copy(quad.v, quad.v + 4, v);
    layerBounds[layer][index] = BoundsOf(quad);
}

void QS_ParticlesObj::WriteParticleQuad(size_t layer, unsigned index, const GeneratorParticle& particle, float scale,
                                        float alphaFactor, const ColorWithAlpha& color) {
    const float side = particle[Size] * scale;
    GeneratorQuad quad = QuadCentered(particle.position, side, side);
    SetQuadColor(quad, PackColor(color, particle[Alpha] * alphaFactor));
    SetQuad(layer, index, quad);
}

void QS_ParticlesObj::WriteRotatedParticleQuad(unsigned index, const GeneratorParticle& particle, float scaleX,
                                               float scaleY, float alphaFactor, const ColorWithAlpha& color) {
    D3DXMATRIX rotation;
    D3DXMatrixRotationZ(&rotation, particle[Angle]);
    // The axes are stretched first, turned about the origin and only then placed at the particle's
    // position, so the particle turns about its own centre and the stretch turns with it.
    const D3DXVECTOR3 u0(particle[Size] * scaleX, 0, 0), v0(0, particle[Size] * scaleY, 0);
    D3DXVECTOR3 u, v;
    D3DXVec3TransformCoord(&u, &u0, &rotation);
    D3DXVec3TransformCoord(&v, &v0, &rotation);
    GeneratorQuad quad = QuadFromAxes(particle.position, u, v, 1.0f);
    SetQuadColor(quad, PackColor(color, particle[Alpha] * alphaFactor));
    SetQuad(0, index, quad);
}
