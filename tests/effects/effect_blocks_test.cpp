// Stored blocks of the effect base, the direction base and the waterfall, read from
// fixtures written from their layouts; the phase clock, the wave shapes, the
// direction and line vectors, and the waterfall's layers.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "effects/waterfall.h"
#include "effects_test_util.h"
#include "scene/render/render_context.h"

using namespace fx_test;

namespace {

// A whole "QS_WaterfallFX" block around the given base version.
ByteBuilder WaterfallBlock(std::uint32_t baseVersion) {
    // The blocks are laid down from the derived class to its bases: the waterfall's own fields,
    // the direction base, the effect base and, at the end of that, the scene-item base. The reader
    // takes bytes strictly in sequence, so a field added to one class has to be added at the same
    // place here.
    ByteBuilder b;
    // These are raw stored numbers, which the tests compare after conversion: 20 gives an opacity
    // of 1 - 20/100 = 0.8, 300 a noise amplitude of 0.03, and 250 a threshold of 1 - 250/1000 =
    // 0.75.
    b.block("QS_WaterfallFX", 1).u32(20).u32(4).u32(300).u32(9).u32(250);
    b.wstr("Parvenna.dll").i64(211).u32(0x00FFE0C0).i32(0);
    b.block("QS_DirectionBased", 1).u32(500).u32(270);
    FxBase(b, baseVersion);
    return b;
}

// Goes through the class registry, so the block name in the bytes picks the class. The result is
// null if the item is not a waterfall. When given, left receives the count of bytes not consumed,
// and 0 means that the reader and the fixture agree on the length.
std::unique_ptr<QS_WaterfallFX> ReadWaterfall(const ByteBuilder& b, size_t* left = nullptr) {
    Reader r(b.data());
    std::unique_ptr<QS_ABObj_Constructor> item(r.context().ReadPolymorphicObject<QS_ABObj_Constructor>());
    if (left) *left = r.remaining();
    return std::unique_ptr<QS_WaterfallFX>(dynamic_cast<QS_WaterfallFX*>(item.release()));
}

}  // namespace

TEST(WaterfallBlock, ReadsEveryField) {
    // Starts at a value other than the expected 0, so a read that never stored a count cannot
    // pass.
    size_t left = 1;
    auto fx = ReadWaterfall(WaterfallBlock(4), &left);
    ASSERT_TRUE(fx);
    EXPECT_EQ(left, 0u);
    EXPECT_FLOAT_EQ(fx->opacity.Result(), 0.8f);
    EXPECT_EQ(fx->layerCount.Get(), 4u);
    EXPECT_FLOAT_EQ(fx->noiseAmplitude.Result(), 0.03f);
    EXPECT_EQ(fx->reservedValue.Get(), 9u);
    EXPECT_FLOAT_EQ(fx->threshold.Result(), 0.75f);
    EXPECT_EQ(fx->noiseMap.Path(), u"Parvenna.dll");
    EXPECT_EQ(fx->noiseMap.Stamp(), 211);
    EXPECT_EQ(fx->baseColor.Get(), 0x00FFE0C0u);
    EXPECT_EQ(fx->hidden.Get(), 0);
    EXPECT_FLOAT_EQ(fx->strength.Result(), 2.0f);   // 500 x 0.004
    EXPECT_EQ(fx->angle.Get(), 270u);
    EXPECT_EQ(fx->speed.Get(), 75u);
    EXPECT_EQ(fx->fullFrame.Get(), 1);
    EXPECT_EQ(StringFromGUID(fx->identity.guid), u"{12345678-9ABC-DEF0-1122-334455667788}");
    EXPECT_EQ(fx->identity.name, u"mask");
    EXPECT_TRUE(fx->identity.flag);
    EXPECT_EQ(fx->effectFile.Stamp(), 210);
    EXPECT_FLOAT_EQ(fx->maskScale.Result(), 2.0f);
    // The corners are stored as four x, y, z triples, so corner 3 is the last triple, (300, 200,
    // 0).
    EXPECT_EQ(fx->region.corners[3].Get().x, 300.0f);
    EXPECT_EQ(fx->region.corners[2].Get().y, 200.0f);
    EXPECT_EQ(fx->regionOption.Get(), 7);
    // The raw offset is a percentage of a full turn: 25 gives a quarter of 2 pi, about 1.571
    // radians.
    EXPECT_FLOAT_EQ(fx->phaseOffset.Result(), 25 * 6.2831855f / 100);
    EXPECT_EQ(fx->name, u"falls");

    // The clone has the stored speed and the direction of the stored angle.
    std::unique_ptr<QS_WaterfallFX> clone(static_cast<QS_WaterfallFX*>(fx->Clone()));
    EXPECT_FLOAT_EQ(clone->speed.Result(), 1.5f);   // 75 x 0.02
    // The direction is the cosine and the negated sine of the angle, so 270 degrees gives (0, 1).
    EXPECT_NEAR(clone->direction.x, 0.0f, 1e-6);
    EXPECT_NEAR(clone->direction.y, 1.0f, 1e-6);
}

TEST(WaterfallBlock, WriterProducesTheStoredLayout) {
    auto fx = ReadWaterfall(WaterfallBlock(4));
    ASSERT_TRUE(fx);
    const std::vector<BYTE> written = Written(*fx);
    // Everything up to the scene-item base block, which is written in its newest form.
    ByteBuilder upToBase = WaterfallBlock(4);
    const size_t baseSize = ByteBuilder().block("QS_ABObj_Constructor", 1).wstr("falls").size();
    // The item base block is the last thing in the fixture, so taking its size off the total gives
    // the offset where it begins. The comparison has to stop there because the writer uses a newer
    // form of that block than the fixture does.
    const size_t prefix = upToBase.size() - baseSize;
    // Also keeps the iterator arithmetic below within the written bytes.
    ASSERT_GT(written.size(), prefix);
    EXPECT_EQ(std::vector<BYTE>(written.begin(), written.begin() + prefix),
              std::vector<BYTE>(upToBase.data().begin(), upToBase.data().begin() + prefix));
    // And it reads back whole.
    size_t left = 1;
    ByteBuilder again;
    again.raw(written.data(), written.size());
    EXPECT_TRUE(ReadWaterfall(again, &left));
    EXPECT_EQ(left, 0u);
}

TEST(EffectBaseBlock, OlderVersionsTakeTheDefaults) {
    for (std::uint32_t version : {1u, 2u, 3u, 4u}) {
        QS_WaterfallFX fx;
        // A value other than 0 is put in first, so that the checks below can tell a field that was
        // reset by the read from one that was merely left alone.
        fx.phaseOffset.Set(40);
        ByteBuilder b;
        FxBase(b, version, 0);
        Reader r(b.data());
        // The base reader is called directly here, without the registry, so the block header has
        // to be consumed by hand first.
        r.context().ReadBlockHeader();
        // The qualified name selects the base class's reader. An unqualified call would expect the
        // waterfall's own fields, which this fixture does not hold.
        fx.QS_FX_Constructor::Read(r.context(), version);
        EXPECT_EQ(r.remaining(), 0u) << version;
        // The raw 100 is stored only from version 2 on and gives 2.0. A version 1 block has no
        // such field and leaves the scale at 1.0.
        EXPECT_FLOAT_EQ(fx.maskScale.Result(), version >= 2 ? 2.0f : 1.0f) << version;
        EXPECT_EQ(fx.region.corners[3].Get().x, version >= 3 ? 300.0f : 0.0f) << version;
        EXPECT_EQ(fx.regionOption.Get(), version >= 3 ? 7 : 0) << version;
        EXPECT_EQ(fx.phaseOffset.Get(), 0u) << version;   // the stored 0 from version 4, else reset
        EXPECT_FLOAT_EQ(fx.phaseOffset.Result(), 0.0f) << version;
    }
}

TEST(EffectBaseBlock, DamagedBlocksAreLoadFailures) {
    ByteBuilder whole = WaterfallBlock(4);
    // The cuts fall near the start, further in, and three bytes before the end, where the trailing
    // item name is incomplete.
    for (size_t cut : {size_t(10), size_t(60), whole.size() - 3}) {
        ByteBuilder b;
        b.raw(whole.data().data(), cut);
        EXPECT_ANY_THROW(ReadWaterfall(b)) << cut;
    }
    // A layer count far beyond anything drawable is bounded when the clone loads.
    QS_WaterfallFX fx;
    fx.layerCount.Assign(0xFFFFFFFFu);
    fx.LoadResources(nullptr);
    EXPECT_EQ(fx.layers.size(), size_t(kMaxWaterfallLayers));
}

TEST(PhaseClock, ClampsGapsAndRestartsWhenTimeGoesBack) {
    QS_WaterfallFX fx;
    fx.speed.Set(100);   // 2.0 with the waterfall's scale
    // The last time starts at 0, so the gap is 5 s. It is cut to 0.2 s, and 0.2 x 2.0 = 0.4.
    fx.Animate(5.0f);
    EXPECT_FLOAT_EQ(fx.phase, 0.4f);   // 0.2 s at most
    // An ordinary gap of 0.1 s adds 0.1 x 2.0 = 0.2 to the phase.
    fx.Animate(5.1f);
    EXPECT_NEAR(fx.phase, 0.6f, 1e-5);
    fx.Animate(1.0f);   // back in time: a step of 0
    EXPECT_NEAR(fx.phase, 0.6f, 1e-5);
    EXPECT_EQ(fx.step, 0.0f);
    fx.Reset();
    EXPECT_EQ(fx.phase, 0.0f);
    EXPECT_EQ(fx.lastTime, 0.0f);
}

TEST(PhaseClock, WaveShapes) {
    QS_WaterfallFX fx;
    struct Case {
        int type;
        float phase;
        unsigned offset;
        float expected;
    };
    // Type 2 is a triangle running from -1 at phase 0 to 1 at half a turn, and type 3 a sine. For
    // the triangle with offset 50 the value is pi, taken as 3.14159 turns; the fraction 0.14159
    // gives -1 + 4 x 0.14159 = -0.43363. Types 0 and 5 have no shape and give 0.
    const Case cases[] = {
        {2, 0.0f, 0, -1.0f}, {2, 3.14159265f, 0, 1.0f}, {2, 1.5707963f, 0, 0.0f},
        // The triangle adds the offset value (radians) as turns.
        {2, 0.0f, 50, -0.4336290f}, {3, 0.0f, 25, 1.0f},
        {3, 1.5707963f, 0, 1.0f}, {5, 1.0f, 0, 0.0f},    {0, 1.0f, 0, 0.0f},
    };
    for (const Case& c : cases) {
        fx.phase = c.phase;
        fx.phaseOffset.Set(c.offset);
        EXPECT_NEAR(fx.WaveShape(c.type), c.expected, 1e-4) << c.type << " " << c.phase;
    }
    fx.phase = 0.3f;
    fx.phaseOffset.Set(0);
    // Type 4 is held to no exact value, only to being finite and within 2 of zero.
    const float n = fx.WaveShape(4);
    EXPECT_TRUE(std::isfinite(n));
    EXPECT_LE(std::fabs(n), 2.0f);
}

TEST(DirectionBase, FollowsTheAngleButNotTheStream) {
    QS_WaterfallFX fx;
    struct Case {
        unsigned angle;
        float x, y;
    };
    for (const Case& c : {Case{0, 1, 0}, Case{90, 0, -1}, Case{360, 1, 0}, Case{180, -1, 0}}) {
        // Setting the angle is enough to refresh the direction; no load or other update comes
        // between this call and the checks.
        fx.angle.Set(c.angle);
        EXPECT_NEAR(fx.direction.x, c.x, 1e-6) << c.angle;
        EXPECT_NEAR(fx.direction.y, c.y, 1e-6) << c.angle;
    }
    // A copy has its own callback: changing the copy leaves the source alone.
    fx.angle.Set(0);
    QS_WaterfallFX copy(fx);
    copy.angle.Set(90);
    EXPECT_NEAR(copy.direction.y, -1.0f, 1e-6);
    EXPECT_NEAR(fx.direction.x, 1.0f, 1e-6);
}

TEST(Waterfall, LayersSpreadOverOneCycle) {
    QS_WaterfallFX fx;
    fx.layerCount.Assign(4);
    fx.opacity.Set(20);       // o = 0.8
    fx.strength.Set(250);     // s = 1.0
    fx.angle.Set(270);        // direction (0, 1)
    fx.LoadResources(nullptr);
    ASSERT_EQ(fx.layers.size(), 4u);
    // Time 0 equals the last time, so the phase stays 0 and the layers show their plain spread,
    // layer k at fraction k/4.
    fx.Animate(0.0f);
    const float fractions[4] = {0.0f, 0.25f, 0.5f, 0.75f};
    // The translucency rises to the full opacity in mid-cycle and falls again, o x (1 - |2f - 1|):
    // fraction 0.25 gives 0.8 x 0.5 = 0.4, and 0.5 gives 0.8. A layer is therefore invisible at
    // the moment its fraction wraps from 1 to 0.
    const float translucency[4] = {0.0f, 0.4f, 0.8f, 0.4f};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(fx.layers[k].translucency, translucency[k], 1e-5) << k;
        // The shift is minus the direction times strength times fraction, so with strength 1.0 and
        // direction (0, 1) it is just -f in y.
        EXPECT_NEAR(fx.layers[k].shiftY, -fractions[k], 1e-5) << k;
        EXPECT_NEAR(fx.layers[k].shiftX, 0.0f, 1e-6) << k;
    }

    // One layer at phase 2.75: fraction 0.75.
    QS_WaterfallFX one;
    one.layerCount.Assign(1);
    one.LoadResources(nullptr);
    one.phase = 2.75f;
    // With the last time equal to the time passed next, the step is 0 and the phase set by hand is
    // kept.
    one.lastTime = 0.0f;
    one.Animate(0.0f);
    EXPECT_NEAR(one.layers[0].translucency, 0.5f, 1e-5);

    // Fully transparent layers and the threshold's ends.
    one.opacity.Set(100);
    // The layers take up a changed opacity only when they are animated again.
    one.Animate(0.1f);
    EXPECT_EQ(one.layers[0].translucency, 0.0f);
    one.threshold.Set(1000);
    EXPECT_FLOAT_EQ(one.threshold.Result(), 0.0f);
    one.threshold.Set(0);
    EXPECT_FLOAT_EQ(one.threshold.Result(), 1.0f);
    // The noise moves along minus the direction, scaled by the mask scale.
    EXPECT_NEAR(fx.noiseShift[1], -(0.1f * fx.phase / 1.0f), 1e-6);
}

TEST(LineBase, EquationsInScreenFractions) {
    // A minimal concrete class, there only to give the line base an object: it draws nothing, and
    // cloning and writing do the least they can.
    struct Line : QS_LineBased {
        void DrawEffect(QS_ABRender&) override {}
        QS_ABObj_Constructor* Clone() const override { return new Line(*this); }
        void Write(IOF_WriteContext& c) override { WriteBlock(c); }
    } line;
    RenderContext context;
    context.viewWidth = 800;
    context.viewHeight = 600;
    // The slot is global and the context lives on this stack frame, so the earlier pointer is kept
    // and put back at the end.
    RenderContext* previous = RenderContextSlot::Get();
    RenderContextSlot::Set(&context);
    line.center.Set(D3DXVECTOR3(400, 300, 0));
    line.UpdateLineVectors();
    // The three numbers are a, b and c of ax + by + c = 0 in fractions of the view. The centre
    // (400, 300) of 800 x 600 is (0.5, 0.5), so the horizontal line through it is y - 0.5 = 0.
    EXPECT_NEAR(line.lineN[0], 0.0f, 1e-6);
    EXPECT_NEAR(line.lineN[1], 1.0f, 1e-6);
    EXPECT_NEAR(line.lineN[2], -0.5f, 1e-6);
    // The vertical line x = 0.5 through the centre.
    EXPECT_NEAR(std::fabs(line.lineT[0]), 1.0f, 1e-6);
    // The sign of the normal is left open, so the test puts x = 0.5 into the equation instead of
    // comparing the constant term.
    EXPECT_NEAR(line.lineT[0] * 0.5f + line.lineT[2], 0.0f, 1e-6);
    // No screen: the equations stay as they were rather than becoming NaN.
    context.viewWidth = 0;
    line.UpdateLineVectors();
    EXPECT_NEAR(line.lineN[2], -0.5f, 1e-6);
    RenderContextSlot::Set(previous);
}

TEST(CentralBase, CentresOnlyItemsThatHaveNotPlacedThemselves) {
    struct Central : QS_CentralBased {
        void DrawEffect(QS_ABRender&) override {}
        QS_ABObj_Constructor* Clone() const override { return new Central(*this); }
        void Write(IOF_WriteContext& c) override { WriteBlock(c); }
    };
    ScopedDocument document(1000, 500);
    Central placed;
    placed.center.Set(D3DXVECTOR3(10, 20, 0));
    placed.LoadResources(nullptr);
    EXPECT_EQ(placed.center.Get().x, 10.0f);
    Central fresh;
    // A keepId of 0 marks an item without a place of its own. The load moves it to half the
    // picture size, (500, 250) for 1000 x 500, and sets the mark to 1.
    fresh.keepId = 0;
    fresh.LoadResources(nullptr);
    EXPECT_EQ(fresh.center.Get().x, 500.0f);
    EXPECT_EQ(fresh.center.Get().y, 250.0f);
    EXPECT_EQ(fresh.keepId, 1);
}
