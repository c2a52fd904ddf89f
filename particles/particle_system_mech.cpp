/*
 * Passes the frame's update, background query and drawing on to the controller, and manages the
 * vertex layers the controller fills in return. A layer must be made by ResizeLayer or
 * ReserveLayer before LockLayer gives a pointer into it, and DrawLayer draws as many quads as
 * layers.counts says. Controllers may write that count themselves, which is how a layer goes empty
 * for a frame while its buffer stays.
 */
#include "particles/particle_system_mech.h"

#include "particles/particle_system_ctrl.h"
#include "scene/items/renderer.h"
#include "scene/surfaces/surfaces.h"

KZI_ParticleSystemMech::KZI_ParticleSystemMech(KZI_ParticleSystemCtrl* clone) : QS_ABObj(clone), controller(clone) {
    enabled = 1;
    controller->AttachMech(this);
    // Reset must follow AttachMech: a pre-roll along a path needs the curve length, and the curve
    // is built on attaching.
    controller->Reset();
}

KZI_ParticleSystemMech::~KZI_ParticleSystemMech() {
    // The controller goes with the base; it must not reach this mech on the way.
    if (controller) controller->mech = nullptr;
    layers.layers.clear();
    layers.counts.clear();
}

void KZI_ParticleSystemMech::Render(QS_ABRender& renderer, int* backgroundCopies) {
    if (controller) controller->DrawParticles(renderer, backgroundCopies);
}

int KZI_ParticleSystemMech::NeedsBackgroundCopy() {
    if (!enabled || !controller) return 0;
    return controller->NeedsBackgroundCopy();
}

void KZI_ParticleSystemMech::Update(float localTime) {
    if (controller) controller->UpdateParticles(localTime);
}

UINT KZI_ParticleSystemMech::ResizeLayer(BYTE layer, UINT n, const FrameSet& frames,
                                         const ParticleAppearance& appearance) {
    return layers.ResizeLayer(layer, n, frames, appearance.horizontalMirror.Get() != 0,
                              appearance.verticalMirror.Get() != 0);
}

void KZI_ParticleSystemMech::FillLayerUVs(BYTE layer, const FrameSet& frames, const ParticleAppearance& appearance) {
    layers.FillLayerUVs(layer, frames, appearance.horizontalMirror.Get() != 0, appearance.verticalMirror.Get() != 0);
}

UINT KZI_ParticleSystemMech::ReserveLayer(BYTE layer, UINT n) {
    // Both vectors grow together, so that an index valid in one is valid in the other.
    if (layer >= layers.layers.size()) {
        layers.layers.resize(size_t(layer) + 1);
        layers.counts.resize(size_t(layer) + 1, 0);
    }
    QS_IndexedMesh<DX_V::PCT>& mesh = layers.layers[layer];
    n = std::min(n, kMaxQuadsPerBatch);
    // Capacity counts two per quad: 100 quads need 200. The buffer is replaced only when too
    // small, and n = 0 makes the layer without any buffer.
    if (mesh.capacity < 2 * n) {
        mesh.vertexBuffer = nullptr;
        mesh.CreateQuadBuffers(n);
    }
    layers.counts[layer] = std::min(n, mesh.QuadCapacity());
    return layers.counts[layer];
}

DX_V::PCT* KZI_ParticleSystemMech::LockLayer(BYTE layer) {
    if (layer >= layers.layers.size()) return nullptr;
    return layers.layers[layer].LockVertices();
}

void KZI_ParticleSystemMech::UnlockLayer(BYTE layer) {
    if (layer < layers.layers.size()) layers.layers[layer].UnlockVertices();
}

void KZI_ParticleSystemMech::DrawLayer(QS_ABRender& renderer, ID3DXEffect* effect, const char* technique,
                                       BYTE layer) {
    if (!effect || layer >= layers.layers.size()) return;
    // The count is limited again here because controllers can set it directly, past what the
    // buffer holds.
    const UINT quads = std::min(layers.counts[layer], layers.layers[layer].QuadCapacity());
    if (quads == 0) return;
    // A null technique leaves the effect's current one selected.
    if (technique) effect->SetTechnique(technique);
    renderer.DrawQuadRange(layers.layers[layer], &effect, 0, int(quads));
}

void KZI_ParticleSystemMech::SetQuadColor(DX_V::PCT quad[4], float alphaFactor) const {
    if (!controller) return;
    const ColorListSettings& c = controller->appearance.color;
    // An empty colour list gives black.
    const COLORREF first = c.colors.Get().empty() ? 0u : c.colors.Get()[0];
    ::SetQuadColor(quad, first, float(c.transparency.Result()) * alphaFactor);
}
