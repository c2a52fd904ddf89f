// The built-in scene as the program links it: every class it stores can be made, and
// every shader effect it names is created on the device. A program whose effects were
// left out of its build would play the scene with those items drawing nothing.
#include <gtest/gtest.h>

#include <memory>

#include "platform/win/crt_rand.h"
#include "scene/document/doc_res_manager.h"
#include "scene/loader/scene_loader.h"
#include "scene/registry/current_device.h"
#include "scene/render/render_context.h"
#include "scene/slides/slide_show.h"
#include "support/headless_device.h"

namespace {

constexpr UINT kWidth = 320, kHeight = 240;

class ProgramScene : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreateHeadlessDevice(kWidth, kHeight, &d3d_, &device_));
        SetCurrentDevice(device_.Get());
        context_.screenView = &screenView_;
        RenderContextSlot::Set(&context_);
        OffscreenScreen::Set(kWidth, kHeight, 1);
    }
    void TearDown() override {
        show_.reset();
        document_.reset();
        DocResManagerSlot::Set(nullptr);
        OffscreenScreen::Clear();
        RenderContextSlot::Set(nullptr);
        SetCurrentDevice(nullptr);
    }

    ComPtr<IDirect3D9> d3d_;
    ComPtr<IDirect3DDevice9> device_;
    RenderContext context_;
    ScreenView screenView_;
    std::unique_ptr<QS_SlideShow_Light> show_;
    std::unique_ptr<QS_DocResManager> document_;
};

}  // namespace

TEST_F(ProgramScene, EveryEffectOfTheBuiltInSceneIsCreated) {
    crt_srand(1);
    show_.reset(LoadSceneFromResource());
    document_.reset(GetCurrentDocument());
    ASSERT_TRUE(show_);
    ASSERT_TRUE(document_);
    show_->PrepareSlides();
    // Through every slide, as the saver plays them.
    for (float t = 0.0f; t < 40.0f; t += 0.25f) {
        show_->FrameMove(t);
        show_->Render(false);
    }
    const auto& effects = document_->Tables().effects;
    ASSERT_FALSE(effects.empty()) << "the built-in scene asks for no effect";
    for (const auto& [key, effect] : effects) EXPECT_TRUE(effect) << "no effect made for resource " << key.stamp;
}
