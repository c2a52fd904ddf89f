// The distortions, clouds, day to night, flows and heat shimmer: their stored blocks in
// every version, read from fixtures written from their layouts and written back, and
// the defaults their constructors give.
#include <gtest/gtest.h>

#include "effects/central_distortions.h"
#include "effects/cloud_fx.h"
#include "effects/day_to_night.h"
#include "effects/heat_distortion.h"
#include "effects/line_distortions.h"
#include "effects/quillfin_flows.h"
#include "effects_test_util.h"

using namespace fx_test;

namespace {

// Appends the centre (320, 200, 0) and the common base part. A stored effect runs from the most
// derived block to the base, so callers write their own fields first and call this last.
ByteBuilder& Central(ByteBuilder& b) {
    b.block("QS_CentralBased", 1).f32(320).f32(200).f32(0);
    return FxBase(b, 4);
}

// Line effects are also QS_CentralBased objects in memory, but their block holds the centre
// itself, right after the angle, with no QS_CentralBased header in between. The default of 30 is
// what the perspective test expects back.
ByteBuilder& Line(ByteBuilder& b, std::uint32_t angle = 30) {
    b.block("QS_LineBased", 1).u32(angle).f32(320).f32(200).f32(0);
    return FxBase(b, 4);
}

// Strength 250 comes first, then the angle of 90. The raw strength is scaled by each effect in its
// own way: the clouds make 250 of it, the linear flow 0.5.
ByteBuilder& Direction(ByteBuilder& b) {
    b.block("QS_DirectionBased", 1).u32(250).u32(90);
    return FxBase(b, 4);
}

template <class T>
std::unique_ptr<T> ReadWhole(const ByteBuilder& b) {
    // Starting at 1 makes the check for 0 meaningful: a reader that never reports the bytes left
    // over fails too. The expectations here don't stop the test, so a failed read returns null and
    // callers assert on the pointer before using it.
    size_t left = 1;
    auto fx = ReadItem<T>(b, &left);
    EXPECT_TRUE(fx);
    EXPECT_EQ(left, 0u);
    return fx;
}

// Besides the centre this checks the raw speed and the file stamp, which come from the part FxBase
// adds at the end. They only match if the reader consumed exactly the right number of bytes in the
// blocks before.
void ExpectCentre(const QS_CentralBased& fx) {
    EXPECT_EQ(fx.center.Get().x, 320.0f);
    EXPECT_EQ(fx.center.Get().y, 200.0f);
    EXPECT_EQ(fx.speed.Get(), 75u);
    EXPECT_EQ(fx.effectFile.Stamp(), 210);
}

}  // namespace

// --- central distortions ------------------------------------------------------------------

TEST(CentralDistortionBlocks, ExpandInBothVersions) {
    // The lambda's deduced return type drops the reference that Central returns, so callers get a
    // copy of b and not a reference to a dead local.
    auto block = [](std::uint32_t version, std::int32_t mode) {
        ByteBuilder b;
        b.block("QS_ExpandFX", version).u32(60).u32(40).i32(mode);
        return Central(b);
    };
    // Version 1 counts the waves from 0.
    for (auto [version, stored, mode] : {std::tuple{2u, 0, 0}, std::tuple{2u, 3, 3}, std::tuple{1u, 0, 2},
                                         std::tuple{1u, 2, 4}}) {
        // Version 2 keeps the mode as stored, while version 1 is moved up by 2: stored 0 becomes 2
        // and stored 2 becomes 4.
        SCOPED_TRACE(version);
        auto fx = ReadWhole<QS_ExpandFX>(block(version, stored));
        ASSERT_TRUE(fx);
        EXPECT_EQ(fx->motionMode.Get(), mode);
        // Both amounts are the raw number over 200: 60 gives 0.3 and 40 gives 0.2.
        EXPECT_FLOAT_EQ(fx->expansion.Result(), 0.3f);
        EXPECT_FLOAT_EQ(fx->contraction.Result(), 0.2f);
        ExpectCentre(*fx);
    }
    auto fx = ReadWhole<QS_ExpandFX>(block(2, 3));
    ExpectWritesTheStoredLayout(*fx, block(2, 3));
    ExpectCutsFail<QS_ExpandFX>(block(2, 3));
    // The largest int leaves no room for the shift by 2 that version 1 needs. Only the success of
    // the read is checked, not the mode that results.
    ASSERT_TRUE(ReadWhole<QS_ExpandFX>(block(1, 0x7FFFFFFF)));
}

TEST(CentralDistortionBlocks, RadialWaveOlderVersionsKeepTheDefaults) {
    auto block = [](std::uint32_t version) {
        ByteBuilder b;
        b.block("QS_RadialWaveFX", version);
        // Versions 0 and 1 go straight from the header to the central block, so a reader that
        // expected the four numbers there would eat into the centre.
        if (version >= 2) b.u32(100).u32(90).u32(25).i32(1);
        return Central(b);
    };
    for (std::uint32_t version : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(version);
        auto fx = ReadWhole<QS_RadialWaveFX>(block(version));
        ASSERT_TRUE(fx);
        ExpectCentre(*fx);
        // Each stored value differs from its default, so a field that was skipped, or read from an
        // old version by mistake, shows up in the checks below.
        const bool stored = version >= 2;
        EXPECT_FLOAT_EQ(fx->amplitude.Result(), stored ? 0.025f : 0.0125f);
        EXPECT_FLOAT_EQ(fx->wavelength.Result(), stored ? 0.01f : 0.006f);
        EXPECT_FLOAT_EQ(fx->waveScale.Result(), stored ? 50.0f : 75.0f);
        EXPECT_EQ(fx->outward.Get(), stored ? 1 : 0);
    }
    // Version 3 has the same fields as version 2 and is the one compared with what the effect
    // writes back.
    auto fx = ReadWhole<QS_RadialWaveFX>(block(3));
    ExpectWritesTheStoredLayout(*fx, block(3));
    ExpectCutsFail<QS_RadialWaveFX>(block(3));
}

TEST(CentralDistortionBlocks, RotationAndBend) {
    ByteBuilder rotation;
    rotation.block("QS_RotationFX", 1).u32(500).u32(45).i32(1);
    Central(rotation);
    auto turn = ReadWhole<QS_RotationFX>(rotation);
    ASSERT_TRUE(turn);
    ExpectCentre(*turn);
    // Raw 500 stands for 0.5, in thousandths, while the ellipse's angle is kept as the plain
    // number 45.
    EXPECT_FLOAT_EQ(turn->ellipse.Result(), 0.5f);
    EXPECT_EQ(turn->ellipseAngle.Get(), 45u);
    EXPECT_EQ(turn->reverse.Get(), 1);
    ExpectWritesTheStoredLayout(*turn, rotation);
    ExpectCutsFail<QS_RotationFX>(rotation);

    // Two angles, the strength and the mode: 50 and 100 are divided by 500 to give 0.1 and 0.2,
    // and a strength of 10 gives 0.2.
    auto bendBlock = [](std::uint32_t version, std::int32_t mode) {
        ByteBuilder b;
        b.block("QS_BendFX", version).u32(50).u32(100).u32(10).i32(mode);
        return Central(b);
    };
    // Version 1 counts the waves from 0 as well, its 0 and 1 two of them.
    for (auto [version, stored, mode] : {std::tuple{2u, 1, 1}, std::tuple{1u, 1, 4}, std::tuple{1u, 0, 3}}) {
        // The shift for version 1 is 3 here, not 2 as in QS_ExpandFX: stored 0 becomes 3 and
        // stored 1 becomes 4.
        SCOPED_TRACE(version);
        auto fx = ReadWhole<QS_BendFX>(bendBlock(version, stored));
        ASSERT_TRUE(fx);
        ExpectCentre(*fx);
        EXPECT_EQ(fx->motionMode.Get(), mode);
        EXPECT_FLOAT_EQ(fx->angleA.Result(), 0.1f);
        EXPECT_FLOAT_EQ(fx->angleB.Result(), 0.2f);
        EXPECT_FLOAT_EQ(fx->bendStrength.Result(), 0.2f);
    }
    auto bend = ReadWhole<QS_BendFX>(bendBlock(2, 2));
    ExpectWritesTheStoredLayout(*bend, bendBlock(2, 2));
    ExpectCutsFail<QS_BendFX>(bendBlock(2, 2));
}

TEST(CentralDistortions, Defaults) {
    // These objects are never read from a block, so each value comes from the constructors. The
    // default speed differs from class to class and is checked as the computed result, not the raw
    // number.
    QS_ExpandFX expand;
    EXPECT_EQ(expand.effectFile.Path(), u"Parvenna.dll");
    EXPECT_EQ(expand.effectFile.Stamp(), 102);
    EXPECT_FLOAT_EQ(expand.expansion.Result(), 0.25f);
    EXPECT_FLOAT_EQ(expand.speed.Result(), 1.0f);
    EXPECT_EQ(expand.timing.flags & 1u, 1u);
    EXPECT_EQ(expand.tag, 1);
    QS_RadialWaveFX waves;
    EXPECT_EQ(waves.effectFile.Stamp(), 103);
    EXPECT_FLOAT_EQ(waves.speed.Result(), 50.0f);
    EXPECT_EQ(waves.tag, 1);
    QS_RotationFX turn;
    EXPECT_TRUE(turn.effectFile.Path().empty());
    EXPECT_FLOAT_EQ(turn.speed.Result(), 0.005f);
    EXPECT_EQ(turn.tag, 6);
    EXPECT_EQ(turn.timing.timeMode.Get(), 2);
    EXPECT_EQ(turn.timing.flags & 1u, 1u);
    QS_BendFX bend;
    EXPECT_FLOAT_EQ(bend.speed.Result(), 0.02f);
    // The bit is compared with that of a fresh QS_DayToNight instead of a fixed value, so the test
    // asks only that the two effects agree.
    EXPECT_EQ(bend.timing.flags & 1u, QS_DayToNight().timing.flags & 1u);
}

// --- clouds ----------------------------------------------------------------------------------

namespace {

ByteBuilder CloudBlock() {
    ByteBuilder b;
    b.block("QS_CloudFX", 1).u32(0x00FFEEDD).u32(0x00112233);
    // Each picture is a wide string followed by its 64-bit stamp. The stamps 5 and 6 differ so
    // that swapped pictures would be noticed.
    b.wstr("clouds.png").i64(5).wstr("second.png").i64(6);
    b.u32(25).u32(10);                                  // threshold 1.5, density 0.2
    b.u32(50).u32(4).u32(30).i32(1).u32(10).u32(20);    // the projection
    return Direction(b);
}

}  // namespace

TEST(CloudBlock, ReadsAndWritesEveryField) {
    auto fx = ReadWhole<QS_CloudFX>(CloudBlock());
    ASSERT_TRUE(fx);
    EXPECT_EQ(fx->color1.Get(), 0x00FFEEDDu);
    EXPECT_EQ(fx->color2.Get(), 0x00112233u);
    EXPECT_EQ(fx->picture.Path(), u"clouds.png");
    EXPECT_EQ(fx->picture2.Stamp(), 6);
    EXPECT_FLOAT_EQ(fx->threshold.Result(), 1.5f);
    EXPECT_FLOAT_EQ(fx->density.Result(), 0.2f);
    EXPECT_FLOAT_EQ(fx->projection.perspective.Result(), 2.0f);
    EXPECT_FLOAT_EQ(fx->projection.horizon.Result(), 1.0f);
    EXPECT_FLOAT_EQ(fx->projection.shift.Result(), 0.3f);
    EXPECT_EQ(fx->projection.flip.Get(), 1);
    EXPECT_FLOAT_EQ(fx->projection.reserved1.Result(), 2.0f);
    EXPECT_FLOAT_EQ(fx->projection.reserved2.Result(), 0.2f);
    // The clouds use the strength unscaled, so raw 250 stays 250.
    EXPECT_FLOAT_EQ(fx->strength.Result(), 250.0f);
    EXPECT_EQ(fx->angle.Get(), 90u);
    EXPECT_EQ(fx->speed.Get(), 75u);
    ExpectWritesTheStoredLayout(*fx, CloudBlock());
    ExpectCutsFail<QS_CloudFX>(CloudBlock());
    // A copy carries the projection and the settings.
    std::unique_ptr<QS_CloudFX> copy(static_cast<QS_CloudFX*>(fx->Clone()));
    // Comparing the written bytes covers the stored fields in one go; anything a block does not
    // hold would go unnoticed here.
    EXPECT_EQ(Written(*copy), Written(*fx));
    // A fresh object shows the defaults, among them maskScale, which the checks on the stored
    // block above leave out.
    QS_CloudFX d;
    EXPECT_FLOAT_EQ(d.speed.Result(), 0.001f);
    EXPECT_FLOAT_EQ(d.maskScale.Result(), 0.4f);
    EXPECT_FLOAT_EQ(d.threshold.Result(), 1.0f);
    EXPECT_FLOAT_EQ(d.projection.perspective.Result(), 1.0f);
    EXPECT_FLOAT_EQ(d.projection.reserved1.Result(), 1.0f);
    EXPECT_TRUE(d.effectFile.Path().empty());
}

// --- line distortions ------------------------------------------------------------------------

TEST(LineDistortionBlocks, PerspectiveInEveryVersion) {
    // The third number changes its meaning with the version: from version 2 on it is the motion
    // mode, before that the end to which the single tilt swung.
    auto block = [](std::uint32_t version, std::int32_t modeOrEnd) {
        ByteBuilder b;
        b.block("QS_PerspectiveFX", version).u32(100).u32(3).i32(modeOrEnd);
        // Only version 3 stores the second tilt; raw 150 gives 0.3, as raw 100 gives 0.2 for the
        // first.
        if (version >= 3) b.u32(150);
        return Line(b);
    };
    // One stored block and what must come of it: stored is the raw third number, mode the motion
    // mode after conversion, a and b the two tilts.
    struct Case {
        std::uint32_t version;
        std::int32_t stored, mode;
        float a, b;
    };
    // The old format kept one tilt and which end it swung to: a sine between the tilts.
    const Case cases[] = {{3, 2, 2, 0.2f, 0.3f}, {2, 1, 1, 0.2f, 0.0f}, {1, 0, 3, 0.2f, 0.0f},
                          {1, 1, 3, 0.0f, 0.2f}, {1, 2, 3, 0.2f, 0.2f}, {0, 7, 3, 0.2f, 0.2f}};
    // Version 2 keeps its mode and gets a second tilt of 0. Older blocks all become mode 3: end 0
    // puts the tilt of 0.2 in the first place, end 1 in the second, and 2 or an unknown end such
    // as 7 in both.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.stored);
        auto fx = ReadWhole<QS_PerspectiveFX>(block(c.version, c.stored));
        ASSERT_TRUE(fx);
        EXPECT_EQ(fx->motionMode.Get(), c.mode);
        EXPECT_FLOAT_EQ(fx->tiltA.Result(), c.a);
        EXPECT_FLOAT_EQ(fx->tiltB.Result(), c.b);
        // The depth is ten times the raw number, so 3 gives 30.
        EXPECT_FLOAT_EQ(fx->depth.Result(), 30.0f);
        EXPECT_EQ(fx->lineDirection.Get(), 30u);
        ExpectCentre(*fx);
    }
    auto fx = ReadWhole<QS_PerspectiveFX>(block(3, 2));
    ExpectWritesTheStoredLayout(*fx, block(3, 2));
    ExpectCutsFail<QS_PerspectiveFX>(block(3, 2));
    // The version 1 block is shorter and takes the path that converts the old end, so it is cut
    // separately from version 3.
    ExpectCutsFail<QS_PerspectiveFX>(block(1, 0));
}

TEST(LineDistortionBlocks, Stretch) {
    ByteBuilder b;
    // Here the mode comes before the two amounts, which are stored in hundredths: 40 gives 0.4 and
    // 60 gives 0.6.
    b.block("QS_StretchFX", 1).i32(3).u32(40).u32(60);
    // An angle other than the helper's default of 30 shows that lineDirection follows the block.
    Line(b, 90);
    auto fx = ReadWhole<QS_StretchFX>(b);
    ASSERT_TRUE(fx);
    EXPECT_EQ(fx->motionMode.Get(), 3);
    EXPECT_FLOAT_EQ(fx->stretchA.Result(), 0.4f);
    EXPECT_FLOAT_EQ(fx->stretchB.Result(), 0.6f);
    EXPECT_EQ(fx->lineDirection.Get(), 90u);
    ExpectCentre(*fx);
    ExpectWritesTheStoredLayout(*fx, b);
    ExpectCutsFail<QS_StretchFX>(b);
    EXPECT_FLOAT_EQ(QS_StretchFX().speed.Result(), 0.05f);
    EXPECT_FLOAT_EQ(QS_PerspectiveFX().speed.Result(), 0.02f);
}

// --- day to night ----------------------------------------------------------------------------

namespace {

// Hue 240, saturation 100, brightness 100 is pure blue; the stored RGB says otherwise.
ByteBuilder DayToNightBlock() {
    ByteBuilder b;
    // The order is the multiply colour, then hue, saturation and brightness, then red, green, blue
    // and alpha as floats, and last the desaturation, where 100 means 1.0.
    b.block("QS_DayToNight", 1).u32(0x00408000);
    b.u32(240).u32(100).u32(100).f32(0.25f).f32(0.5f).f32(0.75f).f32(0.6f);
    b.u32(100);
    return FxBase(b, 4);
}

}  // namespace

TEST(DayToNightBlock, TheStoredSoftLightColourSurvivesTheCopy) {
    auto fx = ReadWhole<QS_DayToNight>(DayToNightBlock());
    ASSERT_TRUE(fx);
    EXPECT_EQ(fx->multiplyColor.Get(), 0x00408000u);
    EXPECT_EQ(fx->softLightColor.hue.Get(), 240u);
    EXPECT_FLOAT_EQ(fx->desaturation.Result(), 1.0f);
    ExpectWritesTheStoredLayout(*fx, DayToNightBlock());
    ExpectCutsFail<QS_DayToNight>(DayToNightBlock());
    // The run-time copy draws with the colour the scene stored, alpha included.
    std::unique_ptr<QS_DayToNight> copy(static_cast<QS_DayToNight*>(fx->Clone()));
    // A copy that worked the colour out again from hue 240 would hold 0, 0, 1 here. The floats are
    // carried over unchanged, so exact comparison is right.
    EXPECT_EQ(copy->softLightColor.red, 0.25f);
    EXPECT_EQ(copy->softLightColor.green, 0.5f);
    EXPECT_EQ(copy->softLightColor.blue, 0.75f);
    EXPECT_EQ(copy->softLightColor.alpha, 0.6f);
    EXPECT_EQ(copy->softLightColor.brightness.Get(), 100u);
    EXPECT_EQ(Written(*copy), Written(*fx));
}

// --- flows -----------------------------------------------------------------------------------

TEST(FlowBlocks, LinearRadialAndVortex) {
    ByteBuilder linearBlock;
    // The linear flow has no fields of its own: its header is followed directly by the direction
    // block.
    linearBlock.block("QS_QuillfinLinear", 1);
    Direction(linearBlock);
    auto linear = ReadWhole<QS_QuillfinLinear>(linearBlock);
    ASSERT_TRUE(linear);
    EXPECT_FLOAT_EQ(linear->strength.Result(), 0.5f);
    EXPECT_EQ(linear->angle.Get(), 90u);
    ExpectWritesTheStoredLayout(*linear, linearBlock);
    ExpectCutsFail<QS_QuillfinLinear>(linearBlock);
    std::unique_ptr<QS_ABObj_Constructor> copy(linear->Clone());
    // Clone returns a pointer to the base class, so the cast proves that the copy is a full
    // QS_QuillfinLinear.
    EXPECT_TRUE(dynamic_cast<QS_QuillfinLinear*>(copy.get()));

    auto radialBlock = [](std::uint32_t version) {
        ByteBuilder b;
        b.block("QS_QuillfinRadial", version).u32(40);
        // Version 1 ends after the amplitude, and the axis then keeps its default of 0. The stored
        // 1 tells the two versions apart.
        if (version >= 2) b.i32(1);
        return Central(b);
    };
    for (std::uint32_t version : {1u, 2u}) {
        auto radial = ReadWhole<QS_QuillfinRadial>(radialBlock(version));
        ASSERT_TRUE(radial);
        ExpectCentre(*radial);
        EXPECT_FLOAT_EQ(radial->amplitude.Result(), 0.2f);
        EXPECT_EQ(radial->amplitudeAxis.Get(), version >= 2 ? 1 : 0) << version;
    }
    auto radial = ReadWhole<QS_QuillfinRadial>(radialBlock(2));
    ExpectWritesTheStoredLayout(*radial, radialBlock(2));
    ExpectCutsFail<QS_QuillfinRadial>(radialBlock(2));

    ByteBuilder vortexBlock;
    // Ellipse, its angle, the reverse switch and the amplitude, which is scaled as in the radial
    // flow: 20 over 200 gives 0.1, as 40 gives 0.2 there.
    vortexBlock.block("QS_QuillfinVortical", 1).u32(500).u32(90).i32(1).u32(20);
    Central(vortexBlock);
    auto vortex = ReadWhole<QS_QuillfinVortical>(vortexBlock);
    ASSERT_TRUE(vortex);
    ExpectCentre(*vortex);
    EXPECT_FLOAT_EQ(vortex->ellipseDeform.Result(), 0.5f);
    EXPECT_EQ(vortex->ellipseAngle.Get(), 90u);
    EXPECT_EQ(vortex->reverse.Get(), 1);
    EXPECT_FLOAT_EQ(vortex->amplitude.Result(), 0.1f);
    ExpectWritesTheStoredLayout(*vortex, vortexBlock);
    ExpectCutsFail<QS_QuillfinVortical>(vortexBlock);

    EXPECT_FLOAT_EQ(QS_QuillfinLinear().speed.Result(), 0.1f);
    EXPECT_FLOAT_EQ(QS_QuillfinRadial().speed.Result(), 0.1f);
    EXPECT_FLOAT_EQ(QS_QuillfinVortical().speed.Result(), 0.1f);
}

// --- heat ------------------------------------------------------------------------------------

TEST(HeatDistortionBlock, TheScrollSpeedTakesEffectInTheCopy) {
    ByteBuilder b;
    // The three numbers are the scroll speed, the heat strength and the bump scale. They give 1.0,
    // 1.0 and 0.1, the first of them only once the effect has been copied.
    b.block("QS_HeatDistortion", 1).u32(1000).u32(500).u32(100);
    FxBase(b, 4);
    auto fx = ReadWhole<QS_HeatDistortion>(b);
    ASSERT_TRUE(fx);
    // Reading replaces the raw scroll speed but not the result computed from it, so Get and Result
    // disagree until Clone. The other two settings give their new results at once.
    EXPECT_EQ(fx->scrollSpeed.Get(), 1000u);
    EXPECT_FLOAT_EQ(fx->scrollSpeed.Result(), 0.001f);   // as before the read
    EXPECT_FLOAT_EQ(fx->heatStrength.Result(), 1.0f);
    EXPECT_FLOAT_EQ(fx->bumpScale.Result(), 0.1f);
    ExpectWritesTheStoredLayout(*fx, b);
    ExpectCutsFail<QS_HeatDistortion>(b);
    std::unique_ptr<QS_HeatDistortion> copy(static_cast<QS_HeatDistortion*>(fx->Clone()));
    EXPECT_FLOAT_EQ(copy->scrollSpeed.Result(), 1.0f);
    QS_HeatDistortion d;
    EXPECT_FLOAT_EQ(d.scrollSpeed.Result(), 0.001f);
    EXPECT_FLOAT_EQ(d.bumpScale.Result(), 1.0f);
    EXPECT_TRUE(d.effectFile.Path().empty());
}
