// The text items without a device: their stored blocks through the class registry in
// every version, the font value and its history, the quad placed at the centre, the
// scroll and its shift, the link's hit test, hover and click, and the picture fetched
// from the document by key.
#include <gtest/gtest.h>

#include "platform/ui/window.h"
#include "sprites/fx_obj.h"
#include "sprites/text_items.h"
#include "support/recording_renderer.h"
#include "text_test_items.h"

using namespace fx_test;
using namespace sprite_test;
using namespace text_test;

namespace {

// Parses the same braced text that StaticTextHead writes into v3 blocks, so a key read back can be
// compared in binary form.
GUID FixtureGuid() {
    GUID g{};
    CLSIDFromString(Utf8ToWide(kGuidText), &g);
    return g;
}

}  // namespace

// The scrolling and link blocks are read through the static text type too: the class name in the
// block picks the object, and both carry a static block inside, so one set of field checks serves
// all the cases.
TEST(TextItems, ReadEveryVersionThroughTheRegistry) {
    struct Case {
        const char* name;
        ByteBuilder block;
        // Only a static block of version 3 writes the key. "scrolling v2" and "link" sit on static
        // v3 and have it; "scrolling v1" is built here over static v2 and has none.
        bool keyStored;
    };
    const Case cases[] = {
        {"static v3", StaticTextBlock(3), true},
        {"static v2", StaticTextBlock(2), false},
        {"static v1", StaticTextBlock(1), false},
        {"scrolling v2", ScrollingTextBlock(2), true},
        {"scrolling v1 over static v2", ScrollingTextBlock(1, 2), false},
        {"link", TextLinkBlock(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at 1 so that the zero check below fails if the reader never sets it. Zero left
        // means the whole block was consumed, with no field skipped or read twice.
        size_t left = 1;
        auto t = ReadItem<QS_StaticTextConstructor>(c.block, &left);
        ASSERT_TRUE(t);
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(t->TextOptionA.Get(), 7);
        EXPECT_EQ(t->TextOptionB.Get(), -2);
        EXPECT_EQ(t->Text.Get(), u"Hello");
        EXPECT_EQ(t->Font.Get(), (FontData{48, 400, 1, u"DejaVu Sans"}));
        // Without a stored key the item must hold some other key, so the comparison has to come
        // out false, not just go unchecked.
        EXPECT_EQ(t->TextKey.guid == FixtureGuid(), c.keyStored);
        if (c.keyStored) EXPECT_EQ(t->TextKey.name, u"caption");
        EXPECT_FLOAT_EQ(t->Center.Get().x, 400.0f);
        // The block stores the height (40) before the width (300), so a reader that takes them in
        // the wrong order fails here.
        EXPECT_EQ(t->PixelWidth.Get(), 300u);
        EXPECT_EQ(t->PixelHeight.Get(), 40u);
        EXPECT_EQ(t->EffectFile.Path(), u"text.fx");
        EXPECT_EQ(t->name, u"caption");
    }
    auto scrolling = ReadItem<QS_ScrollingTextConstructor>(ScrollingTextBlock(2));
    ASSERT_TRUE(scrolling);
    EXPECT_EQ(scrolling->ScrollPeriod.Get(), 10u);
    EXPECT_EQ(scrolling->ScrollDirection.Get(), 1);
    // Height comes before width in this block as well: 64, then 512.
    EXPECT_FLOAT_EQ(scrolling->TextureHeight, 64.0f);
    EXPECT_FLOAT_EQ(scrolling->TextureWidth, 512.0f);
    auto old = ReadItem<QS_ScrollingTextConstructor>(ScrollingTextBlock(1, 2));
    ASSERT_TRUE(old);
    // A v1 scrolling block ends after period and direction. The width stays 0, which UpdateSprite
    // takes as "use the whole texture".
    EXPECT_EQ(old->TextureWidth, 0.0f);
    auto link = ReadItem<QS_TextLinkConstructor>(TextLinkBlock());
    ASSERT_TRUE(link);
    EXPECT_EQ(link->LinkValue.Get(), 42u);
}

TEST(TextItems, LegacyTimesBecomeARandomTimeline) {
    // 500, 500, 2000, 3000 ms: fades 50, on 200, off 300 hundredths.
    auto t = ReadItem<QS_StaticTextConstructor>(StaticTextBlock(1));
    ASSERT_TRUE(t);
    auto* random = dynamic_cast<KZI_RandomTimeLine*>(t->timing.CurrentTimeline());
    ASSERT_TRUE(random);
    // rangeA is the off time, 3000 / 10 = 300, and rangeB the on time, 2000 / 10 = 200. Minimum
    // equals maximum in both, so the random timeline repeats the old fixed times.
    EXPECT_EQ(random->settings.rangeA.minimum.Get(), 300u);
    EXPECT_EQ(random->settings.rangeA.maximum.Get(), 300u);
    EXPECT_EQ(random->settings.rangeB.minimum.Get(), 200u);
    EXPECT_EQ(random->settings.rangeB.maximum.Get(), 200u);
    EXPECT_EQ(random->settings.fadeIn.Get(), 50u);
    EXPECT_EQ(random->settings.fadeOut.Get(), 50u);
    // No on time: the timeline stays as the block's timing made it.
    auto still = ReadItem<QS_StaticTextConstructor>(StaticTextBlock(1, 0));
    ASSERT_TRUE(still);
    EXPECT_FALSE(dynamic_cast<KZI_RandomTimeLine*>(still->timing.CurrentTimeline()));
}

TEST(TextItems, WriteTheNewestBlocks) {
    struct Case {
        const char* name;
        ByteBuilder block;
    };
    const Case cases[] = {
        {"static", StaticTextBlock(3)},
        {"scrolling", ScrollingTextBlock(2)},
        {"link", TextLinkBlock()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = ReadItem<QS_StaticTextConstructor>(c.block);
        ASSERT_TRUE(t);
        const std::vector<BYTE> written = Written(*t);
        // Everything up to the sprite fields agrees (the scene-item base is written in
        // its newest form), and the sprite fields close the block.
        ByteBuilder fields;
        SpriteFields(fields, 7);
        // The length before the scene-item base, found by building that base again and measuring
        // it: 4 + 40 bytes for the 20-letter class name, 4 for the version and 4 + 14 for
        // "caption", 66 in all. The sprite fields behind it are taken off too.
        const size_t head = c.block.size() - fields.size() - ByteBuilder().block("QS_ABObj_Constructor", 1).wstr("caption").size();
        // The newest base form is longer than the fixture's. This check also keeps both
        // comparisons below inside the written bytes.
        ASSERT_GT(written.size(), c.block.size());
        EXPECT_TRUE(std::equal(c.block.data().begin(), c.block.data().begin() + head, written.begin()));
        // Compared from the end, because the longer base in between moves the sprite fields away
        // from their offset in the fixture.
        EXPECT_TRUE(std::equal(fields.data().begin(), fields.data().end(), written.end() - fields.size()));
    }
    ExpectCutsFail<QS_StaticTextConstructor>(StaticTextBlock(3));
    ExpectCutsFail<QS_ScrollingTextConstructor>(ScrollingTextBlock(2));
}

TEST(TextItems, Defaults) {
    // The document has to exist before the items are built, since the default centre is its
    // middle: 800 wide gives x = 400.
    ScopedDocument document(800, 600);
    QS_StaticTextConstructor a, b;
    // Red in COLORREF order, where the low byte is red.
    EXPECT_EQ(a.Color.Get(), 0x0000FFu);
    EXPECT_EQ(a.timing.timeMode.Get(), 1);
    EXPECT_EQ(a.timing.flags & 1u, 1u);
    EXPECT_EQ(a.tag, 2);
    EXPECT_EQ(a.Font.Get(), FontData());
    EXPECT_EQ(a.TextKey.name, u"");
    EXPECT_TRUE(a.TextKey.flag);
    EXPECT_FALSE(a.TextKey.guid == b.TextKey.guid);   // each item its own key
    EXPECT_FLOAT_EQ(a.Center.Get().x, 400.0f);
    QS_ScrollingTextConstructor s;
    EXPECT_FLOAT_EQ(s.ScrollY, 0.33333334f);
    EXPECT_EQ(s.ScrollX, 0.0f);
    // A clone shares the picture and keeps the key.
    std::unique_ptr<QS_ABObj_Constructor> copy(a.Clone());
    EXPECT_TRUE(static_cast<QS_StaticTextConstructor&>(*copy).TextKey.guid == a.TextKey.guid);
}

TEST(FontData, EqualityNotificationAndUndo) {
    const FontData base;
    EXPECT_EQ(base, (FontData{32, 700, 0, u"Arial"}));
    // Each variant changes one value of the default, so equality must look at all four. "Arial
    // Black" also catches a comparison that stops at the shorter name.
    for (FontData other : {FontData{33, 700, 0, u"Arial"}, FontData{32, 400, 0, u"Arial"},
                           FontData{32, 700, 2, u"Arial"}, FontData{32, 700, 0, u"Arial Black"}})
        EXPECT_FALSE(other == base);

    // Declared before the font so that it outlives it; the font holds a pointer to it until
    // RemoveControl.
    struct Counter : MediaControl {
        int changes = 0;
        void OnChanged(MediaControl*) override { ++changes; }
    } counter;
    FontMediaParam font;
    font.AddControl(&counter);
    EXPECT_FALSE(font.Set(FontData()));   // the same value tells nobody
    EXPECT_TRUE(font.Set(FontData{20, 700, 0, u"Arial"}));
    EXPECT_EQ(counter.changes, 1);

    // The history brings the previous font back, and at most 20 steps are kept.
    font.Undo().RecordUndoStep();
    font.Assign(FontData{24, 700, 0, u"Serif"});
    font.Undo().Undo();
    EXPECT_EQ(font.Get().FontHeight, 20);
    // Each pass records the value it is about to replace: 20 first, then 0 to 23. Of these 25
    // steps the first five (20, 0, 1, 2, 3) fall out, which leaves 4 as the oldest.
    for (int i = 0; i < 25; ++i) {
        font.Undo().RecordUndoStep();
        font.Assign(FontData{i, 700, 0, u"Arial"});
    }
    // Ten more undos than there are steps: on an empty history the value must stay as it is.
    for (int i = 0; i < 30; ++i) font.Undo().Undo();
    EXPECT_EQ(font.Get().FontHeight, 4);   // the oldest of the 20 kept: values 4..24 less the last
    font.RemoveControl(&counter);
}

TEST(TextItems, QuadAtTheCentreWithThePictureSize) {
    ScopedDocument document(800, 600);
    QS_StaticTextConstructor t;
    t.Center.Load(D3DXVECTOR3(400.0f, 300.0f, 0.0f));
    t.PixelWidth.Load(300);
    t.PixelHeight.Load(40);
    t.Transparency.Set(50);   // alpha byte 127
    t.Color.Assign(0x00336699u);
    SpriteRecord s;
    s.Alpha = 1.0f;
    t.UpdateSprite(s);
    D3DXVECTOR3 c[4];
    s.Corners(c);
    // Half the size on each side of the centre: 400 - 150 and 300 - 20 here, 400 + 150 and 300 +
    // 20 for the opposite corner.
    EXPECT_FLOAT_EQ(c[1].x, 250.0f);
    EXPECT_FLOAT_EQ(c[1].y, 280.0f);
    EXPECT_FLOAT_EQ(c[2].x, 550.0f);
    EXPECT_FLOAT_EQ(c[2].y, 320.0f);
    EXPECT_EQ(s.VertexColor, 0x7F996633u);   // COLORREF 0x00BBGGRR into ARGB
    EXPECT_EQ(s.U1, 1.0f);
}

TEST(TextItems, ScrollStepsShiftsAndTextureRange) {
    ScopedDocument document(800, 600);
    QS_ScrollingTextConstructor t;
    t.PixelWidth.Load(300);
    t.PixelHeight.Load(40);
    t.TextureWidth = 512.0f;
    t.TextureHeight = 64.0f;
    t.ScrollPeriod.Load(10);
    t.ViewStep = 0.5f;
    SpriteRecord s;
    t.UpdateSprite(s);
    // One update moves the scroll by ViewStep / ScrollPeriod: 0.5 / 10 = 0.05.
    EXPECT_FLOAT_EQ(t.ScrollX, 0.05f);
    EXPECT_FLOAT_EQ(s.U0, 0.0f);
    // The picture fills only part of its texture, so the range stops at 300 / 512 across and 40 /
    // 64 down.
    EXPECT_FLOAT_EQ(s.U1, 0.5859375f);
    EXPECT_FLOAT_EQ(s.V1, 0.625f);

    struct Shift {
        float scroll, shift;
    };
    // The expected values follow the signed fraction f of the scroll: 3f - 1 when f is positive,
    // 3f + 1 otherwise. So 1.25 gives 0.75 - 1 = -0.25, -0.25 gives -0.75 + 1 = 0.25, and 2.0,
    // with f = 0, gives 1, a whole quad.
    for (const Shift& c : {Shift{1.25f, -0.25f}, Shift{0.5f, 0.5f}, Shift{-0.25f, 0.25f}, Shift{2.0f, 1.0f}})
        EXPECT_FLOAT_EQ(QS_ScrollingTextConstructor::ShiftOf(c.scroll), c.shift) << c.scroll;

    struct Direction {
        int direction;
        float x, y;
    };
    // Directions 0 and 1 move x up and down, 2 and 3 do the same for y. 7 is none of them and must
    // leave both at their starting values, 0 and 1/3.
    for (const Direction& c : {Direction{0, 0.05f, 1.0f / 3.0f}, Direction{1, -0.05f, 1.0f / 3.0f},
                               Direction{2, 0.0f, 1.0f / 3.0f + 0.05f}, Direction{3, 0.0f, 1.0f / 3.0f - 0.05f},
                               Direction{7, 0.0f, 1.0f / 3.0f}}) {
        SCOPED_TRACE(c.direction);
        QS_ScrollingTextConstructor d;
        d.ScrollPeriod.Load(10);
        d.ScrollDirection.Load(c.direction);
        d.ViewStep = 0.5f;
        d.UpdateSprite(s);
        EXPECT_FLOAT_EQ(d.ScrollX, c.x);
        EXPECT_FLOAT_EQ(d.ScrollY, c.y);
        if (c.direction < 2) {
            EXPECT_EQ(d.ShiftY, 0.0f);
            EXPECT_FLOAT_EQ(d.ShiftX, QS_ScrollingTextConstructor::ShiftOf(c.x));
        } else {
            // ScrollX is still 0 here, and ShiftOf(0) is 1, which would push the text a whole quad
            // aside. The unused axis therefore needs a plain 0, not a computed shift.
            EXPECT_EQ(d.ShiftX, 0.0f);
        }
    }

    // While the timeline is off the text waits at the start.
    HoldTimeline(t, kTimingOff, 0.0f);
    t.UpdateSprite(s);
    EXPECT_EQ(t.ScrollX, 0.0f);
    // Off sets both to 0, so ScrollY does not return to its default of 1/3.
    EXPECT_EQ(t.ScrollY, 0.0f);

    // Period 0 and a block without the texture size: still text, the whole texture.
    QS_ScrollingTextConstructor z;
    z.ViewStep = 0.5f;
    z.PixelWidth.Load(300);
    z.UpdateSprite(s);
    // The step divides by the period, so period 0 must mean no movement, even with a ViewStep of
    // 0.5.
    EXPECT_EQ(z.ScrollX, 0.0f);
    EXPECT_EQ(s.U1, 1.0f);
    EXPECT_EQ(s.V1, 1.0f);
}

TEST(TextItems, LinkHitHoverAndClick) {
    ScopedDocument document(800, 600);
    DocViewInfo& view = document.doc.ViewInfo();
    // Scale 1 and a view as large as the document make mouse coordinates equal picture
    // coordinates.
    view.xScale = view.yScale = 1.0f;
    view.viewQuad.SetRect(0.0f, 0.0f, 800.0f, 600.0f);
    QS_TextLinkConstructor link;
    link.Center.Load(D3DXVECTOR3(400.0f, 300.0f, 0.0f));
    link.PixelWidth.Load(300);
    link.PixelHeight.Load(40);
    struct Point {
        float x, y;
        bool hit;
    };
    // The quad spans 250..550 by 280..320 and its edges count as hits; 551 and 279 miss by one
    // pixel.
    for (const Point& p : {Point{550, 320, true}, Point{250, 280, true}, Point{551, 300, false},
                           Point{400, 279, false}, Point{400, 300, true}})
        EXPECT_EQ(link.HitTest(p.x, p.y), p.hit) << p.x << "," << p.y;

    orv::ui::SetCursor(orv::ui::LoadArrowCursor());
    EXPECT_EQ(link.MouseMove(100, 100), 0);
    // SetCursor returns the cursor it replaces, so this reads what MouseMove left and puts the
    // arrow back for the next check.
    EXPECT_EQ(orv::ui::SetCursor(orv::ui::LoadArrowCursor()), orv::ui::LoadArrowCursor());
    EXPECT_EQ(link.MouseMove(400, 300), 1);
    EXPECT_EQ(orv::ui::SetCursor(orv::ui::LoadArrowCursor()), orv::ui::LoadHandCursor());
    EXPECT_FALSE(link.MouseClick(100, 100));
    EXPECT_TRUE(link.MouseClick(400, 300));   // "Hello" is no address: nothing is opened

    FixedTimeline* off = HoldTimeline(link, kTimingOff, 0.0f);
    EXPECT_EQ(link.MouseMove(400, 300), 0);
    EXPECT_EQ(orv::ui::SetCursor(nullptr), orv::ui::LoadArrowCursor());
    EXPECT_TRUE(link.MouseClick(100, 100));   // off: taken without testing
    off->Hold(kTimingOn, 1.0f);
    // The same point as in the click before: only the timeline's state changed the answer.
    EXPECT_FALSE(link.MouseClick(100, 100));
}

TEST(TextItems, PictureFetchedByKeyAndNothingDrawnWithoutIt) {
    ScopedDocument document(800, 600);
    auto t = ReadItem<QS_StaticTextConstructor>(StaticTextBlock(3));
    ASSERT_TRUE(t);
    // No picture under the key: the effect is never run.
    t->LoadEffect();
    EXPECT_FALSE(t->TextTexture);
    // Looking a key up adds an entry for it, so a missing picture shows as an empty pointer and
    // not as a missing key.
    EXPECT_TRUE(document.doc.Tables().guidTextures.count(t->TextKey));   // the empty entry
    RecordingRenderer renderer;
    QS_FXObj object(static_cast<QS_BaseFXCtrl*>(t->Clone()));
    EXPECT_FALSE(t->SetupEffect(renderer, object));
    EXPECT_TRUE(renderer.calls.empty());
    // A settings object without a picture leaves the document's entry alone when it
    // is written.
    ComPtr<IDirect3DTexture9>& entry = document.doc.GetGuidTexture(t->TextKey);
    Written(*t);
    EXPECT_FALSE(entry);
    // A fresh item (keep-id clear) takes a new key and the document's middle.
    QS_StaticTextConstructor fresh;
    fresh.keepId = 0;
    const GUID before = fresh.TextKey.guid;
    // Moved off the middle first, so that the reset by LoadEffect shows.
    fresh.Center.Load(D3DXVECTOR3(1.0f, 2.0f, 0.0f));
    fresh.LoadEffect();
    EXPECT_FALSE(fresh.TextKey.guid == before);
    EXPECT_FLOAT_EQ(fresh.Center.Get().x, 400.0f);
    EXPECT_EQ(fresh.keepId, 1);
}
