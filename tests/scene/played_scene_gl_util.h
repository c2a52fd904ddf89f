// A stored scene loaded from a file and played on the headless device, its frames stepped
// every 50 ms as the player steps them.
#pragma once

#include <algorithm>
#include <memory>
#include <string>

#include "platform/win/crt_rand.h"
#include "scene/document/doc_res_manager.h"
#include "scene/loader/scene_loader.h"
#include "scene/slides/slide_show.h"
#include "tests/scene/runtime_gl_util.h"

namespace runtime_test {

class PlayedSceneTest : public DeviceTest {
protected:
    // Loads the scene in `file` and prepares its slides; the C runtime's sequence starts over.
    void Play(const std::string& file) {
        OffscreenScreen::Set(kSize, kSize, 1);
        crt_srand(1);
        const auto bytes = ReadBytes(file);
        ASSERT_FALSE(bytes.empty()) << file;
        show_.reset(LoadSceneFromMemory(bytes.data(), bytes.size(), &document_));
        ASSERT_TRUE(show_) << file;
        show_->PrepareSlides();
    }
    void TearDown() override {
        show_.reset();
        document_.reset();
        OffscreenScreen::Clear();
        DeviceTest::TearDown();
    }
    // Steps the show every 50 ms up to t and draws the frame at t; with drawEachStep, every
    // step's frame too, as items that keep state between frames need.
    void RunTo(float t, bool drawEachStep = false) {
        while (now_ < t - 1e-4f) {
            now_ = std::min(now_ + 0.05f, t);
            show_->FrameMove(now_);
            if (drawEachStep && now_ < t) show_->Render(false);
        }
        show_->Render(false);
    }

    std::unique_ptr<QS_DocResManager> document_;
    std::unique_ptr<QS_SlideShow_Light> show_;
    float now_ = -0.05f;
};

}  // namespace runtime_test
