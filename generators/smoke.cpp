/*
 * Simulates smoke puffs as origin records and draws them as quads of layer 0. NewOrigin equips a
 * puff with its routines, UpdateParticles steps the records and then rewrites the layer from them,
 * and drawing uses the first picture. Attaching runs the simulation ahead so that the plume is
 * already there.
 */
#include "generators/smoke.h"

#include <algorithm>

#include "core/stream/io_context.h"
#include "core/util/math_util.h"
#include "generators/animations.h"
#include "generators/particles_obj.h"
#include "scene/registry/current_device.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_Smoke);

void QS_Smoke::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_Smoke", kVersion);
    context.WriteDword(wind.Get());
    QS_ParticleOriginGenerator::WriteBlock(context);
}

void QS_Smoke::Read(IOF_ReadContext& context, unsigned version) {
    RejectNewerBlock(version, kVersion, "QS_Smoke");
    wind.Set(context.ReadDword());
    QS_ParticleOriginGenerator::Read(context, context.ReadBlockHeader());
}

OriginParticle QS_Smoke::NewOrigin() {
    OriginParticle o = QS_ParticleOriginGenerator::NewOrigin();
    const float L = o.life, v = TimelineValue();
    o.acceleration = D3DXVECTOR3(wind.Result(), 0.0f, 0.0f);
    o.AddRoutine(OriginKinetic);
    // A puff of no life grows by nothing rather than by infinity.
    o.AddRoutine(OriginGrowSize, {L > 0.0f ? 1.0f / L : 0.0f});
    o.size = 0.5f;
    o.AddRoutine(OriginFadeIn, {5.0f * v, 0.8f * L});
    // The puff starts invisible, so the fade-in has to bring it up.
    o.alpha = 0.0f;
    o.AddRoutine(OriginFadeOut, {1.0f, L});
    o.AddRoutine(OriginRotate, {RandomFraction() * 100.0f - 50.0f});
    D3DXMATRIX turn;
    // Both axes are turned by the same random angle of up to a full turn, so they stay at right
    // angles and the quad stays square.
    D3DXMatrixRotationZ(&turn, RandomFraction() * 360.0f * kMathPi / 180.0f);
    const D3DXVECTOR3 u(1, 0, 0), w(0, 1, 0);
    D3DXVec3TransformCoord(&o.axisU, &u, &turn);
    D3DXVec3TransformCoord(&o.axisV, &w, &turn);
    return o;
}

void QS_Smoke::UpdateParticles(float t, QS_ParticlesObj& obj) {
    originClock.Advance(t);
    StepOrigins(originClock.Step());
    if (originRecords.empty()) {
        // The last puffs' quads would stay drawn, faint, for ever.
        obj.ResizeLayer(0, 0);
        return;
    }
    // ResizeLayer may cut this count further; SetQuad then drops the puffs past it, so the loop
    // below can run over the whole list.
    obj.ResizeLayer(0, unsigned(std::min(originRecords.size(), kMaxGeneratorParticles)));
    // The records have already been stepped, so the plume moves on even in a frame that cannot be
    // written.
    if (!obj.LockLayer(0)) return;
    const float side = float(originSize.Get());
    unsigned i = 0;
    for (const OriginParticle& puff : originRecords) {
        // With an origin size of 40 a new puff of size 0.5 is drawn at scale 20.
        GeneratorQuad quad = QuadFromAxes(puff.position, puff.axisU, puff.axisV, side * puff.size);
        SetQuadColor(quad, PackColor(primaryColor, std::clamp(puff.alpha, 0.0f, 1.0f)));
        obj.SetQuad(0, i++, quad);
    }
    obj.UnlockLayer(0);
}

void QS_Smoke::DrawParticles(QS_ABRender& renderer, QS_ParticlesObj& obj) { DrawFirstPictureLayer(*this, renderer, obj); }

void QS_Smoke::AttachRenderObj(QS_ParticlesObj& obj) {
    QS_StaticGenerator::AttachRenderObj(obj);
    obj.SetLayerCount(1);
    // Only the records are stepped here; the layer stays empty until the first UpdateParticles
    // writes the quads.
    for (int i = 0; i < kWarmUpSteps; ++i) StepOrigins(kWarmUpStep);
}
