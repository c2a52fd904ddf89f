/*
 * Keeps a list of rays topped up to the ray count and draws each as three stacked quads.
 * UpdateParticles takes a step from the speed clock, simulates, then reserves, locks, fills and
 * unlocks layer 0, in that order. Routines attached at a ray's birth drive its age, brightness and
 * drift. WriteRay reads the area and fades afresh, so edits to them reach living rays, while
 * lifetime, width and drift are drawn once per ray.
 */
#include "particles/rays_of_light.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/stream/io_context.h"
#include "core/util/math_util.h"
#include "particles/particle_system_mech.h"
#include "particles/routines.h"
#include "platform/win/crt_rand.h"
#include "scene/surfaces/surfaces.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_RayOfLight);

namespace {

// The unit vector along v; nothing for a vector of no length (a degenerate area).
D3DXVECTOR3 Unit(const D3DXVECTOR3& v) {
    const float length = D3DXVec3Length(&v);
    return length > 0.0f ? v / length : D3DXVECTOR3(0, 0, 0);
}

void Put(DX_V::PCT& v, const D3DXVECTOR3& at, float u, float tv) {
    v.x = at.x;
    v.y = at.y;
    v.z = at.z;
    v.u = u;
    v.v = tv;
}

}  // namespace

QS_RayOfLight::QS_RayOfLight() {
    // Recompute follows each SetScale so that the result uses the new scale: a raw lifetime of 40
    // then means 4 seconds.
    lifetime.SetScale(0.1f);
    lifetime.Recompute();
    drift.SetScale(0.0002f);
    drift.Recompute();
}

void QS_RayOfLight::AttachMech(KZI_ParticleSystemMech* m) {
    AttachBase(m);
    m->ReserveLayer(0, 0);
}

// The cap limits use, not storage: Write still saves the raw count.
unsigned QS_RayOfLight::RayCount() const { return std::min(rayCount.Get(), kMaxRays); }

// New rays go straight into the list, hence the empty return. A lowered count removes nothing
// here; surplus rays live out their lives.
ParticleList QS_RayOfLight::EmitParticles(float) {
    const size_t n = RayCount();
    while (particles.size() < n) {
        ParticleHandle p(new Particle());
        p->Init(D3DXVECTOR3(RandomFraction(), 0, 0));
        const float L = lifetime.Draw();
        // Brightness rises over the first half of the life and falls over the second.
        p->AddRoutine(RoutineHandle(new IPR_ConstantAge(L)), false);
        // With L = 4 the rates are 0.5 and -0.5: alpha climbs from 0 to 1 by age 2, where the
        // second increment starts, and is back at 0 at age 4.
        p->AddRoutine(RoutineHandle(new IPR_Increment(kChannelAlpha, 1.0f, 1.0f / (L / 2.0f), 0.0f)), false);
        p->AddRoutine(RoutineHandle(new IPR_Increment(kChannelAlpha, 1.0f, -1.0f / (L / 2.0f), L / 2.0f)), false);
        p->AddRoutine(RoutineHandle(new IPR_Kinematic()), false);
        p->alpha = 0.0f;
        p->size = width.Draw();
        const float sign = (crt_rand() % 2 != 0) ? -1.0f : 1.0f;
        p->velocity = D3DXVECTOR3(sign * drift.Draw(), 0, 0);
        particles.push_back(p);
    }
    return {};
}

void QS_RayOfLight::UpdateParticles(float t) {
    speed.Advance(t);
    // One step a frame: the rays age and drift at the clock's rate.
    Simulate(speed.Step());
    if (!mech) return;
    const UINT quads = mech->ReserveLayer(0, 3 * RayCount());
    DX_V::PCT* v = mech->LockLayer(0);
    if (!v) return;
    const FrameSet* frames = appearance.FirstFrameSet();
    const float U = frames ? frames->uScale : 1.0f, V = frames ? frames->vScale : 1.0f;
    UINT written = 0;
    for (auto it = particles.begin(); it != particles.end() && written + 3 <= quads; ++it, written += 3, v += 12)
        WriteRay(**it, U, V, v);
    mech->UnlockLayer(0);
    // Only the quads written are drawn, should the list hold fewer rays than the count.
    mech->layers.counts[0] = written;
}

void QS_RayOfLight::WriteRay(const Particle& p, float U, float V, DX_V::PCT* v) const {
    const D3DXVECTOR3 c0 = area.corners[0].Get(), c1 = area.corners[1].Get(), c2 = area.corners[2].Get(),
                      c3 = area.corners[3].Get();
    const float u = p.position.x, e = sideFade.Result();
    // With e = 0.1, a ray at u = 0.05 gets 0.5 and one at u = 0.97 gets 0.3.
    const float c = e > u ? u / e : u > 1.0f - e ? (1.0f - u) / e : 1.0f;
    float A = p.alpha * c;
    // The negated test also turns a NaN into 0, as when zero alpha meets an infinite c.
    if (!(A > 0.0f)) A = 0.0f;   // beyond the sides (also with no side fade at all)
    // u = 0 lies on the c2-c3 side and u = 1 on the c0-c1 side.
    const D3DXVECTOR3 T = c2 + (c0 - c2) * u, B = c3 + (c1 - c3) * u;
    const float t1 = topFade.Result(), t2 = bottomFade.Result();
    const D3DXVECTOR3 P1 = T + (B - T) * t1, P2 = B + (T - B) * t2;
    const D3DXVECTOR3 Wt = Unit(c2 - c0) * (p.size / 2.0f);
    const D3DXVECTOR3 Wb = Unit(c3 - c1) * (p.size / 2.0f) * widening.Result();
    // Half-widths are blended by the same fractions as the centre points, which keeps the sides
    // straight through the three quads: 10 at the top and 30 at the bottom, with t1 = 0.2 and t2 =
    // 0.3, give 14 and 24.
    const D3DXVECTOR3 Wm1 = Wt + (Wb - Wt) * t1, Wm2 = Wb + (Wt - Wb) * t2;

    // Vertices run lower, upper on the minus side, then lower, upper on the plus side; the
    // clearing of the outer ends below relies on this order.
    DX_V::PCT* middle = v;
    Put(middle[0], P2 - Wm2, 0, V * (1 - t2));
    Put(middle[1], P1 - Wm1, 0, V * t1);
    Put(middle[2], P2 + Wm2, U, V * (1 - t2));
    Put(middle[3], P1 + Wm1, U, V * t1);
    DX_V::PCT* top = v + 4;
    Put(top[0], P1 - Wm1, 0, V * t1);
    Put(top[1], T - Wt, 0, 0);
    Put(top[2], P1 + Wm1, U, V * t1);
    Put(top[3], T + Wt, U, 0);
    DX_V::PCT* bottom = v + 8;
    Put(bottom[0], B - Wb, 0, V);
    Put(bottom[1], P2 - Wm2, 0, V * (1 - t2));
    Put(bottom[2], B + Wb, U, V);
    Put(bottom[3], P2 + Wm2, U, V * (1 - t2));

    // Every ray takes the first colour; with an empty list it is white.
    const std::vector<COLORREF>& colours = appearance.color.colors.Get();
    const COLORREF first = colours.empty() ? 0xFFFFFFu : colours[0];
    const float alpha = float(appearance.color.transparency.Result()) * A;
    for (DX_V::PCT* quad : {middle, top, bottom}) SetQuadColor(quad, first, alpha);
    // The outer ends keep the colour and lose only alpha, so the blend towards them does not
    // darken. This has to come after SetQuadColor, which sets the colour read here.
    const D3DCOLOR clear = middle[0].color & 0x00FFFFFFu;
    top[1].color = top[3].color = clear;
    bottom[0].color = bottom[2].color = clear;
}

// --- Stored block ------------------------------------------------------------------

std::array<UINTSclaleTo<float>*, 10> QS_RayOfLight::StoredValues() {
    // This order is the block's layout for both Write and Read; changing it would misread stored
    // data.
    return {&lifetime, &lifetime.jitter, &width, &width.jitter, &drift, &drift.jitter,
            &widening, &topFade, &bottomFade, &sideFade};
}

void QS_RayOfLight::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_RayOfLight", kVersion);
    WriteMediaQuad(context, area);
    context.WriteUInt(rayCount.Get());
    for (UINTSclaleTo<float>* value : StoredValues()) context.WriteUInt(value->Get());
    context.WriteInt(extra.Get());
    WriteCtrlBlock(context);
}

void QS_RayOfLight::Read(IOF_ReadContext& context, unsigned) {
    ReadMediaQuad(context, area);
    rayCount.Load(context.ReadUInt());
    for (UINTSclaleTo<float>* value : StoredValues()) value->Set(context.ReadUInt());
    extra.Load(context.ReadInt());
    ReadCtrlBlock(context);
}
