// The stored blocks of slides, the slide show, its audio files and the background.
#include <gtest/gtest.h>

#include "core/timing/timing.h"
#include "tests/scene/runtime_test_util.h"
#include "scene/slides/slide_show.h"
#include "tests/scene/test_item.h"

using namespace runtime_test;

namespace {

// Passes only if fn throws an HResultError with this one code. An exception of another type is not
// caught here and fails the test through the framework.
template <class Fn>
void ExpectLoadFailure(Fn&& fn) {
    try {
        fn();
        ADD_FAILURE() << "no load failure";
    } catch (const HResultError& e) {
        // The top bit of the code is set, so it is compared as unsigned.
        EXPECT_EQ(std::uint32_t(e.code()), 0x8200000Bu);
    }
}

// The caller gets the slide and, in left, the number of bytes not consumed. A rest of 0 shows that
// the reader took exactly the fields of that version; one field too many or too few would shift
// everything after it.
std::unique_ptr<QS_SlideContainer> ReadSlide(const std::vector<std::uint8_t>& bytes, size_t* left) {
    Reader r(bytes);
    std::unique_ptr<QS_SlideContainer> slide(r.context().ReadPolymorphicObject<QS_SlideContainer>());
    *left = r.remaining();
    return slide;
}

// A version-1 background: no fields.
ByteBuilder& OldLight(ByteBuilder& b) { return b.block("QS_2D_Light", 1); }

}  // namespace

TEST(SlideBlock, EveryVersion) {
    struct Case {
        std::uint32_t version;
        float fadeIn, fadeOut, display;
        int mode;
        unsigned period;
        bool layerB;
    };
    // Each row holds what the reader must deliver, not only what is stored. Mode is written from
    // version 5 on, so the 0 in older rows is a default. A period is stored in versions 3 to 5
    // only, and the others must give 1000.
    const Case cases[] = {
        {6, 2.5f, 1.5f, 7.25f, 1, 1000, true},
        {5, 2.5f, 1.5f, 7.25f, 1, 250, true},
        {4, 2, 1, 7, 0, 250, true},
        {3, 2, 1, 7, 0, 500, true},   // whole seconds: 5 becomes 500
        {2, 2, 1, 7, 0, 1000, true},
        {1, 2, 1, 7, 0, 1000, false},
    };
    for (const Case& k : cases) {
        ByteBuilder b;
        b.block("QS_SlideContainer", k.version);
        // Versions before 5 store the three times as whole numbers, which is why their rows use 2,
        // 1 and 7.
        if (k.version >= 5)
            b.i32(k.mode).f32(k.fadeIn).f32(k.fadeOut).f32(k.display);
        else
            b.u32(std::uint32_t(k.fadeIn)).u32(std::uint32_t(k.fadeOut)).u32(std::uint32_t(k.display));
        b.i32(42).wstr("Morning");
        if (k.version == 3) b.u32(5);
        if (k.version == 4 || k.version == 5) b.u32(250);
        // The 0 after the background is the item count of layer A.
        OldLight(b).u32(0);
        // Version 1 has no second layer. Writing its count there as well would leave four bytes
        // unread.
        if (k.layerB) b.u32(0);
        // Starts at 1 so that the 0 expected below must come from the read.
        size_t left = 1;
        auto slide = ReadSlide(b.data(), &left);
        ASSERT_TRUE(slide) << k.version;
        EXPECT_EQ(left, 0u) << k.version;
        EXPECT_EQ(slide->mode.Get(), k.mode) << k.version;
        EXPECT_FLOAT_EQ(slide->fadeIn.Get(), k.fadeIn) << k.version;
        EXPECT_FLOAT_EQ(slide->fadeOut.Get(), k.fadeOut) << k.version;
        EXPECT_FLOAT_EQ(slide->display.Get(), k.display) << k.version;
        EXPECT_EQ(slide->setting.Get(), 42);
        EXPECT_EQ(slide->name.Get(), u"Morning");
        EXPECT_EQ(slide->Period(), k.period) << k.version;
        ASSERT_TRUE(slide->background);
        // A version-1 background keeps picture 5 of the shared library, camera off.
        EXPECT_EQ(slide->background->pictureLink.Path(), u"Parvenna.dll");
        EXPECT_EQ(slide->background->pictureLink.Stamp(), 5);
        EXPECT_EQ(slide->background->Camera().mode.Get(), 0);
    }
}

TEST(SlideBlock, LayersHoldTheirItemsInOrder) {
    ByteBuilder b;
    b.block("QS_SlideContainer", 6).i32(0).f32(1).f32(1).f32(10).i32(0).wstr("");
    PlainLight(b).u32(2);
    // The two colours differ so that the order of the items can be told after reading.
    for (std::uint32_t color : {0xFF0000FFu, 0xFF00FF00u})
        b.block("TestQuadItem", 1).u32(color).f32(1).f32(2).f32(3).i32(0).block("QS_ABObj_Constructor", 1).wstr("q");
    b.u32(1).block("TestQuadItem", 1).u32(7).f32(0).f32(0).f32(1).i32(0).block("QS_ABObj_Constructor", 1).wstr("b");
    size_t left = 1;
    auto slide = ReadSlide(b.data(), &left);
    EXPECT_EQ(left, 0u);
    ASSERT_EQ(slide->settingsA.size(), 2u);
    ASSERT_EQ(slide->settingsB.size(), 1u);
    EXPECT_EQ(static_cast<TestQuadItem*>(slide->settingsA.back().get())->color, 0xFF00FF00u);
    // Prepare turns the stored settings into run-time objects and empties the settings list, so
    // the items have to be looked up in the layers from here on.
    slide->Prepare();
    EXPECT_EQ(slide->layerA.size(), 2u);
    EXPECT_EQ(slide->layerB.size(), 1u);
    EXPECT_TRUE(slide->settingsA.empty());
    // Written back after preparing, from the run-time objects' settings.
    size_t rest = 1;
    // The settings list of layer A is empty by now, so both items in the new slide can only have
    // come through the layer. The first colour is again in front, so the order survives the round
    // trip.
    auto again = ReadSlide(Written(*slide), &rest);
    EXPECT_EQ(rest, 0u);
    ASSERT_EQ(again->settingsA.size(), 2u);
    EXPECT_EQ(static_cast<TestQuadItem*>(again->settingsA.front().get())->color, 0xFF0000FFu);
    EXPECT_EQ(again->settingsB.size(), 1u);
}

TEST(SlideBlock, UnregisteredClassesAndImpossibleCountsAreLoadFailures) {
    ByteBuilder item;
    item.block("QS_SlideContainer", 6).i32(0).f32(1).f32(1).f32(10).i32(0).wstr("");
    PlainLight(item).u32(1).block("NoSuchItem", 1).u32(0).u32(0);
    // The delete runs only if the load wrongly succeeds, and then frees the slide.
    ExpectLoadFailure([&] { Reader r(item.data()); delete r.context().ReadPolymorphicObject<QS_SlideContainer>(); });

    ByteBuilder light;
    light.block("QS_SlideContainer", 6).i32(0).f32(1).f32(1).f32(10).i32(0).wstr("").block("NoSuchLight", 3);
    // These are two empty layer counts, which leave the unknown background class as the only thing
    // wrong with the block.
    light.u32(0).u32(0);
    ExpectLoadFailure([&] { Reader r(light.data()); delete r.context().ReadPolymorphicObject<QS_SlideContainer>(); });

    ByteBuilder count;
    count.block("QS_SlideContainer", 6).i32(0).f32(1).f32(1).f32(10).i32(0).wstr("");
    // The count promises over four billion items and no byte follows. It must end in the same load
    // failure, not in some other exception from trying to make room for them.
    PlainLight(count).u32(0xFFFFFFFF);
    ExpectLoadFailure([&] { Reader r(count.data()); delete r.context().ReadPolymorphicObject<QS_SlideContainer>(); });
}

namespace {

// Serves as the input and also as the expected output of the round trip, so its blocks must have
// the versions that the writer produces.
std::vector<std::uint8_t> ShowFixture() {
    ByteBuilder b;
    b.block("QS_SlideShow_Light", 1).u32(2);
    Slide(b, 0, 1, 1, 10, "one");
    Slide(b, 1, 2, 0.5f, 3, "two");
    // The audio file stores its own name first, then the blob as size, bytes and name. The two
    // names differ so that a mix-up would show.
    b.u32(1).block("QS_AudioFile", 1).wstr("song.ogg").u32(3).bytes({1, 2, 3}).wstr("C:\\music\\song.ogg");
    return b.data();
}

}  // namespace

TEST(SlideShowBlock, SlidesThenAudioFiles) {
    Reader r(ShowFixture());
    std::unique_ptr<QS_SlideShow_Light> show(ReadSlideShow(r.context()));
    EXPECT_EQ(r.remaining(), 0u);
    ASSERT_EQ(show->slides.size(), 2u);
    EXPECT_EQ(show->slides[1]->mode.Get(), 1);
    EXPECT_EQ(show->slides[1]->name.Get(), u"two");
    ASSERT_EQ(show->audioFiles.size(), 1u);
    EXPECT_EQ(show->audioFiles[0]->fileName, u"song.ogg");
    EXPECT_EQ(show->audioFiles[0]->blob.Name(), u"C:\\music\\song.ogg");
    EXPECT_EQ(show->audioFiles[0]->blob.Bytes(), (std::vector<BYTE>{1, 2, 3}));
    // Comparing all the bytes also covers fields without a check of their own, such as the fade
    // times.
    EXPECT_EQ(Written(*show), ShowFixture());
}

TEST(SlideShowBlock, NoAudioFilesGiveAnEmptyPlaylist) {
    ByteBuilder b;
    b.block("QS_SlideShow_Light", 1).u32(1);
    Slide(b, 0, 1, 1, 10);
    // The count of audio files is present even when it is 0.
    b.u32(0);
    Reader r(b.data());
    std::unique_ptr<QS_SlideShow_Light> show(ReadSlideShow(r.context()));
    EXPECT_TRUE(show->audioFiles.empty());
    EXPECT_EQ(r.remaining(), 0u);
}

TEST(LightBlock, Version3ReadsLinkAndCameraWithoutReloading) {
    ByteBuilder b;
    b.block("QS_2D_Light", 3).wstr("a.jpg").i64(12);
    // The zoom is stored in percent: 150 gives the factor 1.5.
    b.block("QSM_Camera", 3).i32(1).u32(640).u32(480).u32(0).u32(150).u32(50).wstr("b.jpg").i64(2);
    Reader r(b.data());
    std::unique_ptr<QS_2D_Light> light(r.context().ReadPolymorphicObject<QS_2D_Light>());
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_EQ(light->pictureLink.Path(), u"a.jpg");
    EXPECT_EQ(light->Camera().mode.Get(), 1);
    // The stored area stays: reading does not run the picture change.
    EXPECT_EQ(light->Camera().areaWidth.Get(), 640u);
    EXPECT_FLOAT_EQ(light->Camera().ZoomFactor(), 1.5f);
    // The block comes out byte for byte as it went in, so neither reading nor writing has changed
    // the camera.
    EXPECT_EQ(Written(*light), b.data());
}

TEST(LightBlock, Version2HasOnlyTheLink) {
    ByteBuilder b;
    b.block("QS_2D_Light", 2).wstr("a.jpg").i64(12);
    Reader r(b.data());
    std::unique_ptr<QS_2D_Light> light(r.context().ReadPolymorphicObject<QS_2D_Light>());
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_EQ(light->pictureLink.Stamp(), 12);
    // No camera block was stored, so mode 0 is what the light starts with.
    EXPECT_EQ(light->Camera().mode.Get(), 0);
}

// The period stored with an old slide replaces the one in its item's timeline. The item is written
// with 77: version 3 turns its 5 into 500, versions 4 and 5 put in 250 as it is, and version 6
// stores no slide period, so 77 stays.
TEST(SlideBlock, OldVersionsGiveLayerATimelinesTheirPeriod) {
    TestQuadItem item;
    auto* timeline = new KZI_ManualTimeLine();
    item.timing.SetTimeLine(timeline);
    timeline->period.Set(77);
    // The bytes are taken once, after the period is set, and the same item goes into every
    // version.
    const std::vector<BYTE> itemBytes = Written(item);
    struct Case {
        std::uint32_t version, stored, period;
    };
    for (const Case& k : {Case{3, 5, 500}, Case{4, 250, 250}, Case{5, 250, 250}, Case{6, 0, 77}}) {
        ByteBuilder b;
        b.block("QS_SlideContainer", k.version);
        if (k.version >= 5) b.i32(0).f32(1).f32(1).f32(10);
        else b.u32(1).u32(1).u32(10);
        b.i32(0).wstr("");
        // The stored value of the version 6 case is never written; its 0 only fills the field.
        if (k.version <= 5) b.u32(k.stored);
        // One item in layer A, then a count of 0 for layer B.
        OldLight(b).u32(1).raw(itemBytes.data(), itemBytes.size()).u32(0);
        size_t left = 1;
        auto slide = ReadSlide(b.data(), &left);
        EXPECT_EQ(left, 0u);
        ASSERT_EQ(slide->settingsA.size(), 1u);
        // The cast gives null if the item came back with another kind of timeline, and the
        // assertion below then stops before it is used.
        auto* read = dynamic_cast<KZI_ManualTimeLine*>(slide->settingsA.front()->timing.CurrentTimeline());
        ASSERT_TRUE(read) << k.version;
        EXPECT_EQ(read->period.Get(), k.period) << k.version;
    }
}
