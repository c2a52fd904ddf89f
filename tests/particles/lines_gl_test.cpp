// The line effects on the headless device: ribbon vertices along fixture paths (width
// and alpha profiles, texture coordinates along the length), the windows the growing
// and sliding lines choose from their timelines, the waving line's shape, the shooting
// line's tails, and pixels of each kind at two times, the multiply blend darkening the
// picture only where the ribbon lies.
#include <gtest/gtest.h>

#include <cmath>

#include "core/timing/timing.h"
#include "core/util/math_util.h"
#include "particles/lines/growing_lines.h"
#include "particles/lines/shooting_line.h"
#include "particles/lines/waving_line.h"
#include "particles/particle_system_mech.h"
#include "tests/effects/gl_fixture.h"

using namespace fx_test;

namespace {

constexpr int kParticleEffect = 220;
constexpr int kAtlasPicture = 224;   // 256 x 128: aspect 0.5
constexpr int kRibbonEffect = 270;

// A timeline the test sets: value, state, the progress of its phase and its cycle.
class HeldTimeline : public KZI_Timing {
public:
    float GetValue() const override { return value; }
    int GetState() const override { return state; }
    float GetPhaseProgress() const override { return progress; }
    float GetCycleLength() const override { return cycle; }
    float value = 1.0f, progress = 0.0f, cycle = 0.0f;
    int state = kTimingOn;
};

void UseLibrary(ParticleAppearance& a, int picture, int effect) {
    QS_NamedFileLinkData& set = a.textureSet.Ref();
    set.links.clear();
    set.links.emplace_back(picture, u"Parvenna.dll");
    a.effect = QS_HLSLEffectFile(effect, u"Parvenna.dll");
}

void AddPath(SplinePath& path, D3DXVECTOR3 a, D3DXVECTOR3 b) {
    path.AddPoint(DX_SmartPnt(a), nullptr);
    path.AddPoint(DX_SmartPnt(b), nullptr);
}

// A line of the class along a to b, width raw `width`, its ribbon of the atlas picture.
template <class Line>
Line* PathLine(D3DXVECTOR3 a, D3DXVECTOR3 b, unsigned width) {
    auto* line = new Line();
    AddPath(line->path, a, b);
    line->width.width.Set(width);
    UseLibrary(line->ribbon.appearance, kAtlasPicture, kRibbonEffect);
    UseLibrary(line->appearance, kAtlasPicture, kParticleEffect);
    return line;
}

HeldTimeline* Hold(QS_ABObj_Constructor& item, int kind) {
    auto* timeline = new HeldTimeline();
    item.timing.SetTimeLine(timeline);
    item.timing.Load(kind);
    return timeline;
}

// The ribbon's quads in layer 0 (or `layer`): the centre and half width of each
// quad's two ends, and its v at both.
struct RibbonEnd {
    D3DXVECTOR3 centre;
    float halfWidth, v;
    DWORD color;
};
std::vector<RibbonEnd> Ribbon(KZI_ParticleSystemMech& mech, BYTE layer = 0) {
    std::vector<RibbonEnd> ends;
    const UINT n = mech.layers.counts[layer];
    DX_V::PCT* v = mech.LockLayer(layer);
    if (!v) return ends;
    auto end = [](const DX_V::PCT& l, const DX_V::PCT& r) {
        const D3DXVECTOR3 a(l.x, l.y, l.z), b(r.x, r.y, r.z);
        const D3DXVECTOR3 d = a - b;
        return RibbonEnd{(a + b) * 0.5f, D3DXVec3Length(&d) * 0.5f, l.v, l.color};
    };
    for (UINT q = 0; q < n; ++q) {
        if (q == 0) ends.push_back(end(v[1], v[3]));
        ends.push_back(end(v[4 * q], v[4 * q + 2]));
    }
    mech.UnlockLayer(layer);
    return ends;
}

class Lines : public LightTest {
protected:
    // A picture of one colour among the document's picture files.
    QS_ImageFileLink Solid(std::uint32_t rgb) {
        const std::vector<BYTE> bmp = SolidBmp(16, 16, rgb);
        QS_ImageFileLink link{QS_FileLink3(FileLinkKey(u"solid.bmp", std::int64_t(rgb) + 1))};
        FrameFileBytes frame;
        frame.Allocate(DWORD(bmp.size()));
        std::copy(bmp.begin(), bmp.end(), frame.bytes->begin());
        document_->RawBytes()[link.Key()].assign(1, frame);
        return link;
    }
    // A red ribbon of a white picture, width raw `width`, no head.
    void RedRibbon(RibbonLook& ribbon) {
        ribbon.appearance.textureSet.Ref().links.assign(1, Solid(0xFFFFFF));
        ribbon.appearance.effect = QS_HLSLEffectFile(kRibbonEffect, u"Parvenna.dll");
        ribbon.appearance.color.colors.Ref()[0] = 0x0000FF;
    }
    // One frame with the mech drawn over the picture at local time t.
    std::vector<std::uint32_t> Drawn(KZI_ParticleSystemMech& mech, float t) {
        light_->BeginFrame(false);
        mech.Update(t);
        int copies = mech.NeedsBackgroundCopy();
        mech.Render(*light_, &copies);
        light_->EndFrame(false);
        return Frame();
    }
    bool Red(const std::vector<std::uint32_t>& f, int x, int y) { return test_support::Near(At(f, x, y), 0xFF0000, 8); }
    bool Bare(const std::vector<std::uint32_t>& f, int x, int y) { return test_support::Near(At(f, x, y), kPicture, 8); }
};

}  // namespace

TEST_F(Lines, RibbonAlongAStraightPathAnchorsItsTextureAtTheEnd) {
    // 300 pixels in 100 samples of 3; width 20 over a picture of aspect 0.5: the texture
    // repeats every 10 pixels.
    auto* line = PathLine<KZI_GrovingLine>({100, 100, 0}, {400, 100, 0}, 20);
    line->headSideOffset.Load(10.0f);
    KZI_ParticleSystemMech mech(line);
    ASSERT_EQ(line->samples.size(), 101u);
    EXPECT_NEAR(line->PathLength(), 300.0f, 0.01f);

    line->BuildRibbon(0.0f, 0.0f);   // an empty window: nothing, the head where it was
    EXPECT_EQ(mech.layers.counts[0], 0u);
    EXPECT_EQ(line->HeadParticle()->position, D3DXVECTOR3(500, 500, 0));

    line->BuildRibbon(0.0f, 35.0f);
    EXPECT_EQ(mech.layers.counts[0], 12u);   // eleven samples crossed, and the last piece
    const std::vector<RibbonEnd> ends = Ribbon(mech);
    ASSERT_EQ(ends.size(), 13u);
    EXPECT_NEAR(ends.front().centre.x, 100.0f, 1e-3f);
    EXPECT_NEAR(ends.front().v, 3.5f, 1e-4f);
    EXPECT_NEAR(ends.back().centre.x, 135.0f, 1e-3f);
    EXPECT_NEAR(ends.back().v, 0.0f, 1e-5f);
    for (size_t i = 0; i < ends.size(); ++i) {
        EXPECT_NEAR(ends[i].centre.y, 100.0f, 1e-3f) << i;
        EXPECT_NEAR(ends[i].halfWidth, 10.0f, 1e-3f) << i;   // straight: no miter anywhere
        EXPECT_NEAR(ends[i].v, (135.0f - ends[i].centre.x) / 10.0f, 1e-3f) << i;
        EXPECT_EQ(ends[i].color, 0xFFFFFFFFu) << i;
    }
    // The head rides 10 pixels across the ribbon's end, and has its quad.
    const ParticleHandle head = line->HeadParticle();
    EXPECT_NEAR(head->position.x, 135.0f, 1e-3f);
    EXPECT_NEAR(head->position.y, 110.0f, 1e-3f);
    EXPECT_EQ(mech.layers.counts[1], 1u);
}

TEST_F(Lines, GrowingLineFollowsItsTimelineWithItsProfiles) {
    auto* line = PathLine<KZI_GrovingLine>({0, 100, 0}, {400, 100, 0}, 20);
    line->retractOnFadeOut.Load(1);
    HeldTimeline* timeline = Hold(*line, 2);
    KZI_ParticleSystemMech mech(line);
    struct Case {
        float value;
        int state;
        float from, to;
    };
    for (const Case& c : {Case{0.25f, kTimingOn, 0, 100}, Case{0.25f, kTimingFadingOut, 300, 400},
                          Case{1.0f, kTimingFadingIn, 0, 400}}) {
        timeline->value = c.value;
        timeline->state = c.state;
        mech.Update(0.1f);
        const std::vector<RibbonEnd> ends = Ribbon(mech);
        ASSERT_FALSE(ends.empty());
        EXPECT_NEAR(ends.front().centre.x, c.from, 1e-2f) << c.value << " " << c.state;
        EXPECT_NEAR(ends.back().centre.x, c.to, 1e-2f) << c.value << " " << c.state;
    }

    // Width from the growing end: 0 there, full 10 % of the path (50 pixels) behind it.
    // Alpha from the tail: 20 % there, full 10 % of the path ahead of it.
    auto* profiled = PathLine<KZI_GrovingLine>({0, 100, 0}, {500, 100, 0}, 20);
    profiled->width.profile.fadeInEnd.Set(10);
    profiled->tailAlphaProfile.fadeInEnd.Set(10);
    profiled->tailAlphaProfile.startLevel.Set(20);
    KZI_ParticleSystemMech profiledMech(profiled);
    profiledMech.Update(0.1f);   // continuous: the whole path
    std::vector<RibbonEnd> ends = Ribbon(profiledMech);
    ASSERT_GE(ends.size(), 101u);   // a quad a sample, and the end
    for (const RibbonEnd& e : ends) {
        const float x = e.centre.x, behindEnd = 500.0f - x;
        EXPECT_NEAR(e.halfWidth, 10.0f * std::min(1.0f, behindEnd / 50.0f), 1e-2f) << x;
        const float alpha = 255.0f * std::min(1.0f, 0.2f + 0.8f * x / 50.0f);
        EXPECT_NEAR(float(e.color >> 24), alpha, 1.0f) << x;
    }
    EXPECT_NEAR(ends.back().halfWidth, 0.0f, 1e-4f);
    EXPECT_EQ(ends.front().color >> 24, 51u);   // 255 x 0.2
}

TEST_F(Lines, GrowingLineRestartsItsHeadLeavingTheOffState) {
    auto* line = PathLine<KZI_GrovingLine>({0, 100, 0}, {400, 100, 0}, 20);
    HeldTimeline* timeline = Hold(*line, 2);
    timeline->state = kTimingOff;
    timeline->cycle = 6.0f;
    KZI_ParticleSystemMech mech(line);
    const ParticleHandle head = line->HeadParticle();
    mech.Update(0.1f);
    EXPECT_EQ(head->Life(), nullptr);   // not yet
    timeline->state = kTimingFadingIn;
    mech.Update(0.2f);
    ASSERT_NE(head->Life(), nullptr);
    EXPECT_FLOAT_EQ(head->Life()->LifeLimit(), 6.0f);
    EXPECT_NEAR(head->age, 0.1f, 1e-5f);
    mech.Update(0.3f);
    EXPECT_NEAR(head->age, 0.2f, 1e-5f);   // ageing, not restarted

    // A continuous timeline has no off state: the head is dressed once, and held young.
    auto* steady = PathLine<KZI_GrovingLine>({0, 100, 0}, {400, 100, 0}, 20);
    KZI_ParticleSystemMech steadyMech(steady);
    steadyMech.Update(0.1f);
    const ParticleHandle h = steady->HeadParticle();
    ASSERT_FALSE(h->routines.empty());
    const InnerParticleRoutine* dressed = h->routines.front().get();
    for (float t : {0.2f, 0.3f, 0.4f}) steadyMech.Update(t);
    EXPECT_EQ(h->routines.front().get(), dressed);
    EXPECT_NEAR(h->age, 0.1f, 1e-5f);
    EXPECT_NEAR(h->position.x, 400.0f, 1e-2f);
}

TEST_F(Lines, SlidingLineSlidesItsWindowOncePerPhase) {
    auto* line = PathLine<KZI_SlidingLine>({0, 100, 0}, {300, 100, 0}, 20);
    line->windowLength.Load(100);
    line->width.profile.fadeInEnd.Set(80);   // 0 at the tail, full 80 % of a window on
    HeldTimeline* timeline = Hold(*line, 2);
    timeline->state = kTimingOff;
    timeline->cycle = 4.0f;
    KZI_ParticleSystemMech mech(line);
    mech.Update(0.1f);   // off: armed
    timeline->state = kTimingOn;
    timeline->progress = 0.5f;
    mech.Update(0.2f);
    ASSERT_NE(line->HeadParticle()->Life(), nullptr);
    EXPECT_FLOAT_EQ(line->HeadParticle()->Life()->LifeLimit(), 3.0f);   // 4 x 300 / 400
    std::vector<RibbonEnd> ends = Ribbon(mech);
    ASSERT_FALSE(ends.empty());
    EXPECT_NEAR(ends.front().centre.x, 100.0f, 1e-2f);
    EXPECT_NEAR(ends.back().centre.x, 200.0f, 1e-2f);

    timeline->progress = 0.1f;   // head at 40, window [0, 40]: the tail at t 0.6
    mech.Update(0.3f);
    ends = Ribbon(mech);
    ASSERT_FALSE(ends.empty());
    EXPECT_NEAR(ends.front().centre.x, 0.0f, 1e-2f);
    EXPECT_NEAR(ends.back().centre.x, 40.0f, 1e-2f);
    EXPECT_NEAR(ends.front().halfWidth, 10.0f * 0.6f / 0.8f, 1e-2f);
    EXPECT_NEAR(ends.back().halfWidth, 10.0f, 1e-2f);

    // Direction mode 1: the next phase runs from the other end; mode 0 forwards again.
    line->directionMode.Load(1);
    for (auto [mode, fromEnd] : {std::pair{1, 300.0f}, {1, 0.0f}, {1, 300.0f}, {0, 0.0f}}) {
        line->directionMode.Load(mode);
        timeline->state = kTimingFadingOut;
        mech.Update(0.4f);
        timeline->state = kTimingOn;
        mech.Update(0.5f);
        ends = Ribbon(mech);
        ASSERT_FALSE(ends.empty());
        EXPECT_NEAR(ends.front().centre.x, fromEnd, 1e-2f) << mode;
    }
}

TEST_F(Lines, SlidingLineSlidesUnderAContinuousTimelineAndAZeroWindowDrawsNothing) {
    auto* line = PathLine<KZI_SlidingLine>({0, 100, 0}, {300, 100, 0}, 20);
    line->windowLength.Load(100);
    KZI_ParticleSystemMech mech(line);
    float t = 0.0f;
    // The slide starts at the first update; 1.9 s into its 5 s the head is at 152.
    for (int i = 0; i < 20; ++i) mech.Update(t += 0.1f);
    std::vector<RibbonEnd> ends = Ribbon(mech);
    ASSERT_FALSE(ends.empty());
    EXPECT_NEAR(ends.front().centre.x, 52.0f, 0.5f);
    EXPECT_NEAR(ends.back().centre.x, 152.0f, 0.5f);

    line->windowLength.Load(0);
    mech.Update(t += 0.1f);
    EXPECT_EQ(mech.layers.counts[0], 0u);
    EXPECT_EQ(line->WidthAt(0.0f), 20.0f);
}

TEST_F(Lines, WavingLineSwingsARibbonOfConstantLength) {
    // A to B along +x, 200 pixels; width 16 over aspect 0.5: the texture repeats every 8.
    auto make = [](unsigned amplitude, unsigned second) {
        auto* line = new KZI_WavingLine();
        line->pointA.Load(D3DXVECTOR3(50, 60, 0));
        line->pointB.Load(D3DXVECTOR3(250, 60, 0));
        line->width.width.Set(16);
        line->amplitude.Load(amplitude);
        line->secondWave.Set(second);
        UseLibrary(line->ribbon.appearance, kAtlasPicture, kRibbonEffect);
        UseLibrary(line->appearance, kAtlasPicture, kParticleEffect);
        return line;
    };
    auto* still = make(0, 0);
    still->headForwardOffset.Load(10.0f);
    still->appearance.startAngle.Load(90);
    KZI_ParticleSystemMech stillMech(still);
    stillMech.Update(0.1f);
    std::vector<RibbonEnd> ends = Ribbon(stillMech);
    ASSERT_EQ(ends.size(), 101u);
    for (size_t k = 0; k < ends.size(); ++k) {
        EXPECT_NEAR(ends[k].centre.x, 50.0f + 2.0f * float(k), 1e-2f) << k;
        EXPECT_NEAR(ends[k].centre.y, 60.0f, 1e-3f) << k;
        EXPECT_NEAR(ends[k].halfWidth, 8.0f, 1e-3f) << k;
    }
    EXPECT_NEAR(ends.back().v, 25.0f, 1e-3f);
    const ParticleHandle head = still->HeadParticle();
    EXPECT_NEAR(head->position.x, 260.0f, 1e-2f);   // 10 beyond the ribbon's end
    EXPECT_NEAR(head->position.y, 60.0f, 1e-3f);
    EXPECT_NEAR(head->transform._11, 0.0f, 1e-6f);   // turned -90 degrees about z
    EXPECT_NEAR(head->transform._12, -1.0f, 1e-6f);
    EXPECT_EQ(head->spin, 1.0f);

    // Amplitude 50 at t = pi / 2: the wave's end swings 50 across, the ribbon keeps its
    // length 200 and so ends short of the wave's end in fewer quads.
    auto* swinging = make(50, 0);
    KZI_ParticleSystemMech swingingMech(swinging);
    for (float t = 0.2f; t < 1.5f; t += 0.2f) swinging->speed.Advance(t);
    swinging->speed.Advance(kMathPi / 2.0f);
    swingingMech.Update(kMathPi / 2.0f);
    EXPECT_NEAR(swinging->speed.Total(), kMathPi / 2.0f, 1e-5f);
    EXPECT_NEAR(swinging->PointAt(100).y, 110.0f, 1e-3f);
    ends = Ribbon(swingingMech);
    ASSERT_GT(ends.size(), 2u);
    EXPECT_LT(ends.size(), 101u);
    float arc = 0.0f;
    for (size_t k = 1; k < ends.size(); ++k) {
        const D3DXVECTOR3 d = ends[k].centre - ends[k - 1].centre;
        arc += D3DXVec3Length(&d);
    }
    EXPECT_NEAR(arc, 200.0f, 0.5f);
    EXPECT_LT(ends.back().centre.x, 250.0f);

    // The second wave at t = 0: half the amplitude out at the middle, a whole one back
    // at the end.
    auto* second = make(40, 100);
    KZI_ParticleSystemMech secondMech(second);
    EXPECT_NEAR(second->PointAt(50).y, 60.0f + 20.0f, 1e-3f);
    EXPECT_NEAR(second->PointAt(100).y, 60.0f - 40.0f, 1e-3f);

    // A = B: every point at A, every quad of no area, nothing undefined.
    auto* point = make(30, 50);
    point->pointB.Load(point->pointA.Get());
    KZI_ParticleSystemMech pointMech(point);
    pointMech.Update(0.1f);
    ends = Ribbon(pointMech);
    ASSERT_EQ(ends.size(), 101u);
    for (const RibbonEnd& e : ends) {
        EXPECT_EQ(e.centre, D3DXVECTOR3(50, 60, 0));
        EXPECT_TRUE(std::isfinite(e.halfWidth) && std::isfinite(e.v));
    }
}

TEST_F(Lines, ShootingTailsFollowTheirShotOneQuadPerSample) {
    // 800 pixels in samples of 8; shots at 210 pixels a second, the front at 210 after
    // 1 s: in the segment from 208, its back at 209 in the same one, or at 110 in the
    // one from 104.
    for (auto [tail, quads] : {std::pair{1u, 1u}, {100u, 14u}}) {
        auto* line = PathLine<KZI_ShootingLine>({0, 100, 0}, {800, 100, 0}, 12);
        line->shotSpeed.Set(210);
        line->tailLength.Load(tail);
        line->timer.minimum.Load(1000.0f);
        line->timer.maximum.Load(1000.0f);
        Hold(*line, 2);   // no pre-roll
        KZI_ParticleSystemMech mech(line);
        float t = 0.0f;
        for (int i = 0; i < 10; ++i) mech.Update(t += 0.1f);   
        ASSERT_EQ(line->shots.size(), 1u);
        const KZI_ShootingLine::Shot& shot = line->shots.front();
        EXPECT_EQ(UINT(shot.front->segmentIndex - shot.back->segmentIndex + 1), quads) << tail;
        EXPECT_EQ(mech.layers.counts[1], quads) << tail;
        const std::vector<RibbonEnd> ends = Ribbon(mech, 1);
        ASSERT_EQ(ends.size(), quads + 1);
        // No wave: along the path, from the back end to the front.
        EXPECT_NEAR(ends.front().centre.x, shot.back->position.x, 1e-2f);
        EXPECT_NEAR(ends.back().centre.x, shot.front->position.x, 1e-2f);
        for (const RibbonEnd& e : ends) {
            EXPECT_NEAR(e.centre.y, 100.0f, 1e-3f);
            EXPECT_NEAR(e.halfWidth, 6.0f, 1e-3f);
        }
        EXPECT_EQ(mech.layers.counts[0], 1u);   // the head
    }
}

TEST_F(Lines, DegeneratePathsAndWidthsBuildNothingUndefined) {
    struct Case {
        const char* name;
        std::vector<D3DXVECTOR3> points;
        unsigned width;
    };
    const Case cases[] = {
        {"one point", {{10, 10, 0}}, 20},
        {"two points at one place", {{10, 10, 0}, {10, 10, 0}}, 20},
        {"a path doubling back", {{10, 10, 0}, {200, 10, 0}, {10, 10, 0}}, 20},
        {"width 0", {{10, 10, 0}, {200, 10, 0}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* line = new KZI_GrovingLine();
        for (const D3DXVECTOR3& p : c.points) line->path.AddPoint(DX_SmartPnt(p), nullptr);
        line->width.width.Set(c.width);
        UseLibrary(line->ribbon.appearance, kAtlasPicture, kRibbonEffect);
        KZI_ParticleSystemMech mech(line);
        for (float t = 0.1f; t < 0.45f; t += 0.1f) mech.Update(t);
        for (const RibbonEnd& e : Ribbon(mech)) {
            EXPECT_TRUE(std::isfinite(e.centre.x) && std::isfinite(e.centre.y));
            EXPECT_TRUE(std::isfinite(e.halfWidth) && std::isfinite(e.v));
        }
        const D3DXVECTOR3 head = line->HeadParticle()->position;
        EXPECT_TRUE(std::isfinite(head.x) && std::isfinite(head.y));
    }
}

TEST_F(Lines, EachKindDrawsItsRibbonAtTwoTimes) {
    // Picture pixels at half size: the path from (32, 128) to (224, 128) lies along
    // screen row 64 from x 16 to 112; ribbons 24 wide are 12 on the screen.
    const D3DXVECTOR3 a(32, 128, 0), b(224, 128, 0);
    {
        auto* line = PathLine<KZI_GrovingLine>(a, b, 24);
        RedRibbon(line->ribbon);
        HeldTimeline* timeline = Hold(*line, 2);
        timeline->value = 0.5f;   // up to picture x 128, screen 64
        KZI_ParticleSystemMech mech(line);
        auto f = Drawn(mech, 0.1f);
        EXPECT_TRUE(Red(f, 30, 64)) << std::hex << At(f, 30, 64);
        EXPECT_TRUE(Red(f, 30, 68));
        EXPECT_TRUE(Bare(f, 30, 74)) << std::hex << At(f, 30, 74);
        EXPECT_TRUE(Bare(f, 90, 64)) << std::hex << At(f, 90, 64);
        timeline->value = 1.0f;
        f = Drawn(mech, 0.2f);
        EXPECT_TRUE(Red(f, 90, 64)) << std::hex << At(f, 90, 64);
    }
    {
        auto* line = PathLine<KZI_SlidingLine>(a, b, 24);
        line->windowLength.Load(64);
        RedRibbon(line->ribbon);
        HeldTimeline* timeline = Hold(*line, 2);
        timeline->state = kTimingOff;
        KZI_ParticleSystemMech mech(line);
        Drawn(mech, 0.1f);
        timeline->state = kTimingOn;
        timeline->progress = 0.25f;   // window [0, 64]: screen 16 .. 48
        auto f = Drawn(mech, 0.2f);
        EXPECT_TRUE(Red(f, 30, 64)) << std::hex << At(f, 30, 64);
        EXPECT_TRUE(Bare(f, 100, 64)) << std::hex << At(f, 100, 64);
        timeline->progress = 0.75f;   // window [128, 192]: screen 80 .. 112
        f = Drawn(mech, 0.3f);
        EXPECT_TRUE(Bare(f, 30, 64)) << std::hex << At(f, 30, 64);
        EXPECT_TRUE(Red(f, 100, 64)) << std::hex << At(f, 100, 64);
    }
    {
        auto* line = PathLine<KZI_ShootingLine>(a, b, 24);
        RedRibbon(line->ribbon);
        line->shotSpeed.Set(200);
        line->tailLength.Load(100);
        line->timer.minimum.Load(1000.0f);
        line->timer.maximum.Load(1000.0f);
        Hold(*line, 2);
        KZI_ParticleSystemMech mech(line);
        float t = 0.0f;
        std::vector<std::uint32_t> f;
        for (int i = 0; i < 5; ++i) f = Drawn(mech, t += 0.1f);   // tail [0, 100]: screen 16 .. 66
        EXPECT_TRUE(Red(f, 40, 64)) << std::hex << At(f, 40, 64);
        EXPECT_TRUE(Bare(f, 100, 64)) << std::hex << At(f, 100, 64);
        for (int i = 0; i < 7; ++i) f = Drawn(mech, t += 0.1f);   // tail [140, 192]: screen 86 .. 112
        EXPECT_TRUE(Bare(f, 40, 64)) << std::hex << At(f, 40, 64);
        EXPECT_TRUE(Red(f, 100, 64)) << std::hex << At(f, 100, 64);
    }
    {
        auto* line = new KZI_WavingLine();
        line->pointA.Load(a);
        line->pointB.Load(b);
        line->width.width.Set(24);
        line->amplitude.Load(40);
        RedRibbon(line->ribbon);
        KZI_ParticleSystemMech mech(line);
        // At rest while the line's clock is at 0; swung 40 across (20 on the screen) at
        // its free end a quarter turn later.
        auto f = Drawn(mech, 0.0f);
        EXPECT_TRUE(Red(f, 100, 64)) << std::hex << At(f, 100, 64);
        EXPECT_TRUE(Red(f, 20, 64));
        float t = 0.0f;
        while (line->speed.Total() < kMathPi / 2.0f - 0.15f) Drawn(mech, t += 0.1f);
        f = Drawn(mech, t += kMathPi / 2.0f - line->speed.Total());
        EXPECT_NEAR(line->speed.Total(), kMathPi / 2.0f, 1e-4f);
        EXPECT_TRUE(Bare(f, 100, 64)) << std::hex << At(f, 100, 64);
        EXPECT_TRUE(Red(f, 100, 83)) << std::hex << At(f, 100, 83);
        EXPECT_TRUE(Red(f, 20, 64)) << std::hex << At(f, 20, 64);
    }
}

TEST_F(Lines, MultiplyBlendDarkensThePictureOnlyWhereTheRibbonLies) {
    UsePicture(SolidBmp(256, 256, 0x80C0FF));
    auto* line = PathLine<KZI_GrovingLine>({32, 128, 0}, {224, 128, 0}, 24);
    RedRibbon(line->ribbon);
    line->ribbon.appearance.blendMode.Load(1);
    KZI_ParticleSystemMech mech(line);
    EXPECT_EQ(mech.NeedsBackgroundCopy(), 1);
    ASSERT_TRUE(line->ribbon.surface.texture);
    const auto f = Drawn(mech, 0.1f);
    // Red times the picture where the ribbon lies; the picture as it was elsewhere.
    EXPECT_TRUE(test_support::Near(At(f, 64, 64), 0x800000, 8)) << std::hex << At(f, 64, 64);
    EXPECT_TRUE(test_support::Near(At(f, 64, 90), 0x80C0FF, 8)) << std::hex << At(f, 64, 90);
    EXPECT_TRUE(test_support::Near(At(f, 8, 64), 0x80C0FF, 8)) << std::hex << At(f, 8, 64);

    // Any blend mode above 1 multiplies the same way.
    line->ribbon.appearance.blendMode.Load(7);
    const auto g = Drawn(mech, 0.2f);
    EXPECT_TRUE(test_support::Near(At(g, 64, 64), 0x800000, 8)) << std::hex << At(g, 64, 64);

    // The surface goes with the device and comes back with it, at the same size.
    document_->LoseDeviceObjects();
    EXPECT_FALSE(line->ribbon.surface.texture);
    const auto lost = Drawn(mech, 0.3f);   // nothing to composite with: the ribbon is left out
    EXPECT_TRUE(test_support::Near(At(lost, 64, 64), 0x80C0FF, 8)) << std::hex << At(lost, 64, 64);
    document_->ResetDeviceObjects();
    ASSERT_TRUE(line->ribbon.surface.texture);
    EXPECT_EQ(line->ribbon.surface.width, kSize);
    const auto back = Drawn(mech, 0.4f);
    EXPECT_TRUE(test_support::Near(At(back, 64, 64), 0x800000, 8)) << std::hex << At(back, 64, 64);
}
