// The gallery's slide of text, butterflies and a clock as the player gets it: written
// as a scene, loaded by the scene loader (text pictures from the document block, the
// older title's picture from the scene's raw files, models from the library) and
// played on the headless device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "tests/effects/gl_fixture.h"
#include "tests/scene/runtime_gl_util.h"
#include "platform/win/crt_rand.h"
#include "scene/loader/scene_loader.h"
#include "sprites/clock.h"
#include "tools/demo-scene/text_clock_slide.h"

using namespace runtime_test;

namespace {

constexpr std::uint32_t kSky = 0x102040;

std::vector<BYTE> TextClockScene() {
    QS_DocResManager doc;
    KZI_DocResManager* previous = DocResManagerSlot::Get();
    DocResManagerSlot::Set(&doc);
    QS_SlideShow_Light show;
    const std::vector<BYTE> bmp = fx_test::SolidBmp(1024, 1024, kSky);
    EmbeddedFileRecord picture(u"sky.bmp");
    picture.SetData(bmp.data(), bmp.size());
    AddTextClockSlide(show, doc, picture, 1024, 1024);
    std::vector<BYTE> scene = WriteSceneToMemory(show, doc);
    DocResManagerSlot::Set(previous);
    return scene;
}

std::tm g_time;
bool TenToTwo(std::tm& out) {
    out = std::tm{};
    out.tm_hour = 1, out.tm_min = 50;
    return true;
}

class TextGallery : public DeviceTest {};

}  // namespace

TEST_F(TextGallery, TextButterfliesAndClockInTheLoadedScene) {
    OffscreenScreen::Set(kSize, kSize, 1);
    SetClockTimeSource(&TenToTwo);
    crt_srand(1);
    const std::vector<BYTE> bytes = TextClockScene();
    std::unique_ptr<QS_DocResManager> document;
    std::unique_ptr<QS_SlideShow_Light> show(LoadSceneFromMemory(bytes.data(), bytes.size(), &document));
    ASSERT_TRUE(show);
    show->PrepareSlides();
    float now = 0.0f;
    while (now < 1.0f) show->FrameMove(now += 0.05f);
    show->Render(false);
    const std::vector<std::uint32_t> frame = Frame();
    if (const char* dump = std::getenv("ORVESSA_DUMP_FRAME")) {
        std::ofstream out(dump, std::ios::binary);
        out << "P6\n" << kSize << " " << kSize << "\n255\n";
        for (std::uint32_t c : frame) out.put(char(c >> 16)).put(char(c >> 8)).put(char(c));
    }
    auto count = [&](int x0, int y0, int x1, int y1, auto&& test) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += test(frame[size_t(y) * kSize + size_t(x)] & 0xFFFFFFu);
        return n;
    };
    auto white = [](std::uint32_t c) { return Brightness(c) > 600; };
    // The picture is shown at an eighth: the caption's strokes near the top middle.
    EXPECT_GT(count(34, 10, 94, 26, white), 20);
    // The clock face (cream) about (102, 64), its hands dark across it.
    auto cream = [](std::uint32_t c) { return Near(c, 0xF2EDD9, 30); };
    EXPECT_GT(count(84, 46, 120, 82, cream), 300);
    // The older title, pale yellow, at (26, 58).
    auto yellow = [](std::uint32_t c) { return Channel(c, 16) > 180 && Channel(c, 8) > 180 && Channel(c, 0) < 180; };
    EXPECT_GT(count(10, 52, 42, 64, yellow), 5);
    // Nothing but the sky in the bottom corners.
    EXPECT_TRUE(Near(frame[size_t(124) * kSize + 2] & 0xFFFFFFu, kSky, 8));
    show.reset();
    document.reset();
    SetClockTimeSource(nullptr);
    OffscreenScreen::Clear();
}
