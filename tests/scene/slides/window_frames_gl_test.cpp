// Frames at the size of the saver's test window (600 x 400), with off-screen targets
// at three times the screen as the shell makes them: the falls of the demo scene and
// a background copy.
#include <gtest/gtest.h>

#include "platform/win/crt_rand.h"
#include "tests/scene/runtime_gl_util.h"
#include "scene/document/doc_res_manager.h"
#include "scene/loader/scene_loader.h"
#include "scene/slides/slide_show.h"
#include "tests/scene/test_item.h"

using namespace runtime_test;

namespace {

constexpr UINT kWidth = 600, kHeight = 400;
constexpr D3DCOLOR kStale = 0xFFFF00FF;   // what the back buffer holds before a frame

class WindowFrames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreateHeadlessDevice(kWidth, kHeight, &d3d_, &device_));
        SetCurrentDevice(device_.Get());
        context_.screenView = &screenView_;
        RenderContextSlot::Set(&context_);
        OffscreenScreen::Set(kWidth, kHeight, 3);
    }
    void TearDown() override {
        show_.reset();
        document_.reset();
        OffscreenScreen::Clear();
        DocResManagerSlot::Set(nullptr);
        RenderContextSlot::Set(nullptr);
        SetCurrentDevice(nullptr);
    }

    std::vector<std::uint32_t> Frame() {
        ComPtr<IDirect3DSurface9> target;
        device_->GetRenderTarget(0, target.ReleaseAndGetAddressOf());
        return Pixels(target.Get());
    }
    static std::vector<std::uint32_t> Pixels(IDirect3DSurface9* surface) {
        std::vector<std::uint32_t> pixels;
        UINT w = 0, h = 0;
        EXPECT_EQ(ReadSurfacePixels(surface, &pixels, &w, &h), D3D_OK);
        return pixels;
    }
    static std::uint32_t At(const std::vector<std::uint32_t>& f, int x, int y) { return f[size_t(y) * kWidth + size_t(x)]; }

    ComPtr<IDirect3D9> d3d_;
    ComPtr<IDirect3DDevice9> device_;
    RenderContext context_;
    ScreenView screenView_;
    std::unique_ptr<QS_DocResManager> document_;
    std::unique_ptr<QS_SlideShow_Light> show_;
};

}  // namespace

TEST_F(WindowFrames, FallsDrawTheWholePictureAndLeaveNoTrails) {
    crt_srand(1);
    const auto bytes = ReadBytes(DEMO_SCENE_FILE);
    show_.reset(LoadSceneFromMemory(bytes.data(), bytes.size(), &document_));
    show_->PrepareSlides();
    // Every frame drawn, as the saver does, so that anything left behind piles up.
    for (float t = 0.0f; t < 33.0f; t += 0.05f) {
        show_->FrameMove(t);
        show_->Render(false);
    }
    ASSERT_EQ(show_->CurrentIndex(), 3);
    ASSERT_NEAR(show_->OverlayOpacity(), 0.0f, 1e-6);
    const auto played = Frame();
    // The same frame again over a back buffer of another colour.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, kStale, 1.0f, 0);
    show_->Render(false);
    const auto fresh = Frame();

    int stale = 0, differ = 0;
    for (size_t i = 0; i < fresh.size(); ++i) {
        stale += Near(fresh[i], kStale, 8) ? 1 : 0;
        differ += Near(fresh[i], played[i], 2) ? 0 : 1;
    }
    EXPECT_EQ(stale, 0) << "pixels the frame does not draw";
    EXPECT_EQ(differ, 0) << "pixels that still show earlier frames (trails)";

    // The gorge beside the falls (the middle fifth of the picture) is drawn, not black.
    int black = 0, checked = 0;
    for (int y = 10; y < int(kHeight); y += 20)
        for (int x = 60; x < int(kWidth) - 60; x += 10) {
            if (x > 200 && x < 400) continue;
            ++checked;
            black += IsBlack(At(played, x, y)) ? 1 : 0;
        }
    EXPECT_LT(black, checked / 50) << black << " of " << checked << " pixels beside the falls are black";
}

TEST_F(WindowFrames, BackgroundCopyHoldsTheWholeFrame) {
    document_ = std::make_unique<QS_DocResManager>();
    DocResManagerSlot::Set(document_.get());
    const auto png = ReadBytes(std::string(DEMO_CONTENT_DIR) + "/noise.png");
    EmbeddedFileRecord record(u"noise.png");
    record.SetData(png.data(), png.size());
    show_ = std::make_unique<QS_SlideShow_Light>();
    show_->slides.emplace_back(new QS_SlideContainer());
    QS_SlideContainer& slide = *show_->slides[0];
    slide.background = QS_SafePtr<QS_2D_Light>(new QS_2D_Light());
    slide.background->pictureLink = document_->AddImageFile(record);
    // Drawn last: a copying item; drawn first: a red square near the picture's far corner.
    auto* copying = new TestQuadItem();
    copying->size = 4;
    copying->needsCopy = 1;
    slide.settingsA.emplace_back(copying);
    auto* corner = new TestQuadItem();
    corner->color = 0xFFFF0000;
    corner->x = 200;
    corner->y = 200;
    corner->size = 40;
    slide.settingsA.emplace_back(corner);
    show_->PrepareSlides();
    show_->FrameMove(0.0f);
    show_->Render(false);

    auto* object = static_cast<TestQuadObj*>(slide.layerA[0].get());
    ASSERT_TRUE(object->seenBackground);
    ComPtr<IDirect3DSurface9> level;
    object->seenBackground->GetSurfaceLevel(0, level.ReleaseAndGetAddressOf());
    D3DSURFACE_DESC desc{};
    level->GetDesc(&desc);
    ASSERT_EQ(desc.Width, 3 * kWidth);
    ASSERT_EQ(desc.Height, 3 * kHeight);
    // The copy holds the 256 x 256 picture stretched over the whole texture.
    const auto copy = Pixels(level.Get());
    auto texel = [&](float px, float py) {
        return copy[size_t(py / 256.0f * float(desc.Height)) * desc.Width + size_t(px / 256.0f * float(desc.Width))];
    };
    EXPECT_TRUE(Near(texel(220, 220), 0xFFFF0000, 3)) << "the square's middle";
    EXPECT_FALSE(Near(texel(180, 220), 0xFFFF0000, 3));
    EXPECT_FALSE(Near(texel(220, 250), 0xFFFF0000, 3));
    EXPECT_FALSE(IsBlack(texel(250, 20)));
    EXPECT_FALSE(IsBlack(texel(20, 250)));
    EXPECT_TRUE(LightViewStack().empty());
}
