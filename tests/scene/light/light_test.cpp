// The background's views, camera switch and parallax, without a device.
#include <gtest/gtest.h>

#include "tests/scene/runtime_test_util.h"
#include "scene/light/light_2d.h"
#include "tests/scene/test_item.h"

using namespace runtime_test;

namespace {

ViewQuad Rect(float w, float h) {
    ViewQuad q;
    q.SetRect(0, 0, w, h);
    return q;
}

}  // namespace

// The answer is the state before the call, so a caller can switch the camera and later put back
// what it found. A new light starts with it off.
TEST(LightViews, EnableCameraAnswersThePreviousState) {
    ScopedContext sc;
    QS_2D_Light light;
    EXPECT_FALSE(light.EnableCamera(true));
    EXPECT_TRUE(light.EnableCamera(true));
    EXPECT_TRUE(light.IsCameraEnabled());
    EXPECT_TRUE(light.EnableCamera(false));
    EXPECT_FALSE(light.IsCameraEnabled());
}

TEST(LightViews, PushedViewIsKeptUntilPopped) {
    ScopedContext sc;
    QS_2D_Light light;
    light.ApplyView(Rect(640, 480));
    light.PushView(32, 16, 3);
    EXPECT_TRUE(light.ViewPushed());
    // While a view is pushed, this size is neither shown nor kept for later: the width stays 32,
    // and the pop below brings back 640, not 800.
    light.ApplyView(Rect(800, 600));
    EXPECT_FLOAT_EQ(light.CurrentView().Width(), 32.0f);
    EXPECT_FLOAT_EQ(sc.context.viewWidth, 32.0f);
    light.PopView();
    EXPECT_FALSE(light.ViewPushed());
    EXPECT_FLOAT_EQ(light.CurrentView().Width(), 640.0f);
    EXPECT_FLOAT_EQ(sc.context.viewWidth, 640.0f);
    // A pop without a push keeps the view.
    light.PopView();
    EXPECT_FLOAT_EQ(light.CurrentView().Height(), 480.0f);
    EXPECT_TRUE(LightViewStack().empty());
}

TEST(LightViews, ParallaxShiftByDepthAndTheFirstObjectLast) {
    ScopedContext sc;
    QS_2D_Light light;
    sc.context.parallaxOffset = D3DXVECTOR3(10, 20, 0);
    std::vector<QS_SafePtr<QS_ABObj>> objects;
    // Each item dies at the end of its turn, so the render object has to carry its own copy of the
    // depth.
    for (unsigned depth : {100u, 50u, 200u, 0u}) {
        TestQuadItem item;
        item.depth.Assign(depth);
        objects.emplace_back(item.CreateRenderObj());
    }
    light.RenderObjects(objects, 0);
    // The shift is the offset times the depth's factor: 100 gives 0, 50 gives 1 and so 10, 20,
    // while 200 gives -0.5 and so -5, -10. A depth of 0 is treated like 100.
    const float expected[4][2] = {{0, 0}, {10, 20}, {-5, -10}, {0, 0}};
    for (size_t i = 0; i < 4; ++i) {
        auto* o = static_cast<TestQuadObj*>(objects[i].get());
        ASSERT_EQ(o->draws, 1);
        // Row 3 of a Direct3D matrix holds the translation.
        EXPECT_FLOAT_EQ(o->seenParallax.m[3][0], expected[i][0]) << i;
        EXPECT_FLOAT_EQ(o->seenParallax.m[3][1], expected[i][1]) << i;
    }
    // A disabled object is not drawn.
    objects[1]->SetEnabled(false);
    light.RenderObjects(objects, 0);
    EXPECT_EQ(static_cast<TestQuadObj*>(objects[1].get())->draws, 1);
    EXPECT_EQ(static_cast<TestQuadObj*>(objects[0].get())->draws, 2);
}
