/*
 * Paints pictures pixel by pixel and saves them as JPEG or PNG. A drawing function walks over a
 * canvas, turns the pixel into fractions u (left to right) and v (top to bottom), and works out
 * one colour by laying layers over each other from back to front, so the order of the steps
 * decides what hides what. Shapes come from fixed constants, seeded noise and a hash, with no
 * random state, so the same size gives the same picture. The finished pixels are moved out of the
 * canvas as a Picture, which the writers hand to stb_image_write.
 */
#include "pictures.h"

#include <algorithm>
#include <cmath>

#include <stb_image_write.h>
#include <stb_perlin.h>

namespace {

// Linear channel values, nominally 0..1; they may overshoot while layers are mixed, and are
// clamped when stored.
struct Rgb {
    float r, g, b;
};

// The clamp lets callers pass a plain ramp as t without limiting it: past either end the result
// stays at a or b.
Rgb Mix(Rgb a, Rgb b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// An S-shaped step from 0 at e0 to 1 at e1. With e0 above e1 it falls instead: Smooth(0.045, 0.04,
// d) is 1 up to d = 0.04 and 0 from 0.045. The two edges must differ, as their difference is the
// divisor.
float Smooth(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Sums octaves of gradient noise, halving the strength each time, so the result swings around 0
// and callers shift it where they need 0..1. The factor just off 2 and the shifted third
// coordinate keep the octaves' lattice points, where such noise is zero, from lining up.
float Fbm(float x, float y, int octaves, int seed) {
    float sum = 0, amp = 0.5f, freq = 1;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * stb_perlin_noise3_seed(x * freq, y * freq, 0.37f * i, 0, 0, 0, seed);
        freq *= 2.03f;
        amp *= 0.5f;
    }
    return sum;
}

// A small integer hash for star placement: repeatable on every machine.
std::uint32_t Hash(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Owns the picture while it is drawn. Coordinates are not checked, so callers must stay within the
// size given to the constructor.
class Canvas {
public:
    Canvas(int w, int h) { pic_.width = w; pic_.height = h; pic_.rgb.resize(size_t(w) * h * 3); }
    void Set(int x, int y, Rgb c) {
        auto* p = &pic_.rgb[(size_t(y) * pic_.width + x) * 3];
        // Clamping comes before the cast because converting an out-of-range float to a byte is
        // undefined; adding 0.5 rounds, so 0.5 becomes 128.
        p[0] = static_cast<std::uint8_t>(std::clamp(c.r, 0.0f, 1.0f) * 255.0f + 0.5f);
        p[1] = static_cast<std::uint8_t>(std::clamp(c.g, 0.0f, 1.0f) * 255.0f + 0.5f);
        p[2] = static_cast<std::uint8_t>(std::clamp(c.b, 0.0f, 1.0f) * 255.0f + 0.5f);
    }
    // Moves the pixels out without copying them, so the canvas must not be drawn on afterwards.
    Picture Take() { return std::move(pic_); }

private:
    Picture pic_;
};

// Height of a mountain ridge (0 top .. 1 bottom) at horizontal position u.
float Ridge(float u, float base, float amplitude, float scale, int seed) {
    // Subtracted because v grows downwards. With base 0.62, amplitude 0.22 and noise 0 the crest
    // lies at 0.51.
    return base - amplitude * (0.5f + Fbm(u * scale, 0.5f, 6, seed));
}

}  // namespace

Picture DrawSunsetMountains(int width, int height) {
    Canvas c(width, height);
    const Rgb zenith{0.10f, 0.12f, 0.32f}, mid{0.75f, 0.35f, 0.35f}, horizon{1.0f, 0.72f, 0.38f};
    const float sunX = 0.62f, sunY = 0.56f;
    const Rgb ridgeColors[3] = {{0.42f, 0.25f, 0.36f}, {0.25f, 0.14f, 0.25f}, {0.10f, 0.06f, 0.12f}};
    for (int y = 0; y < height; ++y) {
        const float v = float(y) / height;
        for (int x = 0; x < width; ++x) {
            const float u = float(x) / width;
            // Two ramps joined at v = 0.35; the lower one reaches the horizon colour at 0.60 and
            // holds it from there.
            Rgb sky = v < 0.35f ? Mix(zenith, mid, v / 0.35f) : Mix(mid, horizon, (v - 0.35f) / 0.25f);
            // Scaling by the aspect ratio measures both distances in picture heights, which keeps
            // the sun round in a wide picture.
            const float dx = (u - sunX) * width / height, dy = v - sunY;
            const float d = std::sqrt(dx * dx + dy * dy);
            sky = Mix(sky, Rgb{1.0f, 0.9f, 0.6f}, 0.6f * std::exp(-d * 9.0f));
            if (d < 0.045f) sky = Mix(sky, Rgb{1.0f, 0.97f, 0.85f}, Smooth(0.045f, 0.04f, d));
            // thin clouds lit from below
            const float cloud = Smooth(0.05f, 0.35f, Fbm(u * 3.0f, v * 9.0f, 5, 7)) * Smooth(0.55f, 0.2f, v);
            // The noise runs three times faster in v than in u, which stretches the clouds
            // sideways; they are gone below v = 0.55.
            sky = Mix(sky, Rgb{1.0f, 0.55f, 0.45f}, cloud * 0.55f);
            Rgb color = sky;
            // Far to near: bases at 0.62, 0.74 and 0.86 with shrinking amplitude, so a nearer
            // ridge paints over the one behind.
            for (int i = 0; i < 3; ++i) {
                const float ridge = Ridge(u, 0.62f + 0.12f * i, 0.22f - 0.04f * i, 2.5f + i * 1.7f, 11 + i);
                if (v > ridge) {
                    const float haze = std::clamp((v - ridge) * 2.0f, 0.0f, 1.0f);
                    // The horizon tint is strongest at the crest and fades out half a picture
                    // height below it. It starts at 25 % on the farthest ridge and 9 % on the
                    // nearest, which reads as distance.
                    color = Mix(ridgeColors[i], Mix(ridgeColors[i], horizon, 0.25f - 0.08f * i), 1 - haze);
                }
            }
            c.Set(x, y, color);
        }
    }
    return c.Take();
}

Picture DrawStarryNight(int width, int height) {
    Canvas c(width, height);
    const Rgb top{0.01f, 0.02f, 0.07f}, low{0.09f, 0.12f, 0.28f};
    const float moonX = 0.74f, moonY = 0.22f, moonR = 0.045f;
    constexpr int kCell = 24;  // one possible star per cell, placed by hash
    for (int y = 0; y < height; ++y) {
        const float v = float(y) / height;
        for (int x = 0; x < width; ++x) {
            const float u = float(x) / width;
            Rgb color = Mix(top, low, v * 1.25f);
            // A soft diagonal band whose centre drops from v = 0.15 at the left edge to 0.60 at
            // the right.
            const float band = std::exp(-std::pow((v - 0.15f - 0.45f * u) * 4.0f, 2.0f));
            const float dust = Smooth(-0.2f, 0.6f, Fbm(u * 5, v * 5, 7, 3));
            color = Mix(color, Rgb{0.40f, 0.38f, 0.60f}, band * dust * 0.5f);
            // stars: the cell's star and its neighbours', each a small soft disc
            const int cx = x / kCell, cy = y / kCell;
            // A star may sit at the very edge of its cell and glow across it, so looking at the
            // pixel's own cell alone would cut discs off at cell borders. Index -1 is fine, as the
            // cast to unsigned wraps.
            for (int j = cy - 1; j <= cy + 1; ++j)
                for (int i = cx - 1; i <= cx + 1; ++i) {
                    // Depends on the cell alone, so neighbouring pixels agree on the star.
                    // Separate bits of h choose presence, x, y, brightness and tint.
                    const std::uint32_t h = Hash(std::uint32_t(j) * 92821u + std::uint32_t(i) * 31337u + 17u);
                    // Values 5, 6 and 7 leave the cell empty, three in eight.
                    if ((h & 7) > 4) continue;
                    const float sx = i * kCell + float((h >> 4) & 0xFF) / 255.0f * kCell;
                    const float sy = j * kCell + float((h >> 12) & 0xFF) / 255.0f * kCell;
                    // The cube makes bright stars rare: a raw value of 0.5 drops to 0.125.
                    const float bright = std::pow(float((h >> 20) & 0xFF) / 255.0f, 3.0f);
                    const float d2 = (x - sx) * (x - sx) + (y - sy) * (y - sy);
                    // Distances are in pixels here, so stars keep their size when the picture
                    // grows; brighter ones also spread wider.
                    const float glow = bright * std::exp(-d2 / (0.6f + 2.5f * bright));
                    const Rgb tint = (h >> 28) & 1 ? Rgb{1.0f, 0.9f, 0.8f} : Rgb{0.8f, 0.88f, 1.0f};
                    color = Mix(color, tint, glow);
                }
            // No aspect correction, so the moon is round only in a square picture.
            const float dx = (u - moonX), dy = (v - moonY);
            const float d = std::sqrt(dx * dx + dy * dy);
            color = Mix(color, Rgb{0.55f, 0.6f, 0.75f}, 0.5f * std::exp(-d * 12.0f));
            if (d < moonR) {
                const float crater = 0.08f * Fbm(u * 60, v * 60, 4, 8);
                // Solid inside 93 % of the radius, which covers the stars already drawn there.
                color = Mix(color, Rgb{0.95f + crater, 0.94f + crater, 0.88f + crater}, Smooth(moonR, moonR * 0.93f, d));
            }
            const float farHill = 0.74f + 0.05f * Fbm(u * 1.6f, 0.8f, 5, 31);
            // The hills come last to hide the sky behind them; the far one lets 15 % of it
            // through.
            if (v > farHill) color = Mix(color, Rgb{0.05f, 0.06f, 0.12f}, 0.85f);
            const float hill = 0.8f + 0.06f * Fbm(u * 2.2f, 0.3f, 6, 21);
            // Reaches its darkest a quarter of the picture below the crest.
            if (v > hill) color = Mix(Rgb{0.02f, 0.03f, 0.06f}, Rgb{0.0f, 0.01f, 0.02f}, (v - hill) * 4);
            c.Set(x, y, color);
        }
    }
    return c.Take();
}

namespace {

// x is a fraction of the picture's width, the other two are fractions of its height; InPines
// converts the half width with the aspect ratio.
struct Pine {
    float x, height, halfWidth;
};

// Plants a row from just outside the left edge until it passes the right one or count runs out.
// The hash of index and seed makes the row repeatable, and different seeds give different rows.
std::vector<Pine> PlantPines(int count, float minHeight, float maxHeight, int seed) {
    std::vector<Pine> pines;
    float x = -0.02f;
    for (int k = 0; k < count && x < 1.05f; ++k) {
        const std::uint32_t h = Hash(std::uint32_t(k) * 2654435761u + std::uint32_t(seed));
        const float r1 = float(h & 0xFFFF) / 65535.0f, r2 = float(h >> 16) / 65535.0f;
        const float height = minHeight + (maxHeight - minHeight) * r1;
        pines.push_back({x, height, height * (0.20f + 0.08f * r2)});
        // The gap grows with the tree's height and with the same r2 that widens it, so broad pines
        // get more room.
        x += height * (0.22f + 0.25f * r2);
    }
    return pines;
}

// Whether (u, v) is inside one of the pines standing on the line v = ground.
// A pine is a stack of drooping tiers, narrowest at the top.
bool InPines(const std::vector<Pine>& pines, float u, float v, float ground, float aspect) {
    for (const Pine& p : pines) {
        const float topV = ground - p.height;
        if (v < topV || v > ground) continue;
        const float s = (v - topV) / p.height;  // 0 at the tip, 1 at the ground
        // A sawtooth that climbs from 0 to 1 in each of six tiers and then drops back.
        const float tier = s * 6.0f - std::floor(s * 6.0f);
        // Widens towards the ground and, within a tier, towards its lower rim. Just above s = 0.5
        // a branch reaches 0.575 of the half width, and at 0.5 it snaps in to about 0.316, which
        // makes the jagged outline.
        const float half = p.halfWidth * (0.15f + 0.85f * s) * (0.55f + 0.45f * tier) / aspect;
        if (std::fabs(u - p.x) < half || (s > 0.92f && std::fabs(u - p.x) < 0.004f)) return true;
    }
    return false;
}

}  // namespace

// The shore splits the picture. Above it, sky and trees are drawn directly; below it, the same two
// lambdas are asked for the mirrored point, so a change to the scenery shows up in its reflection
// too.
Picture DrawMorningLake(int width, int height) {
    Canvas c(width, height);
    const float aspect = float(width) / height;
    const float shore = 0.60f;
    const auto back = PlantPines(60, 0.06f, 0.11f, 1);
    const auto front = PlantPines(60, 0.10f, 0.20f, 2);
    // Undergrowth along the foot of each row of pines: without it the light between the
    // lowest tiers of neighbouring trees shows as triangles above the shore.
    auto undergrowth = [&](float u, float v, float ground, float height, int seed) {
        return v <= ground && v > ground - height * (0.7f + 0.3f * (0.5f + Fbm(u * 18.0f, 0.5f, 3, seed)));
    };
    // Takes the sky colour as an argument because it is returned where nothing stands, and also
    // shines through the back row.
    auto land = [&](float u, float v, Rgb sky) {
        Rgb color = sky;
        // The front row's foot lies slightly below the shore, so no strip of sky opens at the
        // waterline.
        const float backGround = shore - 0.01f, frontGround = shore + 0.002f;
        if (InPines(back, u, v, backGround, aspect) || undergrowth(u, v, backGround, 0.03f, 61))
            color = Mix(Rgb{0.30f, 0.42f, 0.42f}, sky, 0.45f);
        if (InPines(front, u, v, frontGround, aspect) || undergrowth(u, v, frontGround, 0.065f, 62))
            color = Rgb{0.08f, 0.18f, 0.14f};
        return color;
    };
    auto sky = [&](float u, float v) {
        Rgb s = Mix(Rgb{0.42f, 0.62f, 0.90f}, Rgb{0.98f, 0.86f, 0.70f}, v / shore);
        const float cloud = Smooth(0.1f, 0.4f, Fbm(u * 2.5f, v * 7.0f, 5, 12)) * Smooth(0.5f, 0.1f, v);
        return Mix(s, Rgb{1.0f, 0.97f, 0.93f}, cloud * 0.7f);
    };
    for (int y = 0; y < height; ++y) {
        const float v = float(y) / height;
        for (int x = 0; x < width; ++x) {
            const float u = float(x) / width;
            Rgb color;
            if (v < shore) {
                color = land(u, v, sky(u, v));
                color = Mix(color, Rgb{0.85f, 0.88f, 0.90f}, 0.35f * Smooth(shore - 0.08f, shore, v));  // mist
            } else {
                // the shore mirrored in the water, broken by ripples that grow towards the viewer
                const float depth = (v - shore) / (1 - shore);
                // Shifts the reflection sideways by up to about 0.002 at the shore and 0.012 at
                // the bottom edge. The much finer noise in v gives flat, wide ripples.
                const float ripple = (0.002f + 0.01f * depth) * stb_perlin_noise3_seed(u * 25, v * 160, 0, 0, 0, 0, 4);
                // Folds v about the shore: 0.7 looks up 0.5, and 1.0 looks up 0.2. The upper limit
                // keeps the lookup on the land side.
                const float mv = std::clamp(2 * shore - v, 0.0f, shore - 0.0001f);
                Rgb mirrored = land(u + ripple, mv, sky(u + ripple, mv));
                // Water colour takes over from 20 % at the shore to 75 % at the bottom.
                color = Mix(mirrored, Rgb{0.06f, 0.14f, 0.20f}, 0.2f + 0.55f * depth);
                const float glint = Smooth(0.35f, 0.5f, stb_perlin_noise3_seed(u * 40, v * 300, 0, 0, 0, 0, 6));
                color = Mix(color, Rgb{0.95f, 0.92f, 0.85f}, glint * 0.25f * (1 - depth));
            }
            c.Set(x, y, color);
        }
    }
    return c.Take();
}

// Painted back to front: sky, back wall, cliffs with their trees, pool, spray. DrawWaterfallMask
// repeats the positions of the wall's top, the gap and the pool as its own constants, so moving
// them here means moving them there.
Picture DrawWaterfallGorge(int width, int height) {
    Canvas c(width, height);
    const float aspect = float(width) / height;
    for (int y = 0; y < height; ++y) {
        const float v = float(y) / height;
        for (int x = 0; x < width; ++x) {
            const float u = float(x) / width;
            // sky through the gap of the gorge
            Rgb color = Mix(Rgb{0.55f, 0.72f, 0.92f}, Rgb{0.88f, 0.92f, 0.95f}, v / 0.3f);
            // the back wall behind the falls, a little darker in the middle fifth
            const float wallTop = 0.16f + 0.03f * Fbm(u * 6, 0.2f, 4, 41);
            if (v > wallTop) {
                // About 14 bands over the height, bent by noise so that they are not
                // ruler-straight.
                const float strata = 0.5f + 0.5f * std::sin(v * 90.0f + 6.0f * Fbm(u * 3, v * 3, 4, 42));
                const float grain = 0.5f + 0.5f * Fbm(u * 30 * aspect, v * 30, 5, 43);
                Rgb rock = Mix(Rgb{0.28f, 0.26f, 0.24f}, Rgb{0.46f, 0.42f, 0.37f}, 0.55f * grain + 0.25f * strata);
                const float shade = 1.0f - 0.35f * std::exp(-std::pow((u - 0.5f) * 8.0f, 2.0f));
                color = Rgb{rock.r * shade, rock.g * shade, rock.b * shade};
                // moss on the ledges
                const float moss = Smooth(0.55f, 0.75f, Fbm(u * 12, v * 40, 4, 44)) * (1 - strata);
                color = Mix(color, Rgb{0.20f, 0.33f, 0.16f}, moss * 0.6f);
            }
            // the two cliffs in front, closing in on the falls
            const float leftEdge = 0.36f + 0.05f * Fbm(v * 5, 1.3f, 5, 45) - 0.08f * v;
            const float rightEdge = 0.64f + 0.05f * Fbm(v * 5, 2.7f, 5, 46) + 0.08f * v;
            const bool cliff = u < leftEdge || u > rightEdge;
            if (cliff && v > 0.05f) {
                // The aspect factor gives the grain the same size in both directions.
                const float grain = 0.5f + 0.5f * Fbm(u * 20 * aspect, v * 20, 6, 47);
                const float side = u < leftEdge ? (leftEdge - u) : (u - rightEdge);
                Rgb rock = Mix(Rgb{0.36f, 0.31f, 0.26f}, Rgb{0.58f, 0.52f, 0.44f}, grain);
                const float layers = 0.88f + 0.12f * std::sin(v * 70.0f + 4.0f * Fbm(u * 4, v * 2, 3, 52));
                // Noise crosses zero along thin curves, so its absolute value is near 0 just
                // there; the higher frequency in u makes those cracks run mostly downwards.
                const float crack = Smooth(0.0f, 0.04f, std::fabs(Fbm(u * 14 * aspect, v * 3, 4, 53)));
                // Darkest at the cliff's edge beside the gap, full light from 0.15 inwards.
                const float lit = (0.6f + 0.4f * Smooth(0.0f, 0.15f, side)) * layers * (0.55f + 0.45f * crack);
                color = Rgb{rock.r * lit, rock.g * lit, rock.b * lit};
                // trees along the top of the cliffs
                // round crowns: each column's tree line rises and falls like a row of canopies
                const float crowns = std::fabs(std::sin(u * 55.0f + 3.0f * Fbm(u * 8, 0.5f, 3, 48)));
                const float crown = 0.07f + 0.05f * crowns + 0.03f * Fbm(u * 30, 0.5f, 4, 54) + 0.05f * side;
                if (v < crown) {
                    const float leaves = 0.5f + 0.5f * Fbm(u * 70, v * 70, 4, 49);
                    const float depthInCrown = Smooth(crown - 0.05f, crown, v);
                    color = Mix(Rgb{0.10f, 0.26f, 0.11f}, Rgb{0.30f, 0.50f, 0.20f}, leaves);
                    color = Mix(color, Rgb{0.04f, 0.12f, 0.05f}, depthInCrown * 0.6f);
                }
            }
            // the pool at the foot of the falls, with spray where the water lands
            const float shore = 0.80f + 0.015f * Fbm(u * 10, 3.3f, 4, 50);
            // Drawn after the cliffs, so the water covers their feet.
            if (v > shore) {
                const float depth = (v - shore) / (1 - shore);
                const float ripple = 0.5f + 0.5f * stb_perlin_noise3_seed(u * 40, v * 160, 0, 0, 0, 0, 51);
                color = Mix(Rgb{0.16f, 0.38f, 0.40f}, Rgb{0.06f, 0.20f, 0.26f}, depth);
                color = Mix(color, Rgb{0.75f, 0.86f, 0.88f}, ripple * ripple * 0.25f * (1 - depth));
            }
            // Outside the pool test on purpose of shape: the cloud is centred on the waterline and
            // spreads above and below it.
            const float spray = std::exp(-std::pow((u - 0.5f) * 7.0f, 2.0f)) * std::exp(-std::pow((v - shore) * 14.0f, 2.0f));
            color = Mix(color, Rgb{0.92f, 0.95f, 0.96f}, 0.7f * spray);
            c.Set(x, y, color);
        }
    }
    return c.Take();
}

// Grey picture in which black lets the water show and white holds it back.
Picture DrawWaterfallMask(int size) {
    Canvas c(size, size);
    for (int y = 0; y < size; ++y) {
        // Sampling at pixel centres keeps the mask symmetric about the middle.
        const float v = (float(y) + 0.5f) / size;
        for (int x = 0; x < size; ++x) {
            const float u = (float(x) + 0.5f) / size;
            // The water leaves the lip of the back wall, falls between the cliffs and ends
            // in the pool; every edge fades over a few percent of the picture.
            const float across = Smooth(0.40f, 0.445f, u) * Smooth(0.60f, 0.555f, u);
            const float along = Smooth(0.13f, 0.19f, v) * Smooth(0.845f, 0.79f, v);
            // At the centre both factors are 1, giving 0; at u = 0.4225, halfway up the left ramp,
            // across is 0.5 and the value 0.5; outside the ramps it is 1.
            const float hold = 1.0f - across * along;
            c.Set(x, y, Rgb{hold, hold, hold});
        }
    }
    return c.Take();
}

// Four octaves of wrapping noise, with mid-grey standing for 0.
Picture DrawNoiseTile(int size) {
    Canvas c(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // wraps every 8 lattice cells, so the tile repeats without seams
            float n = 0, amp = 0.5f;
            // Frequencies 8, 16, 32 and 64 are also the wrap lengths: x * f / size would reach f
            // just past the last column, which equals column 0. A factor such as Fbm's 2.03 would
            // break the seam.
            for (int o = 0, f = 8; o < 4; ++o, f *= 2, amp *= 0.5f)
                n += amp * stb_perlin_noise3_wrap_nonpow2(float(x) * f / size, float(y) * f / size, 0, f, f, 1, 0);
            const float g = 0.5f + 0.5f * n;
            c.Set(x, y, Rgb{g, g, g});
        }
    return c.Take();
}

// The 3 is the number of bytes a pixel; stb returns 0 on failure.
bool WriteJpeg(const std::string& path, const Picture& p, int quality) {
    return stbi_write_jpg(path.c_str(), p.width, p.height, 3, p.rgb.data(), quality) != 0;
}

// The last argument is the length of a row in bytes; rows are packed without padding.
bool WritePng(const std::string& path, const Picture& p) {
    return stbi_write_png(path.c_str(), p.width, p.height, 3, p.rgb.data(), p.width * 3) != 0;
}
