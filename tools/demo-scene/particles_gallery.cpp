#include "tools/demo-scene/particles_gallery.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/stream/memory_writer.h"
#include "particles/burst_systems.h"
#include "particles/single_particle.h"
#include "tools/demo-scene/rain_rays_slides.h"
#include "scene/document/doc_res_manager.h"
#include "scene/slides/slide_show.h"
#include "scene/loader/scene_loader.h"
#include "tools/demo-scene/splash_stream_slides.h"
#include "tools/demo-scene/lines_gallery.h"
#include "tools/demo-scene/flight_slides.h"

namespace {

std::vector<BYTE> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

QS_SafePtr<QS_SlideContainer> PictureSlide(QS_DocResManager& doc, const std::string& dir, const char* file,
                                           UINT width, UINT height, const char16_t* name) {
    const std::vector<BYTE> bytes = ReadAll(dir + "/" + file);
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

// A quad of the library picture, w x h about the centre, tinted, spinning at
// `rotation` x 0.4 degrees a second.
std::unique_ptr<KZI_StaticObject> Quad(int picture, float x, float y, float w, float h, COLORREF tint,
                                       unsigned rotation, int direction) {
    auto item = std::make_unique<KZI_StaticObject>();
    ParticleAppearance& a = item->appearance;
    QS_NamedFileLinkData& set = a.textureSet.Ref();
    set.links.emplace_back(picture, u"Parvenna.dll");
    set.path = u"Parvenna.dll";
    set.stamp = picture;
    a.effect = QS_HLSLEffectFile(kParticleEffectId, u"Parvenna.dll");
    a.color.colors.Ref()[0] = tint;
    item->corners.SetCentered(w, h, D3DXVECTOR3(x, y, 0));
    item->rotation.Assign(rotation);
    item->rotationDirection.Assign(direction);
    return item;
}

// The look of a shooting system: a library picture tinted, its base size and blend.
void Dress(KZI_BurstPtclSys& s, int picture, COLORREF tint, unsigned size, int blend) {
    ParticleAppearance& a = s.appearance;
    QS_NamedFileLinkData& set = a.textureSet.Ref();
    set.links.emplace_back(picture, u"Parvenna.dll");
    set.path = u"Parvenna.dll";
    set.stamp = picture;
    a.effect = QS_HLSLEffectFile(kParticleEffectId, u"Parvenna.dll");
    a.color.colors.Ref()[0] = tint;
    a.baseSize.Assign(size);
    a.blendMode.Assign(blend);
    a.sizeVariation.Assign(40);
    a.alphaProfile.fadeInEnd.Assign(10);
    a.alphaProfile.fadeOutStart.Assign(50);
}

// Shot from (x, y) at `angle` degrees within `spread`, `speedRaw` x 4 pixels a second
// over `travel` pixels.
template <class System>
std::unique_ptr<System> Shooter(float x, float y, unsigned angle, unsigned spread, unsigned speedRaw, unsigned travel) {
    auto s = std::make_unique<System>();
    s->emitter.point.Assign(D3DXVECTOR3(x, y, 0));
    s->sector.Assign(angle);
    s->sector.spread.Assign(spread);
    s->launchSpeed.Assign(speedRaw);
    s->travel.Assign(travel);
    return s;
}

}  // namespace

std::vector<BYTE> BuildParticlesGallery(const std::string& dir) {
    QS_DocResManager doc;
    KZI_DocResManager* previous = DocResManagerSlot::Get();
    DocResManagerSlot::Set(&doc);
    std::vector<BYTE> scene;
    {
        // The show goes while its document is still current, as a slide's items do.
        QS_SlideShow_Light show;

        // Single-quad items: a spark turning one way, the atlas the other, a still
        // drop, each tinted by its first colour. Places and sizes are fractions of the
        // picture's side.
        const float n = 1728.0f;
        auto quads = PictureSlide(doc, dir, "night.jpg", 1728, 1728, u"Single-quad items");
        quads->settingsA.push_back(Quad(kParticleSparkId, 0.29f * n, 0.37f * n, 0.25f * n, 0.25f * n, 0xFFFFFF, 100, 0));
        quads->settingsA.push_back(Quad(kParticleAtlasId, 0.66f * n, 0.41f * n, 0.31f * n, 0.155f * n, 0xFFFFFF, 40, 1));
        quads->settingsA.push_back(Quad(kParticleDropId, 0.5f * n, 0.74f * n, 0.08f * n, 0.16f * n, 0xFFE0C0, 0, 0));
        show.slides.push_back(quads);

        // The appearance's drawing: the same dot blended normally, added, and the
        // spark with the glow in three colours.
        const float w = 1080.0f, h = 1440.0f;
        auto look = PictureSlide(doc, dir, "lake.jpg", 1080, 1440, u"Particle appearance and glow");
        const COLORREF tints[3] = {0x4080FF, 0x60FF60, 0xFF8040};
        for (int i = 0; i < 3; ++i) {
            const float x = (0.26f + 0.24f * float(i)) * w;
            // Rows inside the band a wide screen shows of the tall picture.
            auto normal = Quad(kParticleDotId, x, 0.33f * h, 0.16f * w, 0.16f * w, tints[i], 0, 0);
            auto summed = Quad(kParticleDotId, x, 0.49f * h, 0.16f * w, 0.16f * w, tints[i], 0, 0);
            summed->appearance.blendMode.Assign(1);
            auto glowing = Quad(kParticleSparkId, x, 0.645f * h, 0.21f * w, 0.21f * w, 0xFFFFFF, 60, i % 2);
            glowing->appearance.glowMode.Assign(1);
            glowing->appearance.glowColor.Assign(tints[i]);
            glowing->appearance.glowBrightness.Assign(250);   // 5.0
            glowing->appearance.glowBlurAmount.Assign(70);
            glowing->appearance.blurPasses.Assign(4);
            look->settingsA.push_back(std::move(normal));
            look->settingsA.push_back(std::move(summed));
            look->settingsA.push_back(std::move(glowing));
        }
        show.slides.push_back(look);

        // Shooting from a point: a burst of sparks at the start, a water jet falling
        // back, a fountain of light beams, a fire rising with a stream of embers, and
        // smoke drifting right.
        auto shots = PictureSlide(doc, dir, "night.jpg", 1728, 1728, u"Bursts and fountains");
        auto burst = Shooter<KZI_BurstPtclSys>(0.22f * n, 0.4f * n, 90, 360, 60, 500);
        burst->count.Assign(150);
        Dress(*burst, kParticleSparkId, 0x80E0FF, 40, 1);
        auto jet = Shooter<QS_WaterJet>(0.4f * n, 0.7f * n, 80, 12, 120, 700);
        jet->counter.rate.Assign(400);   // 80 a second
        Dress(*jet, kParticleDropId, 0xFFE0C0, 24, 0);
        jet->appearance.flags |= ParticleAppearance::kFlagGravity;
        jet->appearance.gravityDirection.Assign(1);
        jet->appearance.gravity.Assign(60);   // 300 pixels per second squared, down
        auto beams = Shooter<QS_LightBeams>(0.6f * n, 0.62f * n, 90, 40, 50, 450);
        beams->counter.rate.Assign(150);
        Dress(*beams, kParticleSparkId, 0x60FFFF, 60, 1);
        auto fire = Shooter<QS_PtclFire>(0.76f * n, 0.72f * n, 90, 25, 20, 160);
        fire->counter.rate.Assign(500);
        Dress(*fire, kParticleFlameId, 0xC0E0FF, 60, 1);
        fire->appearance.gravity.Assign(20);   // 100 pixels per second squared, upwards
        auto embers = Shooter<QS_PtclFireStream>(0.76f * n, 0.68f * n, 100, 50, 40, 400);
        embers->counter.rate.Assign(60);
        Dress(*embers, kParticleSparkId, 0x40C0FF, 20, 1);
        auto smoke = Shooter<QS_PtclSmoke>(0.84f * n, 0.36f * n, 90, 30, 15, 150);
        smoke->counter.rate.Assign(100);
        smoke->wind.Assign(56);   // 60 pixels a second to the right
        Dress(*smoke, kParticleDotId, 0xB0B0B0, 110, 0);
        smoke->appearance.drag.Assign(50);
        shots->settingsA.push_back(std::move(burst));
        shots->settingsA.push_back(std::move(jet));
        shots->settingsA.push_back(std::move(beams));
        shots->settingsA.push_back(std::move(fire));
        shots->settingsA.push_back(std::move(embers));
        shots->settingsA.push_back(std::move(smoke));
        show.slides.push_back(shots);

        auto sprays = PictureSlide(doc, dir, "lake.jpg", 1080, 1440, u"Splashes and sprays");
        AddSplashAndSpraySystems(*sprays, 1080.0f, 1440.0f);
        show.slides.push_back(sprays);
        auto streams = PictureSlide(doc, dir, "sunset.jpg", 2560, 1440, u"Streams and vortices");
        AddStreamAndVortexSystems(*streams, 2560.0f, 1440.0f);
        show.slides.push_back(streams);
        auto rain = PictureSlide(doc, dir, "lake.jpg", 1080, 1440, u"Rain on glass");
        AddRainOnGlass(*rain, 1080, 1440);
        show.slides.push_back(rain);
        auto rays = PictureSlide(doc, dir, "sunset.jpg", 2560, 1440, u"Rays of light");
        AddRaysOfLight(*rays, 2560, 1440);
        show.slides.push_back(rays);
        AddLineSlides(show, doc, dir);
        AddFlightSlides(show, doc, dir);

        scene = WriteSceneToMemory(show, doc);
    }
    DocResManagerSlot::Set(previous);
    return scene;
}
