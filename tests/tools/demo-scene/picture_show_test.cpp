// The pictures-only show written from a folder: it loads, holds a slide for each
// picture in name order with the picture stored beside it, and refuses folders it
// cannot make a show of.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "runtime_test_util.h"
#include "scene/document/doc_res_manager.h"
#include "scene/loader/scene_loader.h"
#include "scene/slides/slide_show.h"
#include "tools/demo-scene/picture_show.h"

using namespace runtime_test;

namespace {

namespace fs = std::filesystem;

// Builds shows from a scratch folder and checks what comes back. Each test starts with an empty
// folder named after the process id, fills it through Copy and Write, and hands its path to
// BuildPictureShow; the bytes are then loaded as a scene and inspected, or a std::runtime_error is
// expected.
class PictureShowTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("orv-picture-show-" + std::to_string(::getpid()));
        // Files left under the same process id would add slides, or make copy_file throw, since it
        // does not overwrite.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    void Copy(const char* content, const std::string& as) { fs::copy_file(fs::path(DEMO_CONTENT_DIR) / content, dir_ / as); }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // folder is read.
    void Write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name, std::ios::binary) << text; }

    fs::path dir_;
};

TEST_F(PictureShowTest, ASlideForEachPictureInNameOrder) {
    ScopedContext sc;
    // Copied out of name order and with an upper-case extension: neither may change the result.
    Copy("sunset.jpg", "b-sunset.JPG");   // 2560 x 1440
    Copy("lake.jpg", "a-lake.jpg");       // 1080 x 1440
    Copy("falls-mask.png", "c-mask.png");
    Write("notes.txt", "not a picture");
    // A folder with a picture's extension must not become a fourth slide.
    fs::create_directories(dir_ / "sub.jpg");

    const std::vector<BYTE> bytes = BuildPictureShow(dir_.string());
    std::unique_ptr<QS_DocResManager> document;
    std::unique_ptr<QS_SlideShow_Light> show(LoadSceneFromMemory(bytes.data(), bytes.size(), &document));
    ASSERT_EQ(show->slides.size(), 3u);
    const QSM_Camera& lake = show->slides[0]->background->Camera();
    const QSM_Camera& sunset = show->slides[1]->background->Camera();
    // Both areas are 0.8 of the picture: 1080 x 1440 gives 864 x 1152, and 2560 gives 2048.
    EXPECT_EQ(lake.areaWidth.Get(), 864u);
    EXPECT_EQ(lake.areaHeight.Get(), 1152u);
    EXPECT_EQ(sunset.areaWidth.Get(), 2048u);
    for (const auto& slide : show->slides) {
        EXPECT_EQ(slide->background->Camera().mode.Get(), QSM_Camera::kWander);
        EXPECT_FLOAT_EQ(slide->fadeIn.Get(), 2.0f);
        EXPECT_FLOAT_EQ(slide->fadeOut.Get(), 2.0f);
        EXPECT_EQ(slide->mode.Get(), 0);   // the show moves on
        const auto& files = document->Tables().embeddedFiles;
        auto it = files.find(slide->background->pictureLink.Key());
        ASSERT_NE(it, files.end());
        ASSERT_EQ(it->second.size(), 1u);
        EXPECT_GT(it->second.front().Size(), 100u);
    }
    // It plays without a device.
    show->PrepareSlides();
    // Times run from 0 to 37.7, well past the 2.0 fades.
    for (int i = 0; i < 30; ++i) {
        show->FrameMove(1.3f * float(i));
        show->Render(false);
    }
    show.reset();
    document.reset();
}

TEST_F(PictureShowTest, RefusesAFolderWithoutPicturesOrWithABrokenOne) {
    Write("notes.txt", "not a picture");
    EXPECT_THROW(BuildPictureShow(dir_.string()), std::runtime_error);
    // The notes are still there, so this is the folder's only file with a picture's extension.
    Write("broken.jpg", "not a jpeg at all");
    EXPECT_THROW(BuildPictureShow(dir_.string()), std::runtime_error);
    EXPECT_THROW(BuildPictureShow((dir_ / "missing").string()), std::runtime_error);
}

}  // namespace
