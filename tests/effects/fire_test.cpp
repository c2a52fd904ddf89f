// The fire: its stored block in every version, read from fixtures written from its
// layout and written back.
#include <gtest/gtest.h>

#include "effects/fire_fx.h"
#include "effects_test_util.h"

using namespace fx_test;

namespace {

ByteBuilder FireBlock(std::uint32_t version) {
    ByteBuilder b;
    // Versions 0 and 1 have a header and no fields of their own, so the base block follows at once
    // and the fire keeps its defaults.
    b.block("QS_FireFX", version);
    if (version >= 2) {
        // Only version 2 stores the corners in the fire's own block, together with the region
        // option written after the images. Version 3 leaves both to the effect base.
        if (version == 2)
            for (float f : {10.f, 20.f, 0.f, 110.f, 20.f, 0.f, 10.f, 220.f, 0.f, 110.f, 220.f, 0.f}) b.f32(f);
        b.u32(0x0000FF00).u32(0x00FF0000).i32(5);
        b.wstr("flame.png").i64(3).wstr("noise.png").i64(4);
        if (version == 2) b.i32(9);
        // In derived form 150 is a density of 150/100 - 1 = 0.5, 40 a brightness of 0.8, and 200 a
        // pattern scale of 2.0.
        b.u32(150).u32(40).u32(200);
    }
    // The base without its region (version 2), so that the fire's own corners stay.
    b.block("QS_FX_Constructor", 2).u32(75).i32(0).guid(kGuidText).wstr("mask").u8(1);
    b.wstr("Parvenna.dll").i64(92).u32(50);
    return ItemBase(b, "falls");
}

}  // namespace

TEST(FireBlock, EveryVersion) {
    for (std::uint32_t version : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(version);
        size_t left = 1;
        auto fx = ReadItem<QS_FireFX>(FireBlock(version), &left);
        ASSERT_TRUE(fx);
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(fx->speed.Get(), 75u);
        if (version < 2) {   // the fire's defaults
            EXPECT_EQ(fx->color1.Get(), 0x00FFFFu);
            EXPECT_EQ(fx->color2.Get(), 0x0000FFu);
            EXPECT_EQ(fx->patternImage.Stamp(), 93);
            EXPECT_EQ(fx->noiseImage.Stamp(), 8);
            EXPECT_FLOAT_EQ(fx->density.Result(), 0.0f);
            EXPECT_FLOAT_EQ(fx->brightness.Result(), 0.3f);
            EXPECT_FLOAT_EQ(fx->patternScale.Result(), 1.0f);
            continue;
        }
        EXPECT_EQ(fx->color1.Get(), 0x0000FF00u);
        EXPECT_EQ(fx->color2.Get(), 0x00FF0000u);
        EXPECT_EQ(fx->mode.Get(), 5);
        EXPECT_EQ(fx->patternImage.Path(), u"flame.png");
        EXPECT_EQ(fx->noiseImage.Stamp(), 4);
        EXPECT_FLOAT_EQ(fx->density.Result(), 0.5f);
        EXPECT_FLOAT_EQ(fx->brightness.Result(), 0.8f);
        EXPECT_FLOAT_EQ(fx->patternScale.Result(), 2.0f);
        // The version 3 fixture pairs with a base too old to hold a region, so neither block
        // supplies corners and they stay 0.
        EXPECT_EQ(fx->region.corners[3].Get().y, version == 2 ? 220.0f : 0.0f);
        EXPECT_EQ(fx->regionOption.Get(), version == 2 ? 9 : 0);
    }
    auto current = ReadItem<QS_FireFX>(FireBlock(3));
    ASSERT_TRUE(current);
    // Written as version 3 with the base in its current version: read back whole.
    const std::vector<BYTE> written = Written(*current);
    ByteBuilder again;
    again.raw(written.data(), written.size());
    size_t left = 1;
    auto back = ReadItem<QS_FireFX>(again, &left);
    ASSERT_TRUE(back);
    EXPECT_EQ(left, 0u);
    // Writing what was just read back must give the same bytes, which shows that nothing is lost
    // or altered by a second pass.
    EXPECT_EQ(Written(*back), written);
    // The fire's own fields are the fixture's.
    const ByteBuilder fixture = FireBlock(3);
    // FireBlock(0) less its bare header is the size of the base blocks that every version shares.
    // Taking that off the version 3 fixture leaves the fire's header and fields, the only part
    // comparable here, because the base is written in a newer version than the fixture's.
    const size_t fields = fixture.size() - (FireBlock(0).size() - ByteBuilder().block("QS_FireFX", 0).size());
    ASSERT_LE(fields, written.size());
    EXPECT_EQ(std::vector<BYTE>(written.begin(), written.begin() + fields),
              std::vector<BYTE>(fixture.data().begin(), fixture.data().begin() + fields));
    // Both layouts are cut, since version 2 has fields that version 3 does not read.
    ExpectCutsFail<QS_FireFX>(FireBlock(3));
    ExpectCutsFail<QS_FireFX>(FireBlock(2));
}
