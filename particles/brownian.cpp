/*
 * Moves a fixed population of particles on a random walk inside a rectangle and turns them into
 * quads, either alone or with glowing trails behind them. Populate creates the wanderers and gives
 * each its own walking routine, which points back at the owner's rectangle and parameters, so the
 * owner must outlive them. An update advances the walk clock, steps the particles by it and then
 * fills the render layers, so a layer must be reserved at attach before it is filled. The firefly
 * variant adds a second layer and its own update and draw, and its reader converts older saved
 * settings.
 */
#include "particles/brownian.h"

#include <cmath>
#include <iterator>
#include <list>

#include "core/stream/io_context.h"
#include "core/util/math_util.h"
#include "particles/particle_system_mech.h"
#include "scene/items/renderer.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, KZI_BrownAnimation);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, KZI_Firefly);

// --- The wandering ----------------------------------------------------------------

IPR_Brownian::IPR_Brownian(const MediaQuad* box, const UINTSclaleTo<float>* speedFactor,
                           const UINTSclaleTo<float>* frequency, const UINTSclaleTo<float>* transition)
    : box(box), speedFactor(speedFactor), frequency(frequency), transition(transition) {
    ownVelocity = RandomVelocity();
    nextChange = RandomInterval();
}

// The rotation is about z, so the walk gains no depth of its own.
D3DXVECTOR3 IPR_Brownian::RandomVelocity() {
    const float length = 75.0f + 25.0f * RandomFraction();
    D3DXMATRIX r;
    D3DXMatrixRotationZ(&r, -360.0f * RandomFraction() * kMathPi / 180.0f);
    D3DXVECTOR3 v(length, 0, 0);
    D3DXVec3TransformNormal(&v, &v, &r);
    return v;
}

// At a frequency of 2, T is 0.5 and the interval falls between 0.25 and 0.75 seconds. The
// frequency must not be zero.
float IPR_Brownian::RandomInterval() const {
    const float T = 1.0f / frequency->Result();
    return 0.5f * T + RandomFraction() * T;
}

// Integrates one step in the routine's own units; the speed factor scales only the displacement,
// so changing it never disturbs a blend under way. Corner 0 must hold the smaller x and y and
// corner 3 the larger, or every position counts as outside.
bool IPR_Brownian::Apply(float dt, Particle& p) {
    const D3DXVECTOR3 c0 = box->corners[0].Get(), c3 = box->corners[3].Get();
    const float blend = transition->Result();
    const bool outside = p.position.x < c0.x || p.position.x > c3.x || p.position.y < c0.y || p.position.y > c3.y;
    if (outside) {
        // Steering home starts on the step that leaves the box, and again if a blend has ended
        // with the particle still outside. Restarting it every step would reset the remaining
        // time, and the blend would never finish.
        if (inside || acceleration == D3DXVECTOR3(0, 0, 0)) {
            D3DXVECTOR3 home((c0.x + c3.x) / 2.0f - p.position.x, (c0.y + c3.y) / 2.0f - p.position.y, -p.position.z);
            const float length = D3DXVec3Length(&home);
            // A zero-length vector can't be normalised, so it stays zero.
            home = length > 0.0f ? home / length : D3DXVECTOR3(0, 0, 0);
            remaining = blend;
            // Constant acceleration reaches the target velocity after the blend time: from 100 to
            // -100 along x in 0.5 seconds takes -400 per second. The transition must therefore not
            // be zero.
            acceleration = (home * kHomeSpeed - ownVelocity) / blend;
        }
        inside = false;
    } else {
        inside = true;
    }
    nextChange -= dt;
    if (nextChange < 0.0f) {
        // The interval is redrawn outside too, but no new velocity is taken there, so a random
        // turn can't cancel the way home.
        nextChange = RandomInterval();
        if (inside) {
            remaining = blend;
            acceleration = (RandomVelocity() - ownVelocity) / blend;
        }
    }
    remaining -= dt;
    // The step that overruns the blend gets no acceleration at all, so the velocity can't shoot
    // past its target.
    if (remaining < 0.0f) {
        acceleration = D3DXVECTOR3(0, 0, 0);
        remaining = 0.0f;
    }
    // Position comes before velocity because the formula needs the velocity at the start of the
    // step.
    p.position += (ownVelocity * dt + acceleration * (dt * dt / 2.0f)) * speedFactor->Result();
    ownVelocity += acceleration * dt;
    return true;
}

// --- Brownian animation -------------------------------------------------------------

KZI_BrownAnimation::KZI_BrownAnimation(const KZI_BrownAnimation& o)
    : KZI_ParticleSystemCtrl(o),
      count(o.count),
      speedFactor(o.speedFactor),
      frequency(o.frequency),
      transition(o.transition),
      area(o.area),
      walkSpeed(o.walkSpeed) {
    // Routines hold pointers into the system that made them, so a copy must not keep wanderers
    // tied to the source.
    particles.clear();
}

// Wanderers already present keep their walk. With 10 in the list, a count of 25 emits 15 more, and
// a count of 4 drops the last six.
void KZI_BrownAnimation::Populate() {
    const size_t n = Count();
    if (particles.size() < n) {
        ParticleList born = area.Emit(int(n - particles.size()));
        for (const ParticleHandle& p : born)
            p->AddRoutine(RoutineHandle(new IPR_Brownian(&area.quad, &speedFactor, &frequency, &transition)), false);
        particles.splice(particles.end(), born);
    }
    while (particles.size() > n) particles.pop_back();
}

void KZI_BrownAnimation::Reset() {
    if (timing.Kind() == 0) {
        KZI_ParticleSystemCtrl::Reset();
        return;
    }
    // The wanderers are made only here and at attach: cleared for good, the item would
    // never show.
    particles.clear();
    // Populate only makes up the difference, so without the clearing a full list would keep its
    // old positions.
    Populate();
}

void KZI_BrownAnimation::AttachMech(KZI_ParticleSystemMech* m) {
    AttachBase(m);
    m->ReserveLayer(0, 0);
    Populate();
}

void KZI_BrownAnimation::UpdateParticles(float t) {
    appearance.Tick(t);
    walkSpeed.Advance(t);
    // Stepping comes before the mech test, so the walk goes on even with nothing to draw into.
    StepParticles(particles, walkSpeed.Step());
    if (!mech) return;
    static const FrameSet kNoFrames;
    const FrameSet* frames = appearance.FirstFrameSet();
    const FrameSet& f = frames ? *frames : kNoFrames;
    // The base size acts here as a percentage of the picture's size: a picture 200 wide at base
    // size 50 and particle size 1 gives a half width of 50, a quad 100 wide.
    const float k = float(appearance.baseSize.Get()) * 0.01f;
    const float w = float(f.pictureWidth), h = float(f.pictureHeight);
    // The layer may hold fewer quads than there are particles, so the loop below stops at the
    // returned number.
    const UINT n = mech->ResizeLayer(0, UINT(std::min<size_t>(particles.size(), kMaxQuadsPerBatch)), f, appearance);
    DX_V::PCT* v = mech->LockLayer(0);
    if (!v) return;
    UINT q = 0;
    for (auto it = particles.begin(); it != particles.end() && q < n; ++it, ++q, v += 4) {
        const Particle& p = **it;
        const float hw = w * k * p.size / 2.0f, hh = h * k * p.size / 2.0f;
        const float x = p.position.x, y = p.position.y, z = p.position.z;
        const D3DXVECTOR3 corners[4] = {{x - hw, y + hh, z}, {x - hw, y - hh, z}, {x + hw, y + hh, z}, {x + hw, y - hh, z}};
        for (int i = 0; i < 4; ++i) {
            v[i].x = corners[i].x;
            v[i].y = corners[i].y;
            v[i].z = corners[i].z;
        }
        mech->SetQuadColor(v, p.alpha);
    }
    mech->UnlockLayer(0);
}

void KZI_BrownAnimation::WriteBrownBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("KZI_BrownAnimation", kVersion);
    context.WriteUInt(count.Get());
    context.WriteUInt(speedFactor.Get());
    context.WriteUInt(frequency.Get());
    context.WriteUInt(transition.Get());
    WriteMediaQuad(context, area.quad);
    WriteCtrlBlock(context);
}

// The block header must already have been consumed, and the fields follow the order in
// WriteBrownBlock.
void KZI_BrownAnimation::ReadBrown(IOF_ReadContext& context) {
    count.Load(context.ReadUInt());
    speedFactor.Set(context.ReadUInt());
    frequency.Set(context.ReadUInt());
    transition.Set(context.ReadUInt());
    ReadMediaQuad(context, area.quad);
    ReadCtrlBlock(context);
}

void KZI_BrownAnimation::Write(IOF_WriteContext& context) { WriteBrownBlock(context); }

void KZI_BrownAnimation::Read(IOF_ReadContext& context, unsigned) { ReadBrown(context); }

// --- Fireflies ------------------------------------------------------------------

KZI_Firefly::KZI_Firefly(const KZI_Firefly& o) : KZI_BrownAnimation(o), trails(o.trails) { trails.trail.clear(); }

// The result, 0 to 2, matches the number of times DrawParticles advances the background target.
int KZI_Firefly::NeedsBackgroundCopy() {
    return (trails.appearance.glowMode.Get() == 2 ? 1 : 0) + (appearance.glowMode.Get() == 2 ? 1 : 0);
}

void KZI_Firefly::AttachMech(KZI_ParticleSystemMech* m) {
    AttachBase(m);
    trails.appearance.LoadTextures();
    trails.appearance.LoadEffects();
    m->ReserveLayer(0, 0);
    m->ReserveLayer(1, 0);
    Populate();
}

void KZI_Firefly::UpdateParticles(float t) {
    appearance.Tick(t);
    walkSpeed.Advance(t);
    const float s = walkSpeed.Step();
    StepParticles(particles, s);
    // The wanderers' look is never prepared: without this they would be drawn in a
    // colour nothing sets. They take the appearance's first colour, as its edits do.
    const std::vector<COLORREF>& colors = appearance.color.colors.Get();
    // An empty colour list gives black.
    const COLORREF first = colors.empty() ? 0u : colors[0];
    for (const ParticleHandle& p : particles) p->color = first;
    if (mech) appearance.BuildQuads(particles, *mech, appearance.baseSize.Get(), 1);
    // Trails are traced after the step, from the wanderers' new positions, and by the same walk
    // step, so they slow down with the walk.
    trails.Trace(particles, float(appearance.baseSize.Get()), s);
    if (mech) trails.appearance.BuildQuads(trails.trail, *mech, trails.appearance.baseSize.Get(), 0);
}

void KZI_Firefly::DrawParticles(QS_ABRender& renderer, int* backgroundCopies) {
    if (!mech) return;
    ParticleAppearance* const looks[2] = {&trails.appearance, &appearance};
    for (BYTE layer = 0; layer < 2; ++layer) {
        ParticleAppearance& a = *looks[layer];
        // Screen glow needs its background target advanced before the glow is drawn, once for each
        // layer that uses it.
        if (a.glowMode.Get() == 2) renderer.AdvanceBackgroundTarget(backgroundCopies);
        a.DrawGlow(*mech, layer, renderer);
        ID3DXEffect* e = a.effectObject.Get();
        // Only this layer's pictures are skipped; its glow has been drawn and the other layer
        // still gets its turn.
        if (!e || a.frameSets.empty()) continue;
        e->SetTexture("Texture0", a.CurrentTexture());
        mech->DrawLayer(renderer, e, a.BlendTechnique(), layer);
    }
}

void KZI_Firefly::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("KZI_Firefly", kVersion);
    trails.Write(context);
    WriteBrownBlock(context);
}

void KZI_Firefly::Read(IOF_ReadContext& context, unsigned version) {
    trails.Read(context);
    // The wanderers' block was written with a header of its own, which has to be passed before its
    // fields.
    context.ReadBlockHeader();
    ReadBrown(context);
    if (version >= 2) return;
    // The first fireflies kept both pictures in the wanderers' appearance: the trails'
    // first, the wanderers' second; the trails drew in the wanderers' colours and effect.
    const std::list<QS_ImageFileLink>& links = appearance.textureSet.Get().links;
    // With pictures A and B, the trails get A and the wanderers keep B; with A alone, both use it.
    if (links.empty()) return;
    QS_NamedFileLinkData trailSet = trails.appearance.textureSet.Get();
    trailSet.links.assign(1, links.front());
    trailSet.path = links.front().Path();
    trailSet.stamp = links.front().Stamp();
    trails.appearance.textureSet.Set(trailSet);
    const ColorListSettings& from = appearance.color;
    ColorListSettings& to = trails.appearance.color;
    to.colorMode.Set(from.colorMode.Get());
    to.randomFraction.Set(from.randomFraction.Get());
    to.colors.Set(from.colors.Get());
    to.transparency.Set(from.transparency.Get());
    trails.appearance.effect = appearance.effect;
    if (links.size() >= 2) {
        QS_NamedFileLinkData own = appearance.textureSet.Get();
        // Taken by value, because the assignment below replaces the list this element lives in.
        const QS_ImageFileLink second = *std::next(own.links.begin());
        own.links.assign(1, second);
        own.path = own.links.front().Path();
        own.stamp = own.links.front().Stamp();
        appearance.textureSet.Set(own);
    }
}
