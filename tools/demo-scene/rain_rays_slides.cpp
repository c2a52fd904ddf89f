/*
 * Fills a slide that the caller made with one particle item: either drops over the whole picture
 * or slanting shafts of light. Each function creates its item, sets shape and motion, gives it a
 * picture and the particle effect through a shared helper, then moves it into the slide, which
 * owns it from there. Shapes and widths are fractions of the picture's size, while rates, speeds
 * and fades are fixed raw values.
 */
#include "tools/demo-scene/rain_rays_slides.h"

#include <memory>

#include "particles/rain_on_glass.h"
#include "particles/rays_of_light.h"
#include "tools/demo-scene/particles_gallery.h"

namespace {

// Adds a link rather than replacing the list, so call it once on a fresh appearance. The columns
// and rows describe a grid of images within the picture; the default 1 x 1 uses it whole.
void UseLibraryPicture(ParticleAppearance& a, int picture, DWORD columns = 1, DWORD rows = 1) {
    QS_NamedFileLinkData& set = a.textureSet.Ref();
    set.links.emplace_back(picture, u"Parvenna.dll");
    set.path = u"Parvenna.dll";
    set.stamp = picture;
    set.columns = columns;
    set.rows = rows;
    a.effect = QS_HLSLEffectFile(kParticleEffectId, u"Parvenna.dll");
}

}  // namespace

void AddRainOnGlass(QS_SlideContainer& slide, UINT width, UINT height) {
    auto rain = std::make_unique<QS_RainOnGlass>();
    const float w = float(width), h = float(height);
    // Corners go top left, bottom left, top right, bottom right, not round the edge. The rays'
    // area below uses the same order.
    rain->emitter.quad.corners[0].Load(D3DXVECTOR3(0, 0, 0));
    rain->emitter.quad.corners[1].Load(D3DXVECTOR3(0, h, 0));
    rain->emitter.quad.corners[2].Load(D3DXVECTOR3(w, 0, 0));
    rain->emitter.quad.corners[3].Load(D3DXVECTOR3(w, h, 0));
    rain->counter.rate.Assign(400);   // 80 drops a second
    rain->gravity.Assign(400);        // pixels per second squared
    rain->direction.Assign(270);      // down the screen
    ParticleAppearance& a = rain->appearance;
    UseLibraryPicture(a, kRainDropsId, 2, 2);
    // The fraction is cut to whole pixels: a picture 1080 wide gives 54.
    a.baseSize.Assign(unsigned(w * 0.05f));
    a.angleSpread.Assign(30);   // beads lie at their own tilt
    a.color.colors.Ref()[0] = 0xFFF0E8;
    slide.settingsA.push_back(std::move(rain));
}

void AddRaysOfLight(QS_SlideContainer& slide, UINT width, UINT height) {
    auto rays = std::make_unique<QS_RayOfLight>();
    const float w = float(width), h = float(height);
    // The area widens downwards. At a width of 2560 the top edge runs from 768 to 1920 and the
    // bottom edge from 256 to 2432.
    rays->area.corners[0].Load(D3DXVECTOR3(0.3f * w, 0, 0));
    rays->area.corners[1].Load(D3DXVECTOR3(0.1f * w, h, 0));
    rays->area.corners[2].Load(D3DXVECTOR3(0.75f * w, 0, 0));
    rays->area.corners[3].Load(D3DXVECTOR3(0.95f * w, h, 0));
    rays->rayCount.Assign(9);
    rays->lifetime.Assign(90);   // 9 s
    rays->lifetime.jitter.Assign(50);
    rays->width.Assign(unsigned(w * 0.05f));
    rays->width.jitter.Assign(60);
    rays->drift.Assign(60);   // a hundredth of the area a second
    rays->drift.jitter.Assign(70);
    rays->widening.Assign(30);   // 2.5 times as wide at the bottom
    rays->topFade.Assign(15);
    rays->bottomFade.Assign(45);
    rays->sideFade.Assign(30);   // 15 % at each side
    ParticleAppearance& a = rays->appearance;
    UseLibraryPicture(a, kParticleRayId);
    a.blendMode.Assign(1);
    // A COLORREF keeps red in the low byte, so this is red FF, green D8, blue 90: a warm tint.
    a.color.colors.Ref()[0] = 0x90D8FF;
    a.color.transparency.Assign(45);
    slide.settingsA.push_back(std::move(rays));
}
