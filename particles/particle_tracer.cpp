/*
 * Drops new particles around each host particle and moves those already dropped. Trace sets the
 * circle on a host, asks the counter how many births are due, lets InitTracedParticle give each
 * its motion and look, and moves them into the trail. The trail then steps as a whole, so its
 * particles carry on without their host.
 */
#include "particles/particle_tracer.h"

#include <algorithm>
#include <cmath>

#include "core/stream/io_context.h"
#include "core/util/math_util.h"
#include "particles/routines.h"

void KZI_ParticleTracer::InitTracedParticle(Particle& q, const D3DXVECTOR3& origin, float size) {
    q.AddRoutine(RoutineHandle(new IPR_Kinematic()), false);
    // The life divides both velocities below, so it must be above 0; Trace calls this only then.
    const float life = lifetime.Result();
    RoutineHandle age(new IPR_ConstantAge(life));
    appearance.PrepareParticle(q, age);
    const float L = launch.Result();
    // A positive launch picks a random direction and a random reach up to size: reach 20, launch
    // 0.5 and life 2 s give 20 * 0.5 / 2 = 5 per second.
    if (L > 0.0f) {
        const float u = RandomFraction();
        const float degrees = RandomFraction() * 360.0f;
        D3DXMATRIX r;
        D3DXMatrixRotationZ(&r, -degrees * kMathPi / 180.0f);
        D3DXVECTOR3 w(u * size, 0, 0);
        D3DXVec3TransformCoord(&w, &w, &r);
        q.velocity = w * L / life;
    } else {
        // At launch -1 a particle born 10 to the right with a life of 2 s gets -5 per second,
        // which brings it to the origin as it ends.
        q.velocity = (q.DrawnPoint() - origin) * L / life;
    }
    q.alpha = 0.0f;
}

void KZI_ParticleTracer::Trace(const ParticleList& hosts, float size, float dt) {
    if (lifetime.Result() > 0.0f) {
        for (const ParticleHandle& p : hosts) {
            circle.point.Ref() = p->DrawnPoint();
            circle.diameter = spread.Result() * size * p->size;
            // No more trail particles live than one quad layer draws: a stored rate
            // times many hosts would otherwise fill memory.
            const size_t room = trail.size() < kMaxTrailParticles ? kMaxTrailParticles - trail.size() : 0;
            const int n = std::min(counter.Count(dt), int(room));
            ParticleList born = circle.Emit(n);
            for (const ParticleHandle& q : born) InitTracedParticle(*q, circle.point.Get(), size);
            trail.splice(trail.end(), born);
        }
    }
    // This stays outside the lifetime test, so particles already born go on when births are
    // switched off.
    StepParticles(trail, dt);
}

void KZI_ParticleTracer::Read(IOF_ReadContext& context) {
    const int version = context.ReadInt();
    // Version 1 has no appearance block, only the base size read further down.
    if (version >= 2) {
        const int appearanceVersion = context.ReadInt();
        appearance.name.Ref() = context.ReadWideString();
        appearance.Read(context, appearanceVersion);
    }
    counter.rate.Set(context.ReadUInt());
    lifetime.Set(context.ReadUInt());
    if (version == 1) appearance.baseSize.Ref() = context.ReadUInt();
    spread.Set(context.ReadUInt());
    launch.Set(context.ReadUInt());
    if (version < 4) {
        // The older layout has one more number here; it is read and dropped to keep the stream in
        // step.
        context.ReadInt();
        appearance.flags |= ParticleAppearance::kFlagGravity;
    }
    // These fades replace the ones a version 2 appearance block has just loaded.
    if (version < 3) {
        if (appearance.sizeProfile.fadeInEnd.Get() != 0) appearance.sizeProfile.fadeInEnd.Set(0);
        appearance.sizeProfile.fadeOutStart.Set(0);
        appearance.alphaProfile.fadeInEnd.Set(10);
        appearance.alphaProfile.fadeOutStart.Set(0);
    }
}

void KZI_ParticleTracer::Write(IOF_WriteContext& context) {
    context.WriteInt(kVersion);
    context.WriteInt(ParticleAppearance::kVersion);
    context.WriteWideString(appearance.name.Get());
    appearance.Write(context);
    context.WriteUInt(counter.rate.Get());
    context.WriteUInt(lifetime.Get());
    context.WriteUInt(spread.Get());
    context.WriteUInt(launch.Get());
}
