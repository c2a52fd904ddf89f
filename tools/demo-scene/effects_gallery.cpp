#include "tools/demo-scene/effects_gallery.h"

#include "core/stream/memory_writer.h"
#include "effects/fire_fx.h"
#include "effects/light_effects.h"
#include "effects/move_fx.h"
#include "effects/pattern_brush.h"
#include "effects/water_effects.h"
#include "scene/loader/scene_loader.h"
#include "tools/demo-scene/distortions_gallery.h"

namespace {

const WString kLibrary = u"Parvenna.dll";

QS_SafePtr<QS_SlideContainer> GallerySlide(QS_DocResManager& doc, const EmbeddedFileRecord& picture, UINT width,
                                           UINT height, const char16_t* name) {
    QS_SafePtr<QS_SlideContainer> slide(new QS_SlideContainer());
    slide->name.Load(kzi_string(WString(name)));
    slide->background = QS_SafePtr<QS_2D_Light>(new QS_2D_Light());
    slide->background->pictureLink = doc.AddImageFile(picture);
    slide->background->Camera().SetAreaFromPicture(width, height);
    slide->display.Assign(8.0f);
    return slide;
}

}  // namespace

void AddEffectsGallerySlides(QS_SlideShow_Light& show, QS_DocResManager& doc, const EmbeddedFileRecord& picture,
                             UINT width, UINT height, const EmbeddedFileRecord& tile) {
    // The picture again, shifted by a quarter across, under two turned patterns that
    // fade in and out with their items' timelines.
    auto copies = GallerySlide(doc, picture, width, height, u"Pattern brush and background copy");
    auto pattern = std::make_unique<QS_PatternBrush>();
    pattern->name = u"Pattern";
    pattern->pattern = doc.AddImageFile(tile);
    pattern->rotation.Assign(30);
    pattern->patternScale.Set(50);
    copies->settingsA.push_back(std::move(pattern));
    // The same brush stored under its other class name, turned the other way and finer.
    auto patternC = std::make_unique<QS_PatternBrushC>();
    patternC->name = u"Pattern C";
    patternC->pattern = doc.AddImageFile(tile);
    patternC->rotation.Assign(330);
    patternC->patternScale.Set(25);
    copies->settingsA.push_back(std::move(patternC));
    auto copy = std::make_unique<QS_BackgroundCopy>();
    copy->name = u"Shifted copy";
    copy->copyRect.extraA.Load(int(width / 4));
    copies->settingsA.push_back(std::move(copy));
    show.slides.push_back(copies);

    // Waves running down the picture over a lit water surface: the waves take the copy
    // of the frame, so that they bend the water drawn before them.
    auto water = GallerySlide(doc, picture, width, height, u"Waves and water");
    auto waves = std::make_unique<QS_WavesFX>();
    waves->name = u"Waves";
    waves->fullFrame.Assign(1);
    waves->angle.Assign(270);
    waves->amplitude.Set(30);
    water->settingsA.push_back(std::move(waves));
    auto surface = std::make_unique<QS_WaterFX>();
    surface->name = u"Water";
    surface->shadows.Set(20);
    surface->bumpAmount.Set(60);
    surface->color.Assign(0x00F0E0D0);
    water->settingsA.push_back(std::move(surface));
    show.slides.push_back(water);

    // A slow flickering light under a warm colour screened over the picture, which
    // wavers by noise.
    auto lights = GallerySlide(doc, picture, width, height, u"Light");
    auto warm = std::make_unique<QS_LightFX_II>();
    warm->name = u"Warm light";
    warm->effectFile = QS_HLSLEffectFile(QS_LightFX_II::kOlderScenesEffectId, kLibrary);
    warm->blendMode.Assign(1);
    warm->flickerMode.Assign(3);
    warm->multiplier.Set(45);
    warm->speed.Set(2);
    warm->color.Assign(0x002070FF);
    lights->settingsA.push_back(std::move(warm));
    auto flicker = std::make_unique<QS_LightFX>();
    flicker->name = u"Flicker";
    flicker->speed.Set(12);
    lights->settingsA.push_back(std::move(flicker));
    show.slides.push_back(lights);

    // The picture swaying slowly left and right by a sine.
    auto move = GallerySlide(doc, picture, width, height, u"Move");
    auto sway = std::make_unique<QS_MoveFX>();
    sway->name = u"Sway";
    sway->motionMode.Assign(3);
    sway->strength.Set(150);
    sway->backwardStrength.Set(150);
    sway->speed.Set(100);
    move->settingsA.push_back(std::move(sway));
    show.slides.push_back(move);

    // A fire burning over the middle of the lower half.
    auto fire = GallerySlide(doc, picture, width, height, u"Fire");
    auto flames = std::make_unique<QS_FireFX>();
    flames->name = u"Fire";
    const float w = float(width), h = float(height);
    PlaceEffectRegion(*flames, w, h, 0.3f, 0.45f, 0.7f, 0.9f);
    flames->brightness.Set(25);
    fire->settingsA.push_back(std::move(flames));
    show.slides.push_back(fire);

    AddDistortionGallerySlides(show, doc, picture, width, height, tile);
}

std::vector<BYTE> BuildEffectsGallery(const EmbeddedFileRecord& picture, UINT width, UINT height,
                                      const EmbeddedFileRecord& pattern) {
    QS_DocResManager doc;
    KZI_DocResManager* previous = DocResManagerSlot::Get();
    DocResManagerSlot::Set(&doc);
    QS_SlideShow_Light show;
    AddEffectsGallerySlides(show, doc, picture, width, height, pattern);
    std::vector<BYTE> scene = WriteSceneToMemory(show, doc);
    DocResManagerSlot::Set(previous);
    return scene;
}
