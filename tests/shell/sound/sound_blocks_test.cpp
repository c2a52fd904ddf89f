// The stored blocks of the sound items, read from fixtures laid out byte by byte
// through the scene-item registry, and written back.
#include <gtest/gtest.h>

#include "shell/sound/sound_items.h"
#include "sound_test_util.h"

namespace {

using namespace sound_test;

// Checks that stored sound items load with the right values, that older blocks are converted while
// loading, and that data cut short throws. Fixtures follow the stored order: the item's own block,
// then QS_Sound_Ctrl, then the base block, each opened with a name and a version. ReadItem passes
// the bytes to the polymorphic reader, and the tests check the type that comes back and that no
// bytes are left over. Items in the current layout are also written again and compared byte for
// byte, which is why the identity is a fixed text. The last test uses no stream and checks the
// run-time object made from an item.
constexpr const char* kGuidText = "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";

// The current base block: name, depth, identity and a continuous timing.
ByteBuilder& CurrentBase(ByteBuilder& b, const std::string& name) {
    b.block("QS_ABObj_Constructor", 4).wstr(name).u32(100);
    b.block("KZI_RenderObjData", 1).guid(kGuidText);
    b.block("KZI_SmartTiming", 1).i32(0).i32(2).u32(0x20);
    b.block("KZI_ContinuesTimeLine", 1).block("KZI_Timing", 1);
    return b;
}

// The count of unread bytes is stored only when reading succeeds; an exception passes straight to
// the caller and leaves it untouched. The caller owns the item, which outlives the reader.
std::unique_ptr<QS_ABObj_Constructor> ReadItem(const std::vector<std::uint8_t>& bytes, size_t* left = nullptr) {
    Reader r(bytes);
    std::unique_ptr<QS_ABObj_Constructor> item(r.context().ReadPolymorphicObject<QS_ABObj_Constructor>());
    if (left) *left = r.remaining();
    return item;
}

TEST(SoundBlocks, WavItemReadsItsLinkAndSoundSettingsAndWritesTheSameBytes) {
    ByteBuilder b;
    b.block("QS_WAV_Constructor", 1).wstr("C:\\Sounds\\bell.wav").i64(0x1122334455667788);
    b.block("QS_Sound_Ctrl", 3).u32(80).u32(20);
    CurrentBase(b, "Bell");
    // Starts at 1 so that the 0 expected below can only come from ReadItem.
    size_t left = 1;
    auto item = ReadItem(b.data(), &left);
    EXPECT_EQ(left, 0u);
    auto* wav = dynamic_cast<QS_WAV_Constructor*>(item.get());
    ASSERT_NE(wav, nullptr);
    EXPECT_EQ(wav->link.Path(), u"C:\\Sounds\\bell.wav");
    EXPECT_EQ(wav->link.Stamp(), 0x1122334455667788);
    EXPECT_EQ(wav->volume.Get(), 80u);
    EXPECT_EQ(wav->balance.Get(), 20u);
    EXPECT_EQ(wav->name, u"Bell");
    EXPECT_EQ(wav->tag, 1);
    EXPECT_EQ(wav->length, 0);
    EXPECT_EQ(Written(*wav), b.data());
}

TEST(SoundBlocks, Mp3ItemReadsItsNamedFileAndWritesTheSameBytes) {
    ByteBuilder b;
    // The embedded bytes come first, as a count and the data, and the name follows them; the WAV
    // block holds just a path and a stamp.
    b.block("QS_MP3_Constructor", 1).u32(5).bytes({1, 2, 3, 4, 5}).wstr("D:\\Music\\song.mp3");
    b.block("QS_Sound_Ctrl", 3).u32(100).u32(50);
    CurrentBase(b, "Song");
    size_t left = 1;
    auto item = ReadItem(b.data(), &left);
    EXPECT_EQ(left, 0u);
    auto* mp3 = dynamic_cast<QS_MP3_Constructor*>(item.get());
    ASSERT_NE(mp3, nullptr);
    EXPECT_EQ(mp3->blob.Name(), u"D:\\Music\\song.mp3");
    EXPECT_EQ(mp3->blob.Bytes(), (std::vector<BYTE>{1, 2, 3, 4, 5}));
    EXPECT_EQ(mp3->volume.Get(), 100u);
    EXPECT_EQ(mp3->balance.Get(), 50u);
    EXPECT_EQ(Written(*mp3), b.data());
}

// Versions below 3 keep a mode and two pause lengths behind volume and balance. Mode 1 yields a
// random timeline built from the pauses; with the other modes tested the pauses have no visible
// effect and the timeline stays continuous, while the kind still takes the mode, so 99 comes back
// as 99.
TEST(SoundBlocks, OldSoundBlocksTurnTheirLegacyTimingIntoATimeline) {
    struct Case {
        std::uint32_t version;
        std::int32_t mode;
        std::uint32_t pauseMin, pauseMax;
        int kind;
        bool random;
    };
    const Case cases[] = {
        {0, 1, 3, 7, kTimelineRandom, true},
        {2, 1, 3, 7, kTimelineRandom, true},
        {1, 0, 9, 9, kTimelineContinuous, false},
        {2, 2, 3, 7, kTimelineManual, false},   // other modes keep the base block's timeline
        {2, 99, 3, 7, 99, false},                // even ones no timeline kind has
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " mode " << c.mode);
        ByteBuilder b;
        b.block("QS_WAV_Constructor", 1).wstr("a.wav").i64(0);
        b.block("QS_Sound_Ctrl", c.version).u32(70).u32(30).i32(c.mode).u32(c.pauseMin).u32(c.pauseMax);
        // This old base block holds only a name, so the timing checked below cannot come from
        // stored timing blocks.
        b.block("QS_ABObj_Constructor", 1).wstr("Old");
        size_t left = 1;
        auto item = ReadItem(b.data(), &left);
        EXPECT_EQ(left, 0u);
        auto* sound = dynamic_cast<QS_Sound_Ctrl*>(item.get());
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->volume.Get(), 70u);
        EXPECT_EQ(sound->balance.Get(), 30u);
        EXPECT_EQ(sound->timing.Kind(), c.kind);
        KZI_Timing* timeline = sound->timing.CurrentTimeline();
        ASSERT_NE(timeline, nullptr);
        auto* random = dynamic_cast<KZI_RandomTimeLine*>(timeline);
        ASSERT_EQ(random != nullptr, c.random);
        if (random) {
            // Stored pauses are scaled by 100: 3 and 7 become 300 and 700.
            EXPECT_EQ(random->settings.rangeA.minimum.Get(), c.pauseMin * 100);
            EXPECT_EQ(random->settings.rangeA.maximum.Get(), c.pauseMax * 100);
            // The old block has no values for the second range, so it must keep the defaults of a
            // fresh RandomTimeSettings.
            EXPECT_EQ(random->settings.rangeB.minimum.Get(), RandomTimeSettings().rangeB.minimum.Get());
        } else {
            EXPECT_NE(dynamic_cast<KZI_ContinuesTimeLine*>(timeline), nullptr);
        }
    }
}

TEST(SoundBlocks, Version3HasNoLegacyFields) {
    ByteBuilder b;
    b.block("QS_MP3_Constructor", 1).u32(0).wstr("x.mp3");
    // The base block follows directly after balance. A reader that still expected the three legacy
    // fields would eat into it, and the name and the leftover count would no longer match.
    b.block("QS_Sound_Ctrl", 3).u32(10).u32(90);
    b.block("QS_ABObj_Constructor", 1).wstr("New");
    size_t left = 1;
    auto item = ReadItem(b.data(), &left);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(item->name, u"New");
    EXPECT_EQ(item->timing.Kind(), kTimelineContinuous);
    EXPECT_FALSE(static_cast<QS_MP3_Constructor*>(item.get())->blob.HasData());
}

TEST(SoundBlocks, CutShortBlocksAreLoadFailures) {
    ByteBuilder mp3;
    mp3.block("QS_MP3_Constructor", 1).u32(1000).bytes({1, 2, 3});   // claims more bytes than there are
    EXPECT_ANY_THROW(ReadItem(mp3.data()));
    ByteBuilder wav;
    // Ends after volume: balance, the legacy fields and the whole base block are absent.
    wav.block("QS_WAV_Constructor", 1).wstr("a.wav").i64(0).block("QS_Sound_Ctrl", 1).u32(1);
    EXPECT_ANY_THROW(ReadItem(wav.data()));
}

TEST(SoundItems, RunTimeObjectIsAPreparedCloneWithTheSoundIcon) {
    QS_WAV_Constructor item;   // no device, no document: prepared silent
    item.volume.Load(40);
    PreviewInfo info;
    item.GetPreviewInfo(info);
    ASSERT_NE(info.picture, nullptr);
    EXPECT_EQ(info.picture->Stamp(), 2016);
    EXPECT_EQ(info.picture->Path(), u"Parvenna.dll");
    EXPECT_FLOAT_EQ(info.scale, 1.0f);

    std::unique_ptr<QS_ABObj> run(item.CreateRenderObj());
    auto* sound = dynamic_cast<QS_Sound*>(run.get());
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->GetKind(), 1);
    // The sound works on its own copy, which must still carry the volume of 40 loaded into the
    // item.
    EXPECT_NE(sound->Sound(), &item);
    EXPECT_EQ(sound->Sound()->volume.Get(), 40u);
    EXPECT_EQ(sound->Sound()->timing.flags & 0xF, 0xFu);   // factory bit and the prepared bits
    // With no file to load there is no buffer, so the Update and SetEnabled calls below must cope
    // with a null one.
    EXPECT_EQ(static_cast<QS_WAV_Constructor*>(sound->Sound())->Buffer(), nullptr);
    sound->Update(0.5f);   // nothing to play, nothing breaks
    sound->SetEnabled(false);
    EXPECT_FALSE(sound->SoundEnabled());
}

}  // namespace
