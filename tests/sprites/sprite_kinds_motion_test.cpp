// How the moving sprite items place and move their sprites, without a device: god
// rays, sparkles and flashes; fish, ghost and bird paths as (time, position) tables;
// the flow's sides (wrap, bounce, pause) and rain that keeps falling; fog; sprites in
// place; and the glowing discharge's bolt.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "platform/win/crt_rand.h"
#include "sprite_test_items.h"
#include "sprites/creature_sprites.h"
#include "sprites/flow_sprites.h"
#include "sprites/fog.h"
#include "sprites/glowing_discharge.h"
#include "sprites/light_sprites.h"
#include "sprites/static_sprites.h"

using namespace fx_test;
using namespace sprite_test;

namespace {

// A record of the given half size at (x, y), as the record list makes one.
SpriteRecord Record(float x, float y, float hw = 10.0f, float hh = 10.0f) {
    SpriteRecord s;
    D3DXMatrixIdentity(&s.SpinMatrix);
    s.Position = D3DXVECTOR3(x, y, 0.0f);
    s.HalfWidth = hw;
    s.HalfHeight = hh;
    return s;
}

bool Finite(const SpriteRecord& s) {
    for (float f : {s.Position.x, s.Position.y, s.AxisX.x, s.AxisX.y, s.AxisY.x, s.AxisY.y, s.HalfWidth, s.HalfHeight,
                    s.Alpha})
        if (!std::isfinite(f)) return false;
    return true;
}

// The item's clocks at scene time t (item speed 1), then one update of the record.
template <class Item>
void Step(Item& item, SpriteRecord& s, float t) {
    item.AdvanceClocks(t);
    item.UpdateSprite(s);
}

}  // namespace

// --- god rays, sparkles, flashes --------------------------------------------------------

TEST(LightSprites, GodRaysStandInTheMiddleOfTheirRectangle) {
    ScopedDocument document(1000, 600);
    QS_GodRayConstructor rays;
    rays.Size.Set(40);
    rays.LeftFraction = 0.2f, rays.RightFraction = 0.4f;
    rays.TopFraction = 0.5f, rays.BottomFraction = 1.0f;   // the lower half of the document
    crt_srand(3);
    for (int i = 0; i < 20; ++i) {
        SpriteRecord s = Record(0, 0);
        rays.InitSprite(s);
        EXPECT_GE(s.Position.x, 200.0f);
        EXPECT_LE(s.Position.x, 400.0f);
        EXPECT_FLOAT_EQ(s.Position.y, 450.0f);   // not 150: above the rectangle
        EXPECT_FLOAT_EQ(s.HalfWidth, 20.0f);
        EXPECT_FLOAT_EQ(s.HalfHeight, 300.0f);
        EXPECT_GE(s.Velocity.x, -10.0f);
        EXPECT_LE(s.Velocity.x, 10.0f);
    }
    // The lean: upright at 90, 10 degrees at 80 and 100, and finite where a ray would lie flat.
    struct Lean {
        unsigned angle;
        float shear;
    };
    for (Lean c : {Lean{90, 0.0f}, Lean{80, -0.1763f}, Lean{100, 0.1763f}, Lean{270, 0.0f}, Lean{0, NAN},
                   Lean{180, NAN}, Lean{360, NAN}}) {
        rays.RayAngle.Set(c.angle);
        SpriteRecord s = Record(0, 0);
        rays.InitSprite(s);
        EXPECT_TRUE(std::isfinite(s.AxisY.x)) << c.angle;
        if (!std::isnan(c.shear)) {
            EXPECT_NEAR(s.AxisY.x, c.shear, 1e-4f) << c.angle;
        }
    }
}

TEST(LightSprites, RaysWithoutPulseKeepTheirAlphaAndChangeDriftOnlyEveryQuarterSecond) {
    ScopedDocument document(1000, 600);
    QS_GodRayConstructor rays;
    crt_srand(5);
    SpriteRecord s = Record(0, 0);
    rays.InitSprite(s);
    const float alpha = s.Alpha;
    float t = 0.0f, lastChange = 0.0f, drift = s.Velocity.x;
    int changes = 0;
    while (t < 5.0f) {
        Step(rays, s, t += 0.05f);
        EXPECT_FLOAT_EQ(s.Alpha, alpha);
        if (s.Velocity.x != drift) {
            EXPECT_GT(t - lastChange, 0.25f - 1e-4f) << t;
            drift = s.Velocity.x;
            ++changes;
        }
        if (s.LastTime == rays.ViewTotal) lastChange = t;
    }
    EXPECT_GT(changes, 3);   // half of the chances
}

TEST(LightSprites, SparklesSwellAndStretchAsTheyBrighten) {
    ScopedDocument document(1000, 600);
    QS_SparkleConstructor sparkles;
    sparkles.Size.Set(40);   // d = 10
    struct Case {
        float alpha, hw, hh;
    };
    for (Case c : {Case{0.0f, 10.0f, 10.0f}, Case{1.0f, 20.0f, 20.0f}, Case{0.5f, 15.0f, 13.75f}}) {
        SpriteRecord s = Record(500, 300);
        s.Alpha = c.alpha;
        Step(sparkles, s, 0.0f);
        EXPECT_FLOAT_EQ(s.HalfWidth, c.hw) << c.alpha;
        EXPECT_FLOAT_EQ(s.HalfHeight, c.hh) << c.alpha;
    }
}

TEST(LightSprites, FlashesStayDarkForTheirDelayAndIgnoreTheTimeline) {
    ScopedDocument document(1000, 600);
    QS_LightingConstructor flashes;
    // Delays in either order: a lower bound above the upper always waits the lower.
    flashes.MinDelay.Set(300);
    flashes.MaxDelay.Set(100);
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(flashes.NextDelay(), 3.0f);
    flashes.MinDelay.Set(0);
    flashes.MaxDelay.Set(UINT_MAX);   // the span of the whole range
    EXPECT_GE(flashes.NextDelay(), 0.0f);

    flashes.MinDelay.Set(100);
    flashes.MaxDelay.Set(100);
    flashes.Size.Set(50);
    crt_srand(11);
    SpriteRecord s = Record(0, 0);
    flashes.InitSprite(s);
    EXPECT_FLOAT_EQ(s.Alpha, 0.0f);   // a new flash starts dark
    EXPECT_NEAR(D3DXVec3Length(&s.AxisX), 1.0f, 1e-5f);
    std::vector<float> lit, dark;
    bool wasLit = false;
    for (float t = 0.05f; t < 8.0f; t += 0.05f) {
        Step(flashes, s, t);
        const bool isLit = s.Alpha > 0.0f;
        if (isLit && !wasLit) lit.push_back(t);
        if (!isLit && wasLit) dark.push_back(t);
        wasLit = isLit;
        // Within the rectangle, the sprite wholly inside.
        EXPECT_GE(s.Position.x, 25.0f - 1e-3f);
        EXPECT_LE(s.Position.y, 575.0f + 1e-3f);
    }
    ASSERT_GE(lit.size(), 3u);
    EXPECT_NEAR(lit[0], 0.05f, 1e-4f);   // the first update past time 0
    for (size_t i = 0; i + 1 < lit.size() && i < dark.size(); ++i) {
        // Dark for 1 s: lit again at the first frame after it.
        EXPECT_GT(lit[i + 1] - dark[i], 1.0f - 0.051f) << i;
        EXPECT_LT(lit[i + 1] - dark[i], 1.0f + 0.051f) << i;
    }
    // A lit flash with no flicker fades out in 1/6 s: six frames of 1/36 s.
    SpriteRecord f = Record(0, 0);
    f.Alpha = 1.0f;
    f.LastTime = 1e6f;   // no flicker
    flashes.ViewStep = 1.0f / 36.0f;
    for (int i = 0; i < 5; ++i) flashes.UpdateSprite(f);
    EXPECT_GT(f.Alpha, 0.0f);
    flashes.UpdateSprite(f);
    EXPECT_LE(f.Alpha, 1e-5f);
    // The timeline's value does not reach the flashes.
    HoldTimeline(flashes, kTimingFadingIn, 0.3f);
    EXPECT_EQ(flashes.ApplyTimelineAlpha(0xFF123456u), 0xFF123456u);
}

// --- fish, ghosts, birds ----------------------------------------------------------------

TEST(Creatures, FishTurnOnlyWhenWhollyOutsideAndGlanceOffTheTop) {
    ScopedDocument document(1000, 600);
    QS_FishConstructor fish;
    SpriteRecord s = Record(30, 300, -20, 10);   // swimming left, drawn mirrored
    s.Velocity = D3DXVECTOR3(-30, 0, 0);
    s.LastTime = 1e6f;   // no random speed change here
    struct Row {
        float t, x;
        bool mirrored;
    };
    // 6 pixels a frame; wholly out on the left once x < -20, then back.
    const Row rows[] = {{0.2f, 24, true},  {0.4f, 18, true},  {1.6f, -18, true}, {1.8f, -24, false},
                        {2.0f, -18, false}, {2.2f, -12, false}};
    float t = 0.0f;
    for (const Row& r : rows) {
        fish.ExportFlag = false;
        while (t < r.t - 1e-4f) Step(fish, s, t += 0.2f);
        EXPECT_NEAR(s.Position.x, r.x, 1e-3f) << r.t;
        EXPECT_EQ(s.HalfWidth < 0.0f, r.mirrored) << r.t;
        if (r.t == 1.8f) { EXPECT_TRUE(fish.ExportFlag); }   // the turn is reported
    }
    // Vertically the fish turns as soon as it touches the top.
    SpriteRecord up = Record(500, 12, 20, 10);
    up.Velocity = D3DXVECTOR3(0, -20, 0);
    up.LastTime = 1e6f;
    fish.ViewStep = 0.2f;
    fish.UpdateSprite(up);   // y 8: its top edge is above 0
    EXPECT_FLOAT_EQ(up.Velocity.y, 20.0f);
}

TEST(Creatures, RandomSpeedChangesKeepTheSidewaysDirection) {
    ScopedDocument document(1000, 600);
    QS_FishConstructor fish;
    int changed = 0;
    for (unsigned seed = 1; seed <= 20; ++seed) {
        crt_srand(seed);
        SpriteRecord s = Record(500, 300);
        s.Velocity = D3DXVECTOR3(-30, 5, 0);
        fish.ViewLastTime = 2.0f;   // a second of absolute time has passed
        fish.ViewStep = 0.0f;
        fish.UpdateSprite(s);
        EXPECT_LE(s.Velocity.x, 0.0f);
        EXPECT_LE(std::fabs(s.Velocity.y), 50.0f);
        changed += s.Velocity.x != -30.0f;
        EXPECT_FLOAT_EQ(s.LastTime, 2.0f);
    }
    EXPECT_GT(changed, 3);
    // Without sideways speed fish never move sideways, and the change still draws its numbers.
    auto drawsAfter = [](float maxSpeedX) {
        QS_FishConstructor f;
        f.MaxSpeedX = maxSpeedX;
        crt_srand(7);
        SpriteRecord s = Record(500, 300);
        f.InitSprite(s);
        for (float t = 0.25f; t < 5.0f; t += 0.25f) Step(f, s, t);
        if (maxSpeedX == 0.0f) { EXPECT_FLOAT_EQ(s.Velocity.x, 0.0f); }
        return crt_rand();
    };
    EXPECT_EQ(drawsAfter(0.0f), drawsAfter(80.0f));
}

TEST(Creatures, BirdsKeepNearTheirTopSpeeds) {
    ScopedDocument document(1000, 600);
    QS_BirdConstructor birds;   // 80 and 50 pixels per second
    struct Case {
        float vy, expected;
    };
    for (Case c : {Case{-10, -39.2857f}, Case{10, 39.2857f}, Case{-45, -45}}) {
        crt_srand(2);
        SpriteRecord s = Record(500, 300);
        s.Velocity = D3DXVECTOR3(10, c.vy, 0);
        s.LastTime = 1e6f;
        birds.ViewStep = 0.0f;
        birds.UpdateSprite(s);
        EXPECT_NEAR(s.Velocity.y, c.expected, 1e-3f) << c.vy;
        EXPECT_GE(s.Velocity.x, 56.0f - 1e-3f);   // sideways between 0.7 and 1.0 of 80, still rightwards
        EXPECT_LE(s.Velocity.x, 80.0f + 1e-3f);
    }
}

TEST(Creatures, GhostsFollowTheTimelineAndComeBackElsewhere) {
    ScopedDocument document(1000, 600);
    QS_GhostConstructor ghosts;
    EXPECT_EQ(ghosts.AlphaByte(), 127);
    EXPECT_EQ(ghosts.timing.timeMode.Get(), 1);
    FixedTimeline* timeline = HoldTimeline(ghosts, kTimingOn, 0.6f);
    crt_srand(4);
    SpriteRecord a = Record(0, 0), b = Record(0, 0);
    ghosts.InitSprite(a);
    ghosts.InitSprite(b);
    Step(ghosts, a, 0.1f);
    EXPECT_FLOAT_EQ(a.Alpha, 0.6f);
    timeline->Hold(kTimingOff, 0.0f);
    Step(ghosts, a, 0.2f);
    ghosts.UpdateSprite(b);
    EXPECT_TRUE(ghosts.WasOff);
    EXPECT_EQ(a.VertexColor >> 24, 0u);
    // Back on: only the first sprite updated is placed anew.
    timeline->Hold(kTimingFadingIn, 0.5f);
    const D3DXVECTOR3 beforeA = a.Position, beforeB = b.Position;
    ghosts.ExportFlag = false;
    ghosts.ViewStep = 0.0f;
    ghosts.UpdateSprite(a);
    ghosts.UpdateSprite(b);
    EXPECT_TRUE(ghosts.ExportFlag);
    EXPECT_FALSE(ghosts.WasOff);
    EXPECT_NE(a.Position.x, beforeA.x);
    EXPECT_FLOAT_EQ(b.Position.x, beforeB.x);
    EXPECT_FLOAT_EQ(b.Alpha, 0.5f);
}

// --- flow and rain ----------------------------------------------------------------------

namespace {

// A flow of the given angle and speed whose vectors are made (as a clone makes them).
std::unique_ptr<QS_FlowConstructor> Flow(unsigned angle, float length) {
    auto flow = std::make_unique<QS_FlowConstructor>();
    flow->FlowLength = length;
    flow->FlowAngle.Load(angle);
    QS_FlowConstructor::OnAngleChanged(flow.get(), angle);
    return flow;
}

SpriteRecord FlowSprite(float x, float y) {
    SpriteRecord s = Record(x, y);
    s.DirSign = D3DXVECTOR3(1, 1, 0);
    return s;
}

}  // namespace

TEST(Flow, MovesAlongItsAngleAndShowsAsManySpritesAsTheTimelineSays) {
    ScopedDocument document(1000, 600);
    struct Case {
        unsigned angle;
        float dx, dy;
    };
    for (Case c : {Case{0, 10, 0}, Case{270, 0, 10}, Case{90, 0, -10}, Case{180, -10, 0}}) {
        auto flow = Flow(c.angle, 100.0f);
        SpriteRecord s = FlowSprite(500, 300);
        flow->ViewStep = 0.1f;
        flow->UpdateSprite(s);
        EXPECT_NEAR(s.Position.x, 500 + c.dx, 1e-3f) << c.angle;
        EXPECT_NEAR(s.Position.y, 300 + c.dy, 1e-3f) << c.angle;
        EXPECT_TRUE(Finite(s));
    }
    QS_FlowConstructor flow;
    flow.Count.Set(10);
    FixedTimeline* timeline = HoldTimeline(flow, kTimingOn, 0.55f);
    EXPECT_EQ(flow.SpriteCount(), 5u);
    timeline->Hold(kTimingOff, 0.0f);
    EXPECT_EQ(flow.SpriteCount(), 0u);
    flow.Count.Set(1);
    EXPECT_EQ(flow.SpriteCount(), 1u);
    // The clone makes its vectors from the copied angle and length.
    flow.FlowLength = 100.0f;
    flow.FlowAngle.Load(270);
    std::unique_ptr<QS_FlowConstructor> clone(static_cast<QS_FlowConstructor*>(flow.Clone()));
    EXPECT_NEAR(clone->FlowVector.y, 100.0f, 1e-3f);
    EXPECT_NEAR(clone->FlowVector.x, 0.0f, 1e-3f);
    EXPECT_EQ(clone->RightEdge.OuterTest->flow, clone.get());
}

TEST(Flow, ASpriteLeavingFadesAndComesBackAtTheOppositeSide) {
    ScopedDocument document(1000, 600);
    auto flow = Flow(0, 100.0f);   // 10 pixels a frame of 0.1 s
    SpriteRecord s = FlowSprite(1005, 300);
    s.Alpha = 1.0f;
    struct Row {
        float x, alpha;
        int state;
        bool waiting;
    };
    const Row rows[] = {
        {1015, 1, 3, false},   // wholly out on the right: the fade begins
        {-9, 0, 3, true},      // faded at once: held one pixel inside the left
        {-9, 1, 3, false},     // wait over: back at full alpha
        {1, 1, -1, false},     // moving again, free
        {11, 1, -1, false},
    };
    float t = 0.0f;
    for (const Row& r : rows) {
        Step(*flow, s, t += 0.1f);
        SCOPED_TRACE(t);
        EXPECT_NEAR(s.Position.x, r.x, 1e-3f);
        EXPECT_FLOAT_EQ(s.Alpha, r.alpha);
        EXPECT_EQ(s.EdgeState, r.state);
        EXPECT_EQ(s.Waiting != 0, r.waiting);
        EXPECT_GE(s.Position.y, 0.0f);
        EXPECT_LE(s.Position.y, 600.0f);
    }
    // A sprite that sways back over the side while it fades still comes back at the
    // opposite side once faded (left free and waiting, it would stay hidden for good).
    auto swaying = Flow(0, 100.0f);
    swaying->TopEdge.FadeOutTime.Set(200);
    SpriteRecord back = FlowSprite(500, -15);
    back.Alpha = 1.0f;
    swaying->ViewStep = 0.1f;
    swaying->UpdateSprite(back);
    EXPECT_EQ(back.EdgeState, 0);
    back.Position.y = 5.0f;   // inside again
    swaying->UpdateSprite(back);
    swaying->UpdateSprite(back);
    EXPECT_FLOAT_EQ(back.Position.y, 609.0f);   // one pixel inside the bottom
    EXPECT_EQ(back.EdgeReturning, 1);
    for (int i = 0; i < 3; ++i) swaying->UpdateSprite(back);
    EXPECT_FALSE(back.Waiting);
    EXPECT_FLOAT_EQ(back.Alpha, 1.0f);
    // With fade times the alpha ramps: 500 ms out, 200 ms in.
    flow->RightEdge.FadeOutTime.Set(500);
    flow->RightEdge.FadeInTime.Set(200);
    SpriteRecord f = FlowSprite(1015, 300);
    f.EdgeState = 3;
    flow->ViewStep = 0.1f;
    flow->UpdateSprite(f);
    EXPECT_NEAR(f.Alpha, 0.8f, 1e-5f);
    f.Alpha = 0.0f, f.EdgeReturning = 1, f.Waiting = 0, f.WaitUntil = -1.0f;
    flow->UpdateSprite(f);
    EXPECT_NEAR(f.Alpha, 0.5f, 1e-5f);
}

TEST(Flow, SwayingSpritesThatFadeAtTheSidesAllComeBack) {
    ScopedDocument document(1000, 600);
    crt_srand(9);
    QS_FlowConstructor settings;
    settings.Count.Set(40);
    settings.Size.Set(30);
    settings.FlowLength = 50.0f;
    settings.SwaySpeed.Set(30);   // 90 pixels a second across a band 120 pixels high
    settings.SwayRate.Set(8);
    settings.TopFraction = 0.4f, settings.BottomFraction = 0.6f;
    settings.TopEdge.FadeOutTime.Set(1000);
    settings.BottomEdge.FadeOutTime.Set(1000);
    std::unique_ptr<QS_ABObj> object(settings.CreateRenderObj());
    auto& array = static_cast<QS_SpriteArrayObj&>(*object);
    float t = 0.0f;
    for (int frame = 0; frame < 1500; ++frame) object->Update(t += 0.02f);
    int hidden = 0;
    for (auto& s : array.Sprites) hidden += s->Waiting && s->EdgeState == -1;
    EXPECT_EQ(hidden, 0);
}

TEST(Flow, SidesBounceInsideOrPauseOutside) {
    ScopedDocument document(1000, 600);
    // Mode 1 on the left: the overlap reverses the flow there and then.
    auto flow = Flow(180, 100.0f);
    flow->LeftEdge.EdgeMode.Set(1);
    SpriteRecord s = FlowSprite(12, 300);
    flow->ViewStep = 0.03f;   // 3 pixels a frame
    flow->UpdateSprite(s);
    EXPECT_NEAR(s.Position.x, 9.0f, 1e-4f);
    EXPECT_EQ(s.DirSign.x, -1.0f);
    EXPECT_EQ(s.EdgeState, 2);
    flow->UpdateSprite(s);
    EXPECT_NEAR(s.Position.x, 12.0f, 1e-4f);
    EXPECT_EQ(s.EdgeState, -1);
    // One still deep in the side is pushed one pixel inside.
    SpriteRecord deep = FlowSprite(4, 300);
    deep.EdgeState = 2;
    deep.DirSign.x = -1.0f;
    flow->ViewStep = 0.0f;
    flow->UpdateSprite(deep);
    EXPECT_FLOAT_EQ(deep.Position.x, 11.0f);
    EXPECT_EQ(deep.EdgeState, -1);

    // Mode 2 on the right with the wait bounds in the wrong order: held 1 to 2 s outside.
    for (unsigned seed = 1; seed <= 5; ++seed) {
        crt_srand(seed);
        auto pause = Flow(0, 100.0f);
        pause->RightEdge.EdgeMode.Set(2);
        pause->RightEdge.MinWait.Set(2000);
        pause->RightEdge.MaxWait.Set(1000);
        SpriteRecord p = FlowSprite(1005, 300);
        float t = 0.0f, heldFrom = -1.0f, heldTo = -1.0f;
        while (t < 6.0f) {
            Step(*pause, p, t += 0.05f);
            if (p.Waiting && heldFrom < 0.0f) heldFrom = t;
            if (!p.Waiting && heldFrom >= 0.0f && heldTo < 0.0f) heldTo = t;
            EXPECT_LE(p.Position.x, 1015.0f + 1e-3f);   // past the band by one frame at most
        }
        ASSERT_GE(heldTo, 0.0f) << seed;
        EXPECT_GE(heldTo - heldFrom, 1.0f - 1e-3f) << seed;
        EXPECT_LE(heldTo - heldFrom, 2.0f + 0.051f) << seed;
        EXPECT_LT(p.Position.x, 1000.0f) << seed;   // back inside, flowing left
    }
}

TEST(Rain, KeepsFallingLongAfterItsFirstDropsLeave) {
    ScopedDocument document(1000, 600);
    struct Case {
        const char* label;
        unsigned fadeOut, fadeIn;
    };
    for (Case c : {Case{"default sides", 0, 0}, Case{"fading sides", 300, 300}}) {
        SCOPED_TRACE(c.label);
        crt_srand(9);
        QS_RainConstructor settings;
        settings.Count.Set(50);
        settings.Size.Set(40);
        settings.BottomEdge.FadeOutTime.Set(c.fadeOut);
        settings.BottomEdge.FadeInTime.Set(c.fadeIn);
        std::unique_ptr<QS_ABObj> object(settings.CreateRenderObj());
        auto& array = static_cast<QS_SpriteArrayObj&>(*object);
        ASSERT_EQ(array.Sprites.size(), 50u);
        // Down at 1000 to 2000 pixels a second: the drop's size scale times 2000.
        for (auto& drop : array.Sprites) {
            EXPECT_GE(drop->SizeScale, 0.5f);
            EXPECT_LE(drop->SizeScale, 1.0f);
        }
        std::vector<float> lastY(50, 0.0f);
        std::vector<bool> moved(50, false);
        float t = 0.0f;
        for (int frame = 0; frame < 300; ++frame) {   // 6 s
            object->Update(t += 0.02f);
            if (frame < 250) continue;
            // In the last second many drops are inside and every one keeps moving (drops
            // stuck outside would leave none).
            int inside = 0, k = 0;
            for (auto& drop : array.Sprites) {
                inside += drop->Position.y >= 0.0f && drop->Position.y <= 600.0f;
                if (frame > 250 && drop->Position.y != lastY[size_t(k)]) moved[size_t(k)] = true;
                lastY[size_t(k)] = drop->Position.y;
                EXPECT_TRUE(Finite(*drop));
                ++k;
            }
            EXPECT_GT(inside, 15) << t;
        }
        for (size_t k = 0; k < moved.size(); ++k) EXPECT_TRUE(moved[k]) << k;
    }
}

// --- fog --------------------------------------------------------------------------------

TEST(Fog, TurnsBackAtItsCentreAndSpinsInPlace) {
    ScopedDocument document(1000, 600);
    QS_FogConstructor fog;
    EXPECT_EQ(fog.AlphaByte(), 127);
    EXPECT_FLOAT_EQ(fog.AlphaMin, 0.2f);
    struct Case {
        float x, vx, after;
    };
    // Past the right side by a fraction of a pixel it turns; exactly on it, not.
    for (Case c : {Case{1000.25f, 10, -10}, Case{1000.0f, 10, 10}, Case{-0.5f, -10, 10}}) {
        SpriteRecord s = Record(c.x, 300);
        s.Velocity.x = c.vx;
        fog.ViewStep = 0.0f;
        fog.UpdateSprite(s);
        EXPECT_FLOAT_EQ(s.Velocity.x, c.after) << c.x;
    }
    // Without drift and pulse: in place, same alpha, turning without growing.
    fog.DriftX = fog.DriftY = 0.0f;
    fog.AlphaMin = 0.0f;   // (a sprite created below it would be lifted to it)
    crt_srand(6);
    SpriteRecord s = Record(0, 0, 100, 100);
    fog.InitSprite(s);
    const D3DXVECTOR3 at = s.Position;
    const float alpha = s.Alpha;
    float t = 0.0f;
    for (int i = 0; i < 20000; ++i) Step(fog, s, t += 0.02f);
    EXPECT_FLOAT_EQ(s.Position.x, at.x);
    EXPECT_FLOAT_EQ(s.Position.y, at.y);
    EXPECT_FLOAT_EQ(s.Alpha, alpha);
    EXPECT_NEAR(D3DXVec3Length(&s.AxisX), 1.0f, 1e-5f);
    EXPECT_NEAR(D3DXVec3Dot(&s.AxisX, &s.AxisY), 0.0f, 1e-4f);
}

// --- sprites in place -------------------------------------------------------------------

TEST(SpritesInPlace, StaticObjectsKeepTheirBoxAndAreHitOnIt) {
    ScopedDocument document(1000, 600);
    QS_StatObjConstructor still;
    still.SpinAngle.Set(90);
    still.Size.Set(100);
    still.AnchorX().Load(400);
    still.AnchorY().Load(300);
    SpriteRecord s = Record(0, 0);
    s.Aspect = 0.5f;   // 100 x 50
    still.InitSprite(s);
    EXPECT_FLOAT_EQ(s.HalfWidth, 50.0f);
    EXPECT_FLOAT_EQ(s.HalfHeight, 25.0f);
    EXPECT_NEAR(still.PlaceRect.left.Get(), 375, 1);
    EXPECT_NEAR(still.PlaceRect.right.Get(), 425, 1);
    EXPECT_NEAR(still.PlaceRect.top.Get(), 250, 1);
    EXPECT_NEAR(still.PlaceRect.bottom.Get(), 350, 1);
    EXPECT_NEAR(s.AxisX.y, -1.0f, 1e-6f);   // counter-clockwise on screen
    still.PlaceRect.left.Load(375), still.PlaceRect.right.Load(425);
    still.PlaceRect.top.Load(250), still.PlaceRect.bottom.Load(350);
    EXPECT_TRUE(still.HitTest(375, 250));
    EXPECT_TRUE(still.HitTest(425, 350));
    EXPECT_FALSE(still.HitTest(374, 300));
    EXPECT_FALSE(still.HitTest(400, 351));
    const ViewQuad q = still.GetPixelRect();
    EXPECT_FLOAT_EQ(q.v[0].x, 375);
    EXPECT_FLOAT_EQ(q.v[0].y, 350);
    EXPECT_FLOAT_EQ(q.v[3].x, 425);
    EXPECT_FLOAT_EQ(q.v[3].y, 250);
    int counter = 100;
    EXPECT_FALSE(still.EndsExportRun(&counter));
    // A new item anchors at the middle of the document once; a read one keeps its anchor.
    for (BYTE keep : {BYTE(0), BYTE(1)}) {
        QS_StatObjConstructor item;
        item.AnchorX().Load(7);
        item.keepId = keep;
        std::unique_ptr<QS_ABObj> object(item.CreateRenderObj());
        EXPECT_EQ(item.AnchorX().Get(), keep ? 7 : 500);
        auto& array = static_cast<QS_SpriteArrayObj&>(*object);
        EXPECT_FLOAT_EQ(array.Sprites.front()->Position.x, keep ? 7.0f : 500.0f);
    }
}

TEST(SpritesInPlace, DischargesJumpToAnotherFrame) {
    QS_DischargeConstructor spark;
    spark.FrameCount = 2;
    EXPECT_EQ(spark.NextFrame(0), 1);
    EXPECT_EQ(spark.NextFrame(1), 0);
    spark.FrameCount = 5;
    crt_srand(1);
    for (int i = 0; i < 50; ++i) {
        const int next = spark.NextFrame(i % 5);
        EXPECT_NE(next, i % 5);
        EXPECT_LT(next, 5);
    }
    for (unsigned frames : {1u, 0u}) {
        spark.FrameCount = frames;
        EXPECT_EQ(spark.NextFrame(0), 0);
    }
}

TEST(SpritesInPlace, FlowersAndGrassSwayAboutTheirFeet) {
    ScopedDocument document(1000, 600);
    QS_FlowerConstructor flower;
    EXPECT_EQ(flower.timing.timeMode.Get(), 2);
    flower.Size.Set(100);
    flower.AnchorX().Load(400);
    flower.AnchorY().Load(300);
    flower.AnimSpeed.Set(100);
    SpriteRecord s = Record(0, 0);
    flower.InitSprite(s);
    struct Case {
        float amplitude;
        bool upright;
    };
    for (Case c : {Case{0.0f, true}, Case{10.0f, false}, Case{90.0f, false}, Case{400.0f, false}}) {
        flower.SwayAmplitude = c.amplitude;
        for (float t = 0.5f; t < 3.0f; t += 0.5f) {
            flower.AdvanceClocks(t);
            flower.UpdateSprite(s);
            EXPECT_TRUE(Finite(s)) << c.amplitude;
            if (c.upright) { EXPECT_NEAR(s.AxisY.x, 0.0f, 1e-6f); }
            // The foot (the middle of the bottom edge) stays on the anchor.
            if (c.amplitude <= 10.0f) { EXPECT_NEAR(s.Position.x + s.HalfHeight * s.AxisY.x, 400.0f, 1e-3f); }
        }
    }
    EXPECT_GT(std::fabs(s.AxisY.x), 0.0f);
    // The timeline fades flowers and grass only in time mode 1.
    HoldTimeline(flower, kTimingOn, 0.5f);
    EXPECT_EQ(flower.ApplyTimelineAlpha(0xFF000000u), 0xFF000000u);
    flower.timing.timeMode.Load(1);
    EXPECT_EQ(flower.ApplyTimelineAlpha(0xFF000000u), 0x7F000000u);

    QS_GrassConstructor grass;
    HoldTimeline(grass, kTimingOn, 0.5f);
    EXPECT_EQ(grass.ApplyTimelineAlpha(0xFF000000u), 0xFF000000u);
    crt_srand(8);
    for (int i = 0; i < 20; ++i) {
        SpriteRecord blade = Record(0, 0, 5, 20);
        grass.InitSprite(blade);
        EXPECT_FLOAT_EQ(blade.Position.y, 580.0f);
        EXPECT_GE(blade.Velocity.z, 0.0f);
        EXPECT_LE(blade.Velocity.z, 1000.0f);
        EXPECT_EQ(std::fabs(blade.AxisX.x), 1.0f);
        Step(grass, blade, 0.1f * float(i + 1));
        EXPECT_NEAR(blade.Position.x + blade.HalfHeight * blade.AxisY.x, blade.Velocity.z, 1e-3f);
    }
    // A document without a width gives every blade the same phase, not a division by zero.
    document.doc.ViewInfo().pictureWidth = 0;
    SpriteRecord blade = Record(10, 10, 5, 20);
    Step(grass, blade, 5.0f);
    EXPECT_TRUE(Finite(blade));
}

// --- glowing discharge ------------------------------------------------------------------

namespace {

std::unique_ptr<QS_DischargeFXConstructor> Discharge(unsigned count, D3DXVECTOR3 from, D3DXVECTOR3 to) {
    auto d = std::make_unique<QS_DischargeFXConstructor>();
    d->Count.Set(count);
    d->StartPoint.Load(from);
    d->EndPoint.Load(to);
    return d;
}

}  // namespace

TEST(GlowingDischarge, BoltsRunFromStartToEnd) {
    ScopedDocument document(1000, 600);
    EXPECT_EQ(QS_DischargeFXConstructor().EffectFile.Stamp(), 97);
    // One segment: straight, centred, showing the whole picture's width.
    auto one = Discharge(1, D3DXVECTOR3(100, 100, 0), D3DXVECTOR3(500, 400, 0));
    SpriteRecord s = Record(0, 0);
    one->InitSprite(s);
    one->UpdateSprite(s);
    EXPECT_NEAR(s.Position.x, 300.0f, 1e-3f);
    EXPECT_NEAR(s.Position.y, 250.0f, 1e-3f);
    EXPECT_NEAR(s.HalfWidth, 250.0f, 1e-3f);
    EXPECT_FLOAT_EQ(s.HalfHeight, 25.0f);
    EXPECT_NEAR(s.AxisX.x, 0.8f, 1e-5f);
    EXPECT_NEAR(s.AxisY.y, -0.8f, 1e-5f);
    EXPECT_FLOAT_EQ(s.U0, 0.0f);
    EXPECT_FLOAT_EQ(s.U1, 1.0f);

    struct Case {
        unsigned jitter;
        D3DXVECTOR3 to;
    };
    for (Case c : {Case{0, D3DXVECTOR3(500, 400, 0)}, Case{50, D3DXVECTOR3(500, 400, 0)},
                   Case{50, D3DXVECTOR3(100, 100, 0)}}) {
        auto d = Discharge(4, D3DXVECTOR3(100, 100, 0), c.to);
        d->Jitter.Set(c.jitter);
        d->InitSprite(s);
        ASSERT_EQ(d->NextBolt.size(), 4u);
        D3DXVECTOR3 p(100, 100, 0);
        for (const auto& g : d->NextBolt) {
            EXPECT_TRUE(std::isfinite(g.Length) && std::isfinite(g.Direction.x) && std::isfinite(g.Normal.x));
            if (c.jitter == 0) { EXPECT_NEAR(g.Length, 125.0f, 1e-3f); }   // equal parts of the line
            p += g.Direction * g.Length;
        }
        // The last segment heads straight for the end.
        EXPECT_NEAR(p.x, c.to.x, 1e-2f);
        EXPECT_NEAR(p.y, c.to.y, 1e-2f);
        if (c.to.x == 100.0f) {
            for (const auto& g : d->NextBolt) EXPECT_EQ(g.Length, 0.0f);   // ends that meet: empty quads
        }
    }
}

TEST(GlowingDischarge, SegmentsGlideTowardsTheNewPathAndFlipTheirHalves) {
    ScopedDocument document(1000, 600);
    auto d = Discharge(3, D3DXVECTOR3(100, 100, 0), D3DXVECTOR3(400, 100, 0));
    d->FlipInterval.Set(100);   // 0 s
    std::vector<SpriteRecord> segments(3, Record(0, 0));
    for (SpriteRecord& s : segments) d->InitSprite(s);
    auto frame = [&](float t) {
        d->PrepareGlowFrame();
        d->AdvanceClocks(t);
        for (SpriteRecord& s : segments) d->UpdateSprite(s);
    };
    frame(0.05f);
    EXPECT_FLOAT_EQ(d->LastRegen, 0.0f);
    EXPECT_FLOAT_EQ(segments[0].U0, 0.0f);
    EXPECT_FLOAT_EQ(segments[1].U0, 0.195f);
    EXPECT_FLOAT_EQ(segments[1].U1, 0.805f);
    EXPECT_FLOAT_EQ(segments[2].U1, 1.0f);
    frame(0.12f);
    EXPECT_FLOAT_EQ(d->LastRegen, 0.0f);   // the frame starts before its clock moves on
    const auto previous = d->NextBolt;
    frame(0.15f);   // item time 0.12 at its start: a new path
    EXPECT_FLOAT_EQ(d->LastRegen, 0.12f);
    // t = (0.15 - 0.12) x 5 = 0.15 of the way from the old next path to the new one.
    const float t = (d->ViewTotal - d->LastRegen) * d->BlendSpeed.Result();
    const D3DXVECTOR3 expected = previous[1].Center + (d->NextBolt[1].Center - previous[1].Center) * t;
    EXPECT_NEAR(segments[1].Position.x, expected.x, 1e-3f);
    EXPECT_NEAR(segments[1].Position.y, expected.y, 1e-3f);
    // With a flip interval of 0 each frame draws a half: one of the two halves, either way up.
    for (const SpriteRecord& s : segments) {
        EXPECT_FLOAT_EQ(std::fabs(s.V1 - s.V0), 0.5f);
        EXPECT_TRUE(std::min(s.V0, s.V1) == 0.0f || std::min(s.V0, s.V1) == 0.5f);
    }
    d->Reset();
    EXPECT_FLOAT_EQ(d->LastRegen, 0.0f);
    EXPECT_FLOAT_EQ(d->ViewTotal, 0.0f);
}

TEST(GlowingDischarge, AHugeStoredCountIsBoundedAndCheap) {
    ScopedDocument document(1000, 600);
    auto d = Discharge(UINT_MAX, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1000, 600, 0));
    SpriteRecord s = Record(0, 0);
    for (int i = 0; i < 1000; ++i) d->InitSprite(s);
    EXPECT_EQ(d->CurrentBolt.size(), size_t(kMaxQuadsPerBatch));
    // More sprites updated than segments: the extra ones are left alone.
    d->SegmentIndex = kMaxQuadsPerBatch;
    d->UpdateSprite(s);
    EXPECT_EQ(d->SegmentIndex, kMaxQuadsPerBatch);
}
