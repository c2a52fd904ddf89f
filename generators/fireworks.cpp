/*
 * Launches sparks from a centre point, lets them leave trails and draws both as cores with glows.
 * QS_Firework holds the common course: UpdateParticles steps everything, emits trails, launches
 * sparks as a burst or a stream, and fills the layers. InitSpark and InitParticle give a new spark
 * or trail particle its motion and life, as QS_FireworkSimple does here. Sparks are kept in
 * origins and trails in particles, and both share the same two layers.
 */
#include "generators/fireworks.h"

#include <cfloat>

#include "core/stream/io_context.h"
#include "core/timing/timing.h"
#include "core/util/math_util.h"
#include "generators/particles_obj.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_FireworkSimple);

// Gives the share of a life that passes per second: 0.5 seconds gives 2, and 4 seconds gives 0.25.
// A zero or negative lifetime gives the largest float instead of a division by zero.
float LifeRate(float seconds) { return seconds > 0.0f ? 1.0f / seconds : FLT_MAX; }

QS_Firework::QS_Firework() {
    lifeTime.SetScale(0.01f);
    lifeTime.SetOffset(0.0f);
    lifeTime.Recompute();
    emissionRate.SetScale(2.0f);
    emissionRate.SetOffset(1.0f);
    emissionRate.Recompute();
    growth.SetScale(0.1f);
    growth.SetOffset(0.0f);
    growth.Recompute();
}

void QS_Firework::LaunchSpark() {
    // The spark list is bounded like any generator's particles.
    if (origins.size() >= kMaxGeneratorParticles) return;
    GeneratorParticle spark(centre.Get());
    const KZI_Timing* timeline = timing.CurrentTimeline();
    // A timeline without cycles (a following one) gives its sparks the stream's half
    // second instead of a life of no length.
    const float cycle = timeline ? timeline->GetCycleLength() : 0.0f;
    InitSpark(spark, timing.Kind() != 0 && cycle > 0.0f ? cycle : 0.5f);
    origins.push_back(std::move(spark));
}

void QS_Firework::UpdateParticles(float t, QS_ParticlesObj& obj) {
    originClock.Advance(t);
    const float dt = originClock.Step();
    // Both lists are stepped before anything is added, so trails start at the sparks' new places
    // and nothing new is aged in the frame it is born.
    StepParticles(origins, dt);
    StepParticles(particles, dt);
    const float total = originClock.Total();
    EmitFromOrigins(total);

    const KZI_Timing* timeline = timing.CurrentTimeline();
    if (timing.Kind() != 0) {
        const bool off = timeline && timeline->GetState() == kTimingOff;
        // The flag allows one burst per active phase: it is cleared after the launch and set again
        // only while the timeline is off. Without a timeline a pending burst still goes off, but
        // is not armed again here.
        if (burstPending && !off) {
            const unsigned n = sparkCount.Get();
            // LaunchSpark checks the limit too; testing it here ends the loop early when a huge
            // count is stored.
            for (unsigned i = 0; i < n && origins.size() < kMaxGeneratorParticles; ++i) LaunchSpark();
            burstPending = false;
        }
        if (off) burstPending = true;
    } else if (sparkCount.Get() > 0 && total > nextSparkTime) {
        // A count of 0 launches no spark at all, not one.
        LaunchSpark();
        // A stream spark lives half a second, so this spacing keeps about sparkCount of them in
        // flight: a count of 5 launches one every 0.1 seconds. The wait runs from now and each
        // update launches at most one, so slow frames are not made up for.
        nextSparkTime = total + 0.5f / float(sparkCount.Get());
    }
    FillLayers(obj);
}

void QS_Firework::FillLayers(QS_ParticlesObj& obj) {
    if (obj.LayerCount() < 2) return;
    const size_t n = std::min(origins.size() + particles.size(), kMaxGeneratorParticles);
    obj.ResizeLayer(0, unsigned(n));
    obj.ResizeLayer(1, unsigned(n));
    const bool core = obj.LockLayer(0), glow = obj.LockLayer(1);
    if (core && glow) {
        const float value = TimelineValue();
        const float size = float(sparkSize.Get()), factor = glowFactor.Result();
        unsigned index = 0;
        auto write = [&](const GeneratorParticle& p, float alpha) {
            // The particle's Size is a factor on the common spark size, and the glow quad widens
            // the result by the glow factor.
            const float s = size * p[Size];
            GeneratorQuad quad = QuadCentered(p.position, s, s);
            SetQuadColor(quad, PackColor(primaryColor, alpha));
            obj.SetQuad(0, index, quad);
            quad = QuadCentered(p.position, s * factor, s * factor);
            SetQuadColor(quad, PackColor(secondaryColor, alpha));
            obj.SetQuad(1, index, quad);
            ++index;
        };
        // Sparks follow the timeline's current value. Trails are not multiplied by it, because
        // InitParticle already put the value at their birth into Alpha.
        for (const GeneratorParticle& spark : origins) write(spark, value * spark[Alpha]);
        for (const GeneratorParticle& trail : particles) write(trail, trail[Alpha]);
    }
    if (core) obj.UnlockLayer(0);
    if (glow) obj.UnlockLayer(1);
}

void QS_Firework::DrawCoresAndGlows(QS_TexParticleGenerator& g, QS_ABRender& renderer, QS_ParticlesObj& obj) {
    if (!g.effect || obj.LayerCount() < 2) return;
    ID3DXEffect* e = g.effect.Get();
    auto layer = [&](size_t l) { renderer.DrawQuadRange(obj.layers[l], g.effect.GetAddressOf(), 0, int(obj.quadCounts[l])); };
    g.CompositeCoresAndGlows(
        renderer,
        [&] {
            // Set once, before the cores; the glow pass sets no picture of its own.
            SetTexture(e, "Texture1", g.PictureFrame(0));
            layer(0);
        },
        [&] {
            layer(1);
            // A third layer (the lightning's end glows) joins the glows.
            if (obj.LayerCount() > 2) layer(2);
        });
}

void QS_Firework::DrawParticles(QS_ABRender& renderer, QS_ParticlesObj& obj) { DrawCoresAndGlows(*this, renderer, obj); }

void QS_Firework::AttachRenderObj(QS_ParticlesObj& obj) {
    PrepareBlendTarget();
    QS_StaticGenerator::AttachRenderObj(obj);
    // Sparks from an earlier attachment are dropped, so the show starts again with an empty sky.
    origins.clear();
    obj.SetLayerCount(2);
}

// --- the simple firework --------------------------------------------------------------

void QS_FireworkSimple::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_FireworkSimple", kVersion);
    context.WriteDword(sparkCount.Get());
    context.WriteDword(sparkSize.Get());
    context.WriteDword(sparkSpeed.Get());
    context.WriteDword(glowFactor.Get());
    // QS_Firework has no block of its own: its spark values are stored above, and the next block
    // is that of QS_ParticleOriginGenerator.
    QS_ParticleOriginGenerator::WriteBlock(context);
}

void QS_FireworkSimple::Read(IOF_ReadContext& context, unsigned version) {
    RejectNewerBlock(version, kVersion, "QS_FireworkSimple");
    sparkCount.Load(context.ReadDword());
    sparkSize.Load(context.ReadDword());
    sparkSpeed.Set(context.ReadDword());
    glowFactor.Set(context.ReadDword());
    QS_ParticleOriginGenerator::Read(context, context.ReadBlockHeader());
}

void QS_FireworkSimple::InitSpark(GeneratorParticle& p, float lifetime) {
    p[Life] = 0.0f;
    p[Size] = 1.0f;
    p.AddProcess(new PLifeConst(LifeRate(lifetime)));
    // Every spark leaves at the full spark speed in a random direction, while sparkFall
    // accelerates it along y.
    p.AddProcess(new PKinetic(RandomDirection3D(sparkSpeed.Result(), 0.0f, 360.0f),
                              D3DXVECTOR3(0.0f, sparkFall.Result(), 0.0f)));
}

void QS_FireworkSimple::InitParticle(GeneratorParticle& p, const GeneratorParticle&) {
    // All rates derive from one lifetime. At 2 seconds r is 0.5, so Alpha loses 0.5 a second, or 1
    // over the whole life, while Size gains the growth value once. A particle born at a timeline
    // value of 0.6 has therefore faded out after 1.2 seconds.
    const float r = LifeRate(lifeTime.Result());
    p[Alpha] = TimelineValue();
    p.AddProcess(new PLifeConst(r));
    p.AddProcess(new PSteady(Alpha, 0.0f, 1.0f, -r));
    p.AddProcess(new PSteady(Size, 0.0f, 1.0f, growth.Result() * r));
    // Trail particles get a random share of the start speed, which spreads them through a cloud
    // instead of a shell: 0.25 of 40 gives 10.
    const float u = RandomFraction();
    p.AddProcess(new PKinetic(RandomDirection3D(u * startSpeed.Result(), 0.0f, 360.0f), D3DXVECTOR3(0, 0, 0)));
}
