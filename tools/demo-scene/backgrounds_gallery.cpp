#include "tools/demo-scene/backgrounds_gallery.h"

#include "backgrounds/flame_light.h"
#include "backgrounds/glass_ball_light.h"
#include "backgrounds/lake_light.h"
#include "backgrounds/matrix_code_light.h"
#include "backgrounds/underwater_light.h"
#include "backgrounds/water_ring_light.h"
#include <algorithm>

#include "scene/loader/scene_loader.h"

namespace {

QS_SafePtr<QS_SlideContainer> GallerySlide(QS_2D_Light* light, QS_DocResManager& doc,
                                           const EmbeddedFileRecord& picture, UINT width, UINT height,
                                           const char16_t* name) {
    QS_SafePtr<QS_SlideContainer> slide(new QS_SlideContainer());
    slide->name.Load(kzi_string(WString(name)));
    slide->background = QS_SafePtr<QS_2D_Light>(light);
    light->pictureLink = doc.AddImageFile(picture);
    light->Camera().SetAreaFromPicture(width, height);
    slide->display.Assign(10.0f);
    return slide;
}

}  // namespace

void AddBackgroundsGallerySlides(QS_SlideShow_Light& show, QS_DocResManager& doc, const EmbeddedFileRecord& picture,
                                 UINT width, UINT height) {
    // A fire over the lower part of the picture, the whole frame shimmering above it.
    auto* flame = new QS_FlameLight();
    flame->flameHeight.Assign(10);
    flame->fire.brightness.Set(25);
    flame->heatHaze.strength.Set(60);
    show.slides.push_back(GallerySlide(flame, doc, picture, width, height, u"Flame light"));

    // The slide wobbling as seen from under water.
    auto* under = new FakeUndervater();
    under->effect.amplitude.Set(80);
    show.slides.push_back(GallerySlide(under, doc, picture, width, height, u"Underwater light"));

    // Drops falling on the picture and spreading as rings, glinting in the light.
    auto* rings = new QS_WaterRingLight();
    rings->dropRate.Set(60);
    rings->dropStrength.Assign(70);
    rings->specularLevel.Set(40);
    show.slides.push_back(GallerySlide(rings, doc, picture, width, height, u"Water-ring light"));

    // The same over the whole frame, finer and with slower, longer-lived waves.
    auto* frame = new QS_WaterRingLight();
    frame->mode.Assign(1);
    frame->density.Assign(50);
    frame->damping.Assign(80);
    frame->dropRate.Set(90);
    frame->specularLevel.Set(40);
    show.slides.push_back(GallerySlide(frame, doc, picture, width, height, u"Water-ring light over the frame"));

    // Green code raining over the picture, fresh glyphs white, now and then a flash.
    auto* code = new QS_MatrixCodeLight();
    code->cellSize.Assign(unsigned(std::max(height / 48, 8u)));
    code->density.Assign(45);
    code->flashesOn.Assign(1);
    code->glyphColor.Assign(0x0040E060);
    code->brightColor.Assign(0x00E0FFE0);
    code->transparency.Set(15);
    show.slides.push_back(GallerySlide(code, doc, picture, width, height, u"Matrix-code light"));

    // The same on black, each glyph as bright as the picture behind it.
    auto* shown = new QS_MatrixCodeLight();
    shown->cellSize.Assign(unsigned(std::max(height / 64, 8u)));
    shown->density.Assign(70);
    shown->backgroundMode.Assign(1);
    shown->dropMode.Assign(0);
    shown->glyphColor.Assign(0x0060FF80);
    shown->brightColor.Assign(0x00FFFFFF);
    show.slides.push_back(GallerySlide(shown, doc, picture, width, height, u"Matrix-code light from the picture"));

    // The slide turning inside a glass ball on its stand, over a night-blue gradient.
    auto* ball = new QS_GlassBallLight();
    ball->turnMode.Assign(1);
    ball->turnSpeed.Set(100);
    ball->ballSize.Assign(30);
    ball->magnification.Assign(40);
    ball->lowerOverlayOn.Assign(1);
    ball->gradientTop.Assign(0x00603010);
    ball->gradientBottom.Assign(0x00100804);
    show.slides.push_back(GallerySlide(ball, doc, picture, width, height, u"Glass-ball light"));

    // A lake over the lower third, mirroring the picture above it, rippling.
    auto* lake = new FakeLake2D();
    lake->horizon.Set(34);
    show.slides.push_back(GallerySlide(lake, doc, picture, width, height, u"Lake light"));
}

std::vector<BYTE> BuildBackgroundsGallery(const EmbeddedFileRecord& picture, UINT width, UINT height) {
    QS_DocResManager doc;
    KZI_DocResManager* previous = DocResManagerSlot::Get();
    DocResManagerSlot::Set(&doc);
    QS_SlideShow_Light show;
    AddBackgroundsGallerySlides(show, doc, picture, width, height);
    std::vector<BYTE> scene = WriteSceneToMemory(show, doc);
    DocResManagerSlot::Set(previous);
    return scene;
}
