// The effects gallery's distortion slides as the player gets them: written as a
// scene with our reference effects among its files, loaded by the scene loader and
// played on the headless device, where each slide's effects change the picture and
// keep changing it.
#include <gtest/gtest.h>

#include "gl_fixture.h"
#include "scene/loader/scene_loader.h"
#include "tests/scene/runtime_gl_util.h"
#include "tools/demo-scene/distortions_gallery.h"

using namespace runtime_test;

namespace {

constexpr std::uint32_t kA = 0x208040, kB = 0xC02010, kC = 0x1030C0, kD = 0xE0E020;

// A 256 x 256 picture of four coloured quarters (bottom-up rows).
std::vector<BYTE> Quarters() {
    std::vector<BYTE> b = fx_test::SolidBmp(256, 256, kA);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const std::uint32_t c = y >= 128 ? (x < 128 ? kA : kB) : (x < 128 ? kC : kD);
            BYTE* p = &b[54 + size_t(y) * 768 + size_t(x) * 3];
            p[0] = BYTE(c), p[1] = BYTE(c >> 8), p[2] = BYTE(c >> 16);
        }
    return b;
}

// The gallery's distortion slides with slide `keep` alone, as a stored scene.
std::vector<BYTE> OneGallerySlide(size_t keep, size_t* count) {
    QS_DocResManager doc;
    KZI_DocResManager* previous = DocResManagerSlot::Get();
    DocResManagerSlot::Set(&doc);
    QS_SlideShow_Light show;
    const std::vector<BYTE> bmp = Quarters();
    EmbeddedFileRecord picture(u"quarters.bmp");
    picture.SetData(bmp.data(), bmp.size());
    // Light and dark halves, so that drifting clouds show.
    const std::vector<BYTE> halves = fx_test::HalvesBmp(16, 16, 0x202020, 0xF0F0F0);
    EmbeddedFileRecord tile(u"tile.bmp");
    tile.SetData(halves.data(), halves.size());
    AddDistortionGallerySlides(show, doc, picture, 256, 256, tile);
    *count = show.slides.size();
    std::vector<BYTE> scene;
    if (keep < show.slides.size()) {
        auto slide = show.slides[keep];
        show.slides.clear();
        show.slides.push_back(slide);
        scene = WriteSceneToMemory(show, doc);
    }
    DocResManagerSlot::Set(previous);
    return scene;
}

std::uint32_t Plain(int x, int y) { return y < 64 ? (x < 64 ? kA : kB) : (x < 64 ? kC : kD); }

class DistortionGallery : public DeviceTest {};

}  // namespace

TEST_F(DistortionGallery, EachSlideChangesThePictureAndKeepsChangingIt) {
    OffscreenScreen::Set(kSize, kSize, 1);
    size_t count = 0;
    OneGallerySlide(0, &count);
    EXPECT_EQ(count, 6u);
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const std::vector<BYTE> bytes = OneGallerySlide(i, &count);
        std::unique_ptr<QS_DocResManager> document;
        std::unique_ptr<QS_SlideShow_Light> show(LoadSceneFromMemory(bytes.data(), bytes.size(), &document));
        ASSERT_TRUE(show);
        show->PrepareSlides();
        std::vector<std::uint32_t> frames[2];
        float now = 0.0f;
        for (int k = 0; k < 2; ++k) {
            while (now < 1.5f + 2.0f * float(k) - 1e-4f) show->FrameMove(now += 0.05f);
            show->Render(false);
            frames[k] = Frame();
        }
        int changed = 0, moving = 0;
        for (int y = 0; y < int(kSize); ++y)
            for (int x = 0; x < int(kSize); ++x) {
                const std::uint32_t a = frames[0][size_t(y) * kSize + size_t(x)] & 0xFFFFFF;
                const std::uint32_t b = frames[1][size_t(y) * kSize + size_t(x)] & 0xFFFFFF;
                changed += !test_support::Near(a, Plain(x, y), 12);
                moving += !test_support::Near(a, b, 12);
            }
        EXPECT_GT(changed, 100) << "the slide's effects left the picture as it was";
        EXPECT_GT(moving, 20) << "nothing moved between the two times";
        show.reset();
        document.reset();
    }
    OffscreenScreen::Clear();
}
