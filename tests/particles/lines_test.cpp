// The line effects without a device: their stored blocks in every version (byte
// fixtures), the current blocks written back and recoded, the ribbon quad builders,
// the background copies a line asks for and draws with, and the shooting line's
// timing of shots and tails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "stored_item.h"
#include "core/timing/timing.h"
#include "lines_fixtures.h"
#include "particles/lines/growing_lines.h"
#include "particles/lines/shooting_line.h"
#include "particles/lines/waving_line.h"
#include "particles/particle_system_mech.h"
#include "platform/win/crt_rand.h"
#include "recode.h"
#include "scene/slides/slide_show.h"
#include "support/one_slide_scene.h"
#include "support/recording_renderer.h"
#include "support/stream_fixture.h"

using namespace particles_test;
using test_support::Reader;

namespace {

// Which look ended up where: the ribbon fixture's appearance is named "Ribbon" and
// (at version 10) keeps the two default colours, the first replaced; the controller's is "Embers" with three.
void ExpectLooks(const ParticleAppearance& ribbon, const ParticleAppearance& head, bool exchanged) {
    // Name and colour count move together: a reader that exchanged the names but left the colour
    // lists where they were would fail one half of these checks.
    EXPECT_EQ(WString(ribbon.name.Get()), exchanged ? u"Embers" : u"Ribbon");
    EXPECT_EQ(WString(head.name.Get()), exchanged ? u"Ribbon" : u"Embers");
    EXPECT_EQ(ribbon.color.colors.Get().size(), exchanged ? 3u : 2u);
    EXPECT_EQ(head.color.colors.Get().size(), exchanged ? 2u : 3u);
}

// The ASSERT leaves this helper alone, not the calling test, and keeps Point(1) from being read on
// a path that is too short. The handles are expected as 100 and -100 on x, a third of the 300
// between the points.
void ExpectStraightPath(const SplinePath& path) {
    ASSERT_EQ(path.PointCount(), 2);
    EXPECT_EQ(path.Point(0)->Position(), D3DXVECTOR3(100, 100, 0));
    EXPECT_EQ(path.Point(1)->Position(), D3DXVECTOR3(400, 100, 0));
    EXPECT_EQ(path.Point(0)->handleOut.Get(), D3DXVECTOR3(100, 0, 0));
    EXPECT_EQ(path.Point(1)->handleIn.Get(), D3DXVECTOR3(-100, 0, 0));
}

// The arguments run fade-in end, fade-out start, start level, end level. A caller with several
// profiles gives each its own four numbers, such as 10, 90, 0, 50 for the width and 5, 95, 20, 0
// for the alpha, so a profile read into the wrong member shows up.
void ExpectProfile(const FadeProfile& p, unsigned a, unsigned b, unsigned c, unsigned d) {
    EXPECT_EQ(p.fadeInEnd.Get(), a);
    EXPECT_EQ(p.fadeOutStart.Get(), b);
    EXPECT_EQ(p.startLevel.Get(), c);
    EXPECT_EQ(p.endLevel.Get(), d);
}

// A timeline held at a value and state the test sets.
class HeldTimeline : public KZI_Timing {
public:
    float GetValue() const override { return held; }
    int GetState() const override { return state; }
    // The defaults are a running timeline at full value, so a test sets just the member it is
    // about.
    float held = 1.0f;
    int state = kTimingOn;
};

}  // namespace

TEST(LineBlocks, GrowingAndSlidingLinesInEveryStoredVersion) {
    for (unsigned version : {0u, 1u, 2u}) {
        // The two version numbers belong to nested blocks and vary independently, which gives nine
        // layouts. The outer one decides whether retractOnFadeOut was stored, the inner one which
        // look comes first, so neither may be derived from the other.
        for (unsigned lineVersion : {0u, 1u, 2u}) {
            SCOPED_TRACE("growing " + std::to_string(version) + ", line " + std::to_string(lineVersion));
            // Starts at 1 so that a reader which never reports the bytes left over cannot pass the
            // check for 0.
            size_t left = 1;
            auto line = ReadItem<KZI_GrovingLine>(GrowingLineBlock(version, lineVersion, 10), &left);
            ASSERT_TRUE(line);
            EXPECT_EQ(left, 0u);
            ExpectStraightPath(line->path);
            EXPECT_EQ(line->showHead.Get(), 1);
            EXPECT_EQ(line->headSideOffset.Get(), 10.0f);
            EXPECT_EQ(line->headForwardOffset.Get(), 4.0f);
            // Get() is the stored whole number and Result() the float the drawing works with; both
            // are checked because a block can restore one and leave the other stale.
            EXPECT_EQ(line->width.width.Get(), 20u);
            EXPECT_FLOAT_EQ(line->width.width.Result(), 20.0f);
            ExpectProfile(line->width.profile, 10, 90, 0, 50);
            ExpectProfile(line->alphaProfile, 5, 95, 20, 0);
            ExpectProfile(line->tailWidthProfile, 15, 85, 10, 30);
            ExpectProfile(line->tailAlphaProfile, 25, 75, 40, 60);
            // Blocks older than 2 have no such value, so the line must come out with 0 rather than
            // with whatever follows in the stream.
            EXPECT_EQ(line->retractOnFadeOut.Get(), version >= 2 ? 1 : 0);
            // Line blocks before version 2 kept the two looks the other way round.
            ExpectLooks(line->ribbon.appearance, line->appearance, lineVersion < 2);
            EXPECT_FLOAT_EQ(line->speed.Result(), 2.5f);
            EXPECT_EQ(line->GetKind(), 9);
            EXPECT_EQ(line->name, u"embers");
        }
    }
    size_t left = 1;
    auto sliding = ReadItem<KZI_SlidingLine>(SlidingLineBlock(), &left);
    ASSERT_TRUE(sliding);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(sliding->windowLength.Get(), 120u);
    EXPECT_EQ(sliding->directionMode.Get(), 1);
    EXPECT_EQ(sliding->width.width.Get(), 20u);
    ExpectStraightPath(sliding->path);
    EXPECT_EQ(sliding->GetKind(), 9);
}

TEST(LineBlocks, ShootingLinesTearsAndWavingLines) {
    // Here a single version number covers the whole block, so it alone decides the exchange of the
    // looks: 0 and 1 are exchanged, 2 is not.
    for (unsigned version : {0u, 1u, 2u}) {
        SCOPED_TRACE("shooting " + std::to_string(version));
        size_t left = 1;
        auto line = ReadItem<KZI_ShootingLine>(ShootingLineBlock(version, 10), &left);
        ASSERT_TRUE(line);
        EXPECT_EQ(left, 0u);
        ExpectStraightPath(line->path);
        EXPECT_EQ(line->timer.minimum.Get(), 0.25f);
        EXPECT_EQ(line->timer.maximum.Get(), 2.0f);
        EXPECT_FLOAT_EQ(line->shotSpeed.Result(), 200.0f);
        EXPECT_EQ(line->waveAmplitude.Get(), 30u);
        EXPECT_EQ(line->tailLength.Get(), 100u);
        EXPECT_EQ(line->width.width.Get(), 12u);
        ExpectProfile(line->width.profile, 10, 90, 0, 50);
        EXPECT_FLOAT_EQ(line->waveFrequency.Result(), 0.1f);
        EXPECT_EQ(line->showHead.Get(), 1);
        EXPECT_EQ(line->headSideOffset.Get(), 3.0f);
        EXPECT_EQ(line->headForwardOffset.Get(), 6.0f);
        ExpectLooks(line->ribbon.appearance, line->appearance, version < 2);
        EXPECT_EQ(line->GetKind(), 8);
    }
    size_t left = 1;
    auto tears = ReadItem<KZI_Tears>(TearsBlock(), &left);
    ASSERT_TRUE(tears);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(tears->tailLength.Get(), 100u);
    // A tears block at version 1 already has its looks in the current places, unlike a shooting
    // line's block at version 1. The exchange depends on the class as well as on the number.
    EXPECT_EQ(WString(tears->ribbon.appearance.name.Get()), u"Ribbon");
    EXPECT_EQ(WString(tears->appearance.name.Get()), u"Embers");

    auto waving = ReadItem<KZI_WavingLine>(WavingLineBlock(10), &left);
    ASSERT_TRUE(waving);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(waving->width.width.Get(), 16u);
    ExpectProfile(waving->width.profile, 10, 90, 0, 50);
    EXPECT_EQ(WString(waving->ribbon.appearance.name.Get()), u"Ribbon");
    EXPECT_EQ(waving->amplitude.Get(), 50u);
    EXPECT_FLOAT_EQ(waving->secondWave.Result(), 1.0f);
    EXPECT_EQ(waving->showHead.Get(), 1);
    EXPECT_EQ(waving->headSideOffset.Get(), 2.0f);
    EXPECT_EQ(waving->headForwardOffset.Get(), 8.0f);
    EXPECT_EQ(waving->pointA.Get(), D3DXVECTOR3(50, 60, 0));
    EXPECT_EQ(waving->pointB.Get(), D3DXVECTOR3(250, 60, 0));
    EXPECT_EQ(waving->GetKind(), 8);
}

// Writing has one layout per class, the newest, so the byte comparison works just for fixtures
// built at the current version. Older ones are checked by reading the written bytes again.
TEST(LineBlocks, EveryClassWritesItsCurrentLayout) {
    for (const ByteBuilder& b :
         {GrowingLineBlock(2), SlidingLineBlock(), ShootingLineBlock(2), TearsBlock(), WavingLineBlock()}) {
        auto item = ReadItem(b);
        ASSERT_TRUE(item);
        ExpectWrittenAsStored(*item, b);
    }
    // An older block is written in the current layout, its looks in their new places.
    auto old = ReadItem(GrowingLineBlock(0, 1, 11));
    ASSERT_TRUE(old);
    // Written() runs twice, once for the pointer and once for the length, so both runs must give
    // the same bytes. The temporaries live until the end of the full expression, which keeps the
    // pointer valid while the builder takes the bytes.
    auto current = ReadItem<KZI_GrovingLine>(ByteBuilder().raw(test_support::Written(*old).data(),
                                                                test_support::Written(*old).size()));
    ASSERT_TRUE(current);
    EXPECT_EQ(WString(current->ribbon.appearance.name.Get()), u"Embers");
    EXPECT_EQ(current->retractOnFadeOut.Get(), 0);
}

TEST(LineBlocks, TruncatedBlocksAreLoadFailures) {
    for (const ByteBuilder& b : {GrowingLineBlock(2), SlidingLineBlock(), TearsBlock(), WavingLineBlock()}) {
        // Steps of 7 bytes reach each offset within a four-byte field (0, 7, 14, 21 leave 0, 3, 2,
        // 1), so cuts fall inside values as well as between them. The bound leaves at least two
        // bytes missing from the longest cut, and n = 0 tries an empty block.
        for (size_t n = 0; n + 1 < b.size(); n += 7) {
            ByteBuilder cut;
            cut.raw(b.data().data(), n);
            EXPECT_ANY_THROW(ReadItem(cut)) << n;
        }
    }
}

TEST(LineBlocks, ASceneHoldingEveryClassRecodesTheSame) {
    const std::vector<BYTE> scene = test_support::OneSlideScene([](QS_SlideContainer& slide) {
        // release() gives the item up to the slide; without it the temporary would destroy the
        // item at the end of the statement. The growing and shooting lines are read from version 1
        // on purpose, yet they are written into the scene in the current layout.
        slide.settingsA.emplace_back(ReadItem(GrowingLineBlock(1, 1)).release());
        slide.settingsA.emplace_back(ReadItem(SlidingLineBlock()).release());
        slide.settingsB.emplace_back(ReadItem(ShootingLineBlock(1)).release());
        slide.settingsB.emplace_back(ReadItem(TearsBlock()).release());
        slide.settingsB.emplace_back(ReadItem(WavingLineBlock()).release());
    });
    const RecodeResult first = RecodeScene(scene);
    ASSERT_TRUE(first.ok) << first.error;
    // The list names the nested blocks too, so a base class that wrote a wrong version is caught
    // even when the outer block's version is right.
    for (const char* block : {"KZI_GrovingLine v2", "KZI_StaticLineCtrl v1", "KZI_LineCtrl v2", "KZI_SlidingLine v1",
                              "KZI_ShootingLine v2", "KZI_Tears v1", "KZI_WavingLine v1", "QS_StraightLine v1"})
        EXPECT_NE(std::find(first.blocks.begin(), first.blocks.end(), block), first.blocks.end()) << block;
    // Because the scene was written in current layouts to begin with, recoding must be the
    // identity, byte for byte.
    EXPECT_EQ(first.rewritten, scene);
}

TEST(RibbonQuads, EdgesMiterAndVertexLayout) {
    // The 5 passed to SetEdges is half the width of 10 given to the builder below. edgesValid is
    // cleared again afterwards, so the 1 expected on cur can only come from the builder.
    auto point = [](D3DXVECTOR3 p, D3DXVECTOR3 d, float v) {
        RibbonPoint r;
        r.position = p;
        r.direction = d;
        r.v = v;
        r.SetEdges(5.0f);
        r.edgesValid = 0.0f;
        return r;
    };
    // Both the sine and the cosine of 45 degrees, which makes (s, s, 0) a unit vector.
    const float s = std::sqrt(0.5f);
    struct Case {
        const char* name;
        D3DXVECTOR3 curPosition, curDirection;
        float halfWidth;   // at cur, along its own perpendicular
    };
    // The angle lies between the segment, which runs along x from prev to cur, and cur's own
    // direction. The growth is 1 / cos of it: 1 when straight, 1.414 at 45 degrees (5 becomes
    // 7.07), and without bound towards 90, hence the limit. Turned back, the cosine is -1 and the
    // edge keeps its plain 5.
    const Case cases[] = {
        {"straight: no miter", {30, 0, 0}, {1, 0, 0}, 5.0f},
        {"45 degrees: the edge grows by 1 / cos 45", {30, 0, 0}, {s, s, 0}, 5.0f / s},
        {"a right angle is held to the miter limit", {30, 0, 0}, {0, 1, 0}, 5.0f * kMaxMiterFactor},
        {"a turn back is a fold, not a miter", {30, 0, 0}, {-1, 0, 0}, 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RibbonPoint prev = point({0, 0, 0}, {1, 0, 0}, 3.0f);
        RibbonPoint cur = point(c.curPosition, c.curDirection, 2.0f);
        DX_V::PCT v[4];
        BuildRibbonQuad(v, prev, 10.0f, cur);
        // The direction turned a quarter: (1, 0) gives (0, 1), so "left" is towards +y. At 45
        // degrees across is (-0.707, 0.707), and times 7.07 that is (-5, 5): left lands on (25, 5)
        // and right on (35, -5). Both edges stay on y = 5 and y = -5, which is what the miter is
        // for.
        const D3DXVECTOR3 across(-c.curDirection.y, c.curDirection.x, 0);
        const D3DXVECTOR3 left = c.curPosition + across * c.halfWidth, right = c.curPosition - across * c.halfWidth;
        EXPECT_EQ(cur.edgesValid, 1.0f);
        // Vertex 0 and 2 at cur (left, right), 1 and 3 at prev; u 1 on the left.
        EXPECT_NEAR(v[0].x, left.x, 1e-3f);
        EXPECT_NEAR(v[0].y, left.y, 1e-3f);
        EXPECT_NEAR(v[2].x, right.x, 1e-3f);
        EXPECT_NEAR(v[2].y, right.y, 1e-3f);
        // prev points along the segment, so its edges stay at 5 and -5 whatever direction cur has.
        EXPECT_NEAR(v[1].y, 5.0f, 1e-6f);
        EXPECT_NEAR(v[3].y, -5.0f, 1e-6f);
        EXPECT_EQ(v[0].u, 1.0f);
        EXPECT_EQ(v[1].u, 1.0f);
        EXPECT_EQ(v[2].u, 0.0f);
        EXPECT_EQ(v[3].u, 0.0f);
        EXPECT_EQ(v[0].v, 2.0f);
        EXPECT_EQ(v[1].v, 3.0f);
        for (const DX_V::PCT& x : v) EXPECT_TRUE(std::isfinite(x.x) && std::isfinite(x.y));
    }

    // Coincident points: cur becomes prev, a quad of no area, nothing divided by 0.
    RibbonPoint prev = point({7, 8, 0}, {1, 0, 0}, 1.0f);
    prev.SetColor(0x0000FF, 0.5f);
    RibbonPoint same = point({7, 8, 0}, {0, 1, 0}, 9.0f);
    DX_V::PCT v[4];
    BuildRibbonQuad(v, prev, 40.0f, same);
    EXPECT_EQ(same.v, 1.0f);
    EXPECT_EQ(same.direction, D3DXVECTOR3(1, 0, 0));
    EXPECT_EQ(v[0].x, v[1].x);
    EXPECT_EQ(v[0].y, v[1].y);
    // The colour goes in as a COLORREF, red in the low byte, and comes out with alpha on top and
    // red below it. Alpha 0.5 is 127.5 of 255, rounded to 128, or 0x80.
    EXPECT_EQ(v[0].color, 0x80FF0000u);

    // Along the segment: cur's direction is the segment's, no miter.
    RibbonPoint cur = point({0, 10, 0}, {1, 0, 0}, 0.0f);
    BuildRibbonQuadAlongSegment(v, point({0, 0, 0}, {1, 0, 0}, 0.0f), 4.0f, cur);
    EXPECT_NEAR(cur.direction.y, 1.0f, 1e-6f);
    EXPECT_NEAR(v[0].x, -2.0f, 1e-6f);
    EXPECT_NEAR(v[2].x, 2.0f, 1e-6f);
    // Along its own direction, whatever the segment.
    cur = point({0, 10, 0}, {1, 0, 0}, 0.0f);
    BuildRibbonQuadAlongDirection(v, point({0, 0, 0}, {1, 0, 0}, 0.0f), 4.0f, cur);
    EXPECT_NEAR(v[0].y, 12.0f, 1e-6f);
    EXPECT_NEAR(v[2].y, 8.0f, 1e-6f);
}

TEST(RibbonQuads, ColourBytes) {
    // Half a step rounds up (127.5 to 128) and values outside 0 to 1 are clamped. NaN fails every
    // ordered comparison, so a clamp has to be written so that it still ends at 0.
    for (auto [f, byte] : {std::pair{0.5f, 128u}, {1.2f, 255u}, {-0.1f, 0u}, {1.0f, 255u}, {0.0f, 0u}, {NAN, 0u}})
        EXPECT_EQ(RibbonChannelByte(f), byte) << f;
    // Channels come in the order red, green, blue, alpha, while the packed word puts alpha first:
    // 0.25 is 63.75, rounded to 64 or 0x40, then FF, 80 and 00.
    const float c[4] = {1.0f, 0.5f, 0.0f, 0.25f};
    EXPECT_EQ(PackRibbonColor(c), 0x40FF8000u);
}

TEST(LineDrawing, BackgroundCopiesFollowTheBlendAndTheGlows) {
    struct Case {
        int blend, ribbonGlow, headGlow, showHead, copies;
    };
    // One copy for a ribbon blend other than 0, one for a ribbon glow of 2, and one for a head
    // glow of 2 if the head is shown. So {1, 2, 2, 1} needs 3, hiding the head leaves 2, and in
    // {0, 1, 2, 1} the ribbon's glow of 1 adds nothing.
    const Case cases[] = {
        {0, 0, 0, 1, 0}, {1, 0, 0, 0, 1}, {1, 2, 2, 1, 3}, {1, 2, 2, 0, 2}, {0, 1, 2, 1, 1}, {5, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.blend) + " " + std::to_string(c.ribbonGlow) + " " + std::to_string(c.headGlow) +
                     " " + std::to_string(c.showHead));
        auto* line = new KZI_GrovingLine();
        line->ribbon.appearance.blendMode.Load(c.blend);
        line->ribbon.appearance.glowMode.Load(c.ribbonGlow);
        line->appearance.glowMode.Load(c.headGlow);
        line->showHead.Load(c.showHead);
        KZI_ParticleSystemMech mech(line);
        EXPECT_EQ(mech.NeedsBackgroundCopy(), c.copies);
        // Drawing advances the background target as often as the line asked for copies.
        RecordingRenderer renderer;
        // Render counts this number down as it uses the copies, so it gets a variable of its own.
        // Ending above 0 would mean a copy was made and not used; the count of target advances is
        // checked against the untouched case.
        int copies = c.copies;
        mech.Render(renderer, &copies);
        EXPECT_EQ(renderer.Count("AdvanceBackgroundTarget"), c.copies);
        EXPECT_EQ(copies, 0);

        // The waving line is another class with its own ribbon, and must arrive at the same number
        // from the same settings.
        auto* waving = new KZI_WavingLine();
        waving->ribbon.appearance.blendMode.Load(c.blend);
        waving->ribbon.appearance.glowMode.Load(c.ribbonGlow);
        waving->appearance.glowMode.Load(c.headGlow);
        waving->showHead.Load(c.showHead);
        KZI_ParticleSystemMech wavingMech(waving);
        EXPECT_EQ(wavingMech.NeedsBackgroundCopy(), c.copies);
    }
}

namespace {

// A shooting line along a straight path of `length` pixels, at `speed` pixels a
// second, its shots `interval` seconds apart.
std::unique_ptr<KZI_ShootingLine> Shooter(float length, unsigned speed, unsigned tail, float interval) {
    auto line = std::make_unique<KZI_ShootingLine>();
    line->path.AddPoint(DX_SmartPnt(D3DXVECTOR3(0, 0, 0)), nullptr);
    line->path.AddPoint(DX_SmartPnt(D3DXVECTOR3(length, 0, 0)), nullptr);
    line->shotSpeed.Set(speed);
    line->tailLength.Load(tail);
    // With minimum and maximum equal the random draw has no effect, so the interval is exact.
    line->timer.minimum.Load(interval);
    line->timer.maximum.Load(interval);
    // The curve is rebuilt once both points are in, and the cursor reset after that, so that it
    // starts on the finished curve.
    line->path.RebuildCurve();
    line->ResetCursor();
    return line;
}

}  // namespace

TEST(ShootingLine, HeadsEndAtThePathsEndAndTailsDrainAfterThem) {
    auto line = Shooter(800, 200, 100, 1000.0f);   // one shot, at the first step
    EXPECT_NEAR(line->path.TotalLength(), 800.0f, 0.01f);
    // 800 pixels at 200 a second is 4 seconds, the time a head needs to cross; the 0.5 seconds its
    // tail takes to drain are not counted.
    EXPECT_NEAR(line->PrerollSeconds(), 4.0f, 1e-4f);
    float t = 0.0f;
    auto runTo = [&](float end) {
        while (t < end - 1e-4f) line->UpdateParticles(t += 0.05f);
    };
    runTo(0.05f);
    ASSERT_EQ(line->particles.size(), 1u);
    ASSERT_EQ(line->shots.size(), 1u);
    runTo(3.9f);
    EXPECT_EQ(line->particles.size(), 1u);
    // Head and tail ends ride the path at the speed, the back a tail length behind.
    const KZI_ShootingLine::Shot& shot = line->shots.front();
    // Age on a path is a distance, not a time: 3.9 s x 200 = 780 for the front, and 780 - 100 =
    // 680 for the back.
    EXPECT_NEAR(shot.front->age, 780.0f, 0.1f);
    EXPECT_NEAR(shot.back->age, 680.0f, 0.1f);
    EXPECT_NEAR(shot.front->position.x, 780.0f, 0.5f);
    EXPECT_NEAR(line->particles.front()->position.x, 780.0f, 0.5f);
    // At 4.1 s the front would be at 820, past the 800 of the path, so the head is gone. The back
    // is at 720 and still has ribbon to draw, so the shot stays.
    runTo(4.1f);
    EXPECT_TRUE(line->particles.empty());
    EXPECT_EQ(line->shots.size(), 1u);
    // The back is at 790 now, just short of the end, and at 4.6 s it would be at 820, which ends
    // the shot.
    runTo(4.45f);
    EXPECT_EQ(line->shots.size(), 1u);
    runTo(4.6f);
    EXPECT_TRUE(line->shots.empty());
}

TEST(ShootingLine, ShotsAtTheTimersIntervalsSlowedByTheTimeline) {
    struct Case {
        const char* name;
        float interval, value;
        size_t shots;   // in 10 s of 0.1 s steps
    };
    // The timeline's value scales the time the timer sees: 10 s at 0.5 are 5 s, so interval 1
    // gives 5 shots. An interval of 0 is bounded by the steps, one shot in each.
    const Case cases[] = {
        {"value 0.5, interval 1: one every 2 s", 1.0f, 0.5f, 5},
        {"value 1, interval 1", 1.0f, 1.0f, 10},
        {"interval 0: one a step", 0.0f, 1.0f, 100},
        {"value 0: none", 1.0f, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Crossing takes 100000 / 100 = 1000 s, so the shots alive equal the shots fired.
        auto line = Shooter(100000, 100, 50, c.interval);   // nothing ends during the test
        auto* timeline = new HeldTimeline();
        timeline->held = c.value;
        line->timing.SetTimeLine(timeline);
        for (int i = 0; i < 100; ++i) line->Simulate(0.1f);
        // The tolerance of one shot covers the one fired at the start and rounding at the last
        // step.
        EXPECT_NEAR(double(line->particles.size()), double(c.shots), 1.0);
        EXPECT_EQ(line->shots.size(), line->particles.size());
    }

    // A shot a step on a path that takes minutes to cross: the shots alive are bounded.
    auto crowded = Shooter(100000, 100, 50, 0.0f);
    // 1000 steps cover 100 s of a 1000 s crossing, so no shot has ended and the bound alone keeps
    // the list at 512.
    for (int i = 0; i < 1000; ++i) crowded->Simulate(0.1f);
    EXPECT_EQ(crowded->shots.size(), 512u);

    // The interval after the first shot is drawn from the C runtime's rand: min + r (max - min).
    crt_srand(3);
    const float expected = 1.0f + 2.0f * float(crt_rand()) / 32767.0f;
    // Seeding again makes the line draw the very number used for expected. This holds as long as
    // nothing draws from rand between here and the choice of the first interval; a new draw there
    // would shift the result.
    crt_srand(3);
    auto line = Shooter(100000, 100, 50, 1.0f);
    line->timer.maximum.Load(3.0f);
    float second = -1.0f;
    // 400 steps are 4 s, more than the longest interval of 3 s. If no second shot comes, second
    // stays at -1 and the comparison below fails.
    for (int i = 1; i <= 400 && second < 0.0f; ++i) {
        line->Simulate(0.01f);
        if (line->particles.size() == 2) second = 0.01f * float(i);
    }
    // A shot can only appear on a step, so the tolerance is just over one step of 0.01 s.
    EXPECT_NEAR(second, expected, 0.011f);

    // Without a speed no shot ever moves or ends: none are fired, nothing pre-rolls.
    auto still = Shooter(800, 0, 100, 0.0f);
    for (int i = 0; i < 10; ++i) still->Simulate(0.1f);
    EXPECT_TRUE(still->particles.empty());
    EXPECT_EQ(still->PrerollSeconds(), 0.0f);
    still->Reset();   // continuous: returns at once
    EXPECT_TRUE(still->shots.empty());
}

TEST(LineFaults, WithoutALockNothingStaleIsDrawnAndTheRibbonsPicturesAnimate) {
    // No device: every layer is sized but none can be locked. The counts must not
    // promise quads that were never written; the ribbon's own clock runs all the same.
    auto path = [](SplinePath& p) {
        p.AddPoint(DX_SmartPnt(D3DXVECTOR3(0, 0, 0)), nullptr);
        p.AddPoint(DX_SmartPnt(D3DXVECTOR3(300, 0, 0)), nullptr);
    };
    auto* growing = new KZI_GrovingLine();
    path(growing->path);
    auto* sliding = new KZI_SlidingLine();
    path(sliding->path);
    sliding->windowLength.Load(50);
    auto* shooting = new KZI_ShootingLine();
    path(shooting->path);
    shooting->shotSpeed.Set(100);
    shooting->tailLength.Load(50);
    auto* waving = new KZI_WavingLine();
    waving->pointB.Load(D3DXVECTOR3(200, 0, 0));
    struct Case {
        const char* name;
        QS_ABObj_Constructor* item;
        RibbonLook& ribbon;
        BYTE layer;
    };
    // The shooting line's ribbon is in layer 1, the ribbons of the other three in layer 0.
    const Case cases[] = {{"growing", growing, growing->ribbon, 0},
                          {"sliding", sliding, sliding->ribbon, 0},
                          {"shooting", shooting, shooting->ribbon, 1},
                          {"waving", waving, waving->ribbon, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The downcast is not checked at run time; it holds because each item in the table is a
        // particle system control. A new row has to be one too.
        KZI_ParticleSystemMech mech(static_cast<KZI_ParticleSystemCtrl*>(c.item));
        // Ten steps, 0.1 to 1.0; the bound of 1.05 leaves room for rounding so that the last is
        // not lost.
        for (float t = 0.1f; t < 1.05f; t += 0.1f) mech.Update(t);
        // Stops the test before a missing layer would be indexed.
        ASSERT_GT(mech.layers.counts.size(), size_t(c.layer));
        EXPECT_EQ(mech.layers.counts[c.layer], 0u);
        EXPECT_GT(c.ribbon.appearance.clock.Total(), 0.0f);
    }

    // A ribbon whose colour list is empty is drawn in its picture's own colours.
    RibbonLook look;
    look.appearance.color.colors.Ref().clear();
    EXPECT_EQ(look.FirstColor(), COLORREF(0xFFFFFF));
}
