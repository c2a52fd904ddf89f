#include "tools/demo-scene/flight_slides.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "core/timing/timing.h"
#include "particles/brownian.h"
#include "particles/path_object.h"
#include "particles/path_systems.h"
#include "particles/single_particle.h"
#include "particles/through_space.h"
#include "tools/demo-scene/particles_gallery.h"

namespace {

QS_SafePtr<QS_SlideContainer> Slide(QS_DocResManager& doc, const std::string& dir, const char* file, UINT width,
                                    UINT height, const char16_t* name) {
    std::ifstream in(dir + "/" + file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + dir + "/" + file);
    const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EmbeddedFileRecord record(Utf8ToWide(file));
    record.SetData(bytes.data(), bytes.size());
    QS_SafePtr<QS_SlideContainer> slide(new QS_SlideContainer());
    slide->name.Load(kzi_string(WString(name)));
    slide->background = QS_SafePtr<QS_2D_Light>(new QS_2D_Light());
    slide->background->pictureLink = doc.AddImageFile(record);
    slide->background->Camera().SetAreaFromPicture(width, height);
    slide->display.Assign(10.0f);
    return slide;
}

// A library picture tinted, at a base size, blended normally (0) or added (1).
void Look(ParticleAppearance& a, int picture, COLORREF tint, unsigned size, int blend) {
    QS_NamedFileLinkData& set = a.textureSet.Ref();
    set.links.assign(1, QS_ImageFileLink(picture, u"Parvenna.dll"));
    set.path = u"Parvenna.dll";
    set.stamp = picture;
    a.effect = QS_HLSLEffectFile(kParticleEffectId, u"Parvenna.dll");
    a.color.colors.Ref()[0] = tint;
    a.baseSize.Assign(size);
    a.blendMode.Assign(blend);
}

void SplinePoint(SplinePath& path, float x, float y) { path.AddPoint(DX_SmartPnt(D3DXVECTOR3(x, y, 0)), nullptr); }

void PathPoint(SmartPath<DX_SmartPnt>& path, float x, float y) {
    path.AddPoint(DX_SmartPnt(D3DXVECTOR3(x, y, 0)), nullptr);
}

// Places are fractions of the picture's side; a wide screen shows the band between
// about 0.25 and 0.75 of a square picture's height.
QS_SafePtr<QS_SlideContainer> ThroughSpaceSlide(QS_DocResManager& doc, const std::string& dir) {
    const float n = 1728.0f;
    auto slide = Slide(doc, dir, "night.jpg", 1728, 1728, u"Through space and fields");
    // Stars flying towards the viewer out of a rectangle about the middle, the field
    // turning slowly.
    auto stars = std::make_unique<KZI_ThroughSpaceCtrl>();
    stars->area.quad.SetCentered(0.5f * n, 0.3f * n, D3DXVECTOR3(0.5f * n, 0.47f * n, 0));
    stars->centre.Assign(D3DXVECTOR3(0.5f * n, 0.47f * n, 0));
    stars->counter.rate.Assign(250);   // 50 a second
    stars->flightSpeed.Assign(60);
    stars->rotation.Assign(10);        // 4 degrees a second
    Look(stars->appearance, kParticleStarId, 0xE0F0FF, 14, 1);
    stars->appearance.alphaProfile.fadeInEnd.Assign(20);
    stars->appearance.alphaProfile.fadeOutStart.Assign(55);
    stars->appearance.orientation.Assign(1);   // the points away from the centre
    slide->settingsA.push_back(std::move(stars));
    // A meadow of sparkles on fixed places along the bottom, two thirds of them lit.
    auto field = std::make_unique<KZI_FieldPtclSys>();
    for (int i = 0; i < 48; ++i) {
        const float u = float((i * 37) % 48) / 48.0f, v = float((i * 19) % 7) / 7.0f;
        field->positions.AddPosition(D3DXVECTOR3((0.08f + 0.84f * u) * n, (0.64f + 0.07f * v) * n, 0));
    }
    field->density.Assign(66);
    field->lifetime.Assign(160);
    field->directions.Assign(90);
    field->directions.spread.Assign(20);
    field->speedValue.Assign(12);
    Look(field->appearance, kParticleSparkId, 0x80FFFF, 80, 1);
    field->appearance.alphaProfile.fadeInEnd.Assign(30);
    field->appearance.alphaProfile.fadeOutStart.Assign(60);
    field->appearance.sizeVariation.Assign(50);
    slide->settingsA.push_back(std::move(field));
    return slide;
}

QS_SafePtr<QS_SlideContainer> WanderersSlide(QS_DocResManager& doc, const std::string& dir) {
    const float w = 1080.0f, h = 1440.0f;
    auto slide = Slide(doc, dir, "lake.jpg", 1080, 1440, u"Wanderers and fireflies");
    // Pale motes drifting over the water on the left.
    auto motes = std::make_unique<KZI_BrownAnimation>();
    motes->area.quad.SetCentered(0.34f * w, 0.14f * h, D3DXVECTOR3(0.28f * w, 0.52f * h, 0));
    motes->count.Assign(14);
    motes->speedFactor.Assign(20);   // 0.8
    motes->frequency.Assign(20);     // 0.5 changes a second
    motes->transition.Assign(40);    // 0.82 s
    Look(motes->appearance, kParticleDotId, 0xFFE8D0, 30, 1);
    slide->settingsA.push_back(std::move(motes));
    // Fireflies on the right, each leaving a fading green trail.
    auto flies = std::make_unique<KZI_Firefly>();
    flies->area.quad.SetCentered(0.36f * w, 0.16f * h, D3DXVECTOR3(0.68f * w, 0.5f * h, 0));
    flies->count.Assign(9);
    flies->speedFactor.Assign(12);
    flies->frequency.Assign(40);
    flies->transition.Assign(30);
    Look(flies->appearance, kParticleFireflyId, 0xFFFFFF, 48, 1);
    flies->appearance.glowMode.Assign(1);
    flies->appearance.glowColor.Assign(0x40FFC0);
    flies->appearance.glowBrightness.Assign(150);
    KZI_ParticleTracer& trails = flies->trails;
    Look(trails.appearance, kParticleDotId, 0x60FFB0, 14, 1);
    trails.appearance.alphaProfile.fadeOutStart.Assign(0);
    trails.counter.rate.Assign(150);   // 30 a second each
    trails.lifetime.Assign(90);
    trails.spread.Assign(30);
    trails.launch.Assign(60);          // a slow drift outwards
    slide->settingsA.push_back(std::move(flies));
    return slide;
}

QS_SafePtr<QS_SlideContainer> WalkersSlide(QS_DocResManager& doc, const std::string& dir) {
    const float n = 1728.0f;
    auto slide = Slide(doc, dir, "night.jpg", 1728, 1728, u"Pictures walking paths");
    // A butterfly flitting back and forth on a zigzag, upright.
    auto butterfly = std::make_unique<KZI_SigleObjectPath>();
    const float zig[][2] = {{0.12f, 0.55f}, {0.3f, 0.4f}, {0.45f, 0.58f}, {0.62f, 0.38f}, {0.8f, 0.52f}};
    for (const auto& p : zig) PathPoint(butterfly->path, p[0] * n, p[1] * n);
    butterfly->pathSpeed.Assign(25);   // 150 pixels a second
    Look(butterfly->appearance, kParticleButterflyId, 0xFFFFFF, 200, 0);
    slide->settingsA.push_back(std::move(butterfly));
    // A firefly's light turned along a square path, and a star spinning in place.
    auto light = std::make_unique<KZI_SigleObjectPath>();
    const float square[][2] = {{0.25f, 0.66f}, {0.75f, 0.66f}, {0.75f, 0.72f}, {0.25f, 0.72f}};
    for (const auto& p : square) PathPoint(light->path, p[0] * n, p[1] * n);
    light->pathSpeed.Assign(40);
    light->orientation.Assign(1);
    Look(light->appearance, kParticleFireflyId, 0xFFFFFF, 220, 1);
    slide->settingsA.push_back(std::move(light));
    auto star = std::make_unique<KZI_StaticObject>();
    Look(star->appearance, kParticleStarId, 0xA0E0FF, 0, 1);
    star->corners.SetCentered(0.14f * n, 0.14f * n, D3DXVECTOR3(0.84f * n, 0.34f * n, 0));
    star->rotation.Assign(60);   // 24 degrees a second
    slide->settingsA.push_back(std::move(star));
    return slide;
}

QS_SafePtr<QS_SlideContainer> PathSystemsSlide(QS_DocResManager& doc, const std::string& dir) {
    const float n = 1728.0f;
    auto slide = Slide(doc, dir, "night.jpg", 1728, 1728, u"Particle path and trace");
    // Sparks streaming along an S curve across the sky, weaving on a wave that grows
    // in over the first fifth and dies away over the last.
    auto stream = std::make_unique<KZI_ParticlePath>();
    SplinePoint(stream->path, 0.06f * n, 0.44f * n);
    SplinePoint(stream->path, 0.36f * n, 0.32f * n);
    SplinePoint(stream->path, 0.64f * n, 0.52f * n);
    SplinePoint(stream->path, 0.94f * n, 0.4f * n);
    stream->emitter.rate.Assign(600);   // 120 a second
    stream->pathSpeed.Assign(240);
    stream->speedVariation.Assign(40);
    stream->width.Assign(90);
    stream->frequency.Assign(40);      // 0.016 radians a pixel
    stream->rampInEnd.Assign(20);
    stream->rampOutStart.Assign(80);
    Look(stream->appearance, kParticleSparkId, 0xFFD080, 36, 1);
    slide->settingsA.push_back(std::move(stream));
    // A trail of warm dots laid along an arc each time the timeline comes on, drifting
    // aside as they fade.
    auto trace = std::make_unique<KZI_ParticleTrace>();
    SplinePoint(trace->path, 0.15f * n, 0.7f * n);
    SplinePoint(trace->path, 0.5f * n, 0.58f * n);
    SplinePoint(trace->path, 0.85f * n, 0.7f * n);
    trace->count.Assign(60);
    trace->lifetime.Assign(250);
    trace->radius.Assign(8);
    trace->drift.Assign(25);
    Look(trace->appearance, kParticleDotId, 0x60A0FF, 40, 1);
    trace->appearance.alphaProfile.fadeOutStart.Assign(30);
    auto* random = new KZI_RandomTimeLine;
    random->settings.rangeA.minimum.Assign(100);   // off a second
    random->settings.rangeA.maximum.Assign(100);
    random->settings.rangeB.minimum.Assign(300);   // on three
    random->settings.rangeB.maximum.Assign(300);
    random->settings.fadeIn.Set(1);
    random->settings.fadeOut.Set(1);
    trace->timing.Ref() = kTimelineRandom;
    trace->timing.SetTimeLine(random);
    slide->settingsA.push_back(std::move(trace));
    return slide;
}

}  // namespace

void AddFlightSlides(QS_SlideShow_Light& show, QS_DocResManager& doc, const std::string& dir) {
    show.slides.push_back(ThroughSpaceSlide(doc, dir));
    show.slides.push_back(WanderersSlide(doc, dir));
    show.slides.push_back(WalkersSlide(doc, dir));
    show.slides.push_back(PathSystemsSlide(doc, dir));
}
