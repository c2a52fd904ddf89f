// The sprite base without a device: its stored block in every version, defaults,
// colour and frame rules, the clocks, the record operations and the off-view tests.
#include <gtest/gtest.h>

#include "scene/render/render_context.h"
#include "sprite_test_items.h"

using namespace fx_test;
using namespace sprite_test;

// Feeds stored sprite and glow blocks, built value by value, into test items and checks the
// fields, then writes the items and compares the bytes. The record tests fill a SpriteRecord and a
// few item fields by hand and call the sprite functions on them directly. Where a result depends
// on the picture's size, a ScopedDocument of known size is opened first. The reader must take a
// block's header before Read is called, since Read is given the version from it.
TEST(SpriteBase, ReadsEveryBlockVersionAndWritesTheNewest) {
    for (std::uint32_t version = 1; version <= 7; ++version) {
        SCOPED_TRACE(version);
        const ByteBuilder b = SpriteBlock(version);
        Reader r(b.data());
        TestSprites item;
        ASSERT_EQ(r.context().ReadBlockHeader(), version);
        item.QS_BaseSpriteProp::Read(r.context(), version);
        // A field read in a version that does not store it, or skipped in one that does, would
        // leave the count of remaining bytes off zero or upset the values below.
        EXPECT_EQ(r.remaining(), 0u);
        EXPECT_EQ(item.name, u"sprites");
        EXPECT_EQ(item.Count.Get(), 3u);
        EXPECT_EQ(item.ViewSpeed.Get(), version < 3 ? 75u : 60u);
        EXPECT_EQ(item.Size.Get(), 40u);
        EXPECT_EQ(item.AlphaByte(), 204);   // 255 - 2.55 x 20
        EXPECT_EQ(item.BlendMode.Get(), 1);
        EXPECT_EQ(item.Color.Get(), 0x102030u);
        EXPECT_FLOAT_EQ(item.PulseRate, 0.5f);
        EXPECT_FLOAT_EQ(item.SizeMax, 1.5f);
        EXPECT_EQ(item.ReservedCount, 5u);
        EXPECT_EQ(item.FrameCount, 4u);
        EXPECT_FLOAT_EQ(item.FrameRate, 8.0f);
        EXPECT_TRUE(item.FrameStrip);
        // Only version 1 carries its pictures and their delays inside the block; later versions
        // store a link, here with stamp 301.
        EXPECT_EQ(item.LegacyFrames.size(), version == 1 ? 2u : 0u);
        EXPECT_EQ(item.LegacyFrameDelays.size(), version == 1 ? 2u : 0u);
        EXPECT_EQ(item.Image.Stamp(), version == 1 ? 0 : 301);
        // One field joins the block in each version from 4 to 7: TextureSource, MirrorX,
        // StaticGeometry and AnimSpeed. An older block leaves them at 0, and the speed at factor
        // 1.
        EXPECT_EQ(item.TextureSource, version > 3 ? 2 : 0);
        EXPECT_EQ(item.MirrorX.Get(), version > 4 ? 1 : 0);
        EXPECT_EQ(item.StaticGeometry.Get(), version > 5 ? 1 : 0);
        EXPECT_FLOAT_EQ(item.AnimSpeed.Factor(), version > 6 ? 1.5f : 1.0f);
    }
    // The newest block is written back as it was read.
    const ByteBuilder b = SpriteBlock(7);
    Reader r(b.data());
    TestSprites item;
    r.context().ReadBlockHeader();
    item.QS_BaseSpriteProp::Read(r.context(), 7);
    const std::vector<BYTE> written = Written(item);
    // The scene-item base is written in its newest form: compare around it.
    ByteBuilder head, fields;
    // The scene-item base lies between these two parts and may differ in length from the one read,
    // so the head is compared from the front and the fields from the back.
    SpriteHead(head, 7);
    SpriteFields(fields, 7);
    // Without this check the iterator taken from the end could fall before the start of a block
    // that is too short.
    ASSERT_GT(written.size(), head.size() + fields.size());
    EXPECT_TRUE(std::equal(head.data().begin(), head.data().end(), written.begin()));
    EXPECT_TRUE(std::equal(fields.data().begin(), fields.data().end(), written.end() - fields.size()));
}

TEST(SpriteBase, DefaultsAndColourRules) {
    TestSprites item;
    EXPECT_EQ(item.Count.Get(), 1u);
    EXPECT_EQ(item.AlphaByte(), 255);
    EXPECT_EQ(item.Color.Get(), 0xFFFFFFu);
    EXPECT_EQ(item.ComposeColor(1.0f), 0xFFFFFFFFu);
    item.Color.Set(0x0000FFu);   // red in a COLORREF
    // Red moves from the low byte of the COLORREF to bits 16 to 23 of the ARGB value. The alpha
    // 255 x 0.5 = 127.5 is cut to 127, which is 0x7F.
    EXPECT_EQ(item.ComposeColor(0.5f), 0x7FFF0000u);
    HoldTimeline(item, kTimingFadingIn, 0.5f);
    // Fading in at one half scales only the alpha, 0xFF to 0x7F; the colour bits stay as they are.
    EXPECT_EQ(item.ApplyTimelineAlpha(0xFF123456u), 0x7F123456u);

    struct Case {
        unsigned frames;
        int index, next;
    };
    // The last frame is followed by frame 0, as index 2 of 3 shows. A count of 0 gives 0 for
    // whatever index and must not lead to a division by zero.
    for (const Case& c : {Case{3, 2, 0}, Case{4, 2, 3}, Case{0, 5, 0}, Case{1, 0, 0}}) {
        item.FrameCount = c.frames;
        EXPECT_EQ(item.NextFrame(c.index), c.next) << c.frames;
    }
    PreviewInfo info;
    item.GetPreviewInfo(info);
    EXPECT_EQ(info.picture, &item.Image);
    EXPECT_FLOAT_EQ(info.scale, 1.0f);   // no frames is one frame
}

TEST(SpriteBase, ClocksGoingBackStepTheItemClockOnly) {
    TestSprites item;   // item speed raw 50: factor 1
    item.AdvanceClocks(5.0f);
    // The totals are noted after the first step, so that only what the step backwards adds is
    // measured: 0.2 for the item clock and nothing for the animation clock, although the time fell
    // by 1.
    const float view = item.ViewTotal, anim = item.AnimSpeed.Total();
    item.AdvanceClocks(4.0f);
    EXPECT_NEAR(item.ViewTotal - view, 0.2f, 1e-6);
    EXPECT_NEAR(item.AnimSpeed.Total() - anim, 0.0f, 1e-6);
}

TEST(SpriteRecords, PulseReflectsAtTheLimits) {
    TestSprites item;
    item.AlphaMin = 0.2f;
    item.ViewStep = 0.1f;
    SpriteRecord s;
    s.Alpha = 0.95f;
    s.PulseVelocity = 1.0f;
    // 0.95 + 1.0 x 0.1 = 1.05 passes the upper limit, so the alpha is held at 1 and the velocity
    // changes sign.
    PulseAlpha(s, item, true);
    EXPECT_FLOAT_EQ(s.Alpha, 1.0f);
    EXPECT_FLOAT_EQ(s.PulseVelocity, -1.0f);
    s.Alpha = 0.25f;
    // The velocity is still -1 from the step above: 0.25 - 0.1 = 0.15 falls below AlphaMin, so the
    // alpha is held at 0.2 and rises again.
    PulseAlpha(s, item, false);
    EXPECT_FLOAT_EQ(s.Alpha, 0.2f);
    EXPECT_FLOAT_EQ(s.PulseVelocity, 1.0f);
    // The first call allowed a new start too, but reaching the upper limit does not cause one.
    EXPECT_EQ(item.inits, 0);
    s.Alpha = 0.25f;
    s.PulseVelocity = -1.0f;
    PulseAlpha(s, item, true);   // below the minimum with reinit: the sprite starts again
    EXPECT_EQ(item.inits, 1);
}

TEST(SpriteRecords, OffViewTests) {
    ScopedDocument document(200, 100);
    TestSprites item;
    item.LeftFraction = 0.1f;   // left edge at x 20
    item.TopFraction = 0.5f;    // top edge at y 50
    SpriteRecord s;
    s.Position = D3DXVECTOR3(22.0f, 53.0f, 0.0f);
    s.HalfWidth = 5.0f;
    s.HalfHeight = 5.0f;
    // Beyond means that the whole quad is outside, crossing that a part of it is. Here it spans x
    // 17 to 27 over the edge at 20, and y 48 to 58 over the edge at 50.
    EXPECT_FALSE(IsBeyondLeft(s, item));
    EXPECT_TRUE(CrossesLeft(s, item));
    EXPECT_FALSE(IsBeyondTop(s, item));
    EXPECT_TRUE(CrossesTop(s, item));
    EXPECT_FALSE(CrossesRight(s, item));
    EXPECT_FALSE(CrossesBottom(s, item));
    // The quad now ends at x 19 and y 49, one pixel short of both edges.
    s.Position = D3DXVECTOR3(14.0f, 44.0f, 0.0f);
    EXPECT_TRUE(IsBeyondLeft(s, item));
    EXPECT_TRUE(IsBeyondTop(s, item));
    // The quad begins at x 201 and y 101, just past the 200 x 100 document.
    s.Position = D3DXVECTOR3(206.0f, 106.0f, 0.0f);
    EXPECT_TRUE(IsBeyondRight(s, item));
    EXPECT_TRUE(IsBeyondBottom(s, item));
    s.HalfWidth = -5.0f;   // a mirrored quad is as wide
    // With a width of 5 either way the quad begins at x 199, still inside. Taking the negative
    // half width as it stands would put that edge at 209 and lose a visible sprite.
    s.Position.x = 204.0f;
    EXPECT_FALSE(IsBeyondRight(s, item));
}

TEST(SpriteRecords, GeometryFollowsThePictureAspect) {
    ScopedDocument document(200, 100);
    struct Case {
        float aspect;
        bool strip;
        float halfWidth, halfHeight;
    };
    // The aspect is height over width, and the longer side gets the full size 40, so half of it is
    // 20. A strip of 4 frames with aspect 0.5 has frames of aspect 0.5 x 4 = 2, hence 10 by 20. An
    // aspect of 0 gives a square.
    const Case cases[] = {{0.5f, false, 20, 10}, {2.0f, false, 10, 20}, {0.5f, true, 10, 20}, {0.0f, false, 20, 20}};
    for (const Case& c : cases) {
        TestSprites item;
        item.Size.Set(40);
        item.Image.AssignValue(u"pic.png", 9);
        item.FrameStrip = c.strip;
        item.FrameCount = 4;
        // The aspect is looked up by the picture's key, so the link must be assigned before this
        // line and the entry made before the geometry is set.
        document.doc.Tables().textureSets[item.Image.Key()].aspect = c.aspect;
        SpriteRecord s;
        InitSpriteGeometry(s, item);
        EXPECT_FLOAT_EQ(s.HalfWidth, c.halfWidth) << c.aspect << c.strip;
        EXPECT_FLOAT_EQ(s.HalfHeight, c.halfHeight) << c.aspect << c.strip;
        EXPECT_FLOAT_EQ(s.SizeScale, 1.0f);
        EXPECT_FLOAT_EQ(s.Position.x, 100.0f);
    }
}

TEST(SpriteBase, OldestBlockPicturesBecomeDocumentLinksOnce) {
    ScopedDocument document(200, 100);
    const ByteBuilder b = SpriteBlock(1);
    Reader r(b.data());
    TestSprites item;
    r.context().ReadBlockHeader();
    item.QS_BaseSpriteProp::Read(r.context(), 1);
    item.ConvertLegacyImages();
    EXPECT_FALSE(item.Image.Path().empty());
    EXPECT_TRUE(item.LegacyFrames.empty());
    EXPECT_TRUE(item.LegacyFrameDelays.empty());
    EXPECT_TRUE(item.OverlayImage.Path().empty());   // the stored overlay had no id
    const FileLinkKey key = item.Image.Key();
    // Both stored frames are filed under the one key of the new link, and their delays under the
    // same key in the texture sets.
    EXPECT_EQ(document.doc.Tables().embeddedFiles[key].size(), 2u);
    const std::vector<float>& delays = document.doc.Tables().textureSets[key].delays;
    ASSERT_EQ(delays.size(), 2u);
    EXPECT_FLOAT_EQ(delays[1], 0.2f);
    // The legacy lists are empty by now, so a second call must leave the link as it is and not
    // make another.
    item.ConvertLegacyImages();
    EXPECT_EQ(item.Image.Key(), key);
    // The rewritten block is the newest form with the link.
    const std::vector<BYTE> written = Written(item);
    Reader again(written);
    TestSprites copy;
    ASSERT_EQ(again.context().ReadBlockHeader(), 7u);
    copy.QS_BaseSpriteProp::Read(again.context(), 7);
    EXPECT_EQ(again.remaining(), 0u);
    EXPECT_EQ(copy.Image.Key(), key);
}

TEST(SpriteRecords, ScreenPointsIntoTheDocument) {
    ScopedDocument document(1000, 500);
    ViewQuad& q = document.doc.ViewInfo().viewQuad;
    // The corners run bottom left, top left, bottom right, top right. The point (200, 175) is
    // halfway along both sides, (200 - 100) / 200 and (175 - 50) / 250, which gives (500, 250) in
    // the document; z is passed through.
    q.v[0].x = 100, q.v[0].y = 300;   // the picture on screen from (100, 50) to (300, 300)
    q.v[1].x = 100, q.v[1].y = 50;
    q.v[2].x = 300, q.v[2].y = 300;
    q.v[3].x = 300, q.v[3].y = 50;
    D3DXVECTOR3 p = ScreenToScene(200.0f, 175.0f, 7.0f);
    EXPECT_FLOAT_EQ(p.x, 500.0f);
    EXPECT_FLOAT_EQ(p.y, 250.0f);
    EXPECT_FLOAT_EQ(p.z, 7.0f);
    // Through a screen view that shows half the texture, shifted by a quarter.
    ScreenView view;
    view.SetTextureTransform(0.25f, 0.0f, 2.0f, 1.0f);
    RenderContext context;
    context.screenView = &view;
    // The slot is global and points at locals of this test. It is cleared again below, so that the
    // last case runs without a screen view and no dangling pointer stays behind.
    RenderContextSlot::Set(&context);
    p = ScreenToScene(300.0f, 300.0f, 0.0f);
    EXPECT_FLOAT_EQ(p.x, 1000.0f * 0.5f - 0.25f);
    EXPECT_FLOAT_EQ(p.y, 500.0f);
    RenderContextSlot::Set(nullptr);
    // No picture on screen: no point in it.
    q.Reset();
    p = ScreenToScene(300.0f, 300.0f, 1.0f);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.z, 1.0f);
}

TEST(GlowBase, BlockWithTheEffectBlockAndTheSpriteBlock) {
    ByteBuilder b;
    // Three blocks follow one another, each with its own header. The test takes only the outermost
    // header, and Read has to work through the other two by itself.
    b.block("QS_GlowEffectCtrl", 1).u32(0x00FF8000).u32(250);
    b.block("QS_FXParticleSystemCtrl", 1).wstr("glow.fx").i64(12);
    const ByteBuilder sprite = SpriteBlock(7);
    b.raw(sprite.data().data(), sprite.size());
    Reader r(b.data());
    TestGlow glow;
    ASSERT_EQ(r.context().ReadBlockHeader(), 1u);
    glow.QS_GlowEffectCtrl::Read(r.context(), 1);
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_EQ(glow.GlowColor.Get(), 0x00FF8000u);
    // The stored amount is in hundredths: 250 gives 2.5.
    EXPECT_FLOAT_EQ(glow.GlowAmount.Result(), 2.5f);
    EXPECT_EQ(glow.EffectFile.Path(), u"glow.fx");
    EXPECT_EQ(glow.Count.Get(), 3u);
    TestGlow fresh;
    EXPECT_FLOAT_EQ(fresh.GlowAmount.Result(), 1.0f);
    // Written back: the same blocks, the scene-item base in its newest form.
    const std::vector<BYTE> written = Written(glow);
    ByteBuilder head, fields;
    head.block("QS_GlowEffectCtrl", 1).u32(0x00FF8000).u32(250);
    head.block("QS_FXParticleSystemCtrl", 1).wstr("glow.fx").i64(12);
    SpriteHead(head, 7);
    SpriteFields(fields, 7);
    EXPECT_TRUE(std::equal(head.data().begin(), head.data().end(), written.begin()));
    EXPECT_TRUE(std::equal(fields.data().begin(), fields.data().end(), written.end() - fields.size()));
}
