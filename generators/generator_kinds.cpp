/*
 * Stores and places the generator kinds, and launches and steps moving origins. Saving nests
 * blocks: a class writes its header and fields, then lets its base write its own block. Reading
 * mirrors this, with the caller having consumed the class's header and the base's header read just
 * before the base's Read. Attaching runs the base first, then chooses a default placement unless
 * keepId is set. Origins live in a list that a step ages, prunes and refills from saved-up time.
 */
#include "generators/generator_kinds.h"

#include <cmath>

#include "core/stream/io_context.h"
#include "generators/particles_obj.h"
#include "scene/document/doc_res_manager.h"
#include "scene/render/render_context.h"

namespace {

// Separate statements fix the read order as x, y, z. As constructor arguments the three reads
// could run in an unspecified order and mix up the axes.
D3DXVECTOR3 ReadVector(IOF_ReadContext& context) {
    D3DXVECTOR3 v;
    v.x = context.ReadFloat();
    v.y = context.ReadFloat();
    v.z = context.ReadFloat();
    return v;
}

void WriteVector(IOF_WriteContext& context, const D3DXVECTOR3& v) {
    context.WriteFloat(v.x);
    context.WriteFloat(v.y);
    context.WriteFloat(v.z);
}

}  // namespace

// --- centre ----------------------------------------------------------------------------

void QS_StaticGenerator::WriteBlock(IOF_WriteContext& context) {
    // Header, own fields, base block: Read consumes them in this order, so a field added here
    // needs a higher kVersion and a matching test there.
    context.WriteBlockHeader("QS_StaticGenerator", kVersion);
    WriteVector(context, centre.Get());
    QS_TexParticleGenerator::WriteBlock(context);
}

void QS_StaticGenerator::Read(IOF_ReadContext& context, unsigned) {
    centre.Load(ReadVector(context));
    // The header of the nested base block supplies the version that the base reader works with,
    // which is independent of this class's version.
    QS_TexParticleGenerator::Read(context, context.ReadBlockHeader());
}

void QS_StaticGenerator::AttachRenderObj(QS_ParticlesObj& obj) {
    QS_TexParticleGenerator::AttachRenderObj(obj);
    if (keepId) return;
    const RenderContext* rc = GetRenderContext();
    if (rc) centre.Set(D3DXVECTOR3(rc->viewWidth / 2, rc->viewHeight / 2, 0.0f));
    // Setting the flag keeps a later attach from moving the centre back to the middle of the view.
    keepId = 1;
}

// --- region ----------------------------------------------------------------------------

void QS_ParticleRctRgnGenerator::WriteBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_ParticleRctRgnGenerator", kVersion);
    WriteMediaQuad(context, region);
    QS_TexParticleGenerator::WriteBlock(context);
}

void QS_ParticleRctRgnGenerator::Read(IOF_ReadContext& context, unsigned) {
    ReadMediaQuad(context, region);
    QS_TexParticleGenerator::Read(context, context.ReadBlockHeader());
}

void QS_ParticleRctRgnGenerator::AttachRenderObj(QS_ParticlesObj& obj) {
    QS_TexParticleGenerator::AttachRenderObj(obj);
    if (keepId) return;
    // The size comes from the document picture, not from the view. A picture of 1920 by 1080 gives
    // a region of that size centred at (960, 540).
    const DocViewInfo& info = GetDocViewInfo();
    const float w = float(info.pictureWidth), h = float(info.pictureHeight);
    region.SetCentered(w, h, D3DXVECTOR3(w / 2, h / 2, 0.0f));
}

// --- origins ---------------------------------------------------------------------------

void OriginKinetic(OriginParticle& o, float dt, const std::vector<float>&) {
    o.position += o.velocity * dt + o.acceleration * (dt * dt / 2);
    o.velocity += o.acceleration * dt;
}

void OriginGrowSize(OriginParticle& o, float dt, const std::vector<float>& p) {
    if (!p.empty()) o.size += p[0] * dt;
}

// p[0] is the change per second and p[1] a threshold on the remaining life. Life counts down, so
// the fade-in covers the time before the threshold: with life 3 and p = {2, 2.5}, alpha grows by
// about 1 over the first half second. Alpha is not clamped here.
void OriginFadeIn(OriginParticle& o, float dt, const std::vector<float>& p) {
    if (p.size() >= 2 && o.life > p[1]) o.alpha += p[0] * dt;
}

// The counterpart for the end of life: alpha falls at p[0] per second once less than p[1] seconds
// remain.
void OriginFadeOut(OriginParticle& o, float dt, const std::vector<float>& p) {
    if (p.size() >= 2 && p[1] > o.life) o.alpha -= p[0] * dt;
}

// p[0] is in degrees per second. Both axes turn by the same angle about Z, so the quad they span
// keeps its shape; axes still at zero stay zero.
void OriginRotate(OriginParticle& o, float dt, const std::vector<float>& p) {
    if (p.empty()) return;
    D3DXMATRIX rotation;
    D3DXMatrixRotationZ(&rotation, p[0] * dt * 3.1415927f / 180.0f);
    D3DXVec3TransformCoord(&o.axisU, &o.axisU, &rotation);
    D3DXVec3TransformCoord(&o.axisV, &o.axisV, &rotation);
}

void QS_ParticleOriginGenerator::WriteBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_ParticleOriginGenerator", kVersion);
    context.WriteDword(originLife.Get());
    context.WriteDword(originRate.Get());
    context.WriteDword(originSize.Get());
    context.WriteDword(launchDirection.Get());
    context.WriteDword(launchDirection.spread.Get());
    context.WriteDword(originClock.Get());
    QS_StaticGenerator::WriteBlock(context);
}

void QS_ParticleOriginGenerator::Read(IOF_ReadContext& context, unsigned version) {
    originLife.Set(context.ReadDword());
    originRate.Load(context.ReadDword());
    originSize.Load(context.ReadDword());
    launchDirection.Load(context.ReadDword());
    // Version 1 blocks hold no spread. Reading one anyway would swallow the clock's value and
    // shift all that follows.
    if (version >= 2) launchDirection.spread.Load(context.ReadDword());
    originClock.Ref() = context.ReadDword();
    originClock.Recompute();
    QS_StaticGenerator::Read(context, context.ReadBlockHeader());
}

// Subclasses can override this to add routines; without any, an origin stays at the centre until
// its life runs out, since velocity is applied by OriginKinetic.
OriginParticle QS_ParticleOriginGenerator::NewOrigin() {
    OriginParticle o;
    o.life = originLife.Result();
    o.velocity = launchDirection.RandomDirection() * 100.0f;
    o.position = centre.Get();
    return o;
}

void QS_ParticleOriginGenerator::UpdateParticles(float t, QS_ParticlesObj&) {
    originClock.Advance(t);
    StepOrigins(originClock.Step());
}

// Existing origins are stepped before launching, so a new origin first ages and moves in the next
// step.
void QS_ParticleOriginGenerator::StepOrigins(float dt) {
    for (auto it = originRecords.begin(); it != originRecords.end();) {
        it->life -= dt;
        // Routines run after ageing and before the removal test, so they see the reduced life,
        // which can be negative in an origin's last step.
        for (const OriginRoutine& r : it->routines)
            if (r.routine) r.routine(*it, dt, r.parameters);
        if (it->life < 0.0f)
            it = originRecords.erase(it);
        else
            ++it;
    }
    spawnAccumulator += dt;
    const float rate = float(originRate.Get());
    float perSecond = TimelineValue() * rate;
    if (!(perSecond > 0.0f)) {
        // Nothing can be launched now: time is not saved up for a burst later.
        spawnAccumulator = std::min(spawnAccumulator, dt);
        return;
    }
    size_t due = 0;
    // Launches one origin per interval of saved time and keeps the remainder. At 50 per second and
    // a saved 0.05 s, two launches leave about 0.01 s for the next step.
    while (spawnAccumulator > 1.0f / perSecond) {
        spawnAccumulator -= 1.0f / perSecond;
        // At the live limit the interval is still spent, so blocked launches do not pile up and
        // burst out when room appears.
        if (originRecords.size() < kMaxLiveOrigins) originRecords.push_back(NewOrigin());
        perSecond = TimelineValue() * rate;
        if (!(perSecond > 0.0f)) break;
        // A stored rate may ask for more launches than a step can take (and a tiny
        // interval may no longer reduce the accumulator): what is left is dropped.
        if (++due >= kMaxLaunchesPerStep) {
            spawnAccumulator = std::min(spawnAccumulator, 1.0f / perSecond);
            break;
        }
    }
}

// --- single quad -----------------------------------------------------------------------

void QS_SingleRectGN::WriteBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_SingleRectGN", kVersion);
    WriteMediaQuad(context, rect);
    QS_StaticGenerator::WriteBlock(context);
}

void QS_SingleRectGN::Read(IOF_ReadContext& context, unsigned version) {
    ReadMediaQuad(context, rect);
    // Blocks before version 2 carry two more floats here. They are read and dropped so that the
    // stream stands at the base header.
    if (version < 2) {
        context.ReadFloat();
        context.ReadFloat();
    }
    QS_StaticGenerator::Read(context, context.ReadBlockHeader());
}

void QS_SingleRectGN::AttachRenderObj(QS_ParticlesObj& obj) {
    QS_StaticGenerator::AttachRenderObj(obj);
    // The layer needs its one quad before WriteRectQuad locks it and fills that quad.
    obj.SetLayerCount(1);
    obj.ResizeLayer(0, 1);
    WriteRectQuad();
}

void QS_SingleRectGN::WriteRectQuad() {
    if (!renderObj || !renderObj->LockLayer(0)) return;
    GeneratorQuad quad = QuadFromMediaQuad(rect);
    // Flips exchange texture coordinates and leave the corners in place. Vertices 0 and 1 are the
    // left side, 2 and 3 the right, so u is swapped across; for v, 0 and 2 share the bottom, 1 and
    // 3 the top.
    if (flipHorizontal.Get() != 0) {
        std::swap(quad.v[0].u, quad.v[2].u);
        std::swap(quad.v[1].u, quad.v[3].u);
    }
    if (flipVertical.Get() != 0) {
        std::swap(quad.v[0].v, quad.v[3].v);
        std::swap(quad.v[1].v, quad.v[2].v);
    }
    SetQuadColor(quad, PackColor(primaryColor, 1.0f));
    renderObj->SetQuad(0, 0, quad);
    renderObj->UnlockLayer(0);
}

// --- path ------------------------------------------------------------------------------

void QS_PathGenerator::WriteBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_PathGenerator", kVersion);
    WriteSmartPointVector(context, path.Points());
    QS_TexParticleGenerator::WriteBlock(context);
}

void QS_PathGenerator::Read(IOF_ReadContext& context, unsigned) {
    // Points held before the load are dropped first, so none of them can end up in the loaded
    // path.
    path.Points().clear();
    ReadSmartPointVector(context, path.Points());
    QS_TexParticleGenerator::Read(context, context.ReadBlockHeader());
}
