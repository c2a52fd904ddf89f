// What the distortions, flows and heat shimmer compute from their settings, the phase
// and the timeline's value, before any effect is set: the signed amounts of each motion
// mode, the turn on the ellipse, the tilt's amplitudes, the flows' shift and the heat's
// scroll clock.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/central_distortions.h"
#include "effects/cloud_fx.h"
#include "effects/day_to_night.h"
#include "effects/heat_distortion.h"
#include "effects/line_distortions.h"
#include "effects/quillfin_flows.h"
#include "support/recording_renderer.h"

namespace {

constexpr float kPi = 3.14159265f;

// A timeline held at one value.
class HeldTimeline : public KZI_Timing {
public:
    explicit HeldTimeline(float v) { value_ = v; }
};

// Animate at the phase given, without a step.
template <class T>
void AnimateAt(T& fx, float phase) {
    fx.phase = phase;
    fx.lastTime = 0.0f;
    fx.Animate(0.0f);
}

}  // namespace

TEST(CentralDistortionClocks, ExpandAmountOfEachMode) {
    struct Case {
        int mode;
        unsigned contraction;
        float phase, v, amount;
    };
    // Expansion 0.25 (the default); contraction 0.2 (raw 40) unless 0.
    const Case cases[] = {
        {0, 0, 0, 1, 0.25f},       {0, 0, 0, 0.5f, 0.125f},   {1, 40, 0, 1, -0.2f},  {-3, 40, 0, 1, -0.2f},
        {2, 40, 0, 1, -0.2f},      {2, 40, kPi, 1, 0.25f},    {3, 40, kPi / 2, 1, 0.25f},
        {7, 40, 1.0f, 1, 0.025f},   // no wave: the middle, (a - b) / 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.phase);
        QS_ExpandFX fx;
        fx.timing.SetTimeLine(new HeldTimeline(c.v));
        fx.motionMode.Assign(c.mode);
        fx.contraction.Set(c.contraction);
        AnimateAt(fx, c.phase);
        EXPECT_NEAR(fx.amount, c.amount, 1e-6);
    }
}

TEST(CentralDistortionClocks, BendAngleLeavesTheTimelineToTheDraw) {
    struct Case {
        int mode;
        float phase, angle;
    };
    // angleA 0.1 (raw 50), angleB 0.3 (raw 150).
    const Case cases[] = {{0, 0, -0.1f}, {1, 0, 0.1f}, {-2, 0, 0.1f}, {5, 0, -0.1f}, {3, kPi / 2, 0.1f}, {3, -kPi / 2, -0.3f}};
    for (const Case& c : cases) {
        QS_BendFX fx;
        fx.timing.SetTimeLine(new HeldTimeline(0.5f));
        fx.motionMode.Assign(c.mode);
        fx.angleA.Set(50);
        fx.angleB.Set(150);
        AnimateAt(fx, c.phase);
        EXPECT_NEAR(fx.bendAngle, c.angle, 1e-6) << c.mode << " " << c.phase;
    }
}

TEST(CentralDistortionClocks, RotationTurnsOnTheEllipse) {
    QS_RotationFX fx;
    fx.reverse.Load(1);
    AnimateAt(fx, 2.0f);
    EXPECT_FLOAT_EQ(fx.rotationAngle, -2.0f);
    fx.reverse.Load(0);
    AnimateAt(fx, 0.7f);
    EXPECT_FLOAT_EQ(fx.rotationAngle, 0.7f);
    const float c = std::cos(0.7f), s = std::sin(0.7f);
    struct Case {
        unsigned ellipse, axis;
        float m[4];
    };
    // A circle turns plainly whatever its axis; so does the default ellipse of raw 0,
    // which would divide by 0. Along x, the ellipse of 0.5 squeezes one term and widens
    // the other; its axis turned by 90 degrees swaps them.
    const Case cases[] = {{1000, 0, {c, s, -s, c}},          {1000, 37, {c, s, -s, c}},
                          {0, 0, {c, s, -s, c}},             {0, 200, {c, s, -s, c}},
                          {500, 0, {c, s * 0.5f, -s / 0.5f, c}}, {500, 90, {c, s / 0.5f, -s * 0.5f, c}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.ellipse << " " << k.axis);
        fx.ellipse.Set(k.ellipse);
        fx.ellipseAngle.Assign(k.axis);
        float m[4];
        fx.Transform(m);
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(std::isfinite(m[i]));
            EXPECT_NEAR(m[i], k.m[i], 1e-5) << i;
        }
    }
}

TEST(LineDistortionClocks, TiltAmplitudesAndStretch) {
    struct Case {
        int mode;
        unsigned a, b;
        float amplitude, depthAmplitude;
    };
    // Raw depth 1 (10). Both tilts 0 divide by nothing and tilt nothing.
    const Case cases[] = {{0, 100, 0, -0.0919395f, 16.829420f},
                          {1, 0, 100, -0.0919395f, -16.829420f},
                          {0, 0, 0, 0.0f, 0.0f},
                          {1, 100, 0, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        QS_PerspectiveFX fx;
        fx.motionMode.Assign(c.mode);
        fx.tiltA.Set(c.a);
        fx.tiltB.Set(c.b);
        fx.depth.Set(1);
        float amplitude = -1, depthAmplitude = -1;
        fx.Amplitudes(1.0f, amplitude, depthAmplitude);
        EXPECT_NEAR(amplitude, c.amplitude, 1e-5);
        EXPECT_NEAR(depthAmplitude, c.depthAmplitude, 1e-3);
    }
    struct StretchCase {
        int mode;
        float phase, v, amount;
    };
    // stretchA 0.4 (raw 40), stretchB 0.5 (raw 50).
    const StretchCase stretches[] = {{0, 0, 0.5f, -0.25f}, {1, 0, 1, 0.4f}, {3, kPi / 2, 1, 0.4f}, {9, 0, 1, -0.05f}};
    for (const StretchCase& c : stretches) {
        QS_StretchFX fx;
        fx.timing.SetTimeLine(new HeldTimeline(c.v));
        fx.motionMode.Assign(c.mode);
        fx.stretchA.Set(40);
        fx.stretchB.Set(50);
        AnimateAt(fx, c.phase);
        EXPECT_NEAR(fx.amount, c.amount, 1e-6) << c.mode;
    }
}

TEST(FlowClocks, ShiftIsThePhaseInTurnsBelowOne) {
    EXPECT_EQ(FlowShift(0.0f), 0.0f);
    EXPECT_NEAR(FlowShift(7.0f), 0.11408f, 1e-5);
    EXPECT_NEAR(FlowShift(-1.0f), 1.0f - 1.0f / 6.2831855f, 1e-6);
    for (float p : {6.2831855f, std::nextafter(6.2831855f, 0.0f), 62.831855f, 1e6f}) {
        const float s = FlowShift(p);
        EXPECT_GE(s, 0.0f) << p;
        EXPECT_LT(s, 1.0f) << p;
    }
}

TEST(HeatClocks, TheScrollClockRunsOnItsOwnSpeed) {
    QS_HeatDistortion fx;
    fx.scrollSpeed.Set(1000);   // 1.0 a second
    fx.speed.Set(3);
    for (int frame = 1; frame <= 30; ++frame) fx.Animate(0.1f * float(frame));
    EXPECT_NEAR(fx.Scroll(), 3.0f, 1e-4);
    EXPECT_NEAR(fx.phase, 9.0f, 1e-4);
    // A one-second gap adds at most a fifth; an earlier time restarts the clock.
    fx.Animate(4.0f);
    EXPECT_NEAR(fx.Scroll(), 3.2f, 1e-4);
    fx.Animate(1.0f);
    EXPECT_NEAR(fx.Scroll(), 3.2f, 1e-4);
    fx.Animate(1.1f);
    EXPECT_NEAR(fx.Scroll(), 3.3f, 1e-4);
    // A copy carries the clock on.
    QS_HeatDistortion copy(fx);
    EXPECT_NEAR(copy.Scroll(), 3.3f, 1e-4);
}

TEST(DistortionDrawing, WithoutACompiledEffectNothingIsDrawn) {
    std::vector<std::unique_ptr<QS_FX_Constructor>> effects;
    effects.emplace_back(new QS_ExpandFX());
    effects.emplace_back(new QS_RadialWaveFX());
    effects.emplace_back(new QS_RotationFX());
    effects.emplace_back(new QS_BendFX());
    effects.emplace_back(new QS_PerspectiveFX());
    effects.emplace_back(new QS_StretchFX());
    effects.emplace_back(new QS_QuillfinLinear());
    effects.emplace_back(new QS_QuillfinRadial());
    effects.emplace_back(new QS_QuillfinVortical());
    effects.emplace_back(new QS_HeatDistortion());
    effects.emplace_back(new QS_CloudFX());
    effects.emplace_back(new QS_DayToNight());
    RecordingRenderer renderer;
    renderer.imageWidth = 800;
    renderer.imageHeight = 600;
    for (auto& fx : effects) {
        fx->Animate(0.5f);
        fx->DrawEffect(renderer);
    }
    EXPECT_TRUE(renderer.calls.empty());
}
