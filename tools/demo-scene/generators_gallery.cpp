/*
 * Builds eleven slides of generator items (rays, smoke, fireworks, lightning, lettering, wandering
 * and painted particles, plants) over one picture and can write them out as a scene stream. The
 * sprite pictures are computed pixel by pixel through Bmp32, wrapped by Record and stored in the
 * document, whose links the items then hold. Effects come either from the library by resource id
 * or from embedded bytes through SceneEffect. Sizes and places are fractions of the picture, so
 * the layout scales with it. Scattered values come from sines and remainders of the loop index, so
 * each build gives the same scene. BuildGeneratorsGallery makes its document the current one while
 * it builds and writes.
 */
#include "tools/demo-scene/generators_gallery.h"

#include <algorithm>
#include <cmath>

#include "core/stream/memory_writer.h"
#include "core/timing/timing.h"
#include "generators/air_brushes.h"
#include "generators/animated_font.h"
#include "generators/animations.h"
#include "generators/falling_stars.h"
#include "generators/plant.h"
#include "generators/fireworks.h"
#include "generators/lightning.h"
#include "generators/radial_rays.h"
#include "generators/smoke.h"
#include "scene/loader/scene_loader.h"

// These return the start of the effect's bytes and write their number through size.
extern "C" const unsigned char* orv_reference_spark_glow_effect(std::size_t* size);
extern "C" const unsigned char* orv_reference_stage_picture_effect(std::size_t* size);
extern "C" const unsigned char* orv_reference_plant_effect(std::size_t* size);

namespace {

// Pictures and effects linked with this name and a resource id are not stored in the scene, so the
// library has to be there when it is shown.
const WString kLibrary = u"Parvenna.dll";
constexpr int kGeneratorBlendEffectId = 214;

// A 32-bit bottom-up BMP with alpha from a function of (x, y) giving 0xAARRGGBB.
template <class Pixel>
std::vector<BYTE> Bmp32(int w, int h, Pixel pixel) {
    // 54 is the 14-byte file header plus the 40-byte info header. Rows need no padding, because
    // four bytes a pixel already end on a multiple of four. A 64 x 64 picture takes 54 + 16384 =
    // 16438 bytes.
    const std::uint32_t size = 54 + std::uint32_t(w * h * 4);
    // The zero fill matters: header fields not written below stay 0, among them the compression
    // field, where 0 means plain pixels.
    std::vector<BYTE> b(size, 0);
    // Writes the low byte first, as BMP fields require, whatever the byte order of the machine.
    auto put32 = [&](size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = BYTE(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, size);
    // Where the pixels start, directly after the two headers.
    put32(10, 54);
    put32(14, 40);
    put32(18, std::uint32_t(w));
    // A positive height marks the rows as stored bottom up, which the loop below follows.
    put32(22, std::uint32_t(h));
    // One plane and 32 bits a pixel. Both are 16-bit fields whose high bytes stay 0 from the fill.
    b[26] = 1, b[28] = 32;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The first stored row is the bottom one, so y is turned over: with h = 32, stored row
            // 0 asks for y = 31. The pixel functions can thus count y from the top.
            const std::uint32_t argb = pixel(x, h - 1 - y);
            BYTE* p = &b[54 + (size_t(y) * size_t(w) + size_t(x)) * 4];
            // Stored as blue, green, red, alpha, which is the 0xAARRGGBB value from its low byte
            // up.
            p[0] = BYTE(argb), p[1] = BYTE(argb >> 8), p[2] = BYTE(argb >> 16), p[3] = BYTE(argb >> 24);
        }
    return b;
}

std::uint32_t Grey(float level, float alpha) {
    // Clamping lets the callers pass sums above 1, and the added 0.5 rounds to the nearest: 0.5
    // becomes 128, so Grey(0.5, 1) is 0xFF808080.
    const auto byte = [](float f) { return std::uint32_t(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); };
    const std::uint32_t g = byte(level);
    return byte(alpha) << 24 | g << 16 | g << 8 | g;
}

// An S-shaped step, 0 up to edge0 and 1 from edge1, flat at both ends. The edges must differ, as
// their distance is the divisor. Smooth(0.3, 1.0, 0.65) has t = 0.5 and gives 0.5.
float Smooth(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// A ray along u: bright along its middle across v, fading towards its tip.
std::vector<BYTE> RayPicture() {
    return Bmp32(128, 32, [](int x, int y) {
        const float across = 1.0f - std::fabs((float(y) + 0.5f) / 16.0f - 1.0f);
        const float along = 1.0f - float(x) / 127.0f;
        // The tip keeps 35 percent of the brightness at the root. The picture is opaque on black,
        // which suits adding, where black changes nothing.
        const float v = std::pow(across, 2.5f) * (0.35f + 0.65f * along);
        return Grey(v, 1.0f);
    });
}

// A soft puff: opaque white in the middle, fading to nothing at the rim, lumpy.
std::vector<BYTE> PuffPicture() {
    return Bmp32(64, 64, [](int x, int y) {
        // The half pixel samples at pixel centres and keeps the picture symmetric: x = 0 gives
        // -0.984 and x = 63 gives 0.984.
        const float dx = (float(x) + 0.5f) / 32.0f - 1.0f, dy = (float(y) + 0.5f) / 32.0f - 1.0f;
        const float r = std::sqrt(dx * dx + dy * dy);
        // Seven bulges round the rim. The factor r makes them vanish towards the middle, where the
        // angle turns abruptly.
        const float lumps = 0.08f * std::sin(7.0f * std::atan2(dy, dx)) * r;
        const float a = 1.0f - Smooth(0.2f, 1.0f, r + lumps);
        // Alpha peaks at 0.8, or 204 of 255, so a single puff still lets some of the picture
        // through.
        return Grey(0.85f + 0.15f * (1.0f - r), a * 0.8f);
    });
}

// A spark: a hot centre in a round falloff, black outside (the composite keeps maxima).
std::vector<BYTE> SparkPicture() {
    return Bmp32(32, 32, [](int x, int y) {
        const float dx = (float(x) + 0.5f) / 16.0f - 1.0f, dy = (float(y) + 0.5f) / 16.0f - 1.0f;
        const float r = std::sqrt(dx * dx + dy * dy);
        // In the corners r reaches about 1.37. Without the max, pow would get a negative base with
        // a broken exponent and give NaN.
        return Grey(std::pow(std::max(0.0f, 1.0f - r), 1.8f), 1.0f);
    });
}

// A bolt's ribbon: across v a thin bright line in a soft glow, the same along u.
std::vector<BYTE> BoltPicture() {
    // The x is ignored, so the ribbon looks the same however far it is stretched along the bolt.
    return Bmp32(32, 32, [](int, int y) {
        const float d = std::fabs((float(y) + 0.5f) / 16.0f - 1.0f);
        // The thin line ends at d = 0.25 and the glow at d = 1. Near the middle the sum is about
        // 1.33, which Grey clips to full white.
        return Grey(std::max(1.0f - d * 4.0f, 0.0f) + 0.5f * std::pow(1.0f - d, 3.0f), 1.0f);
    });
}

// A soft round dab of paint: tinted, opaque in the middle, feathered to the rim.
std::vector<BYTE> DabPicture() {
    return Bmp32(64, 64, [](int x, int y) {
        const float dx = (float(x) + 0.5f) / 32.0f - 1.0f, dy = (float(y) + 0.5f) / 32.0f - 1.0f;
        const float r = std::sqrt(dx * dx + dy * dy);
        const float a = 1.0f - Smooth(0.3f, 1.0f, r);
        // White throughout, with the shape in the alpha alone, so an item's primary colour can
        // tint it freely.
        return Grey(1.0f, a);
    });
}

// A glint: a four-pointed star of thin rays round a small bright core.
std::vector<BYTE> GlintPicture(float rayWidth) {
    return Bmp32(64, 64, [rayWidth](int x, int y) {
        // Folding both axes with fabs draws one quarter and mirrors it into the other three.
        const float dx = std::fabs((float(x) + 0.5f) / 32.0f - 1.0f), dy = std::fabs((float(y) + 0.5f) / 32.0f - 1.0f);
        const float r = std::sqrt(dx * dx + dy * dy);
        // rayWidth is half a ray's thickness at the core as a fraction of half the picture, and
        // must be above 0: 0.12 is 3.84 pixels to each side. The larger of the level and the
        // upright ray is kept.
        const float rays = std::max(std::max(0.0f, 1.0f - dy / rayWidth) * (1.0f - dx),
                                    std::max(0.0f, 1.0f - dx / rayWidth) * (1.0f - dy));
        // The core reaches out to r = 0.4, as 1 / 2.5.
        const float core = std::max(0.0f, 1.0f - r * 2.5f);
        // Coverage follows brightness, so the dark ground blends away in any mode.
        const float v = std::min(1.0f, rays * rays + core);
        return Grey(1.0f, v);
    });
}

// An aurora strip: a tall band, bright at its foot and fading upwards and to its sides.
std::vector<BYTE> AuroraPicture() {
    return Bmp32(32, 128, [](int x, int y) {
        const float across = 1.0f - std::fabs((float(x) + 0.5f) / 16.0f - 1.0f);
        const float up = float(y) / 127.0f;   // 0 at the top, 1 at the foot
        // The last factor softens the lower edge. Brightness peaks just past up = 0.9 and falls to
        // 0.4 of full at the very foot instead of ending in a hard line.
        const float v = std::pow(across, 1.5f) * std::pow(up, 1.8f) * (1.0f - Smooth(0.9f, 1.0f, up) * 0.6f);
        return Grey(v, 1.0f);
    });
}

// A tuft of grass blades rising from the foot of the picture, dark green on clear.
std::vector<BYTE> PlantPicture() {
    return Bmp32(128, 256, [](int x, int y) {
        const float fx = (float(x) + 0.5f) / 128.0f, fy = (float(y) + 0.5f) / 256.0f;   // fy 1 at the foot
        float a = 0.0f;
        for (int blade = 0; blade < 9; ++blade) {
            // Roots run from 0.3 to 0.7 across and leans from -0.24 to 0.24. Blade 4 has no lean
            // and stands upright.
            const float root = 0.3f + 0.05f * float(blade), lean = (float(blade) - 4.0f) * 0.06f;
            // 5 and 9 share no factor, so the remainder takes each value from 0 to 8 once in mixed
            // order. The heights 0.55 to 0.95 thus occur once each and do not rise steadily from
            // left to right.
            const float height = 0.55f + 0.05f * float((blade * 5) % 9);
            const float h = 1.0f - fy;   // height above the foot
            // Above its tip a blade has no width. Going on would let half shrink below 0 and turn
            // the edges passed to Smooth round.
            if (h > height) continue;
            const float centre = root + lean * h / height + 0.08f * lean * std::sin(h * 6.0f);
            // Half the blade's width, from 0.034 at the foot down to 0.004 at the tip. The
            // constant keeps the two edges below apart.
            const float half = 0.03f * (1.0f - h / height) + 0.004f;
            // Taking the maximum lets crossing blades merge without alpha going above 1.
            a = std::max(a, 1.0f - Smooth(half * 0.6f, half, std::fabs(fx - centre)));
        }
        const std::uint32_t g = std::uint32_t(90 + 60 * (1.0f - fy));
        // Clear pixels carry the green as well, so that filtering at a blade's edge mixes green
        // with green and leaves no dark fringe.
        return std::uint32_t(a * 255.0f + 0.5f) << 24 | 0x18u << 16 | g << 8 | 0x20u;
    });
}

EmbeddedFileRecord Record(const char16_t* name, const std::vector<BYTE>& bytes) {
    EmbeddedFileRecord record(name);
    record.SetData(bytes.data(), bytes.size());
    return record;
}

// The getter has to run before SetData, since it is what fills in size.
EmbeddedFileRecord EmbeddedEffect(const char16_t* name, const unsigned char* (*bytes)(std::size_t*)) {
    std::size_t size = 0;
    const unsigned char* data = bytes(&size);
    EmbeddedFileRecord record(name);
    record.SetData(data, size);
    return record;
}

// The item's path and stamp and the document's key come from the same link, so the item's effect
// file matches the stored record. Storing under a key replaces what was there.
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

// The place is in pixels, unlike the fractions its callers start from. The colours are COLORREF,
// blue in the high byte and red in the low: 0x0060E0FF is red FF, green E0, blue 60, a gold.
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
    // The pause is offMin to offMin + 1.5 s. With 40 and 120 the two fireworks pause for 0.4 to
    // 1.9 s and 1.2 to 2.7 s, which keeps them from bursting in step.
    f->timing.SetTimeLine(RandomTimeline(offMin, offMin + 150, 180, 10, 120));
    return f;
}

}  // namespace

void AddGeneratorsGallerySlides(QS_SlideShow_Light& show, QS_DocResManager& doc, const EmbeddedFileRecord& picture,
                                UINT width, UINT height) {
    const float w = float(width), h = float(height);
    const QS_HLSLEffectFile blend(kGeneratorBlendEffectId, kLibrary);
    // Each embedded effect is stored once here, and its link is shared by the slides that use it.
    const QS_HLSLEffectFile sparkGlow = SceneEffect(doc, EmbeddedEffect(u"spark_glow.fx", orv_reference_spark_glow_effect));
    const QS_HLSLEffectFile stagePicture =
        SceneEffect(doc, EmbeddedEffect(u"stage_picture.fx", orv_reference_stage_picture_effect));
    const QS_HLSLEffectFile plantEffect = SceneEffect(doc, EmbeddedEffect(u"plant.fx", orv_reference_plant_effect));
    // Used by both the fireworks and the falling stars. The dab below likewise serves the
    // fireflies and the air brush.
    const QS_ImageFileLink sparkPicture = doc.AddImageFile(Record(u"spark.bmp", SparkPicture()));
    const QS_ImageFileLink dabPicture = doc.AddImageFile(Record(u"dab.bmp", DabPicture()));

    // A wheel of warm rays of seeded random length, swinging slowly, added to the picture.
    auto raysSlide = GallerySlide(doc, picture, width, height, u"Radial rays");
    auto rays = std::make_unique<QS_RadialRays>();
    rays->name = u"Rays";
    rays->images.push_back(doc.AddImageFile(Record(u"ray.bmp", RayPicture())));
    rays->effectFile = blend;
    rays->blendMode.Assign(3);
    rays->centre.Load(D3DXVECTOR3(w * 0.5f, h * 0.3f, 0.0f));
    // Lengths are cut down to whole pixels: with h = 1440 a ray is 864 long and 86 wide.
    rays->rayLength.Load(unsigned(h * 0.6f));
    rays->rayWidth.Load(unsigned(h * 0.06f));
    rays->rayCount.Load(18);
    rays->randomRays.Load(1);
    // A fixed seed, so the uneven wheel is part of the scene's settings.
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
    // Straight up: 90 degrees, counted anticlockwise from the right.
    smoke->launchDirection.Load(90);
    smoke->launchDirection.spread.Load(18);
    smoke->originClock.Set(50);
    smoke->wind.Set(58);   // 16 pixels a second squared to the right
    smoke->primaryColor.color.Assign(0x00C8C8C8);
    smokeSlide->settingsA.push_back(std::move(smoke));
    show.slides.push_back(smokeSlide);

    // Two fireworks bursting in turn, gold and blue.
    auto fireSlide = GallerySlide(doc, picture, width, height, u"Fireworks");
    const QS_ImageFileLink& spark = sparkPicture;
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
    // At least 3 pixels, so that the core stays visible on pictures less than 375 high. With h =
    // 1440 it is 11.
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
    // The same letters as in the text above. Word, ids and loop count go together, so change them
    // as one.
    const char16_t* word = u"ORVESSA";
    // The two letters S share picture 235, so both lead to the same key in the map.
    const int glyphIds[] = {231, 232, 233, 234, 235, 235, 236};   // O R V E S S A
    // Seven cells of 44 are 308 wide, and starting 154 left of the middle centres them. The fourth
    // letter begins at w / 2 - 22, its cell halved by the middle line.
    const float advance = 44.0f, left = w * 0.5f - advance * 3.5f;
    for (int i = 0; i < 7; ++i) {
        const QS_ImageFileLink glyph(glyphIds[i], kLibrary);
        font->glyphImages.push_back(glyph);
        font->glyphMap.emplace(std::int16_t(word[i]), glyph.Key());
        font->origins.emplace_back(D3DXVECTOR3(left + advance * float(i), h * 0.3f - 32.0f, 0.0f));
    }
    fontSlide->settingsA.push_back(std::move(font));
    show.slides.push_back(fontSlide);

    // A flaring letter fading in and out in a fixed place, fireflies wandering over the
    // water and a leaf sailing to and fro along the shore, turned with its course.
    auto animSlide = GallerySlide(doc, picture, width, height, u"Static, Brownian and path animations");
    auto flare = std::make_unique<QS_StaticAnimation>();
    flare->name = u"Flaring letter";
    flare->images.push_back(QS_ImageFileLink(231, kLibrary));
    flare->libraryFrameSets = 1;
    flare->frameClock.Set(100);
    flare->primaryColor.color.Assign(0x00A0F0FF);
    const float fx = w * 0.75f, fy = h * 0.36f, fs = h * 0.05f;
    // The corners of this rectangle go down the left side first and then down the right: upper
    // left, lower left, upper right, lower right. The box is 1.5 fs wide and 2 fs high, 108 x 144
    // pixels at h = 1440.
    flare->rect.corners[0].Load(D3DXVECTOR3(fx - fs * 0.75f, fy - fs, 0.0f));
    flare->rect.corners[1].Load(D3DXVECTOR3(fx - fs * 0.75f, fy + fs, 0.0f));
    flare->rect.corners[2].Load(D3DXVECTOR3(fx + fs * 0.75f, fy - fs, 0.0f));
    flare->rect.corners[3].Load(D3DXVECTOR3(fx + fs * 0.75f, fy + fs, 0.0f));
    flare->timing.Ref() = kTimelineRandom;
    flare->timing.SetTimeLine(RandomTimeline(50, 150, 200, 80, 80));
    animSlide->settingsA.push_back(std::move(flare));
    auto flies = std::make_unique<QS_BrownAnimation>();
    flies->name = u"Fireflies";
    flies->images.push_back(dabPicture);
    flies->effectFile = stagePicture;
    flies->walkerCount.Load(24);
    flies->walkerScale.Set(30);
    flies->walkSpeed.Set(25);
    flies->retargetTime.Set(20);
    flies->steerTime.Set(40);
    flies->primaryColor.color.Assign(0x0060FFD0);
    // The same order as the flaring letter's rectangle, left side first. The region is a band over
    // the lower part of the picture.
    flies->region.corners[0].Load(D3DXVECTOR3(w * 0.1f, h * 0.6f, 0.0f));
    flies->region.corners[1].Load(D3DXVECTOR3(w * 0.1f, h * 0.9f, 0.0f));
    flies->region.corners[2].Load(D3DXVECTOR3(w * 0.9f, h * 0.6f, 0.0f));
    flies->region.corners[3].Load(D3DXVECTOR3(w * 0.9f, h * 0.9f, 0.0f));
    animSlide->settingsA.push_back(std::move(flies));
    auto leaf = std::make_unique<QS_PathAnimtion>();
    leaf->name = u"Leaf";
    leaf->images.push_back(QS_ImageFileLink(213, kLibrary));
    leaf->effectFile = stagePicture;
    leaf->spriteScale.Set(150);
    leaf->orientationMode.Load(1);
    leaf->moveClock.Set(40);   // 120 pixels a second
    // Clears whatever points the path starts with, so that the leaf follows just the four added
    // below.
    leaf->path.Points().clear();
    for (const D3DXVECTOR3& p : {D3DXVECTOR3(w * 0.1f, h * 0.55f, 0), D3DXVECTOR3(w * 0.35f, h * 0.5f, 0),
                                 D3DXVECTOR3(w * 0.6f, h * 0.56f, 0), D3DXVECTOR3(w * 0.9f, h * 0.5f, 0)})
        leaf->path.AddPoint(DX_SmartPnt(p), nullptr);
    animSlide->settingsA.push_back(std::move(leaf));
    show.slides.push_back(animSlide);

    // Dabs of warm paint sprayed in a ring round the middle, added to the picture.
    auto brushSlide = GallerySlide(doc, picture, width, height, u"Air brushes");
    auto brush = std::make_unique<QS_CustomAirBrush>();
    brush->name = u"Air brush";
    brush->brushImage = dabPicture;
    brush->effectFile = blend;
    brush->blendMode.Assign(3);
    brush->brushSize.Load(unsigned(h * 0.08f));
    brush->primaryColor.color.Assign(0x003090FF);
    for (int i = 0; i < 40; ++i) {
        // 40 steps of 0.157 make 6.28, one full turn, so the last dab stops a step short of the
        // first and none is doubled. The radius wavers between 0.17 and 0.23 of the height.
        const float a = float(i) * 0.157f, r = h * (0.2f + 0.03f * std::sin(float(i) * 1.7f));
        // Both axes use the radius taken from the height, which keeps the ring round on a wide
        // picture.
        brush->paintedParticles.emplace_back(D3DXVECTOR3(w * 0.5f + r * std::cos(a), h * 0.4f + r * std::sin(a), 0.0f));
        // This reference is good until the next emplace_back, which may move the particles, so it
        // is taken anew in each pass.
        GeneratorParticle& dab = brush->paintedParticles.back();
        // Sizes lie between 0.6 and 1.0, and alphas between 0.5 and 1.0.
        dab[Size] = 0.6f + 0.4f * std::fabs(std::sin(float(i) * 2.3f));
        dab[Alpha] = 0.5f + 0.5f * std::fabs(std::cos(float(i) * 0.9f));
    }
    brushSlide->settingsA.push_back(std::move(brush));
    show.slides.push_back(brushSlide);

    // Glints flashing on the water and stars twinkling in the sky.
    auto glintSlide = GallerySlide(doc, picture, width, height, u"Glints and twinkling stars");
    auto glints = std::make_unique<QS_Bling>();
    glints->name = u"Glints";
    // The halo comes first, with rays 3.84 pixels to each side, then the sharp glint with 1.6.
    glints->images.push_back(doc.AddImageFile(Record(u"glint_halo.bmp", GlintPicture(0.12f))));
    glints->images.push_back(doc.AddImageFile(Record(u"glint.bmp", GlintPicture(0.05f))));
    glints->effectFile = blend;
    glints->blendMode.Assign(1);
    glints->brushSize.Load(unsigned(h * 0.1f));
    glints->glintSpeed.Set(50);
    glints->growTime.Set(60);
    glints->shrinkTime.Set(90);
    glints->spinSpeed.Set(10);
    glints->primaryColor.color.Assign(0x00FFFFFF);
    glints->secondaryColor.color.Assign(0x00FFC080);
    for (int i = 0; i < 14; ++i) {
        // The glints run from 0.08 to 0.925 across, at heights between 0.58 and 0.70 of the
        // picture.
        glints->paintedParticles.emplace_back(
            D3DXVECTOR3(w * (0.08f + 0.065f * float(i)), h * (0.58f + 0.12f * std::fabs(std::sin(float(i) * 1.3f))), 0.0f));
        glints->paintedParticles.back()[Spare6] = 0.6f + 0.5f * std::fabs(std::sin(float(i) * 0.7f));
        glints->paintedParticles.back()[Spare9] = float(i) * 0.4f;
    }
    glintSlide->settingsA.push_back(std::move(glints));
    auto stars = std::make_unique<QS_TwinklingStars>();
    stars->name = u"Stars";
    stars->images.push_back(doc.AddImageFile(Record(u"star.bmp", GlintPicture(0.08f))));
    stars->brushSize.Load(unsigned(h * 0.012f));
    stars->primaryColor.color.Assign(0x00FFF0E0);
    for (int i = 0; i < 60; ++i) {
        // Stepping by the golden ratio and keeping the fraction spreads points evenly without a
        // visible grid: 0, 0.618, 0.236, 0.854. The factor 1.7 is needed because 0.381966 is 1 -
        // 0.618034. Without it v would be 1 - u, and the stars would lie on one slanting line.
        const float u = std::fmod(float(i) * 0.618034f, 1.0f), v = std::fmod(float(i) * 0.381966f * 1.7f, 1.0f);
        stars->paintedParticles.emplace_back(D3DXVECTOR3(w * u, h * (0.22f + 0.2f * v), 0.0f));
        // Sizes go 1, 2, 3 in turn.
        stars->paintedParticles.back()[Size] = 1.0f + float(i % 3);
        stars->paintedParticles.back()[Alpha] = 0.5f + 0.5f * std::fmod(float(i) * 0.77f, 1.0f);
    }
    glintSlide->settingsA.push_back(std::move(stars));
    show.slides.push_back(glintSlide);

    // A green curtain of strips along a bow across the sky, stretching, shimmering and
    // swaying, screened over the picture.
    auto auroraSlide = GallerySlide(doc, picture, width, height, u"Aurora");
    auto aurora = std::make_unique<QS_Aurora>();
    aurora->name = u"Aurora";
    aurora->images.push_back(doc.AddImageFile(Record(u"aurora.bmp", AuroraPicture())));
    aurora->effectFile = blend;
    aurora->blendMode.Assign(1);
    // Strips are 0.06 of the width but stand about 0.026 apart, so neighbours overlap and close
    // into one curtain.
    aurora->brushSize.Load(unsigned(w * 0.06f));
    aurora->stripHeight.Load(unsigned(h * 0.3f));
    aurora->stretchSpeed.Set(20);
    aurora->stretchAmount.Set(25);
    aurora->stretchWavelength.Set(3);
    aurora->shimmerSpeed.Set(50);
    aurora->shimmerAmount.Set(40);
    aurora->shimmerWavelength.Set(1);
    aurora->swaySpeed.Set(15);
    aurora->swayAmount.Set(unsigned(w * 0.02f));
    aurora->swayWavelength.Set(5);
    aurora->swayAngle.Load(0);
    aurora->primaryColor.color.Assign(0x0090FF60);
    for (int i = 0; i < 36; ++i) {
        // Divided by 35 and not 36, so that the last strip has u = 1 and the bow reaches its right
        // end.
        const float u = float(i) / 35.0f;
        // The sine covers nearly half a turn: the ends hang at 0.32 of the height and the middle
        // rises to 0.20.
        aurora->paintedParticles.emplace_back(D3DXVECTOR3(w * (0.05f + 0.9f * u), h * (0.32f - 0.12f * std::sin(u * 3.1f)), 0.0f));
        GeneratorParticle& strip = aurora->paintedParticles.back();
        // The squared sine keeps the size between 0.8 and 1.2.
        strip[Size] = 0.8f + 0.4f * std::sin(u * 9.0f) * std::sin(u * 9.0f);
        strip[Alpha] = 1.0f;
        // Strips tilt from -0.125 at the left end through 0 in the middle to 0.125 at the right,
        // fanning out along the bow.
        strip[Angle] = 0.25f * (u - 0.5f);
        // Holds the strip's number along the bow, so keep the strips in order when adding more.
        strip[Life] = float(i);
    }
    auroraSlide->settingsA.push_back(std::move(aurora));
    show.slides.push_back(auroraSlide);

    // Shooting stars crossing the sky from the upper right, trailing sparks.
    auto fallingSlide = GallerySlide(doc, picture, width, height, u"Falling stars");
    auto falling = std::make_unique<QS_FallingStars>();
    falling->name = u"Falling stars";
    // Four entries that hold the same link; the spark picture itself was added to the document
    // once.
    for (int i = 0; i < 4; ++i) falling->images.push_back(sparkPicture);
    falling->effectFile = sparkGlow;
    falling->region.corners[0].Load(D3DXVECTOR3(w * 0.3f, h * 0.02f, 0.0f));
    falling->region.corners[1].Load(D3DXVECTOR3(w * 0.3f, h * 0.25f, 0.0f));
    falling->region.corners[2].Load(D3DXVECTOR3(w * 0.98f, h * 0.02f, 0.0f));
    falling->region.corners[3].Load(D3DXVECTOR3(w * 0.98f, h * 0.25f, 0.0f));
    falling->speed.Set(50);
    falling->starSpeed.Set(60);      // 480 pixels a second
    falling->starRate.Set(75);       // one and a half a second
    // Counted like the smoke's direction, where 90 is up, 210 points left and downwards.
    falling->starDirection.Set(210);
    falling->starSize.Load(unsigned(h * 0.012f));
    falling->glowFactor.Set(75);
    falling->fadeInTime.Set(20);
    falling->holdTime.Set(60);
    falling->fadeOutTime.Set(40);
    falling->lifeTime.Set(60);
    falling->emissionRate.Set(20);
    falling->growth.Set(50);
    falling->startSpeed.Set(20);
    falling->emitting.Assign(1);
    falling->primaryColor.color.Assign(0x00FFFFFF);
    falling->secondaryColor.color.Assign(0x00FFB070);
    falling->secondaryColor.transparency.Set(40);
    fallingSlide->settingsA.push_back(std::move(falling));
    show.slides.push_back(fallingSlide);

    // Tufts of grass swaying in the wind on the near shore.
    auto plantSlide = GallerySlide(doc, picture, width, height, u"Plant");
    const QS_ImageFileLink tuft = doc.AddImageFile(Record(u"grass.bmp", PlantPicture()));
    for (int i = 0; i < 3; ++i) {
        auto plant = std::make_unique<QS_Plant>();
        plant->name = u"Plant";
        plant->images.push_back(tuft);
        plant->effectFile = plantEffect;
        // The tufts start at 0.08, 0.38 and 0.68 across and are 0.25 wide, which leaves gaps of
        // 0.05. Their feet stand at 0.78, 0.76 and 0.74 of the height.
        const float x0 = w * (0.08f + 0.3f * float(i)), foot = h * (0.78f - 0.02f * float(i));
        const float pw = w * 0.25f, ph = h * 0.32f;
        // The rectangle again goes down the left side first; corners 1 and 3 are the foot of the
        // tuft.
        plant->rect.corners[0].Load(D3DXVECTOR3(x0, foot - ph, 0.0f));
        plant->rect.corners[1].Load(D3DXVECTOR3(x0, foot, 0.0f));
        plant->rect.corners[2].Load(D3DXVECTOR3(x0 + pw, foot - ph, 0.0f));
        plant->rect.corners[3].Load(D3DXVECTOR3(x0 + pw, foot, 0.0f));
        plant->timeClock.Set(50);
        // 12, 15 and 18, so that the tufts do not sway in step.
        plant->frequency.Set(12 + 3 * unsigned(i));
        plant->wMagnitude.Set(150);
        plant->bMagnitude.Set(40);
        plantSlide->settingsA.push_back(std::move(plant));
    }
    show.slides.push_back(plantSlide);
}

std::vector<BYTE> BuildGeneratorsGallery(const EmbeddedFileRecord& picture, UINT width, UINT height) {
    QS_DocResManager doc;
    KZI_DocResManager* previous = DocResManagerSlot::Get();
    // Set before the show is made, so that code asking the slot for the current manager while the
    // slides are built and written gets this document.
    DocResManagerSlot::Set(&doc);
    // Declared after doc and so destroyed before it, which keeps the document alive as long as the
    // slides that link into it.
    QS_SlideShow_Light show;
    AddGeneratorsGallerySlides(show, doc, picture, width, height);
    std::vector<BYTE> scene = WriteSceneToMemory(show, doc);
    // doc ends with this function, so the slot must go back to the caller's manager once the scene
    // is written. The returned bytes stand on their own.
    DocResManagerSlot::Set(previous);
    return scene;
}
