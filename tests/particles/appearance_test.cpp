// The appearance's stored block in every version, dressing a particle, size and alpha
// over life, and the quads it writes.
#include <gtest/gtest.h>

#include <cmath>

#include "particles/appearance.h"
#include "particles/particle_system_mech.h"
#include "particles/routines.h"
#include "particles_fixtures.h"
#include "platform/win/crt_rand.h"
#include "support/stream_fixture.h"

using namespace particles_test;
using test_support::Reader;

namespace {

// The version comes from the caller and goes straight to Read. The count of unread bytes goes out
// through left; callers preset it to 1 and expect 0, so a layout read too short shows up even when
// the checked fields look right.
void ReadAppearance(ParticleAppearance& a, const ByteBuilder& b, int version, size_t* left) {
    Reader r(b.data());
    a.Read(r.context(), version);
    *left = r.remaining();
}

}  // namespace

// The body is built and read at the same version. Each conditional expectation marks the version
// from which a field takes its stored value; below that the appearance must show the other value,
// such as blur amount 50 before version 5 and 60 from it on.
TEST(AppearanceBlock, EveryStoredVersion) {
    for (int version = 0; version <= 11; ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        ByteBuilder b;
        AppearanceBody(b, version);
        ParticleAppearance a;
        size_t left = 1;
        ReadAppearance(a, b, version, &left);
        EXPECT_EQ(left, 0u);
        const QS_NamedFileLinkData& set = a.textureSet.Get();
        ASSERT_EQ(set.links.size(), 1u);
        EXPECT_EQ(set.links.front().Stamp(), 301);
        EXPECT_EQ(set.path, u"Parvenna.dll");
        EXPECT_EQ(set.stamp, 301);
        EXPECT_EQ(set.columns, version >= 7 ? 4u : 1u);
        EXPECT_EQ(a.effect.Stamp(), 300);
        EXPECT_FLOAT_EQ(a.clock.Factor(), 1.5f);
        EXPECT_EQ(a.reversePlayback.Get(), 1);
        EXPECT_EQ(a.horizontalMirror.Get(), 1);
        EXPECT_EQ(a.baseSize.Get(), 24u);
        EXPECT_EQ(a.color.colors.Get()[0], 0x0000FFu);
        EXPECT_EQ(a.color.colors.Get().size(), version >= 11 ? 3u : 2u);
        EXPECT_EQ(a.color.colorMode.Get(), version >= 11 ? 2 : 0);
        EXPECT_EQ(a.color.transparency.Result(), 204);   // 255 - 2.55 x 20
        EXPECT_FLOAT_EQ(a.sizeProfile.fadeInEnd.Result(), version >= 2 ? 0.2f : 0.0f);
        EXPECT_EQ(a.spinDirection.Get(), version >= 2 ? 2 : 0);
        EXPECT_FLOAT_EQ(a.spinVariation.Result(), version >= 2 ? 0.75f : 1.0f);
        EXPECT_EQ(a.blendMode.Get(), version >= 2 ? 1 : 0);
        EXPECT_FLOAT_EQ(a.sizeProfile.endLevel.Result(), version >= 3 ? 0.15f : 0.0f);
        EXPECT_FLOAT_EQ(a.alphaProfile.startLevel.Result(), version >= 3 ? 0.35f : 0.0f);
        EXPECT_EQ(a.alphaProfile.endLevel.Get(), 0u);   // never stored
        // Before version 4 a spinning appearance is turned by its spin.
        EXPECT_EQ(a.orientation.Get(), version >= 4 ? 1 : (version >= 2 ? 2 : 0));
        EXPECT_EQ(a.startAngle.Get(), version >= 4 ? 45u : 0u);
        EXPECT_EQ(a.glowMode.Get(), version >= 5 ? 1 : 0);
        EXPECT_EQ(a.glowBlurAmount.Get(), version >= 5 ? 60u : 50u);
        EXPECT_EQ(a.glowColor.Get(), 0x00FFFFu);
        EXPECT_FLOAT_EQ(a.glowBrightness.Result(), version >= 5 ? 3.0f : 2.0f);
        EXPECT_EQ(a.blurPasses.Get(), version >= 5 ? 3 : 2);
        EXPECT_EQ(a.oscillationB.mode.Get(), version >= 8 ? 2 : 0);
        EXPECT_FLOAT_EQ(a.oscillationA.amplitude.Result(), version >= 8 ? 0.4f : 0.5f);
        EXPECT_EQ(a.flags, version >= 9 ? 0x1Du : 0u);
        EXPECT_FLOAT_EQ(a.gravity.Result(), version >= 9 ? 20.0f : 0.0f);
        EXPECT_FLOAT_EQ(a.drag.Result(), version >= 9 ? 0.5f : 0.0f);
        EXPECT_FLOAT_EQ(a.oscillationC.amplitude.Result(), version >= 10 ? 7.0f : 100.0f);   // scale 1
        EXPECT_EQ(a.oscillationD.mode.Get(), version >= 10 ? 2 : 0);
    }
}

// An orientation of its own is expected only from version 4, so here it has to follow from the
// spin: 5 gives orientation 2, and 0 leaves it at 0.
TEST(AppearanceBlock, Version3SpinDecidesTheOrientation) {
    for (unsigned spin : {5u, 0u}) {
        ByteBuilder b;
        AppearanceBody(b, 3, spin);
        ParticleAppearance a;
        size_t left = 1;
        ReadAppearance(a, b, 3, &left);
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(a.orientation.Get(), spin ? 2 : 0) << spin;
    }
}

// Reading version 11 and writing it again must give the same bytes, so a field added to only one
// of the two directions breaks the comparison.
TEST(AppearanceBlock, WritesTheCurrentLayout) {
    ByteBuilder b;
    AppearanceBody(b, 11);
    ParticleAppearance a;
    size_t left = 1;
    ReadAppearance(a, b, 11, &left);
    EXPECT_EQ(test_support::Written(a), b.data());
    // Every prefix is a truncated block: an error, never a read past the end.
    for (size_t n = 0; n < b.size(); n += 7) {
        // Lengths rise in sevens from 0, so the empty block is among those tried. Each cut is read
        // into a fresh appearance, which keeps one partial read from affecting the next.
        std::vector<std::uint8_t> cut(b.data().begin(), b.data().begin() + std::ptrdiff_t(n));
        ParticleAppearance c;
        Reader r(cut);
        EXPECT_ANY_THROW(c.Read(r.context(), 11)) << n;
    }
}

// The test records the random numbers for a seed, seeds again and lets PrepareParticle consume the
// same sequence. The order pinned is column, row, colour, spin, size, alpha, angle, as r[0] to
// r[6]; an extra or moved draw shifts the later values.
TEST(Appearance, DressesAParticleInItsOrderOfDraws) {
    ParticleAppearance a;
    a.textureSet.Ref().columns = 4;
    a.textureSet.Ref().rows = 2;
    a.spinDirection.Load(1);
    a.spinVariation.Set(40);   // j = 0.6
    a.startAngle.Load(30);
    a.angleSpread.Load(10);
    a.oscillationB.mode.Load(1);
    a.flags = ParticleAppearance::kFlagGravity;
    a.gravityDirection.Load(2);
    a.gravity.Set(2);   // 10 per s^2
    a.drag.Set(50);
    crt_srand(11);
    int r[10];
    for (int& v : r) v = crt_rand();
    crt_srand(11);
    Particle p;
    p.Init({0, 0, 0});
    a.PrepareParticle(p, RoutineHandle(new IPR_ConstantAge(3.0f)));
    // Maps a draw to 0 to 1 with both ends included, since 32767 is the largest value the
    // generator returns.
    auto u = [&](int i) { return float(r[i]) / 32767.0f; };
    EXPECT_FLOAT_EQ(p.atlasCell[0], 0.25f);
    EXPECT_FLOAT_EQ(p.atlasCell[1], 0.5f);
    // The first two entries are the cell's size in the 4 by 2 atlas, the last two its offset. A
    // draw of 6 would pick column 6 % 4 = 2 and give 0.5.
    EXPECT_FLOAT_EQ(p.atlasCell[2], float(r[0] % 4) / 4.0f);
    EXPECT_FLOAT_EQ(p.atlasCell[3], float(r[1] % 2) / 2.0f);
    ASSERT_TRUE(p.Life());
    EXPECT_FLOAT_EQ(p.Life()->LifeLimit(), 3.0f);
    // Guards the indexing below. The order matters: colour first, then the oscillation, then the
    // drag, while the life routine is reached through Life().
    ASSERT_GE(p.routines.size(), 3u);
    auto* color = dynamic_cast<IPR_Color*>(p.routines[0].get());
    ASSERT_NE(color, nullptr);
    EXPECT_FLOAT_EQ(color->f0, u(2));
    EXPECT_EQ(p.color, 0xFFFFFFu);   // applied at once: the first colour
    // Direction 1 makes the spin negative, and the variation keeps its magnitude between 0.6 and
    // 1.
    EXPECT_FLOAT_EQ(p.spin, -(u(3) * 0.4f + 0.6f));
    EXPECT_FLOAT_EQ(p.size, u(4));
    EXPECT_FLOAT_EQ(p.alpha, u(5));
    D3DXMATRIX expected;
    // Start angle 30 with spread 10 gives 20 to 40 degrees, negated and turned into radians. A
    // draw of 0.5 lands on exactly 30.
    D3DXMatrixRotationZ(&expected, -(30.0f + u(6) * 20.0f - 10.0f) * 3.1415927f / 180.0f);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR((&p.transform._11)[i], (&expected._11)[i], 1e-5f);
    EXPECT_NE(dynamic_cast<IPR_Harmonic*>(p.routines[1].get()), nullptr);   // oscillation B on the size
    EXPECT_EQ(dynamic_cast<IPR_Harmonic*>(p.routines[1].get())->index, kChannelSize);
    EXPECT_EQ(p.constantAcceleration, D3DXVECTOR3(0, -10, 0));
    // The drag adds its routine although gravity is the only flag set.
    EXPECT_NE(dynamic_cast<IPR_AirResist*>(p.routines[2].get()), nullptr);
}

// The fixed seed makes the count repeatable. Of 1000 particles about half should spin backwards,
// and the band of 400 to 600 leaves room for chance while still catching a one-sided choice.
TEST(Appearance, SpinDirectionTwoSplitsTheSigns) {
    ParticleAppearance a;
    a.spinDirection.Load(2);
    crt_srand(1);
    int negative = 0;
    for (int i = 0; i < 1000; ++i) {
        Particle p;
        p.Init({0, 0, 0});
        a.PrepareParticle(p, RoutineHandle());
        if (p.spin < 0) ++negative;
    }
    EXPECT_GT(negative, 400);
    EXPECT_LT(negative, 600);
}

// Columns and rows act as divisors for the cell size and the random pick, so a stored 0 has to
// behave as 1: the cell covers the whole texture at offset 0.
TEST(Appearance, ZeroAtlasColumnsAndRowsCountAsOne) {
    ParticleAppearance a;
    a.textureSet.Ref().columns = 0;
    a.textureSet.Ref().rows = 0;
    Particle p;
    p.Init({0, 0, 0});
    a.PrepareParticle(p, RoutineHandle());
    EXPECT_EQ(std::vector<float>(p.atlasCell, p.atlasCell + 4), (std::vector<float>{1, 1, 0, 0}));
}

TEST(Appearance, SizeAndAlphaOverLife) {
    ParticleAppearance a;
    a.sizeProfile.fadeInEnd.Set(20);
    a.sizeProfile.fadeOutStart.Set(80);
    a.alphaVariation.Set(50);
    Particle p;
    p.Init({0, 0, 0});
    p.SetLifeRoutine(RoutineHandle(new IPR_ConstantAge(10.0f)));
    p.size = 0.3f;   // no size variation: ignored
    p.alpha = 0.8f;
    // With a life of 10, age 1 is 0.1 of the span, halfway through the fade-in that ends at 0.2.
    // Age 9 is halfway from 0.8 to the end, so both give 0.5.
    for (auto [age, size] : {std::pair{1.0f, 0.5f}, {5.0f, 1.0f}, {9.0f, 0.5f}}) {
        p.age = age;
        EXPECT_NEAR(a.SizeAtAge(p), size, 1e-5f) << age;
    }
    p.multipliers[kChannelAlpha] = 0.5f;
    // Variation 50% takes 0.5 x 0.8 = 0.4 from full alpha, leaving 0.6, and the channel multiplier
    // halves that to 0.3.
    EXPECT_NEAR(a.AlphaAtAge(p), (1.0f - 0.5f * 0.8f) * 0.5f, 1e-6f);
    a.flags = ParticleAppearance::kFlagFixedSize | ParticleAppearance::kFlagFixedAlpha;
    p.size = 0.7f;
    EXPECT_FLOAT_EQ(a.SizeAtAge(p), 0.7f);
    // With the fixed flag the particle's own alpha comes back as it is; the multiplier of 0.5 set
    // above does not apply.
    EXPECT_FLOAT_EQ(a.AlphaAtAge(p), 0.8f);
    a.flags = 0;
    // The age is still 9 from the loop, but a life limit of 0 offers no fraction to place it in,
    // so the size profile is left out.
    p.SetLifeRoutine(RoutineHandle(new IPR_ConstantAge(0.0f)));   // no span: the base only
    EXPECT_FLOAT_EQ(a.SizeAtAge(p), 1.0f);
}
