/*
 * Chooses where particles are born and how many a step yields. Point, circle and sector shapes
 * share one loop and differ in BirthPoint, while the rectangle and the position list have loops of
 * their own. The position list lends each entry to a particle through a routine whose destructor
 * hands it back. The counters keep time between calls, so one counter should serve one system and
 * be asked once per step.
 */
#include "particles/emitters.h"

#include <cmath>

#include "core/stream/io_context.h"
#include "core/util/math_util.h"
#include "platform/win/crt_rand.h"

namespace {

constexpr float kRadiansPerDegree = kMathPi / 180.0f;

// y is subtracted because it grows downwards: 90 degrees with a radius of 10 lands 10 above the
// centre.
D3DXVECTOR3 Polar(const D3DXVECTOR3& centre, float r, float degrees) {
    const float a = degrees * kRadiansPerDegree;
    return centre + D3DXVECTOR3(r * std::cos(a), -r * std::sin(a), 0.0f);
}

ParticleHandle NewParticle(const D3DXVECTOR3& at) {
    ParticleHandle p(new Particle());
    p->Init(at);
    return p;
}

}  // namespace

ParticleList KZI_PointImitter::Emit(int count) {
    ParticleList out;
    for (int i = 0; i < count; ++i) out.push_back(NewParticle(BirthPoint()));
    return out;
}

D3DXVECTOR3 KZI_CircleImitter::BirthPoint() {
    const float u1 = RandomFraction();
    const float u2 = RandomFraction();
    // The radius is uniform, not the area, so points crowd towards the centre: with a diameter of
    // 40, half of them fall within 10 of it.
    return Polar(point.Get(), u1 * diameter / 2.0f, u2 * 360.0f);
}

D3DXVECTOR3 KZI_SectorImitter::BirthPoint() {
    const float u1 = RandomFraction();
    const float u2 = RandomFraction();
    const float lo = float(sector.Get()) - float(sector.spread.Get()) / 2.0f;
    const float hi = float(sector.Get()) + float(sector.spread.Get()) / 2.0f;
    return Polar(point.Get(), u1 * float(length.Get()), lo + u2 * (hi - lo));
}

ParticleList KZI_RectImitter::Emit(int count) {
    ParticleList out;
    // Only two opposite corners count, so a rotated quad still gives an upright box. Births lie at
    // z = 0.
    const D3DXVECTOR3 c0 = quad.corners[0].Get(), c3 = quad.corners[3].Get();
    for (int i = 0; i < count; ++i) {
        const float u1 = RandomFraction();
        const float u2 = RandomFraction();
        out.push_back(NewParticle(D3DXVECTOR3(c0.x + u2 * (c3.x - c0.x), c0.y + u1 * (c3.y - c0.y), 0.0f)));
    }
    return out;
}

// Stops early when the free entries run out: 5 asked for with 3 free gives 3.
ParticleList KZI_PosArrImitter::Emit(int count) {
    ParticleList out;
    Slots& s = *slots_;
    for (int n = 0; n < count && !s.free.empty(); ++n) {
        const size_t b = size_t(crt_rand()) % s.free.size();
        const int i = s.free[b];
        Entry& e = s.entries[size_t(i)];
        ParticleHandle p = NewParticle(D3DXVECTOR3(e.x, e.y, e.z));
        auto* death = new IPR_ArrayPtclDeath(i, slots_);
        // The entry notes its current holder, which lets the routine's destructor check that the
        // claim is still its own.
        e.holder = death;
        p->AddRoutine(RoutineHandle(death), false);
        out.push_back(p);
        s.free.erase(s.free.begin() + std::ptrdiff_t(b));
    }
    return out;
}

void KZI_PosArrImitter::Read(IOF_ReadContext& context) {
    // A new block: routines of particles made from the old entries lose their claim.
    slots_ = std::make_shared<Slots>();
    context.ReadCounted(12, [&] {
        Entry e;
        e.x = context.ReadFloat();
        e.y = context.ReadFloat();
        e.z = context.ReadFloat();
        slots_->free.push_back(int(slots_->entries.size()));
        slots_->entries.push_back(e);
    });
}

void KZI_PosArrImitter::Write(IOF_WriteContext& context) const {
    context.WriteDword(DWORD(slots_->entries.size()));
    for (const Entry& e : slots_->entries) {
        context.WriteFloat(e.x);
        context.WriteFloat(e.y);
        context.WriteFloat(e.z);
    }
}

void KZI_PosArrImitter::AddPosition(const D3DXVECTOR3& p) {
    // The size before the append is the new entry's index, so this line must come first.
    slots_->free.push_back(int(slots_->entries.size()));
    slots_->entries.push_back(Entry{p.x, p.y, p.z, nullptr});
}

IPR_ArrayPtclDeath::~IPR_ArrayPtclDeath() {
    if (released) return;
    const std::shared_ptr<KZI_PosArrImitter::Slots> s = owner_.lock();
    // An entry goes back only if the list still exists and still names this routine as holder.
    // Without that check an index could enter the free list twice and put two particles on one
    // position.
    if (!s || slot < 0 || size_t(slot) >= s->entries.size() || s->entries[size_t(slot)].holder != this) return;
    s->entries[size_t(slot)].holder = nullptr;
    s->free.push_back(slot);
}

int KZI_EvenImitter::Count(float dt) {
    const float r = rate.Result();
    if (!(r > 0.0f)) return 0;
    // A rate of 0 returns before this, so idle time is not saved up. At 10 per second, 0.25
    // seconds make 2.5: two particles are due and 0.05 seconds carry over.
    accumulator += dt;
    float whole = 0.0f;
    std::modf(accumulator * r, &whole);
    // A huge rate or step could ask for more particles than memory holds; a step never
    // yields more than one quad layer can draw.
    if (!(whole < 16384.0f)) {
        // The negated test also catches NaN, which yields 0. Either way the backlog is dropped.
        accumulator = 0.0f;
        return whole >= 16384.0f ? 16384 : 0;
    }
    const int n = int(whole);
    accumulator -= float(n) / r;
    return n;
}

int KZI_RndImitter::Count(float dt) {
    elapsed += dt;
    if (!(nextEvent < elapsed)) return 0;
    // Negative bounds count as 0: an interval that moved the next event backwards
    // would never let the count end.
    const float lo = minimum.Get() > 0.0f ? minimum.Get() : 0.0f;
    const float hi = maximum.Get() > 0.0f ? maximum.Get() : 0.0f;
    // With no interval the loop below would never advance, so the step yields a single event.
    if (lo == 0.0f && hi == 0.0f) return 1;
    int n = 0;
    while (nextEvent < elapsed) {
        if (n == kMaxEventsPerStep) {
            nextEvent = elapsed;
            break;
        }
        // With both bounds at 0.4, a first step of 1 second counts the events at 0, 0.4 and 0.8
        // and leaves the next at 1.2.
        nextEvent += lo + RandomFraction() * (hi - lo);
        ++n;
    }
    return n;
}
