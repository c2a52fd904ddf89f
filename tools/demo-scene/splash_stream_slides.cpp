#include "tools/demo-scene/splash_stream_slides.h"

#include <memory>

#include "core/timing/timing.h"
#include "particles/splash_systems.h"
#include "particles/stream_systems.h"
#include "tools/demo-scene/particles_gallery.h"

namespace {

// The look of a system: a library picture tinted, its base size and blend, a
// transparency, and a short fade in and a longer fade out over each particle's life.
void Dress(KZI_ParticleSystemCtrl& s, int picture, COLORREF tint, unsigned size, int blend,
           unsigned transparency = 0) {
    ParticleAppearance& a = s.appearance;
    QS_NamedFileLinkData& set = a.textureSet.Ref();
    set.links.emplace_back(picture, u"Parvenna.dll");
    set.path = u"Parvenna.dll";
    set.stamp = picture;
    a.effect = QS_HLSLEffectFile(kParticleEffectId, u"Parvenna.dll");
    a.color.colors.Ref()[0] = tint;
    a.color.transparency.Assign(transparency);
    a.baseSize.Assign(size);
    a.blendMode.Assign(blend);
    a.sizeVariation.Assign(40);
    a.alphaProfile.fadeInEnd.Assign(15);
    a.alphaProfile.fadeOutStart.Assign(55);
}

// Gravity pulling down at raw x 5 pixels per second squared.
void Falling(KZI_ParticleSystemCtrl& s, unsigned raw) {
    s.appearance.flags |= ParticleAppearance::kFlagGravity;
    s.appearance.gravityDirection.Assign(1);
    s.appearance.gravity.Assign(raw);
}

// Flying within angle +- spread at `speedRaw` (the class's scale) for `lifetime`
// hundredths of a second.
template <class System>
std::unique_ptr<System> Flying(unsigned angle, unsigned spread, unsigned speedRaw, unsigned lifetime) {
    auto s = std::make_unique<System>();
    s->directions.Assign(angle);
    s->directions.spread.Assign(spread);
    s->flightSpeed.Assign(speedRaw);
    s->lifetime.Assign(lifetime);
    return s;
}

// A stream through the quad whose source edge runs from (x2, y2) to (x0, y0) and whose
// target edge runs from (x3, y3) to (x1, y1).
template <class System>
std::unique_ptr<System> Stream(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3) {
    auto s = std::make_unique<System>();
    s->quad.corners[0].Load(D3DXVECTOR3(x0, y0, 0));
    s->quad.corners[1].Load(D3DXVECTOR3(x1, y1, 0));
    s->quad.corners[2].Load(D3DXVECTOR3(x2, y2, 0));
    s->quad.corners[3].Load(D3DXVECTOR3(x3, y3, 0));
    return s;
}

}  // namespace

void AddSplashAndSpraySystems(QS_SlideContainer& slide, float w, float h) {
    // Fog along the shore: big soft puffs, a few a second, drifting right slowly.
    auto fog = Flying<QS_PtclFog>(0, 8, 1800, 900);   // 18 pixels a second for 9 s
    fog->area.quad.SetCentered(1.2f * w, 0.08f * h, D3DXVECTOR3(0.45f * w, 0.57f * h, 0));
    fog->counter.rate.Assign(400);   // 4 a second
    Dress(*fog, kParticleSmokeId, 0xF0F0F0, 320, 0, 55);

    // Glints on the water: sparks that stay where they are born and flicker out.
    auto shimmer = Flying<QS_Shimmer>(0, 360, 0, 70);
    shimmer->area.quad.SetCentered(1.0f * w, 0.1f * h, D3DXVECTOR3(0.5f * w, 0.67f * h, 0));
    shimmer->counter.rate.Assign(350);   // 70 a second
    Dress(*shimmer, kParticleSparkId, 0xFFF0E0, 26, 1);
    shimmer->appearance.alphaProfile.fadeInEnd.Assign(40);
    shimmer->appearance.alphaProfile.fadeOutStart.Assign(60);

    // Out-of-focus lights floating up through the air in three colours.
    auto bokeh = Flying<QS_BokehLights>(90, 60, 12, 700);
    bokeh->area.quad.SetCentered(0.9f * w, 0.14f * h, D3DXVECTOR3(0.5f * w, 0.38f * h, 0));
    bokeh->counter.rate.Assign(8);   // 1.6 a second
    Dress(*bokeh, kParticleBokehId, 0x60C0FF, 80, 1, 62);
    bokeh->appearance.color.colors.Assign({0x60C0FF, 0xC080FF, 0xFFD080});
    bokeh->appearance.color.colorMode.Assign(2);
    bokeh->appearance.color.randomFraction.Assign(1);
    bokeh->appearance.alphaProfile.fadeInEnd.Assign(30);
    bokeh->appearance.alphaProfile.fadeOutStart.Assign(60);

    // Smoke rising from behind the trees.
    auto smoke = Flying<QS_PtclSmoke3>(95, 10, 35, 550);
    smoke->area.quad.SetCentered(0.05f * w, 0.02f * h, D3DXVECTOR3(0.78f * w, 0.5f * h, 0));
    smoke->counter.rate.Assign(30);   // 6 a second
    Dress(*smoke, kParticleSmokeId, 0xA0A0A0, 150, 0, 35);

    // A splash of drops from a point on the water now and then: off for one to two
    // seconds, released over a third of a second, held one, fading half a second.
    auto splash = Flying<KZI_SplashPtclSys>(90, 25, 420, 220);
    splash->emitterChoice.Assign(1);
    splash->around.point.Assign(D3DXVECTOR3(0.3f * w, 0.66f * h, 0));
    splash->around.length.Assign(25);
    splash->around.sector.Assign(90);
    splash->around.sector.spread.Assign(180);
    splash->count.Assign(90);
    Dress(*splash, kParticleDropId, 0xFFE8D0, 14, 0);
    Falling(*splash, 60);   // 300 pixels per second squared
    auto* random = new KZI_RandomTimeLine;
    random->settings.rangeA.minimum.Assign(100);
    random->settings.rangeA.maximum.Assign(200);
    random->settings.rangeB.minimum.Assign(100);
    random->settings.rangeB.maximum.Assign(100);
    random->settings.fadeIn.Set(30);
    random->settings.fadeOut.Set(50);
    splash->timing.Ref() = 1;
    splash->timing.SetTimeLine(random);

    // A steady spray of drops thrown up from a strip of the water.
    auto spray = Flying<KZI_SprayPtclSys>(80, 10, 360, 200);
    spray->area.quad.SetCentered(0.12f * w, 0.01f * h, D3DXVECTOR3(0.7f * w, 0.67f * h, 0));
    spray->counter.rate.Assign(300);   // 60 a second
    Dress(*spray, kParticleDropId, 0xFFE8D0, 12, 0);
    Falling(*spray, 60);

    slide.settingsA.push_back(std::move(splash));
    slide.settingsA.push_back(std::move(spray));
    slide.settingsA.push_back(std::move(shimmer));
    slide.settingsA.push_back(std::move(smoke));
    slide.settingsA.push_back(std::move(fog));
    slide.settingsA.push_back(std::move(bokeh));
}

void AddStreamAndVortexSystems(QS_SlideContainer& slide, float w, float h) {
    // Sparks falling from the sky onto the mountains, each aimed straight down
    // within a tenth of the edge, some up to a third slower.
    const float sx = 0.22f * w, sw = 0.12f * w;
    auto stream = Stream<QS_StreamPtclSys>(sx - sw, 0.1f * h, sx - sw, 0.55f * h, sx + sw, 0.1f * h, sx + sw, 0.55f * h);
    stream->counter.rate.Assign(400);   // 80 a second
    stream->lifetime.Assign(400);
    stream->flightSpeed.Assign(90);   // 180 pixels a second
    stream->flightSpeed.jitter.Assign(30);
    stream->spread.Assign(50);
    Dress(*stream, kParticleSparkId, 0x60D0FF, 36, 1);

    // Smoke flowing up from the valley: the quad turned over, its source edge at the
    // bottom, narrowing towards the top.
    const float cx = 0.52f * w;
    auto smoke = Stream<QS_PtclSmoke2>(cx - 0.03f * w, 0.72f * h, cx - 0.1f * w, 0.2f * h, cx + 0.03f * w, 0.72f * h,
                                       cx + 0.1f * w, 0.2f * h);
    smoke->counter.rate.Assign(50);   // 10 a second
    smoke->lifetime.Assign(900);
    smoke->flightSpeed.Assign(30);   // 60 pixels a second
    smoke->flightSpeed.jitter.Assign(40);
    smoke->spread.Assign(150);
    Dress(*smoke, kParticleSmokeId, 0xB0B8C0, 200, 0, 40);

    // A whirl of sparks with three arms turning 30 degrees a second the other way.
    auto vortex = std::make_unique<KZI_VortexPtclSys>();
    vortex->emitter.point.Assign(D3DXVECTOR3(0.8f * w, 0.33f * h, 0));
    vortex->counter.rate.Assign(400);   // 80 a second
    vortex->outwardSpeed.Assign(35);    // 70 pixels a second
    vortex->swirl.Assign(50);           // half a radian a second
    vortex->sector.spread.Assign(16);
    vortex->arms.Assign(3);
    vortex->rotation.Assign(15);
    vortex->rotationDirection.Assign(1);   // against the whirl, so the arms curve
    vortex->travel.Assign(350);         // 5 s
    Dress(*vortex, kParticleSparkId, 0x80A0FF, 30, 1);

    slide.settingsA.push_back(std::move(stream));
    slide.settingsA.push_back(std::move(smoke));
    slide.settingsA.push_back(std::move(vortex));
}
