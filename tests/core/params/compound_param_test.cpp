// Compound parameters: corners, rectangles, directions, sectors and colours, with
// their stored forms.
#include <gtest/gtest.h>

#include <cmath>

#include "core/params/compound_param.h"
#include "tests/core/stream/stream_test_util.h"
#include "tests/core/model_test_util.h"
#include "support/byte_builder.h"

namespace {

// The tolerance is needed because the vectors come from float sines and cosines, where the cosine
// of 90 degrees is only close to zero.
void ExpectVec(const D3DXVECTOR4& v, float x, float y, float z, float w) {
    EXPECT_NEAR(v.x, x, 1e-6f);
    EXPECT_NEAR(v.y, y, 1e-6f);
    EXPECT_NEAR(v.z, z, 1e-6f);
    EXPECT_NEAR(v.w, w, 1e-6f);
}

TEST(MediaQuad, SetCenteredAndStoredForm) {
    MediaQuad q;
    // A width of 4 and a height of 2 around (10, 20) put x at 8 and 12 and y at 19 and 21. The
    // corners run column by column, lower y first, and share the centre's z.
    q.SetCentered(4.0f, 2.0f, D3DXVECTOR3(10.0f, 20.0f, 3.0f));
    EXPECT_EQ(q.corners[0].Get(), D3DXVECTOR3(8, 19, 3));
    EXPECT_EQ(q.corners[1].Get(), D3DXVECTOR3(8, 21, 3));
    EXPECT_EQ(q.corners[2].Get(), D3DXVECTOR3(12, 19, 3));
    EXPECT_EQ(q.corners[3].Get(), D3DXVECTOR3(12, 21, 3));

    ByteBuilder b;
    // Four corners of three floats make 48 bytes. Corner 1 starts at the fourth float, hence 3.5,
    // 4.5, 5.5.
    for (int i = 0; i < 12; ++i) b.f32(static_cast<float>(i) + 0.5f);
    FixtureReader r(b.data());
    MediaQuad read;
    ReadMediaQuad(r.context(), read);
    EXPECT_EQ(r.consumed(), 48u);
    EXPECT_EQ(read.corners[1].Get(), D3DXVECTOR3(3.5f, 4.5f, 5.5f));
    EXPECT_EQ(WrittenBytes([&](IOF_WriteContext& w) { WriteMediaQuad(w, read); }), b.data());
    MediaQuad copy(read);
    EXPECT_EQ(copy.corners[3].Get(), read.corners[3].Get());
}

bool TranslatedView(D3DXMATRIX* view) {
    D3DXMatrixTranslation(view, 100.0f, 50.0f, 0.0f);
    return true;
}

TEST(MediaRectangle, ContainsPointIncludesEdgesAndUsesTheCurrentView) {
    // The stored order is left, right, top, bottom, so x spans 10 to 20 and y spans 30 to 40. The
    // two extra values take no part in the hit test but must survive the rewrite.
    const auto bytes = ByteBuilder().i32(10).i32(20).i32(30).i32(40).i32(-1).i32(7).data();
    FixtureReader r(bytes);
    MediaRectangle rect;
    ReadMediaRectangle(r.context(), rect);
    EXPECT_EQ(r.consumed(), 24u);
    EXPECT_EQ(rect.bottom.Get(), 40);
    EXPECT_EQ(rect.extraA.Get(), -1);
    EXPECT_EQ(rect.extraB.Get(), 7);
    EXPECT_EQ(WrittenBytes([&](IOF_WriteContext& w) { WriteMediaRectangle(w, rect); }), bytes);

    EXPECT_TRUE(rect.ContainsPoint(10.0f, 30.0f));
    EXPECT_TRUE(rect.ContainsPoint(20.0f, 40.0f));
    EXPECT_FALSE(rect.ContainsPoint(20.01f, 35.0f));
    EXPECT_FALSE(rect.ContainsPoint(15.0f, 29.9f));

    // Picture (15, 35) sits at screen (115, 85) under a view that moves it by (100, 50).
    SetCurrentViewMatrixSource(&TranslatedView);
    EXPECT_TRUE(rect.ContainsPoint(115.0f, 85.0f));
    EXPECT_FALSE(rect.ContainsPoint(15.0f, 35.0f));
    // The view source is shared state outside the rectangle, so it is cleared here, or later hit
    // tests would still be shifted. A failed EXPECT does not leave the test, so this line is still
    // reached.
    SetCurrentViewMatrixSource(nullptr);

    MediaRectangle copy(rect);
    EXPECT_EQ(copy.extraB.Get(), 7);
    // The copy's undo baseline is the copied value.
    EXPECT_EQ(copy.left.Undo().Baseline(), 10);
}

TEST(MediaDirection, VectorsFollowTheAngle) {
    MediaDirection d;
    ExpectVec(d.Direction(), 1, 0, 0, 0);
    d.Set(90);
    ExpectVec(d.Direction(), 0, 1, 0, 0);
    ExpectVec(d.Perpendicular(), -1, 0, 0, 0);
    d.Load(180);  // a direct store leaves the vectors as they were
    ExpectVec(d.Direction(), 0, 1, 0, 0);
    MediaDirection copy(d);
    // The copy works its vectors out from the stored angle of 180, so it does not inherit the
    // stale ones that Load left in the source.
    ExpectVec(copy.Direction(), -1, 0, 0, 0);
    copy.Set(0);
    ExpectVec(copy.Direction(), 1, 0, 0, 0);
    ExpectVec(d.Direction(), 0, 1, 0, 0);  // the copy's observer is its own
}

TEST(MediaSector, RandomDirectionHasTheOppositeYAndOneDraw) {
    MediaSector s;
    s.Set(90);
    D3DXVECTOR3 v;
    // The draw is spent even though the result is pinned to one direction; a change in the number
    // of draws would shift every later value of the shared sequence.
    EXPECT_EQ(DrawsMade([&] { v = s.RandomDirection(); }), 1);
    EXPECT_NEAR(v.x, 0.0f, 1e-5f);
    EXPECT_NEAR(v.y, -1.0f, 1e-5f);
    s.spread.Set(30);
    for (int i = 0; i < 50; ++i) {
        v = s.RandomDirection();
        // A spread of 30 may turn the direction up to 30 degrees to either side of straight up, so
        // y stays at or below -cos 30, about -0.866.
        EXPECT_LE(v.y, -cosf(30.0f * D3DX_PI / 180.0f) + 1e-5f);
    }
}

TEST(ColorWithAlpha, DefaultsAndCopies) {
    ColorWithAlpha c;
    EXPECT_EQ(c.color.Get(), 0xFFFFFFu);
    EXPECT_EQ(c.Alpha(), 255);
    c.transparency.Set(50);
    ColorWithAlpha copy(c);
    // Half of 255 is 127.5, which comes out as 127.
    EXPECT_EQ(copy.Alpha(), 127);

    const auto bytes = ByteBuilder().u32(0x00123456).u32(100).data();
    FixtureReader r(bytes);
    // The stored form holds transparency as a percentage, not an alpha byte: 100 reads back as
    // alpha 0, replacing the 127 the copy had before.
    ReadColorWithAlpha(r.context(), copy);
    EXPECT_EQ(copy.color.Get(), 0x00123456u);
    EXPECT_EQ(copy.Alpha(), 0);
    EXPECT_EQ(WrittenBytes([&](IOF_WriteContext& w) { WriteColorWithAlpha(w, copy); }), bytes);
}

TEST(ColorListSettings, ReadKeepsExactlyTheStoredColours) {
    ColorListSettings defaults;
    EXPECT_EQ(defaults.colors.Get(), (std::vector<COLORREF>{0xFFFFFF, 0x000000}));
    EXPECT_EQ(defaults.colors.Undo().Baseline(), defaults.colors.Get());

    // The second value is the colour count. The three colours that follow replace the two defaults
    // instead of being added to them.
    const auto three = ByteBuilder().i32(1).u32(3).u32(0xFF).u32(0xFF00).u32(0xFF0000).i32(2).i32(1).u32(40).data();
    FixtureReader r(three);
    ColorListSettings s;
    ReadColorListSettings(r.context(), s);
    EXPECT_EQ(r.consumed(), three.size());
    EXPECT_EQ(s.colors.Get(), (std::vector<COLORREF>{0xFF, 0xFF00, 0xFF0000}));
    EXPECT_EQ(s.colorMode.Get(), 2);
    EXPECT_EQ(s.randomFraction.Get(), 1);
    EXPECT_EQ(s.transparency.Result(), 153);  // 255 - 102
    EXPECT_EQ(WrittenBytes([&](IOF_WriteContext& w) { WriteColorListSettings(w, s); }), three);

    // A count of zero gives an empty list; the white and black defaults do not come back.
    const auto none = ByteBuilder().i32(0).u32(0).i32(0).i32(0).u32(0).data();
    FixtureReader r2(none);
    ColorListSettings empty;
    ReadColorListSettings(r2.context(), empty);
    EXPECT_TRUE(empty.colors.Get().empty());

    // A count that cannot fit in the data is refused before anything is allocated.
    const auto huge = ByteBuilder().i32(1).u32(0x40000000).u32(1).data();
    FixtureReader r3(huge);
    // At four bytes a colour this count needs 2^32 bytes, a size that would wrap to zero in 32-bit
    // arithmetic.
    EXPECT_THROW(ReadColorListSettings(r3.context(), empty), HResultError);
}

TEST(SmartColorHSB, HsbToRgb) {
    struct Case {
        unsigned int h, s, b;
        float r, g, bl;
    };
    // Each sector spans 60 degrees. Hue 30 is halfway through the first, so green is 0.5; 390 is
    // also halfway through its span and gives the same colour as 330.
    const Case cases[] = {
        {30, 100, 100, 1.0f, 0.5f, 0.0f}, {0, 0, 50, 0.5f, 0.5f, 0.5f},   {120, 100, 100, 0, 1, 0},
        {240, 100, 50, 0, 0, 0.5f},      {300, 100, 100, 1, 0, 1},       {330, 100, 100, 1, 0, 0.5f},
        // 360 and above stay in the last sector (no wrap to red)
        {360, 100, 100, 1, 0, 1},        {390, 100, 100, 1, 0, 0.5f},    {480, 100, 100, 1, 0, 1},
        {4294967295u, 100, 100, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SmartColorHSB color;
        color.SetHSB(c.h, c.s, c.b);
        EXPECT_NEAR(color.red, c.r, 1e-6f) << c.h;
        EXPECT_NEAR(color.green, c.g, 1e-6f) << c.h;
        EXPECT_NEAR(color.blue, c.bl, 1e-6f) << c.h;
        EXPECT_EQ(color.alpha, 1.0f);
    }
}

TEST(SmartColorHSB, RecomputesOnChangeAndCopyButNotOnRead) {
    SmartColorHSB c;
    // Each Set recomputes the colour at once. With the hue still at its starting value, full
    // saturation and brightness give red.
    c.saturation.Set(100);
    c.brightness.Set(100);
    EXPECT_EQ(c.red, 1.0f);
    c.hue.Set(120);
    EXPECT_EQ(c.green, 1.0f);

    // The stored hue, saturation and brightness describe pure red, while the stored components say
    // otherwise. The mismatch is deliberate: it shows that reading keeps the components as stored.
    const auto bytes = ByteBuilder().u32(0).u32(100).u32(100).f32(0.25f).f32(0.5f).f32(0.75f).f32(0.5f).data();
    FixtureReader r(bytes);
    ReadSmartColorHSB(r.context(), c);
    EXPECT_EQ(r.consumed(), 28u);
    EXPECT_EQ(c.red, 0.25f);
    EXPECT_EQ(c.alpha, 0.5f);
    EXPECT_EQ(WrittenBytes([&](IOF_WriteContext& w) { WriteSmartColorHSB(w, c); }), bytes);

    // Copying recomputes from hue, saturation and brightness, so red returns to 1 and alpha to 1
    // in place of the stored 0.25 and 0.5.
    SmartColorHSB copy(c);
    EXPECT_EQ(copy.red, 1.0f);
    EXPECT_EQ(copy.green, 0.0f);
    EXPECT_EQ(copy.alpha, 1.0f);
    copy.hue.Set(240);
    EXPECT_EQ(copy.blue, 1.0f);
    // The copy observes its own parameters, so changing its hue leaves the source's components
    // alone.
    EXPECT_EQ(c.red, 0.25f);
}

}  // namespace
