// What the scene runtime gives core when a scene is loaded: rectangle hit tests through
// the current render context's view, and dependent timelines' masters by identity.
#include <gtest/gtest.h>

#include <fstream>

#include "core/params/compound_param.h"
#include "core/timing/timing_master.h"
#include "tests/scene/runtime_test_util.h"
#include "scene/document/doc_res_manager.h"
#include "scene/loader/scene_loader.h"
#include "scene/slides/slide_show.h"
#include "tests/scene/test_item.h"

using namespace runtime_test;

namespace {

void LoadDemoScene() {
    std::ifstream in(DEMO_SCENE_FILE, std::ios::binary);
    const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::unique_ptr<QS_DocResManager> document;
    std::unique_ptr<QS_SlideShow_Light> show(LoadSceneFromMemory(bytes.data(), bytes.size(), &document));
    ASSERT_TRUE(show);
}

TEST(SceneRuntimeStart, LoadingASceneHandsCoreTheRuntimesHooks) {
    SetTimingMasterLookup({});
    SetCurrentViewMatrixSource(nullptr);
    LoadDemoScene();

    // A 200 x 100 picture fitted into a 400 x 400 view: twice the size, 100 pixels down.
    MediaRectangle rect;
    rect.left.Load(10);
    rect.right.Load(20);
    rect.top.Load(30);
    rect.bottom.Load(40);
    {
        ScopedContext scoped;
        scoped.context.SetPlacement({0, 0, 400, 400}, {0, 0, 200, 100}, kPictureFit);
        EXPECT_TRUE(rect.ContainsPoint(30.0f, 170.0f));    // picture (15, 35)
        EXPECT_TRUE(rect.ContainsPoint(40.0f, 180.0f));    // the corner (20, 40), edges included
        EXPECT_FALSE(rect.ContainsPoint(15.0f, 35.0f));    // picture (7.5, -32.5)
        EXPECT_FALSE(rect.ContainsPoint(41.0f, 170.0f));   // picture (20.5, 35)
    }
    EXPECT_TRUE(rect.ContainsPoint(15.0f, 35.0f));   // no current context: the identity

    TestQuadItem item;
    CLSIDFromString(u"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}", &item.identity);
    std::unique_ptr<QS_ABObj> master(item.CreateRenderObj());
    EXPECT_EQ(FindTimingMaster(item.identity), &master->Settings()->timing);
    master.reset();
    EXPECT_EQ(FindTimingMaster(item.identity), nullptr);
}

}  // namespace
