/*
 * Draws small sprite pictures in memory from formulas and builds six slides that show them as
 * animated items over one background picture. Each picture function hands a colour formula to
 * TgaPicture; the slide functions wrap the bytes in a record, embed it in the document and give
 * the resulting link to their items. A slide joins the show before it has any items, and items are
 * then moved into its settingsA list, so an item must be fully set up before its move. Sizes and
 * positions derive from the width and height passed in, which should therefore be the background
 * picture's own pixel size.
 */
#include "tools/demo-scene/sprite_item_slides.h"

#include <algorithm>
#include <cmath>

#include "core/timing/timing.h"
#include "sprites/creature_sprites.h"
#include "sprites/flow_sprites.h"
#include "sprites/fog.h"
#include "sprites/glowing_discharge.h"
#include "sprites/light_sprites.h"
#include "sprites/static_sprites.h"

namespace {

constexpr float kPi = 3.14159265f;

float Clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// Packs fractions into 0xAARRGGBB. Clamping comes first, so a sum above 1 saturates instead of
// spilling into the neighbouring byte, and adding 0.5 rounds to the nearest step: 0.5 gives 128.
// Item colours use the opposite byte order, 0x00BBGGRR, so the two kinds of value can't be
// swapped.
std::uint32_t Argb(float a, float r, float g, float b) {
    auto c = [](float v) { return std::uint32_t(Clamp01(v) * 255.0f + 0.5f); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// Distance from p to the segment a-b.
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    const float len2 = dx * dx + dy * dy;
    // t is how far along a-b the point projects; clamping it makes points beyond an end measure to
    // that end. A segment of zero length would divide by zero, so it takes t = 0 and the distance
    // to a.
    const float t = len2 > 0.0f ? Clamp01(((px - ax) * dx + (py - ay) * dy) / len2) : 0.0f;
    const float ex = ax + t * dx - px, ey = ay + t * dy - py;
    return std::sqrt(ex * ex + ey * ey);
}

// A repeatable fraction in [0, 1) for an integer.
float Hash(int i) {
    std::uint32_t h = std::uint32_t(i) * 2654435761u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    // Only the low 16 bits are kept, which a float holds exactly, so the largest result is
    // 65535/65536 and 1 is never reached.
    return float(h & 0xFFFF) / 65536.0f;
}

EmbeddedFileRecord Record(const char16_t* name, const std::vector<BYTE>& bytes) {
    EmbeddedFileRecord record(name);
    record.SetData(bytes.data(), bytes.size());
    return record;
}

// Returns a reference to the slide already stored in the show, so callers add their items to it in
// place. The camera area is set from the same width and height from which the callers work out
// item sizes and anchor points.
QS_SlideContainer& NewSlide(QS_SlideShow_Light& show, QS_DocResManager& doc, const EmbeddedFileRecord& picture,
                            UINT width, UINT height, const char16_t* name) {
    QS_SafePtr<QS_SlideContainer> slide(new QS_SlideContainer());
    slide->name.Load(kzi_string(name));
    slide->background = QS_SafePtr<QS_2D_Light>(new QS_2D_Light());
    slide->background->pictureLink = doc.AddImageFile(picture);
    slide->background->Camera().SetAreaFromPicture(width, height);
    slide->display.Assign(12.0f);
    show.slides.push_back(slide);
    return *show.slides.back();
}

// The sprite settings every gallery item sets.
template <class Item>
std::unique_ptr<Item> Sprites(const char16_t* name, const QS_ImageFileLink& picture, unsigned count, unsigned size,
                              COLORREF colour) {
    // Callers set whatever is special to the item type afterwards, while they still hold the
    // pointer. Anything not set here or there keeps the value its constructor gave it.
    auto item = std::make_unique<Item>();
    item->name = name;
    item->Image = picture;
    item->Count.Set(count);
    item->Size.Set(size);
    item->Color.Set(colour);
    return item;
}

// The argument order is left, right, top, bottom, not the left, top, right, bottom of a Windows
// RECT. Swapped values would still compile, since all four are floats.
void Rectangle(QS_ViewObjCtrl& item, float left, float right, float top, float bottom) {
    item.LeftFraction = left, item.RightFraction = right;
    item.TopFraction = top, item.BottomFraction = bottom;
}

// Fading in and out for ever: off for the given hundredths, on for some seconds.
KZI_RandomTimeLine* Flicker(unsigned offMin, unsigned offMax, unsigned onMin, unsigned onMax, unsigned fade) {
    // The caller takes the raw pointer and hands it to an item's SetTimeLine; nothing here frees
    // it. Range A is the time off and range B the time on, and an equal minimum and maximum give a
    // fixed length. The fade is in hundredths too, so 150 is a second and a half.
    auto* random = new KZI_RandomTimeLine;
    random->settings.rangeA.minimum.Assign(offMin);
    random->settings.rangeA.maximum.Assign(offMax);
    random->settings.rangeB.minimum.Assign(onMin);
    random->settings.rangeB.maximum.Assign(onMax);
    random->settings.fadeIn.Set(fade);
    random->settings.fadeOut.Set(fade);
    return random;
}

}  // namespace

// Writes an 18-byte header and then four bytes per pixel, row by row from the top; a 64 x 256
// picture takes 18 + 65536 = 65554 bytes. Both sizes must be at least 1, because the pixel pointer
// needs a byte after the header, and at most 65535 to fit their two header bytes.
std::vector<BYTE> TgaPicture(int w, int h, const std::function<std::uint32_t(int, int)>& colour) {
    std::vector<BYTE> b(18 + size_t(w) * size_t(h) * 4, 0);
    b[2] = 2;   // uncompressed true colour
    b[12] = BYTE(w), b[13] = BYTE(w >> 8);
    b[14] = BYTE(h), b[15] = BYTE(h >> 8);
    b[16] = 32;
    b[17] = 0x28;   // 8 alpha bits, first row at the top
    BYTE* p = &b[18];
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, p += 4) {
            // Taking the lowest byte first turns 0xAARRGGBB into the blue, green, red, alpha order
            // that TGA stores.
            const std::uint32_t c = colour(x, y);
            p[0] = BYTE(c), p[1] = BYTE(c >> 8), p[2] = BYTE(c >> 16), p[3] = BYTE(c >> 24);
        }
    return b;
}

std::vector<BYTE> RayPicture() {
    return TgaPicture(64, 256, [](int x, int y) {
        // Runs from about -1 to 1 over the width. The added half pixel samples pixel centres, so
        // columns 31 and 32 lie equally far from the middle and the ray is symmetrical.
        const float across = (float(x) + 0.5f - 32.0f) / 32.0f;
        const float along = (float(y) + 0.5f) / 256.0f;
        // Fades in over the first sixth of the length and out over the last third, so neither end
        // of the ray shows a hard cut.
        const float fade = Clamp01(along * 6.0f) * Clamp01((1.0f - along) * 3.0f);
        return Argb(std::exp(-across * across * 6.0f) * fade, 1.0f, 0.97f, 0.85f);
    });
}

std::vector<BYTE> SparklePicture() {
    return TgaPicture(64, 64, [](int x, int y) {
        const float dx = float(x) + 0.5f - 32.0f, dy = float(y) + 0.5f - 32.0f;
        const float core = std::exp(-(dx * dx + dy * dy) / 30.0f);
        // Each arm falls off slowly along its axis and quickly across it, which makes a
        // four-pointed star. Near the centre core and arms add up to well over 1, and Argb clamps
        // that to a solid white middle.
        const float arms = std::exp(-std::fabs(dx) * 0.15f) * std::exp(-dy * dy / 2.0f) +
                           std::exp(-std::fabs(dy) * 0.15f) * std::exp(-dx * dx / 2.0f);
        return Argb(core + 0.8f * arms, 1.0f, 1.0f, 1.0f);
    });
}

std::vector<BYTE> FishPicture() {
    return TgaPicture(128, 64, [](int x, int y) {
        const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
        // The body is an ellipse around (72, 32) with half axes 46 and 20, so it spans x 26 to
        // 118. The tail ends at x 32, and this overlap joins the two without a gap.
        const float bx = (fx - 72.0f) / 46.0f, by = (fy - 32.0f) / 20.0f;
        const bool body = bx * bx + by * by <= 1.0f;
        // The tail: a triangle opening to the left behind the body.
        const bool tail = fx >= 8.0f && fx <= 32.0f && std::fabs(fy - 32.0f) <= (32.0f - fx) * 0.8f + 2.0f;
        const float ex = fx - 100.0f, ey = fy - 27.0f;
        // The eye is tested before anything else, as it lies inside the body and would otherwise
        // be painted over in the body colour.
        if (ex * ex + ey * ey <= 9.0f) return Argb(1.0f, 0.05f, 0.05f, 0.1f);
        if (!body && !tail) return 0u;
        const bool stripe = std::fabs(fx - 60.0f) < 5.0f && body;
        // by is about -1 at the back and 1 at the belly, so green goes from 0.7 down to 0.3 and
        // the fish shades from yellow-orange to a deeper red-orange.
        return stripe ? Argb(1.0f, 1.0f, 1.0f, 1.0f) : Argb(1.0f, 1.0f, 0.5f - 0.2f * by, 0.1f);
    });
}

std::vector<BYTE> GhostPicture() {
    return TgaPicture(96, 128, [](int x, int y) {
        const float fx = float(x) + 0.5f - 48.0f, fy = float(y) + 0.5f;
        // Above y 48 this is the distance from the centre of the head, below it the distance from
        // the middle line. Both equal |fx| at y 48, so the round head of radius 40 runs into
        // straight sides without a step.
        const float dome = fy < 48.0f ? std::sqrt(fx * fx + (fy - 48.0f) * (fy - 48.0f)) : std::fabs(fx);
        // Three full waves over the 96 columns, moving the lower edge between y 104 and 120.
        const float hem = 112.0f + 8.0f * std::sin((fx + 48.0f) / 96.0f * 6.0f * kPi);
        if (dome > 40.0f || fy > hem) return 0u;
        for (float eye : {-14.0f, 14.0f}) {
            const float ex = fx - eye, ey = fy - 44.0f;
            // The eyes are ellipses 5 wide and 8 high from their centres. Returning here keeps
            // them clear of the soft edge worked out below.
            if (ex * ex / 25.0f + ey * ey / 64.0f <= 1.0f) return Argb(0.9f, 0.1f, 0.1f, 0.2f);
        }
        // The outer 8 pixels of the head and sides fade out: at a distance of 36 the edge is 0.5
        // and the alpha 0.425. The hem has no such fade and stays sharp.
        const float edge = Clamp01((40.0f - dome) / 8.0f);
        return Argb(0.85f * edge, 0.95f, 0.97f, 1.0f);
    });
}

std::vector<BYTE> BirdPicture() {
    return TgaPicture(128, 64, [](int x, int y) {
        const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
        const float from = std::fabs(fx - 64.0f) / 60.0f;   // 0 at the body, 1 at a wing tip
        if (from > 1.0f) return 0u;
        // The middle line of the wing starts at y 36 by the body, arches up to y 17 halfway out
        // and drops to y 42 at the tip.
        const float wing = 36.0f - 22.0f * std::sin(kPi * from) + 6.0f * from;
        const float thick = 6.0f * (1.0f - from) + 1.5f;
        const float body = ((fx - 64.0f) * (fx - 64.0f)) / 64.0f + ((fy - 38.0f) * (fy - 38.0f)) / 25.0f;
        // A pixel is kept if it lies in the wing or in the body, an ellipse with half axes 8 and 5
        // around (64, 38). The wing's half thickness shrinks from 7.5 to 1.5 towards the tip.
        if (std::fabs(fy - wing) > thick && body > 1.0f) return 0u;
        return Argb(1.0f, 0.85f, 0.86f, 0.9f);   // gulls in the moonlight
    });
}

std::vector<BYTE> RainStreakPicture() {
    return TgaPicture(8, 64, [](int x, int y) {
        const float across = (float(x) + 0.5f - 4.0f) / 2.0f;
        const float along = (float(y) + 0.5f) / 64.0f;
        // The alpha rises from a fifth at the top to full at the bottom, so the drop has a bright
        // lower end and a faint trail above it.
        return Argb(std::exp(-across * across) * (0.2f + 0.8f * along), 0.8f, 0.9f, 1.0f);
    });
}

std::vector<BYTE> FogWispPicture() {
    return TgaPicture(256, 256, [](int x, int y) {
        const float fx = (float(x) + 0.5f) / 128.0f - 1.0f, fy = (float(y) + 0.5f) / 128.0f - 1.0f;
        const float r = std::sqrt(fx * fx + fy * fy);
        // The nested sines bend the bands so that they don't look like a regular grid. The sum
        // stays between 0.2 and 1, so the billows thin the fog but never cut a hole in it.
        const float billow = 0.6f + 0.2f * std::sin(fx * 7.0f + std::sin(fy * 5.0f) * 1.5f) +
                             0.2f * std::sin(fy * 9.0f + std::sin(fx * 4.0f) * 2.0f);
        // Zero from the inscribed circle outwards, so the corners are clear and the square outline
        // can't show where wisps overlap. Squaring it below lets the rim fade out gently.
        const float falloff = Clamp01(1.0f - r);
        return Argb(0.95f * falloff * falloff * billow, 0.92f, 0.94f, 0.96f);
    });
}

std::vector<BYTE> FlowerPicture() {
    return TgaPicture(64, 128, [](int x, int y) {
        const float fx = float(x) + 0.5f - 32.0f, fy = float(y) + 0.5f - 30.0f;
        const float r = std::sqrt(fx * fx + fy * fy);
        if (r <= 6.0f) return Argb(1.0f, 1.0f, 0.85f, 0.1f);
        // Five petals, with a radius swinging between 7 and 23. The smallest is still larger than
        // the yellow centre's 6, so pink surrounds the centre on all sides.
        const float petal = 15.0f + 8.0f * std::cos(5.0f * std::atan2(fy, fx));
        if (r <= petal) return Argb(1.0f, 0.95f, 0.3f, 0.55f);
        const float stem = 1.8f + 0.5f * float(y) / 128.0f;
        // Tested after the petals, so the blossom covers the top of the stem. Straight down the
        // petals reach about 15 pixels, to y 45, while the stem starts at y 41, so no gap shows
        // between them.
        if (y > 40 && std::fabs(fx - 2.0f * std::sin(float(y) / 30.0f)) <= stem) return Argb(1.0f, 0.2f, 0.6f, 0.15f);
        return 0u;
    });
}

std::vector<BYTE> GrassBladePicture() {
    return TgaPicture(16, 128, [](int x, int y) {
        const float up = 1.0f - (float(y) + 0.5f) / 128.0f;   // 0 at the foot, 1 at the tip
        // The blade leans up to 3 pixels to the right, mostly near the tip because up is squared.
        // Its half width shrinks from 4.8 at the foot to 0.3 at the tip.
        const float centre = 8.0f + 3.0f * up * up;
        const float half = 4.5f * (1.0f - up) + 0.3f;
        if (std::fabs(float(x) + 0.5f - centre) > half) return 0u;
        return Argb(1.0f, 0.2f + 0.3f * up, 0.45f + 0.35f * up, 0.1f);
    });
}

std::vector<BYTE> SparkStripPicture() {
    return TgaPicture(256, 64, [](int x, int y) {
        const int frame = x / 64;
        const float fx = float(x % 64) + 0.5f, fy = float(y) + 0.5f;
        float d = 1e9f;
        float px = 32.0f, py = 2.0f;
        for (int i = 1; i <= 6; ++i) {
            // The joints are worked out again for every pixel, so they must come from a repeatable
            // hash. A step of 16 per frame keeps the inputs of different frames apart, as i goes
            // only to 6. Inner joints stray up to 18 pixels sideways, while the last has a range
            // of 0 and ends each spark at (32, 62).
            const float nx = 32.0f + (Hash(frame * 16 + i) - 0.5f) * (i == 6 ? 0.0f : 36.0f);
            const float ny = 2.0f + 10.0f * float(i);
            d = std::min(d, SegmentDistance(fx, fy, px, py, nx, ny));
            px = nx, py = ny;
        }
        // A thin core inside a wide, weaker halo: 3 pixels away the core is down to about 0.01 and
        // the halo still gives 0.37. Joints stay at least 14 pixels from the frame's sides, where
        // the halo rounds to nothing, so the glow isn't cut off between frames.
        const float core = std::exp(-d * d / 2.0f), halo = 0.5f * std::exp(-d * d / 30.0f);
        return Argb(std::max(core, halo), 0.7f + 0.3f * core, 0.8f + 0.2f * core, 1.0f);
    });
}

QS_SlideContainer& AddLightSpritesSlide(QS_SlideShow_Light& show, QS_DocResManager& doc,
                                        const EmbeddedFileRecord& picture, UINT width, UINT height) {
    QS_SlideContainer& slide = NewSlide(show, doc, picture, width, height, u"God rays, sparkles and flashes");
    const QS_ImageFileLink ray = doc.AddImageFile(Record(u"ray.tga", RayPicture()));
    // Embedded once and shared by the sparkles and the flashes below.
    const QS_ImageFileLink sparkle = doc.AddImageFile(Record(u"sparkle.tga", SparklePicture()));
    // Colours are COLORREFs, 0x00BBGGRR.
    auto rays = Sprites<QS_GodRayConstructor>(u"God rays", ray, 6, width / 8, 0x0090E0FF);
    rays->BlendMode.Set(1);
    rays->PulseRate = 0.25f;
    rays->AlphaMin = 0.15f;
    rays->AlphaMax = 0.7f;
    rays->RayAngle.Set(75);
    auto sparkles = Sprites<QS_SparkleConstructor>(u"Sparkles", sparkle, 40, height / 8, 0x00FFF0E0);
    sparkles->BlendMode.Set(1);
    sparkles->PulseRate = 0.8f;
    sparkles->SizeMin = 0.5f;
    Rectangle(*sparkles, 0.1f, 0.9f, 0.5f, 0.95f);
    auto flashes = Sprites<QS_LightingConstructor>(u"Flashes", sparkle, 3, height / 2, 0x00FFE0C0);
    flashes->MinDelay.Set(50);
    flashes->MaxDelay.Set(250);
    Rectangle(*flashes, 0.0f, 1.0f, 0.0f, 0.5f);
    flashes->timing.Ref() = 1;
    // No time off, no fade and a fixed second on, so this time line adds no gaps of its own to the
    // delays set above.
    flashes->timing.SetTimeLine(Flicker(0, 0, 100, 100, 0));
    slide.settingsA.push_back(std::move(rays));
    slide.settingsA.push_back(std::move(sparkles));
    slide.settingsA.push_back(std::move(flashes));
    return slide;
}

QS_SlideContainer& AddCreaturesSlide(QS_SlideShow_Light& show, QS_DocResManager& doc,
                                     const EmbeddedFileRecord& picture, UINT width, UINT height) {
    QS_SlideContainer& slide = NewSlide(show, doc, picture, width, height, u"Fish, ghosts and birds");
    auto fish = Sprites<QS_FishConstructor>(u"Fish", doc.AddImageFile(Record(u"fish.tga", FishPicture())), 8,
                                            height / 10, 0x00FFFFFF);
    fish->SizeMin = 0.6f;
    Rectangle(*fish, 0.05f, 0.95f, 0.6f, 0.95f);
    auto ghosts = Sprites<QS_GhostConstructor>(u"Ghosts", doc.AddImageFile(Record(u"ghost.tga", GhostPicture())),
                                               3, height / 6, 0x00FFFFFF);
    ghosts->timing.Ref() = 1;
    // Off for 0.5 to 1.5 seconds, on for 2 to 4, with 1.5 seconds for each fade.
    ghosts->timing.SetTimeLine(Flicker(50, 150, 200, 400, 150));
    Rectangle(*ghosts, 0.1f, 0.9f, 0.25f, 0.7f);
    auto birds = Sprites<QS_BirdConstructor>(u"Birds", doc.AddImageFile(Record(u"bird.tga", BirdPicture())), 6,
                                             height / 9, 0x00FFFFFF);
    birds->MaxSpeedX = 120.0f;
    birds->MaxSpeedY = 30.0f;
    birds->SizeMin = 0.7f;
    Rectangle(*birds, 0.0f, 1.0f, 0.02f, 0.35f);
    slide.settingsA.push_back(std::move(fish));
    slide.settingsA.push_back(std::move(ghosts));
    slide.settingsA.push_back(std::move(birds));
    return slide;
}

QS_SlideContainer& AddFlowAndRainSlide(QS_SlideShow_Light& show, QS_DocResManager& doc,
                                       const EmbeddedFileRecord& picture, UINT width, UINT height) {
    QS_SlideContainer& slide = NewSlide(show, doc, picture, width, height, u"Flow and rain");
    // Sparkles drifting to the right with a sway, fading out at the right and in at the left.
    auto flow = Sprites<QS_FlowConstructor>(u"Drift", doc.AddImageFile(Record(u"drift.tga", SparklePicture())), 30,
                                            height / 10, 0x00C0FFFF);
    flow->BlendMode.Set(1);
    // The length is set before the angle here, and the rain below keeps the same order.
    flow->FlowLength = float(height) / 10.0f;
    flow->FlowAngle.Set(10);
    flow->SwaySpeed.Set(15);
    flow->SwayRate.Set(4);
    flow->RightEdge.FadeOutTime.Set(600);
    flow->RightEdge.FadeInTime.Set(600);
    flow->TopEdge.EdgeMode.Set(1);   // glances off the top
    Rectangle(*flow, 0.0f, 1.0f, 0.05f, 0.5f);
    auto rain = Sprites<QS_RainConstructor>(u"Rain", doc.AddImageFile(Record(u"rain.tga", RainStreakPicture())), 250,
                                            height / 16, 0x00FFE8D8);
    rain->FlowLength = float(height);
    // Runs the angle handler by hand with the angle left as it is. It must follow the line that
    // sets FlowLength, so that the handler sees the new length.
    QS_FlowConstructor::OnAngleChanged(rain.get(), rain->FlowAngle.Get());
    rain->PulseRate = 0.5f;
    rain->AlphaMin = 0.3f;
    rain->Transparency.Set(30);
    slide.settingsA.push_back(std::move(flow));
    slide.settingsA.push_back(std::move(rain));
    return slide;
}

QS_SlideContainer& AddFogSlide(QS_SlideShow_Light& show, QS_DocResManager& doc, const EmbeddedFileRecord& picture,
                               UINT width, UINT height) {
    QS_SlideContainer& slide = NewSlide(show, doc, picture, width, height, u"Fog");
    // The size multiplies before it divides, since 2 / 3 alone is 0 in integers: a height of 768
    // gives 512.
    auto fog = Sprites<QS_FogConstructor>(u"Fog", doc.AddImageFile(Record(u"fog.tga", FogWispPicture())), 7,
                                          height * 2 / 3, 0x00F0EEE8);
    fog->PulseRate = 0.15f;
    fog->Transparency.Set(25);
    fog->DriftX = float(width) / 40.0f;
    fog->DriftY = 8.0f;
    fog->SizeMin = 0.7f;
    fog->SizeMax = 1.2f;
    Rectangle(*fog, 0.0f, 1.0f, 0.45f, 1.0f);
    slide.settingsA.push_back(std::move(fog));
    return slide;
}

QS_SlideContainer& AddSpritesInPlaceSlide(QS_SlideShow_Light& show, QS_DocResManager& doc,
                                          const EmbeddedFileRecord& picture, UINT width, UINT height) {
    QS_SlideContainer& slide = NewSlide(show, doc, picture, width, height, u"Sprites in place");
    // One embedded picture serves the still flower and the three swaying ones.
    const QS_ImageFileLink flowerPicture = doc.AddImageFile(Record(u"flower.tga", FlowerPicture()));
    const int w = int(width), h = int(height);
    // A tilted flower as a plain static object.
    auto still = Sprites<QS_StatObjConstructor>(u"Still flower", flowerPicture, 1, height / 5, 0x00FFFFFF);
    still->AnchorX().Load(w / 8);
    still->AnchorY().Load(h / 3);
    still->SpinAngle.Set(20);
    slide.settingsA.push_back(std::move(still));
    auto spark = Sprites<QS_DischargeConstructor>(u"Spark", doc.AddImageFile(Record(u"spark.tga", SparkStripPicture())),
                                                  1, height / 4, 0x00FFFFFF);
    spark->FrameStrip = true;
    // Must match the strip, which is 256 pixels wide with 64 for each frame.
    spark->FrameCount = 4;
    spark->FrameRate = 12.0f;
    spark->BlendMode.Set(1);
    spark->AnchorX().Load(w * 7 / 8);
    spark->AnchorY().Load(h / 4);
    slide.settingsA.push_back(std::move(spark));
    for (int i = 0; i < 3; ++i) {
        auto flower = Sprites<QS_FlowerConstructor>(u"Flower", flowerPicture, 1, height / 6, 0x00FFFFFF);
        flower->SwayAmplitude = 6.0f;
        // Speeds of 100, 130 and 160, so the three flowers don't sway in step.
        flower->AnimSpeed.Set(100 + 30 * unsigned(i));
        // Places the flowers at 3, 5 and 7 tenths of the width; multiplying first keeps the
        // integer division from losing the fraction.
        flower->AnchorX().Load(w * (3 + 2 * i) / 10);
        // h / 5 is the size of the grass below and h / 12 half the size of a flower, so both terms
        // should change along with those sizes. A height of 600 gives 600 - 120 - 50 = 430.
        flower->AnchorY().Load(h - h / 5 - h / 12);
        slide.settingsA.push_back(std::move(flower));
    }
    auto grass = Sprites<QS_GrassConstructor>(u"Grass", doc.AddImageFile(Record(u"grass.tga", GrassBladePicture())),
                                              90, height / 5, 0x00FFFFFF);
    grass->SwayAmplitude = 8.0f;
    grass->SizeMin = 0.5f;
    slide.settingsA.push_back(std::move(grass));
    return slide;
}

QS_SlideContainer& AddGlowingDischargeSlide(QS_SlideShow_Light& show, QS_DocResManager& doc,
                                            const EmbeddedFileRecord& picture, UINT width, UINT height) {
    QS_SlideContainer& slide = NewSlide(show, doc, picture, width, height, u"Glowing discharge");
    const float w = float(width), h = float(height);
    // The library's effect and pictures, by the default links.
    auto blue = std::make_unique<QS_DischargeFXConstructor>();
    blue->name = u"Discharge";
    blue->Count.Set(10);
    blue->Size.Set(height / 16);
    // The points are fractions of the picture: at 1000 x 600 this discharge runs from (120, 180)
    // to (880, 270).
    blue->StartPoint.Load(D3DXVECTOR3(w * 0.12f, h * 0.3f, 0.0f));
    blue->EndPoint.Load(D3DXVECTOR3(w * 0.88f, h * 0.45f, 0.0f));
    auto orange = std::make_unique<QS_DischargeFXConstructor>();
    orange->name = u"Discharge";
    orange->Count.Set(7);
    orange->Size.Set(height / 12);
    orange->ImageChoice.Set(0);
    orange->Color.Set(0x00C0E0FF);
    // Red is the low byte of a COLORREF, so this is full red with some green and no blue: orange.
    orange->GlowColor.Set(0x000060FF);
    orange->Jitter.Set(80);
    orange->StartPoint.Load(D3DXVECTOR3(w * 0.3f, h * 0.6f, 0.0f));
    orange->EndPoint.Load(D3DXVECTOR3(w * 0.6f, h * 0.92f, 0.0f));
    slide.settingsA.push_back(std::move(blue));
    slide.settingsA.push_back(std::move(orange));
    return slide;
}

void AddSpriteItemSlides(QS_SlideShow_Light& show, QS_DocResManager& doc, const EmbeddedFileRecord& picture,
                         UINT width, UINT height) {
    // Each call appends to the show, so the order of the calls is the order of the slides.
    AddLightSpritesSlide(show, doc, picture, width, height);
    AddCreaturesSlide(show, doc, picture, width, height);
    AddFlowAndRainSlide(show, doc, picture, width, height);
    AddFogSlide(show, doc, picture, width, height);
    AddSpritesInPlaceSlide(show, doc, picture, width, height);
    AddGlowingDischargeSlide(show, doc, picture, width, height);
}
