// The pattern brush and the background copy with the library's effects: the
// constants they set per frame, and their pixels over the picture in both modes.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/pattern_brush.h"
#include "effects_test_util.h"
#include "gl_fixture.h"
#include "support/recording_renderer.h"

using namespace fx_test;

namespace {

std::vector<float> Floats(ID3DXEffect* e, const char* name, UINT count) {
    std::vector<float> v(count, -999.0f);
    D3DXHANDLE h = e->GetParameterByName(nullptr, name);
    EXPECT_TRUE(h) << name;
    if (h) e->GetFloatArray(h, v.data(), count);
    return v;
}

// For comparing pointers only, as the reference from GetTexture is given back before returning. A
// missing parameter and an empty one both give null.
IDirect3DBaseTexture9* Texture(ID3DXEffect* e, const char* name) {
    IDirect3DBaseTexture9* t = nullptr;
    if (D3DXHANDLE h = e->GetParameterByName(nullptr, name)) e->GetTexture(h, &t);
    if (t) t->Release();   // the effect keeps its own reference
    return t;
}

void ExpectFloats(const std::vector<float>& got, std::initializer_list<float> want, const char* what) {
    // The loop indexes got by the length of want, so the sizes must agree first. A failed ASSERT
    // leaves only this helper; the calling test goes on.
    ASSERT_EQ(got.size(), want.size()) << what;
    size_t i = 0;
    // The index has already moved on when the message is built, hence i - 1.
    for (float w : want) EXPECT_NEAR(got[i++], w, 1e-4) << what << "[" << i - 1 << "]";
}

// The two colours lie far apart in every channel, so a tolerance of 4 cannot confuse the halves.
constexpr std::uint32_t kLeft = 0x208040, kRight = 0xC02010;

// Adds the document's images and ready-made pattern brushes to the light fixture. Links from
// AddBmp belong to document_, so the image has to be added before a brush uses it.
class PatternTest : public LightTest {
protected:
    // An image of the document, for patterns and pictures.
    QS_ImageFileLink AddBmp(const char16_t* name, const std::vector<BYTE>& bmp) {
        EmbeddedFileRecord record(name);
        record.SetData(bmp.data(), bmp.size());
        return document_->AddImageFile(record);
    }
    void UseHalvesPicture() { UsePicture(HalvesBmp(256, 256, kLeft, kRight)); }
    // The cast is unchecked: use it only on brushes built from a QS_PatternBrush.
    static QS_PatternBrush& Of(QS_BrushObj& brush) { return *static_cast<QS_PatternBrush*>(brush.Effect()); }
    // Returns a new object that the caller must take over, in a unique_ptr or by passing it to
    // MakeShow.
    QS_PatternBrush* Brush(const QS_ImageFileLink& pattern, int fullFrame) {
        auto* fx = new QS_PatternBrush();
        fx->pattern = pattern;
        fx->fullFrame.Assign(fullFrame);
        fx->timing.timeMode.Load(0);   // the pattern fully on, whatever the timeline
        return fx;
    }
};

}  // namespace

TEST_F(PatternTest, PatternConstantsPerFrame) {
    const QS_ImageFileLink tiles = AddBmp(u"tiles.bmp", SolidBmp(256, 128, 0xFF0000));
    struct Case {
        int flipX, flipY;
        unsigned rotation, scale;
        std::initializer_list<float> transform;
    };
    // On a 1024 x 768 picture a 256 x 128 tile repeats 4 times across and 6 down.
    const Case cases[] = {
        {0, 0, 0, 100, {4, 0, 0, 6}},
        {1, 0, 0, 100, {-4, 0, 0, 6}},
        {0, 1, 0, 200, {2, 0, 0, -3}},
        {0, 0, 90, 100, {0, 4, -6, 0}},
    };
    // The four numbers are two rows. Unturned they are the repeats, 1024 / 256 = 4 and 768 / 128 =
    // 6; a scale of 200 halves them to 2 and 3, and a flip negates its own row. At 90 degrees the
    // rows become 4 x (cos, sin) = (0, 4) and 6 x (-sin, cos) = (-6, 0).
    for (const Case& c : cases) {
        std::unique_ptr<QS_PatternBrush> fx(Brush(tiles, 0));
        fx->flipX.Assign(c.flipX);
        fx->flipY.Assign(c.flipY);
        fx->rotation.Assign(c.rotation);
        fx->patternScale.Set(c.scale);
        // The offsets are the same in all cases, because neither flip, rotation nor scale may
        // change what is set for them: -0.1 and 0.2.
        fx->offsetX.Set(10);
        fx->offsetY.Set(20);
        QS_BrushObj brush(static_cast<QS_FX_Constructor*>(fx->Clone()));
        ID3DXEffect* e = brush.Effect()->effect.Get();
        ASSERT_TRUE(e) << "the library's pattern effect did not compile";
        RecordingRenderer renderer;
        renderer.imageWidth = 1024;
        renderer.imageHeight = 768;
        brush.Update(0.1f);
        brush.Draw(renderer);
        ASSERT_EQ(renderer.Ops(), std::vector<std::string>{"DrawWithEffect"});
        EXPECT_EQ(renderer.calls[0].technique, e->GetTechniqueByName("Main"));
        ExpectFloats(Floats(e, "coord_transf", 4), c.transform, "coord_transf");
        // "scale" and "Scale" are two constants that differ only in case: this one is the tile's
        // shape, 256 / 128 = 2, and the other the picture's, 1024 / 768.
        ExpectFloats(Floats(e, "scale", 2), {2, 1}, "scale");
        ExpectFloats(Floats(e, "offset", 2), {-0.1f, 0.2f}, "offset");
        ExpectFloats(Floats(e, "mix_color", 4), {1, 1, 1, 1}, "mix_color");
        ExpectFloats(Floats(e, "Scale", 2), {4.0f / 3.0f, 1}, "Scale");
        EXPECT_EQ(Texture(e, "Pattern"), Of(brush).frames[0].Get());
        // The repeats across without the sign of the flip: 4 at a scale of 100, 2 at 200.
        EXPECT_FLOAT_EQ(Of(brush).tileScaleX, 4.0f * 100.0f / float(c.scale));
    }
}

TEST_F(PatternTest, PatternFaultsDrawNothingAndLeaveNothingBehind) {
    const QS_ImageFileLink tiles = AddBmp(u"tiles.bmp", SolidBmp(64, 64, 0xFF0000));
    std::unique_ptr<QS_PatternBrush> good(Brush(tiles, 0));
    QS_BrushObj first(static_cast<QS_FX_Constructor*>(good->Clone()));
    ID3DXEffect* e = first.Effect()->effect.Get();
    ASSERT_TRUE(e);
    RecordingRenderer renderer;
    renderer.imageWidth = renderer.imageHeight = 256;
    // Leaves this brush's frame in the shared effect; without it the check for null further down
    // would prove nothing.
    first.Draw(renderer);
    ASSERT_TRUE(Texture(e, "Pattern"));

    // A pattern with a size but no frames: the other brush's frame is not drawn again.
    QS_BrushObj second(static_cast<QS_FX_Constructor*>(good->Clone()));
    ASSERT_EQ(second.Effect()->effect.Get(), e);   // one compiled effect for both
    // Cleared after the brush was built, so the size of the pattern is still known and only the
    // frames are gone.
    Of(second).frames.clear();
    second.Draw(renderer);
    EXPECT_EQ(Texture(e, "Pattern"), nullptr);

    // A scale of 0 would tile infinitely often: nothing is drawn, nothing infinite set.
    renderer.calls.clear();
    QS_BrushObj flat(static_cast<QS_FX_Constructor*>(good->Clone()));
    // The repeats are divided by the scale, 256 / 64 = 4 over 0, so the draw has to stop before
    // the transform is set.
    Of(flat).patternScale.Set(0);
    flat.Draw(renderer);
    EXPECT_TRUE(renderer.calls.empty());
    // The effect is shared, so an infinite value set here would also reach the other brushes.
    for (float f : Floats(e, "coord_transf", 4)) EXPECT_TRUE(std::isfinite(f));

    // No picture behind the link: "mix_color" only.
    std::unique_ptr<QS_PatternBrush> missing(Brush(QS_ImageFileLink(9999, u"Parvenna.dll"), 0));
    // Undoes the mode 0 set by Brush, so that the alpha follows the timeline and can be told from
    // a constant 1 whenever the timeline is below 1.
    missing->timing.timeMode.Load(1);
    QS_BrushObj none(static_cast<QS_FX_Constructor*>(missing->Clone()));
    none.Draw(renderer);
    // The list was cleared before the previous brush, so this covers both draws.
    EXPECT_TRUE(renderer.calls.empty());
    const KZI_Timing* timeline = none.Effect()->timing.CurrentTimeline();
    const float alpha = timeline ? timeline->GetValue() : 1.0f;
    ExpectFloats(Floats(e, "mix_color", 4), {1, 1, 1, alpha}, "mix_color");
}

TEST_F(PatternTest, BackgroundCopyOffsets) {
    struct Case {
        int x, y, shiftX, shiftY;
        float ox, oy;
    };
    const Case cases[] = {{100, 50, 0, 0, 0.1f, 0.1f}, {100, 50, 1, 0, 1.1f, 0.1f}, {0, -250, 0, 1, 0.0f, 0.5f}};
    // The extras are picture pixels divided by the picture's size: 100 / 1000 = 0.1 and 50 / 500 =
    // 0.1. A shift adds one whole picture, giving 1.1 across, or -250 / 500 + 1 = 0.5 down.
    for (const Case& c : cases) {
        QS_BackgroundCopy fx;
        fx.copyRect.extraA.Load(c.x);
        fx.copyRect.extraB.Load(c.y);
        fx.shiftX.Assign(c.shiftX);
        fx.shiftY.Assign(c.shiftY);
        QS_BrushObj brush(static_cast<QS_FX_Constructor*>(fx.Clone()));
        ID3DXEffect* e = brush.Effect()->effect.Get();
        ASSERT_TRUE(e) << "the library's background copy effect did not compile";
        RecordingRenderer renderer;
        renderer.imageWidth = 1000;
        renderer.imageHeight = 500;
        // Drawn without an Update: the offset comes from the settings alone and not from the time.
        brush.Draw(renderer);
        EXPECT_EQ(renderer.Ops(), std::vector<std::string>{"DrawWithEffect"});
        ExpectFloats(Floats(e, "offset", 2), {c.ox, c.oy}, "offset");
        ExpectFloats(Floats(e, "Scale", 2), {2, 1}, "Scale");
    }
}

TEST_F(PatternTest, PatternWorksTheWholePictureInBothModes) {
    // A white tile doubles the picture's colour, a mid-grey one leaves it.
    const QS_ImageFileLink white = AddBmp(u"white.bmp", SolidBmp(64, 64, 0xFFFFFF));
    // 0x80 is 128 of 255, so doubling gives a factor of about 1.004, well inside the tolerance of
    // 4.
    const QS_ImageFileLink grey = AddBmp(u"grey.bmp", SolidBmp(64, 64, 0x808080));
    for (int fullFrame : {0, 1}) {
        SCOPED_TRACE(fullFrame);
        // 0x406080 has to stay twice kPicture in each channel; change the two together.
        for (auto [tile, expected] : {std::pair{white, 0x406080u}, std::pair{grey, kPicture}}) {
            // The brush goes straight to MakeShow, so every pass needs a new one.
            MakeShow({Brush(tile, fullFrame)});
            for (float t : {0.3f, 0.8f}) {
                const auto frame = FrameAt(t);
                for (auto [x, y] : {std::pair{2, 2}, std::pair{64, 64}, std::pair{125, 10}, std::pair{30, 120}})
                    EXPECT_TRUE(Near(At(frame, x, y), expected, 4))
                        << x << "," << y << " " << std::hex << At(frame, x, y);
            }
        }
    }
}

TEST_F(PatternTest, BackgroundCopySwapsTheHalvesInBothModes) {
    // A plain picture would look the same after any shift; two different halves make it visible.
    UseHalvesPicture();
    for (int fullFrame : {0, 1}) {
        SCOPED_TRACE(fullFrame);
        auto* fx = new QS_BackgroundCopy();
        fx->copyRect.extraA.Load(128);   // half the picture across
        fx->fullFrame.Assign(fullFrame);
        MakeShow({fx});
        // The shift is 128 / 256 = 0.5 of the picture. Screen x = 10 of 128 reads at 0.08 + 0.5 =
        // 0.58, in the right half; x = 90 reads at 0.70 + 0.5 = 1.20, which wraps to 0.20 in the
        // left half. Both times must agree, as the copy does not move.
        for (float t : {0.3f, 0.8f}) {
            const auto frame = FrameAt(t);
            // The halves meet at x = 64 on the screen; points away from the seam.
            for (auto [x, y] : {std::pair{10, 10}, std::pair{40, 100}})
                EXPECT_TRUE(Near(At(frame, x, y), kRight, 4)) << x << "," << y << " " << std::hex << At(frame, x, y);
            for (auto [x, y] : {std::pair{90, 10}, std::pair{120, 100}})
                EXPECT_TRUE(Near(At(frame, x, y), kLeft, 4)) << x << "," << y << " " << std::hex << At(frame, x, y);
        }
    }
}
