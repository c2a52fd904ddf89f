#include "tools/demo-scene/generators_gallery.h"

#include <algorithm>
#include <cmath>

#include "core/stream/memory_writer.h"
#include "core/timing/timing.h"
#include "generators/animated_font.h"
#include "generators/fireworks.h"
#include "generators/lightning.h"
#include "generators/radial_rays.h"
#include "generators/smoke.h"
#include "scene/loader/scene_loader.h"

extern "C" const unsigned char* orv_reference_spark_glow_effect(std::size_t* size);
extern "C" const unsigned char* orv_reference_stage_picture_effect(std::size_t* size);

namespace {

const WString kLibrary = u"Parvenna.dll";
constexpr int kGeneratorBlendEffectId = 214;

// A 32-bit bottom-up BMP with alpha from a function of (x, y) giving 0xAARRGGBB.
template <class Pixel>
std::vector<BYTE> Bmp32(int w, int h, Pixel pixel) {
    const std::uint32_t size = 54 + std::uint32_t(w * h * 4);
    std::vector<BYTE> b(size, 0);
    auto put32 = [&](size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = BYTE(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, std::uint32_t(w));
    put32(22, std::uint32_t(h));
    b[26] = 1, b[28] = 32;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t argb = pixel(x, h - 1 - y);
            BYTE* p = &b[54 + (size_t(y) * size_t(w) + size_t(x)) * 4];
            p[0] = BYTE(argb), p[1] = BYTE(argb >> 8), p[2] = BYTE(argb >> 16), p[3] = BYTE(argb >> 24);
        }
    return b;
}

std::uint32_t Grey(float level, float alpha) {
    const auto byte = [](float f) { return std::uint32_t(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); };
    const std::uint32_t g = byte(level);
    return byte(alpha) << 24 | g << 16 | g << 8 | g;
}

float Smooth(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// A ray along u: bright along its middle across v, fading towards its tip.
std::vector<BYTE> RayPicture() {
    return Bmp32(128, 32, [](int x, int y) {
        const float across = 1.0f - std::fabs((float(y) + 0.5f) / 16.0f - 1.0f);
        const float along = 1.0f - float(x) / 127.0f;
        const float v = std::pow(across, 2.5f) * (0.35f + 0.65f * along);
        return Grey(v, 1.0f);
    });
}

// A soft puff: opaque white in the middle, fading to nothing at the rim, lumpy.
std::vector<BYTE> PuffPicture() {
    return Bmp32(64, 64, [](int x, int y) {
        const float dx = (float(x) + 0.5f) / 32.0f - 1.0f, dy = (float(y) + 0.5f) / 32.0f - 1.0f;
        const float r = std::sqrt(dx * dx + dy * dy);
        const float lumps = 0.08f * std::sin(7.0f * std::atan2(dy, dx)) * r;
        const float a = 1.0f - Smooth(0.2f, 1.0f, r + lumps);
        return Grey(0.85f + 0.15f * (1.0f - r), a * 0.8f);
    });
}

// A spark: a hot centre in a round falloff, black outside (the composite keeps maxima).
std::vector<BYTE> SparkPicture() {
    return Bmp32(32, 32, [](int x, int y) {
        const float dx = (float(x) + 0.5f) / 16.0f - 1.0f, dy = (float(y) + 0.5f) / 16.0f - 1.0f;
        const float r = std::sqrt(dx * dx + dy * dy);
        return Grey(std::pow(std::max(0.0f, 1.0f - r), 1.8f), 1.0f);
    });
}

// A bolt's ribbon: across v a thin bright line in a soft glow, the same along u.
std::vector<BYTE> BoltPicture() {
    return Bmp32(32, 32, [](int, int y) {
        const float d = std::fabs((float(y) + 0.5f) / 16.0f - 1.0f);
        return Grey(std::max(1.0f - d * 4.0f, 0.0f) + 0.5f * std::pow(1.0f - d, 3.0f), 1.0f);
    });
}

EmbeddedFileRecord Record(const char16_t* name, const std::vector<BYTE>& bytes) {
    EmbeddedFileRecord record(name);
    record.SetData(bytes.data(), bytes.size());
    return record;
}

EmbeddedFileRecord EmbeddedEffect(const char16_t* name, const unsigned char* (*bytes)(std::size_t*)) {
    std::size_t size = 0;
    const unsigned char* data = bytes(&size);
    EmbeddedFileRecord record(name);
    record.SetData(data, size);
    return record;
}

QS_HLSLEffectFile SceneEffect(QS_DocResManager& doc, const EmbeddedFileRecord& record) {
    const QS_FileLink3 link(record);
    QS_HLSLEffectFile effect;
    effect.AssignValue(link.Path(), link.Stamp());
    doc.Tables().embeddedFiles[link.Key()] = {record};
    return effect;
}

// Off between `offMin` and `offMax`, on for `on`, with the fades; hundredths of a second.
KZI_RandomTimeLine* RandomTimeline(unsigned offMin, unsigned offMax, unsigned on, unsigned fadeIn, unsigned fadeOut) {
    auto* random = new KZI_RandomTimeLine;
    random->settings.rangeA.minimum.Assign(offMin);
    random->settings.rangeA.maximum.Assign(offMax);
    random->settings.rangeB.minimum.Assign(on);
    random->settings.rangeB.maximum.Assign(on);
    random->settings.fadeIn.Set(fadeIn);
    random->settings.fadeOut.Set(fadeOut);
    return random;
}

QS_SafePtr<QS_SlideContainer> GallerySlide(QS_DocResManager& doc, const EmbeddedFileRecord& picture, UINT width,
                                           UINT height, const char16_t* name) {
    QS_SafePtr<QS_SlideContainer> slide(new QS_SlideContainer());
    slide->name.Load(kzi_string(WString(name)));
    slide->background = QS_SafePtr<QS_2D_Light>(new QS_2D_Light());
    slide->background->pictureLink = doc.AddImageFile(picture);
    slide->background->Camera().SetAreaFromPicture(width, height);
    slide->display.Assign(10.0f);
    return slide;
}

std::unique_ptr<QS_FireworkSimple> Firework(const QS_ImageFileLink& spark, const QS_HLSLEffectFile& effect, float x,
                                            float y, COLORREF core, COLORREF glow, unsigned offMin) {
    auto f = std::make_unique<QS_FireworkSimple>();
    f->name = u"Firework";
    f->images.push_back(spark);
    f->effectFile = effect;
    f->centre.Load(D3DXVECTOR3(x, y, 0.0f));
    f->sparkCount.Load(48);
    f->sparkSize.Load(10);
    f->sparkSpeed.Set(55);     // 220 pixels a second
    f->glowFactor.Set(75);     // glows four times the core
    f->lifeTime.Set(70);       // trails of 0.7 s
    f->emissionRate.Set(12);   // 25 trail particles a second and spark
    f->growth.Set(15);
    f->startSpeed.Set(15);
    f->emitting.Assign(1);
    f->originClock.Set(50);
    f->blendMode.Assign(1);
    f->primaryColor.color.Assign(core);
    f->secondaryColor.color.Assign(glow);
    f->secondaryColor.transparency.Set(40);
    f->timing.Ref() = kTimelineRandom;
    f->timing.SetTimeLine(RandomTimeline(offMin, offMin + 150, 180, 10, 120));
    return f;
}

}  // namespace

void AddGeneratorsGallerySlides(QS_SlideShow_Light& show, QS_DocResManager& doc, const EmbeddedFileRecord& picture,
                                UINT width, UINT height) {
    const float w = float(width), h = float(height);
    const QS_HLSLEffectFile blend(kGeneratorBlendEffectId, kLibrary);
    const QS_HLSLEffectFile sparkGlow = SceneEffect(doc, EmbeddedEffect(u"spark_glow.fx", orv_reference_spark_glow_effect));
    const QS_HLSLEffectFile stagePicture =
        SceneEffect(doc, EmbeddedEffect(u"stage_picture.fx", orv_reference_stage_picture_effect));

    // A wheel of warm rays of seeded random length, swinging slowly, added to the picture.
    auto raysSlide = GallerySlide(doc, picture, width, height, u"Radial rays");
    auto rays = std::make_unique<QS_RadialRays>();
    rays->name = u"Rays";
    rays->images.push_back(doc.AddImageFile(Record(u"ray.bmp", RayPicture())));
    rays->effectFile = blend;
    rays->blendMode.Assign(3);
    rays->centre.Load(D3DXVECTOR3(w * 0.5f, h * 0.3f, 0.0f));
    rays->rayLength.Load(unsigned(h * 0.6f));
    rays->rayWidth.Load(unsigned(h * 0.06f));
    rays->rayCount.Load(18);
    rays->randomRays.Load(1);
    rays->randomSeed.Load(11);
    rays->randomMin.Set(55);
    rays->rotationClock.Set(10);
    rays->rotationMode.Load(2);
    rays->swingAmplitude.Set(20);
    rays->primaryColor.color.Assign(0x0080D0FF);
    rays->primaryColor.transparency.Set(45);
    raysSlide->settingsA.push_back(std::move(rays));
    show.slides.push_back(raysSlide);

    // Smoke rising from the lower middle and drifting right in a light wind.
    auto smokeSlide = GallerySlide(doc, picture, width, height, u"Smoke");
    auto smoke = std::make_unique<QS_Smoke>();
    smoke->name = u"Smoke";
    smoke->images.push_back(doc.AddImageFile(Record(u"puff.bmp", PuffPicture())));
    smoke->effectFile = stagePicture;
    smoke->centre.Load(D3DXVECTOR3(w * 0.45f, h * 0.85f, 0.0f));
    smoke->originLife.Set(150);   // 6 s
    smoke->originRate.Assign(5);
    smoke->originSize.Assign(unsigned(h * 0.22f));
    smoke->launchDirection.Load(90);
    smoke->launchDirection.spread.Load(18);
    smoke->originClock.Set(50);
    smoke->wind.Set(58);   // 16 pixels a second squared to the right
    smoke->primaryColor.color.Assign(0x00C8C8C8);
    smokeSlide->settingsA.push_back(std::move(smoke));
    show.slides.push_back(smokeSlide);

    // Two fireworks bursting in turn, gold and blue.
    auto fireSlide = GallerySlide(doc, picture, width, height, u"Fireworks");
    const QS_ImageFileLink spark = doc.AddImageFile(Record(u"spark.bmp", SparkPicture()));
    fireSlide->settingsA.push_back(Firework(spark, sparkGlow, w * 0.33f, h * 0.3f, 0x0060E0FF, 0x002080FF, 40));
    fireSlide->settingsA.push_back(Firework(spark, sparkGlow, w * 0.68f, h * 0.4f, 0x00FFE0A0, 0x00FF6020, 120));
    show.slides.push_back(fireSlide);

    // A branching bolt from the top, new each time it strikes.
    auto boltSlide = GallerySlide(doc, picture, width, height, u"Lightning");
    auto bolt = std::make_unique<QS_LightningGN>();
    bolt->name = u"Lightning";
    bolt->images.push_back(doc.AddImageFile(Record(u"bolt.bmp", BoltPicture())));
    bolt->effectFile = sparkGlow;
    bolt->startPoint.Load(D3DXVECTOR3(w * 0.55f, 0.0f, 0.0f));
    bolt->endPoint.Load(D3DXVECTOR3(w * 0.4f, h * 0.9f, 0.0f));
    bolt->coreWidth.Load(unsigned(std::max(3.0f, h * 0.008f)));
    bolt->glowWidth.Load(unsigned(h * 0.05f));
    bolt->subdivisionSteps.Load(6);
    bolt->jaggedness.Set(45);
    bolt->branchLength.Set(45);
    bolt->branchAngle.Set(28);
    bolt->endWidth.Set(70);
    bolt->branches.Load(4);
    bolt->subBranches.Load(3);
    bolt->twigs.Load(4);
    bolt->flicker.Set(35);
    bolt->randomMode.Load(1);
    bolt->blendMode.Assign(1);
    bolt->primaryColor.color.Assign(0x00FFFFFF);
    bolt->secondaryColor.color.Assign(0x00FF9060);
    bolt->secondaryColor.transparency.Set(30);
    bolt->timing.Ref() = kTimelineRandom;
    bolt->timing.SetTimeLine(RandomTimeline(80, 220, 50, 15, 45));
    boltSlide->settingsA.push_back(std::move(bolt));
    show.slides.push_back(boltSlide);

    // The word in the library's glyph pictures, each letter flaring now and then, set
    // across the upper third at one and a half times the glyphs' size.
    auto fontSlide = GallerySlide(doc, picture, width, height, u"Animated font");
    auto font = std::make_unique<QS_AnimatedFont>();
    font->name = u"Animated font";
    font->text.Load(kzi_string(WString(u"ORVESSA")));
    font->effectFile = stagePicture;
    font->centre.Load(D3DXVECTOR3(w * 0.5f, h * 0.3f, 0.0f));
    font->textScale.Set(150);
    font->frameClock.Set(60);
    const char16_t* word = u"ORVESSA";
    const int glyphIds[] = {231, 232, 233, 234, 235, 235, 236};   // O R V E S S A
    const float advance = 44.0f, left = w * 0.5f - advance * 3.5f;
    for (int i = 0; i < 7; ++i) {
        const QS_ImageFileLink glyph(glyphIds[i], kLibrary);
        font->glyphImages.push_back(glyph);
        font->glyphMap.emplace(std::int16_t(word[i]), glyph.Key());
        font->origins.emplace_back(D3DXVECTOR3(left + advance * float(i), h * 0.3f - 32.0f, 0.0f));
    }
    fontSlide->settingsA.push_back(std::move(font));
    show.slides.push_back(fontSlide);
}

std::vector<BYTE> BuildGeneratorsGallery(const EmbeddedFileRecord& picture, UINT width, UINT height) {
    QS_DocResManager doc;
    KZI_DocResManager* previous = DocResManagerSlot::Get();
    DocResManagerSlot::Set(&doc);
    QS_SlideShow_Light show;
    AddGeneratorsGallerySlides(show, doc, picture, width, height);
    std::vector<BYTE> scene = WriteSceneToMemory(show, doc);
    DocResManagerSlot::Set(previous);
    return scene;
}
