// The move effect with the library's effect: "Direction" per frame and the picture
// shifted over the whole frame in both modes.
#include <gtest/gtest.h>

#include "effects/move_fx.h"
#include "effects_test_util.h"
#include "gl_fixture.h"
#include "support/recording_renderer.h"

using namespace fx_test;

namespace {
constexpr std::uint32_t kLeft = 0x208040, kRight = 0xC02010;
}

TEST_F(LightTest, MoveSetsItsShift) {
    QS_MoveFX fx;
    fx.motionMode.Assign(1);
    QS_BrushObj brush(static_cast<QS_FX_Constructor*>(fx.Clone()));
    ID3DXEffect* e = brush.Effect()->effect.Get();
    ASSERT_TRUE(e) << "the library's move effect did not compile";
    RecordingRenderer renderer;
    brush.Update(0.0f);
    brush.Draw(renderer);
    ASSERT_EQ(renderer.Ops(), std::vector<std::string>{"DrawWithEffect"});
    float d[2] = {-1, -1};
    e->GetFloatArray(e->GetParameterByName(nullptr, "Direction"), d, 2);
    const KZI_Timing* timeline = brush.Effect()->timing.CurrentTimeline();
    EXPECT_NEAR(d[0], 0.01f * (timeline ? timeline->GetValue() : 1.0f), 1e-6);
    EXPECT_NEAR(d[1], 0.0f, 1e-7);
}

TEST_F(LightTest, MoveShiftsTheWholePictureInBothModes) {
    UsePicture(HalvesBmp(256, 256, kLeft, kRight));
    for (int fullFrame : {0, 1}) {
        SCOPED_TRACE(fullFrame);
        // A steady move along the direction, to the right, by a tenth of the picture
        // (13 screen pixels).
        auto* fx = new QS_MoveFX();
        fx->strength.Set(500);
        fx->timing.timeMode.Load(0);
        fx->fullFrame.Assign(fullFrame);
        MakeShow({fx});
        for (float t : {0.3f, 0.9f}) {
            const auto frame = FrameAt(t);
            // The seam has moved right; the picture is whole elsewhere.
            for (auto [x, y] : {std::pair{10, 10}, std::pair{20, 120}, std::pair{70, 10}, std::pair{74, 100}})
                EXPECT_TRUE(Near(At(frame, x, y), kLeft, 4)) << x << "," << y << " " << std::hex << At(frame, x, y);
            for (auto [x, y] : {std::pair{82, 10}, std::pair{120, 120}})
                EXPECT_TRUE(Near(At(frame, x, y), kRight, 4)) << x << "," << y << " " << std::hex << At(frame, x, y);
        }
    }
}
