// The sprite gallery's explosion slide as the player gets it: written as a scene,
// loaded by the scene loader (effect and pictures from the scene's own files) and
// played on the headless device, where its explosions go off.
#include <gtest/gtest.h>

#include "tests/effects/gl_fixture.h"
#include "tests/scene/runtime_gl_util.h"
#include "core/stream/memory_writer.h"
#include "platform/win/crt_rand.h"
#include "scene/loader/scene_loader.h"
#include "tools/demo-scene/sprite_gallery.h"

using namespace runtime_test;

namespace {

constexpr std::uint32_t kSky = 0x101828;

std::vector<BYTE> ExplosionScene() {
    QS_DocResManager doc;
    KZI_DocResManager* previous = DocResManagerSlot::Get();
    DocResManagerSlot::Set(&doc);
    QS_SlideShow_Light show;
    const std::vector<BYTE> bmp = fx_test::SolidBmp(256, 256, kSky);
    EmbeddedFileRecord picture(u"sky.bmp");
    picture.SetData(bmp.data(), bmp.size());
    AddExplosionSlide(show, doc, picture, 256, 256);
    std::vector<BYTE> scene = WriteSceneToMemory(show, doc);
    DocResManagerSlot::Set(previous);
    return scene;
}

class SpriteGallery : public DeviceTest {};

}  // namespace

TEST_F(SpriteGallery, ExplosionsGoOffInTheLoadedScene) {
    OffscreenScreen::Set(kSize, kSize, 1);
    crt_srand(1);
    const std::vector<BYTE> bytes = ExplosionScene();
    std::unique_ptr<QS_DocResManager> document;
    std::unique_ptr<QS_SlideShow_Light> show(LoadSceneFromMemory(bytes.data(), bytes.size(), &document));
    ASSERT_TRUE(show);
    show->PrepareSlides();
    // Hot pixels (far redder than the sky) in the frames of every half second.
    int framesWithFire = 0, quietFrames = 0;
    float now = 0.0f;
    for (int half = 1; half <= 20; ++half) {
        while (now < half * 0.5f - 1e-4f) show->FrameMove(now += 0.05f);
        show->Render(false);
        const std::vector<std::uint32_t> frame = Frame();
        int hot = 0;
        for (std::uint32_t c : frame) hot += Channel(c, 16) > Channel(kSky, 16) + 80;
        (hot > 20 ? framesWithFire : quietFrames) += 1;
    }
    EXPECT_GT(framesWithFire, 3);
    EXPECT_GT(quietFrames, 0);   // they go off and on again
    show.reset();
    document.reset();
    OffscreenScreen::Clear();
}
