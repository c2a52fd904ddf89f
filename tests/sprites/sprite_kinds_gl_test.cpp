// One item of each moving sprite kind drawn over the picture on the headless device:
// the pixels at its sprite, at two times, carry the sprite's colour, and pixels away
// from it keep the picture; the glowing discharge, with the library's effect and
// picture, is brighter along its bolt where it glows than without glow; and the
// gallery's slides of these items play from a loaded scene.
#include <gtest/gtest.h>

#include <functional>

#include "tests/effects/gl_fixture.h"
#include "platform/win/crt_rand.h"
#include "core/stream/memory_writer.h"
#include "scene/loader/scene_loader.h"
#include "tools/demo-scene/sprite_item_slides.h"
#include "sprite_test_items.h"
#include "sprites/creature_sprites.h"
#include "sprites/flow_sprites.h"
#include "sprites/fog.h"
#include "sprites/fx_obj.h"
#include "sprites/glowing_discharge.h"
#include "sprites/light_sprites.h"
#include "sprites/static_sprites.h"

using namespace fx_test;
using namespace sprite_test;

namespace {

constexpr std::uint32_t kGreen = 0x00FF00;   // COLORREF and RGB alike

int Channel(std::uint32_t c, int shift) { return int((c >> shift) & 0xFF); }

class SpriteKindsGl : public LightTest {
protected:
    QS_ImageFileLink WhitePicture() {
        const std::vector<BYTE> bmp = SolidBmp(8, 8, 0xFFFFFF);
        EmbeddedFileRecord record(u"white.bmp");
        record.SetData(bmp.data(), bmp.size());
        return document_->AddImageFile(record);
    }
    // Green, 40 pixels, one sprite, always at full alpha.
    template <class Item>
    Item* Green(Item* item) {
        item->Image = WhitePicture();
        item->Color.Set(kGreen);
        item->Count.Set(1);
        item->Size.Set(40);
        item->AlphaMin = item->AlphaMax = 1.0f;
        return item;
    }
    // The sprite's centre in screen pixels (the picture is shown at half size).
    static POINT Centre(QS_SlideContainer& slide) {
        auto* array = dynamic_cast<QS_SpriteArrayObj*>(slide.layerA[0].get());
        EXPECT_TRUE(array);
        if (!array || array->Sprites.empty()) return {0, 0};
        const D3DXVECTOR3 p = array->Sprites.front()->Position;
        return {LONG(p.x * 0.5f), LONG(p.y * 0.5f)};
    }
    static bool Greener(std::uint32_t c, int by) {
        return Channel(c, 8) >= Channel(kPicture, 8) + by && Channel(c, 16) <= Channel(kPicture, 16) + 16;
    }
};

}  // namespace

TEST_F(SpriteKindsGl, EachKindDrawsItsSpriteWhereItIsAtTwoTimes) {
    struct Case {
        const char* label;
        std::function<QS_ParticleSystemCtrl*()> make;
        bool moves;
        int greener;   // at least this much more green than the picture
    };
    const Case cases[] = {
        {"god ray", [&] { return Green(new QS_GodRayConstructor()); }, true, 150},
        {"fish", [&] {
             auto* fish = Green(new QS_FishConstructor());
             fish->MaxSpeedX = fish->MaxSpeedY = 30.0f;
             return fish;
         }, true, 150},
        {"flow", [&] {
             auto* flow = Green(new QS_FlowConstructor());
             flow->FlowLength = 60.0f;
             flow->FlowAngle.Set(30);
             return flow;
         }, true, 150},
        {"fog", [&] { return Green(new QS_FogConstructor()); }, true, 60},   // half transparent
        {"static object", [&] {
             auto* still = Green(new QS_StatObjConstructor());
             still->AnchorX().Load(128);
             still->AnchorY().Load(128);
             return still;
         }, false, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        crt_srand(21);
        QS_SlideContainer& slide = MakeShow({c.make()});
        std::vector<POINT> seen;
        for (float t : {0.3f, 1.5f}) {
            const auto frame = FrameAt(t);
            const POINT p = Centre(slide);
            seen.push_back(p);
            ASSERT_TRUE(p.x >= 0 && p.x < LONG(kSize) && p.y >= 0 && p.y < LONG(kSize)) << p.x << "," << p.y;
            EXPECT_TRUE(Greener(At(frame, p.x, p.y), c.greener)) << t << std::hex << " " << At(frame, p.x, p.y);
            // Well away from a small sprite the picture shows (the ray spans the height).
            const int far = p.x < 64 ? 120 : 8;
            EXPECT_TRUE(Near(At(frame, far, p.y), kPicture, 8)) << t << std::hex << " " << At(frame, far, p.y);
        }
        if (c.moves) {
            EXPECT_TRUE(seen[0].x != seen[1].x || seen[0].y != seen[1].y);
        } else {
            EXPECT_EQ(seen[0].x, 64);
            EXPECT_EQ(seen[1].y, 64);
        }
        show_.reset();
    }
}

TEST_F(SpriteKindsGl, TheGlowingDischargeGlowsAlongItsBolt) {
    // A straight bolt across the middle of the picture, drawn with and without glow.
    auto frames = [&](unsigned glowAmount) {
        crt_srand(5);
        auto* d = new QS_DischargeFXConstructor();
        d->Count.Set(3);
        d->Jitter.Set(0);
        d->GlowAmount.Set(glowAmount);
        d->StartPoint.Load(D3DXVECTOR3(24, 128, 0));
        d->EndPoint.Load(D3DXVECTOR3(232, 128, 0));
        QS_SlideContainer& slide = MakeShow({d});
        auto* glow = dynamic_cast<QS_GlowingObj*>(slide.layerA[0].get());
        EXPECT_TRUE(glow);
        if (glow) {
            auto& clone = static_cast<QS_DischargeFXConstructor&>(*glow->Settings());
            EXPECT_TRUE(clone.Effect) << "the library's discharge effect did not load";
            EXPECT_TRUE(clone.SpriteTexture) << "the library's discharge picture did not load";
            EXPECT_EQ(clone.Image.Stamp(), 95);
        }
        std::vector<std::vector<std::uint32_t>> out;
        for (float t : {0.3f, 0.75f}) out.push_back(FrameAt(t));
        show_.reset();
        return out;
    };
    const auto glowing = frames(100), plain = frames(0);
    auto brightness = [](std::uint32_t c) { return Channel(c, 0) + Channel(c, 8) + Channel(c, 16); };
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // On the bolt's line (document y 128: screen 64), away from its ends.
        for (int x : {40, 64, 90}) {
            const std::uint32_t lit = At(glowing[i], x, 64), bare = At(plain[i], x, 64);
            EXPECT_GT(brightness(lit), brightness(bare) + 60) << x << std::hex << " " << lit << " " << bare;
            EXPECT_GT(brightness(lit), brightness(kPicture) + 100) << x;
        }
        // Well off the bolt both show the picture.
        EXPECT_TRUE(Near(At(glowing[i], 64, 20), kPicture, 8)) << std::hex << At(glowing[i], 64, 20);
        EXPECT_TRUE(Near(At(plain[i], 64, 110), kPicture, 8)) << std::hex << At(plain[i], 64, 110);
    }
}

namespace {

using SlideMaker = QS_SlideContainer& (*)(QS_SlideShow_Light&, QS_DocResManager&, const EmbeddedFileRecord&, UINT, UINT);

// One gallery slide over a plain 256 x 256 picture, as a stored scene.
std::vector<BYTE> GallerySlideScene(SlideMaker make, std::uint32_t sky) {
    QS_DocResManager doc;
    KZI_DocResManager* previous = DocResManagerSlot::Get();
    DocResManagerSlot::Set(&doc);
    std::vector<BYTE> scene;
    {
        QS_SlideShow_Light show;
        const std::vector<BYTE> bmp = SolidBmp(256, 256, sky);
        EmbeddedFileRecord picture(u"sky.bmp");
        picture.SetData(bmp.data(), bmp.size());
        make(show, doc, picture, 256, 256);
        scene = WriteSceneToMemory(show, doc);
    }
    DocResManagerSlot::Set(previous);
    return scene;
}

}  // namespace

TEST_F(SpriteKindsGl, GallerySlidesPlayFromTheLoadedScene) {
    constexpr std::uint32_t kSky = 0x101828;
    struct Slide {
        const char* label;
        SlideMaker make;
    };
    const Slide slides[] = {{"light", AddLightSpritesSlide},     {"creatures", AddCreaturesSlide},
                            {"flow and rain", AddFlowAndRainSlide}, {"fog", AddFogSlide},
                            {"in place", AddSpritesInPlaceSlide}, {"glowing discharge", AddGlowingDischargeSlide}};
    for (const Slide& s : slides) {
        SCOPED_TRACE(s.label);
        crt_srand(3);
        const std::vector<BYTE> bytes = GallerySlideScene(s.make, kSky);
        std::unique_ptr<QS_DocResManager> document;
        std::unique_ptr<QS_SlideShow_Light> show(LoadSceneFromMemory(bytes.data(), bytes.size(), &document));
        ASSERT_TRUE(show);
        show->PrepareSlides();
        // The items draw over the sky, and move between two times.
        std::vector<std::vector<std::uint32_t>> frames;
        float now = 0.0f;
        for (float at : {1.5f, 3.0f}) {
            while (now < at - 1e-4f) show->FrameMove(now += 0.05f);
            show->Render(false);
            frames.push_back(Frame());
            int drawn = 0;
            for (std::uint32_t c : frames.back()) drawn += !Near(c & 0xFFFFFF, kSky, 12);
            EXPECT_GT(drawn, 40) << at;
        }
        int changed = 0;
        for (size_t i = 0; i < frames[0].size(); ++i) changed += !Near(frames[0][i] & 0xFFFFFF, frames[1][i] & 0xFFFFFF, 12);
        EXPECT_GT(changed, 20);
        show.reset();
        document.reset();
    }
}
