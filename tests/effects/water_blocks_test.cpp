// The underwater, waves and water effects: their stored blocks read from fixtures
// written from their layouts and written back, their directions and the water's
// rotating bump transform and surface curve.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/water_effects.h"
#include "effects_test_util.h"

using namespace fx_test;

namespace {

// Lays out the stored blocks of three water effects by hand and checks what the classes make of
// them. Each builder writes the effect's own values first and lets FxBase append the shared part.
// A setting keeps the stored integer, seen through Get, and gives the scaled number through
// Result. Some tests read a block, compare those numbers and write the item back, and the waves
// and water tests also look at the vectors of a clone. Others start from default objects, change
// settings or animate them, and check the derived values.
ByteBuilder UnderwaterBlock() {
    ByteBuilder b;
    b.block("QS_UnderwaterFX", 1).u32(80).u32(100);
    return FxBase(b, 4);
}

// The own values are amplitude, wavelength, angle and normal flag, in that order. A lower
// baseVersion reaches the part from FxBase alone; the header above it stays at version 1.
ByteBuilder WavesBlock(std::uint32_t baseVersion = 4) {
    ByteBuilder b;
    b.block("QS_WavesFX", 1).u32(40).u32(60).u32(90).i32(1);
    return FxBase(b, baseVersion);
}

// In stored order: surface factor, bump amount, wave drift, wave length, angle, shadows, light
// height and colour, then the path and stamp of the bump picture. The numbers all differ, so two
// fields read in the wrong order show up in the checks.
ByteBuilder WaterBlock() {
    ByteBuilder b;
    b.block("QS_WaterFX", 1).u32(30).u32(40).u32(50).u32(60).u32(90).u32(70).u32(80).u32(0x00336699);
    b.wstr("bump.png").i64(77);
    return FxBase(b, 4);
}

}  // namespace

TEST(UnderwaterBlock, ReadByItsOwnerAndWrittenWhole) {
    // The underwater light reads the header itself, then the body.
    Reader r(UnderwaterBlock().data());
    WString name;
    // Read starts at the body, so the header must be taken from the stream first; this call
    // returns the version and fills in the name.
    EXPECT_EQ(r.context().ReadBlockHeader(&name), 1u);
    EXPECT_EQ(name, u"QS_UnderwaterFX");
    QS_UnderwaterFX fx;
    fx.Read(r.context());
    EXPECT_EQ(r.remaining(), 0u);
    // The stored 80 gives 80 / 8000 = 0.01, and 100 gives 100 x 0.002 + 0.001 = 0.201. The speed
    // of 75 is not among the two own values; it comes from the shared part.
    EXPECT_FLOAT_EQ(fx.amplitude.Result(), 0.01f);
    EXPECT_FLOAT_EQ(fx.wavelength.Result(), 0.201f);
    EXPECT_EQ(fx.speed.Get(), 75u);
    EXPECT_EQ(fx.name, u"falls");
    const std::vector<BYTE> written = Written(fx);
    const ByteBuilder fixture = UnderwaterBlock();
    // Leaves the closing name block out of the comparison: its length, header and "falls"
    // together, is taken off the fixture's size, and the bytes before it must match.
    const size_t prefix = fixture.size() - ByteBuilder().block("QS_ABObj_Constructor", 1).wstr("falls").size();
    // Keeps begin() + prefix below from running past the end of a short result.
    ASSERT_GT(written.size(), prefix);
    EXPECT_EQ(std::vector<BYTE>(written.begin(), written.begin() + prefix),
              std::vector<BYTE>(fixture.data().begin(), fixture.data().begin() + prefix));
    // It has no class of its own in a scene.
    EXPECT_ANY_THROW(ReadItem<QS_UnderwaterFX>(fixture));
    // Defaults.
    QS_UnderwaterFX d;
    EXPECT_EQ(d.effectFile.Stamp(), 88);
    EXPECT_FLOAT_EQ(d.amplitude.Result(), 0.00625f);
    EXPECT_FLOAT_EQ(d.wavelength.Result(), 0.101f);
    EXPECT_FLOAT_EQ(d.speed.Result(), 25.0f);
}

TEST(WavesBlock, ReadsWritesAndTurnsInTheClone) {
    // Starts at 1 so that a read that never sets it cannot pass for one that used up the whole
    // block.
    size_t left = 1;
    auto fx = ReadItem<QS_WavesFX>(WavesBlock(), &left);
    ASSERT_TRUE(fx);
    EXPECT_EQ(left, 0u);
    EXPECT_FLOAT_EQ(fx->amplitude.Result(), 0.01f);
    EXPECT_FLOAT_EQ(fx->wavelength.Result(), 0.031f);
    EXPECT_EQ(fx->angle.Get(), 90u);
    EXPECT_EQ(fx->normalFlag.Get(), 1);
    EXPECT_EQ(fx->regionOption.Get(), 7);
    ExpectWritesTheStoredLayout(*fx, WavesBlock());
    // The stream sets the angle quietly; the clone has the direction of it.
    std::unique_ptr<QS_WavesFX> clone(static_cast<QS_WavesFX*>(fx->Clone()));
    // Waves point along (cos a, -sin a), so 90 degrees gives (0, -1).
    EXPECT_NEAR(clone->direction.x, 0.0f, 1e-6);
    EXPECT_NEAR(clone->direction.y, -1.0f, 1e-6);
    EXPECT_NEAR(clone->normal.x, 0.0f, 1e-6);
    EXPECT_NEAR(clone->normal.y, 1.0f, 1e-6);   // minus the direction
    ExpectCutsFail<QS_WavesFX>(WavesBlock());
    auto old = ReadItem<QS_WavesFX>(WavesBlock(2));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->region.corners[3].Get().x, 0.0f);
}

TEST(WavesFX, DirectionAndNormalFollowTheirSettings) {
    QS_WavesFX fx;
    EXPECT_EQ(fx.effectFile.Stamp(), 77);
    EXPECT_FLOAT_EQ(fx.amplitude.Result(), 0.0125f);
    EXPECT_FLOAT_EQ(fx.wavelength.Result(), 0.026f);
    EXPECT_FLOAT_EQ(fx.speed.Result(), 25.0f);
    EXPECT_EQ(fx.timing.flags & 1u, 1u);
    EXPECT_EQ(fx.tag, 1);
    struct Case {
        unsigned angle;
        int normalFlag;
        float dx, dy, nx, ny;
    };
    // With flag 1 the normal is minus the direction; with flag 0 it is (-dy, dx), so 90 degrees
    // turns (0, -1) into (1, 0). The first two rows differ in the flag alone, which shows that
    // setting it is enough to move the normal.
    const Case cases[] = {{0, 0, 1, 0, 0, 1}, {0, 1, 1, 0, -1, 0}, {90, 0, 0, -1, 1, 0}, {180, 1, -1, 0, 1, 0}};
    for (const Case& c : cases) {
        fx.angle.Set(c.angle);
        fx.normalFlag.Set(c.normalFlag);   // alone it recomputes the normal too
        EXPECT_NEAR(fx.direction.x, c.dx, 1e-6) << c.angle << " " << c.normalFlag;
        EXPECT_NEAR(fx.direction.y, c.dy, 1e-6) << c.angle << " " << c.normalFlag;
        EXPECT_NEAR(fx.normal.x, c.nx, 1e-6) << c.angle << " " << c.normalFlag;
        EXPECT_NEAR(fx.normal.y, c.ny, 1e-6) << c.angle << " " << c.normalFlag;
    }
}

TEST(WaterBlock, ReadsWritesAndTurnsInTheClone) {
    size_t left = 1;
    auto fx = ReadItem<QS_WaterFX>(WaterBlock(), &left);
    ASSERT_TRUE(fx);
    EXPECT_EQ(left, 0u);
    EXPECT_FLOAT_EQ(fx->surfaceFactor.Result(), 0.003f);
    EXPECT_FLOAT_EQ(fx->bumpAmount.Result(), 0.04f);
    EXPECT_FLOAT_EQ(fx->waveDrift.Result(), 0.0125f);
    EXPECT_FLOAT_EQ(fx->waveLength.Result(), 0.031f);
    EXPECT_EQ(fx->angle.Get(), 90u);
    EXPECT_FLOAT_EQ(fx->shadows.Result(), 0.7f);
    EXPECT_FLOAT_EQ(fx->lightHeight.Result(), 8.0f);
    EXPECT_EQ(fx->color.Get(), 0x00336699u);
    EXPECT_EQ(fx->bumpImage.Path(), u"bump.png");
    EXPECT_EQ(fx->bumpImage.Stamp(), 77);
    ExpectWritesTheStoredLayout(*fx, WaterBlock());
    std::unique_ptr<QS_WaterFX> clone(static_cast<QS_WaterFX*>(fx->Clone()));
    // Angle 90 turns the water to (0, 1), where the waves would go (0, -1).
    EXPECT_NEAR(clone->direction.x, 0.0f, 1e-6);
    EXPECT_NEAR(clone->direction.y, 1.0f, 1e-6);
    ExpectCutsFail<QS_WaterFX>(WaterBlock());
}

TEST(WaterFX, DefaultsBumpTransformAndSurfaceCurve) {
    QS_WaterFX fx;
    EXPECT_EQ(fx.effectFile.Stamp(), 90);
    EXPECT_EQ(fx.bumpImage.Stamp(), 89);
    EXPECT_EQ(fx.bumpImage.Path(), u"Parvenna.dll");
    EXPECT_FLOAT_EQ(fx.speed.Result(), 1.0f);
    EXPECT_FLOAT_EQ(fx.maskScale.Result(), 0.6f);
    EXPECT_FLOAT_EQ(fx.surfaceFactor.Result(), 0.002f);
    EXPECT_FLOAT_EQ(fx.waveLength.Result(), 0.011f);
    EXPECT_EQ(fx.color.Get(), 0xFFFFFFu);
    // The default angle is 40 degrees, and the water's y is plus the sine.
    EXPECT_NEAR(fx.direction.x, std::cos(40 * 3.14159265f / 180), 1e-6);
    EXPECT_NEAR(fx.direction.y, std::sin(40 * 3.14159265f / 180), 1e-6);

    fx.Animate(0.0f);
    const float start[4] = {0.02f, 0.0f, 0.0f, 0.02f};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(fx.bumpTransform[i], start[i], 1e-7) << i;
    fx.Animate(0.1f);   // u = 0.1 x 4.5
    const float u = 0.45f;
    // A rotation by u scaled by 0.02: at 0.45 radians the first row is about 0.0180 and -0.0087.
    const float turned[4] = {0.02f * std::cos(u), -0.02f * std::sin(u), 0.02f * std::sin(u), 0.02f * std::cos(u)};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(fx.bumpTransform[i], turned[i], 1e-6) << i;

    // The curve at the default and at the factors where it has no finite value.
    EXPECT_NEAR(WaterSurfaceCurve(0.002f), 1.03267f, 1e-4);
    // Raw values are ten-thousandths, so 10000 is a factor of 1 and 20000 a factor of 2. The list
    // steps on and just beside both, and ends with the largest value a stored field can hold.
    for (unsigned raw : {0u, 1u, 5000u, 9999u, 10000u, 15000u, 20000u, 20001u, 0xFFFFFFFFu}) {
        fx.surfaceFactor.Set(raw);
        EXPECT_TRUE(std::isfinite(WaterSurfaceCurve(fx.surfaceFactor.Result()))) << raw;
    }
    EXPECT_FLOAT_EQ(WaterSurfaceCurve(0.0f), 1.0f);
}
