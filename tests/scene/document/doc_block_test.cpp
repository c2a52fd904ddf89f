// The document block read from byte fixtures written from its stored layout, every
// version, damaged counts, and the writer's layout. No device: textures stay empty,
// the tables show what was read.
#include <gtest/gtest.h>

#include "core/stream/memory_writer.h"
#include "scene/document/doc_res_manager.h"
#include "tests/scene/scene_test_util.h"

namespace {

using scene_test::Reader;
using scene_test::Record;

// Arbitrary content that is not a picture, enough to check that bytes are carried through
// unchanged.
const std::vector<std::uint8_t> kBytes = {1, 2, 3, 4, 5};
constexpr const char* kGuidText = "{00112233-4455-6677-8899-AABBCCDDEEFF}";

// The tables of a block, each a fixed sample; `version` decides which are present.
std::vector<std::uint8_t> Block(std::uint32_t version) {
    // Only the body is built, without a block header, so the version reaches the reader as a
    // separate argument.
    ByteBuilder b;
    // image records: two links, the first with two frames, the second with none
    b.u32(2);
    // A link is stored as path, 64-bit stamp and record count, followed by that many records.
    b.wstr("pic.png").i64(11).u32(2);
    Record(b, 0, "", kBytes, "pic.png");
    Record(b, 0, "", kBytes, "pic2.png");
    b.wstr("zero.png").i64(12).u32(0);
    // frame delays
    b.u32(2);
    b.wstr("pic.png").i64(11).u32(2).f32(0.5f).f32(0.25f);
    // One delay for a link with no frames, to show that a stored delay is not applied to an empty
    // set.
    b.wstr("zero.png").i64(12).u32(1).f32(9.0f);
    // The tests are for inequality, not order, so any number other than 1, 2 and 3 yields all five
    // tables.
    if (version != 1) {   // non-image records
        b.u32(1);
        b.wstr("sound.wav").i64(13).u32(1);
        Record(b, 0, "", kBytes, "sound.wav");
    }
    if (version != 1 && version != 2) {   // picture blobs
        b.u32(1);
        b.guid(kGuidText).wstr("mask").u8(1).u32(uint32_t(kBytes.size())).raw(kBytes.data(), kBytes.size()).wstr("m.png");
    }
    if (version != 1 && version != 2 && version != 3) {   // raw frame bytes
        b.u32(1);
        b.wstr("anim.gif").i64(14).u32(2);
        // Each raw frame has a leading integer, a byte count, the bytes and a delay. The second
        // frame has a count of zero, so its delay follows at once.
        b.i32(1).u32(3).bytes({7, 8, 9}).f32(0.1f);
        b.i32(1).u32(0).f32(0.2f);
    }
    return b.data();
}

GUID SampleGuid() {
    GUID g;
    EXPECT_EQ(CLSIDFromString(W(kGuidText), &g), S_OK);
    return g;
}

// Reads a body as the given version and insists that nothing is left over. A table skipped by
// mistake would leave bytes behind even if the tables that were read looked right.
void Load(QS_DocResManager& doc, const std::vector<std::uint8_t>& body, std::uint32_t version) {
    Reader reader(body);
    doc.ReadBody(reader.context(), version);
    EXPECT_EQ(reader.remaining(), 0u) << "the block was not read to its end";
}

TEST(DocumentBlock, EachVersionReadsItsTables) {
    // The stored word and the layout are kept apart because they differ for versions the reader
    // does not know.
    struct Case {
        std::uint32_t stored;   // the version word
        std::uint32_t layout;   // the tables present
        bool nonImage, blobs, raw;
    };
    // Words 0 and 5 are paired with layout 4: an unknown version is read as the fullest layout and
    // is not rejected.
    const Case cases[] = {
        {1, 1, false, false, false}, {2, 2, true, false, false}, {3, 3, true, true, false},
        {4, 4, true, true, true},    {0, 4, true, true, true},   {5, 4, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        QS_DocResManager doc;
        Load(doc, Block(c.layout), c.stored);
        DocResTables& t = doc.Tables();
        // Loading does not mark images for saving, they have to be collected first. Non-image
        // files are put on their save list at once, as the check on filesToSave shows.
        EXPECT_TRUE(t.imageFilesToSave.empty());
        EXPECT_TRUE(t.pictureBlobs.empty());
        EXPECT_EQ(t.filesToSave.size(), c.nonImage ? 1u : 0u);
        EXPECT_EQ(t.embeddedFiles.count({u"sound.wav", 13}), c.nonImage ? 1u : 0u);
        EXPECT_EQ(t.guidTextures.count(GuidKey(SampleGuid())), c.blobs ? 1u : 0u);
        EXPECT_EQ(doc.RawBytes().count({u"anim.gif", 14}), c.raw ? 1u : 0u);
        EXPECT_TRUE(doc.RawBytesToSave().empty());
    }
}

TEST(DocumentBlock, ImageRecordsBecomeTextureSetsAndEmbeddedFiles) {
    QS_DocResManager doc;
    Load(doc, Block(4), 4);
    DocResTables& t = doc.Tables();

    // The lookup throws if the key is absent, so a missing entry fails the test and is not created
    // by the check.
    const TextureSet& pic = t.textureSets.at({u"pic.png", 11});
    EXPECT_EQ(pic.frames.size(), 2u);
    EXPECT_EQ(pic.delays, (std::vector<float>{0.5f, 0.25f}));   // more than one frame: delays applied
    const EmbeddedFileList& files = t.embeddedFiles.at({u"pic.png", 11});
    ASSERT_EQ(files.size(), 2u);
    // The name comes from the record itself, which is why the second record can be called pic2.png
    // under the link pic.png.
    EXPECT_EQ(files.front().Name(), u"pic.png");
    EXPECT_EQ(files.front().Bytes(), kBytes);

    // Zero records: an empty set and an empty list; a single delay is not applied to it.
    const TextureSet& zero = t.textureSets.at({u"zero.png", 12});
    EXPECT_TRUE(zero.frames.empty());
    EXPECT_TRUE(zero.delays.empty());
    EXPECT_TRUE(t.embeddedFiles.at({u"zero.png", 12}).empty());

    const FrameFileList& raw = doc.RawBytes().at({u"anim.gif", 14});
    ASSERT_EQ(raw.size(), 2u);
    EXPECT_EQ(raw.front().size, 3u);
    // The bytes sit behind a pointer, so copying a frame entry to another list can share them.
    EXPECT_EQ(*raw.front().bytes, (std::vector<BYTE>{7, 8, 9}));
    EXPECT_FLOAT_EQ(raw.front().delay, 0.1f);
    EXPECT_EQ(raw.back().size, 0u);
    EXPECT_FLOAT_EQ(raw.back().delay, 0.2f);
}

// Two entries share path and stamp. The second must still be read in full, because Load checks
// that the body is used up, but its record is dropped and "first" stays.
TEST(DocumentBlock, RepeatedKeysKeepTheFirstEntry) {
    ByteBuilder b;
    b.u32(2);
    b.wstr("a.png").i64(1).u32(1);
    Record(b, 0, "", {1}, "first");
    b.wstr("a.png").i64(1).u32(1);
    Record(b, 0, "", {2}, "second");
    b.u32(0);
    QS_DocResManager doc;
    Load(doc, b.data(), 1);
    EXPECT_EQ(doc.Tables().embeddedFiles.at({u"a.png", 1}).front().Name(), u"first");
}

TEST(DocumentBlock, BlobWithUnparsableGuidIsKeptUnderTheNullGuid) {
    ByteBuilder b;
    b.u32(0).u32(0).u32(0);
    // The GUID is stored as text, so it can fail to parse. The rest of the entry is then read as
    // usual and filed under an all-zero GUID.
    b.u32(1).wstr("not a guid").wstr("x").u8(0).u32(0).wstr("x.png");
    b.u32(0);
    QS_DocResManager doc;
    Load(doc, b.data(), 4);
    EXPECT_EQ(doc.Tables().guidTextures.count(GuidKey(GUID{})), 1u);
}

// Each body announces more data than it holds. The reader must report that as its own load error
// for every count and size, not try to allocate or read that much.
TEST(DocumentBlock, DamagedCountsAndSizesAreLoadFailures) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> body;
    };
    // Builds a body from a short lambda, so each case shows only the bytes leading up to the
    // damaged value.
    auto make = [](auto fill) {
        ByteBuilder b;
        fill(b);
        return b.data();
    };
    // The values also probe size arithmetic. For the delay count, 0x40000000 floats of 4 bytes
    // come to 2^32, which wraps to 0 in 32 bits and would pass a check made on the product.
    const Case cases[] = {
        {"entry count", make([](ByteBuilder& b) { b.u32(0x7FFFFFFF); })},
        {"record count", make([](ByteBuilder& b) { b.u32(1).wstr("a").i64(0).u32(0xFFFFFFFF); })},
        {"delay count", make([](ByteBuilder& b) { b.u32(0).u32(1).wstr("a").i64(0).u32(0x40000000).f32(1); })},
        {"raw frame count",
         make([](ByteBuilder& b) { b.u32(0).u32(0).u32(0).u32(0).u32(1).wstr("a").i64(0).u32(0x10000000); })},
        {"raw frame size",
         make([](ByteBuilder& b) { b.u32(0).u32(0).u32(0).u32(0).u32(1).wstr("a").i64(0).u32(1).i32(1).u32(0xFFFFFF00); })},
        {"blob size",
         make([](ByteBuilder& b) { b.u32(0).u32(0).u32(0).u32(1).guid(kGuidText).wstr("n").u8(1).u32(0x7FFFFFFF); })},
        {"cut short", make([](ByteBuilder& b) { b.u32(1).wstr("a").i64(0); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QS_DocResManager doc;
        Reader reader(c.body);
        try {
            doc.ReadBody(reader.context(), 4);
            ADD_FAILURE() << "read without an error";
        } catch (const HResultError& e) {
            EXPECT_EQ(e.code(), ORV_E_MEDIANOTFOUND);
        }
    }
}

TEST(DocumentBlock, EmptyManagerWritesHeaderAndFiveZeroCounts) {
    QS_DocResManager doc;
    QS_IOF_W out;
    IOF_WriteContext context(&out);
    doc.Write(context);
    ByteBuilder expected;
    // The header carries version 4, then come the counts for image records, delays, other files,
    // picture blobs and raw frames.
    expected.block("QS_DocResManager", 4).u32(0).u32(0).u32(0).u32(0).u32(0);
    EXPECT_EQ(out.Bytes(), expected.data());
}

TEST(DocumentBlock, CollectedLinksAreWrittenInTheStoredLayout) {
    QS_DocResManager doc;
    Load(doc, Block(4), 4);
    // Collecting marks a link for saving, and Write then takes its records from what was loaded.
    // Of the two image links loaded, only pic.png is collected, so zero.png is missing from the
    // expected image table.
    doc.CollectImageLink(QS_FileLink3(FileLinkKey(u"pic.png", 11)));
    doc.CollectFileLink(QS_FileLink3(FileLinkKey(u"sound.wav", 13)));
    doc.GetFrameSet(QS_FileLink3(FileLinkKey(u"anim.gif", 14)), D3DX_FILTER_NONE);   // no device: no frames
    doc.CollectImageLink(QS_FileLink3(FileLinkKey(u"unknown.png", 0)));   // nothing stored for it
    doc.CollectImageLink(QS_FileLink3());                                   // empty path: ignored

    QS_IOF_W out;
    IOF_WriteContext context(&out);
    doc.Write(context);

    ByteBuilder e;
    e.block("QS_DocResManager", 4);
    e.u32(2).wstr("pic.png").i64(11).u32(2);
    Record(e, 0, "", kBytes, "pic.png");
    Record(e, 0, "", kBytes, "pic2.png");
    // A link with nothing stored is still written, with a count of zero, so the link itself is not
    // lost.
    e.wstr("unknown.png").i64(0).u32(0);
    e.u32(2);
    e.wstr("pic.png").i64(11).u32(2).f32(0.5f).f32(0.25f);
    // Delays are written as they were loaded, so zero.png keeps its row here although its image
    // link was not collected.
    e.wstr("zero.png").i64(12).u32(1).f32(9.0f);
    // The link was already on the save list from loading, and collecting it again does not write
    // it twice.
    e.u32(1).wstr("sound.wav").i64(13).u32(1);
    Record(e, 0, "", kBytes, "sound.wav");
    // The picture blob as it was read (no device: it made no texture, and nothing replaced it).
    e.u32(1).guid(kGuidText).wstr("mask").u8(1).u32(uint32_t(kBytes.size())).raw(kBytes.data(), kBytes.size()).wstr("m.png");
    e.u32(0);   // the frame set has no frames, so its link was saved as a picture link
    EXPECT_EQ(out.Bytes(), e.data());
    EXPECT_TRUE(doc.RawBytesToSave().empty());
}

TEST(DocumentBlock, PictureBlobsReadAreWrittenBackByteForByte) {
    ByteBuilder b;
    b.block("QS_DocResManager", 4);
    b.u32(0).u32(0).u32(0);
    // The order follows the bytes in memory, where the first GUID field is little-endian. The
    // three begin with 01, 33 and FF, so the middle one precedes 000000FF although its text reads
    // larger.
    b.u32(3);   // in GUID order (bytes in memory); the last one's flag 0 and its empty blob are kept too
    b.guid("{00000001-0000-0000-0000-000000000000}").wstr("first").u8(1).u32(3).bytes({1, 2, 3}).wstr("C:\\a.png");
    b.guid(kGuidText).wstr("").u8(1).u32(uint32_t(kBytes.size())).raw(kBytes.data(), kBytes.size()).wstr("");
    b.guid("{000000FF-0000-0000-0000-000000000000}").wstr("none").u8(0).u32(0).wstr("n.png");
    b.u32(0);
    const std::vector<std::uint8_t> block = b.data();
    QS_DocResManager doc;
    Reader reader(block);
    // The header has to be consumed before the body, and it supplies the version that ReadBody
    // needs.
    ASSERT_EQ(reader.context().ReadBlockHeader(), 4u);
    doc.ReadBody(reader.context(), 4);
    EXPECT_TRUE(doc.Tables().pictureBlobs.empty());
    // The second pass shows that writing does not use up or change the stored blobs.
    for (int pass = 0; pass < 2; ++pass) {
        QS_IOF_W out;
        IOF_WriteContext context(&out);
        doc.Write(context);
        EXPECT_EQ(out.Bytes(), block) << "pass " << pass;
    }
}

TEST(DocumentBlock, LinkWithFrameSetSavesItsRawBytes) {
    QS_DocResManager doc;
    Load(doc, Block(4), 4);
    const FileLinkKey key(u"anim.gif", 14);
    // Indexing creates the frame set. It has delays but no frames, which is enough for the link to
    // count as having one.
    doc.FrameSets()[key].delays = {0.1f, 0.2f};   // a frame set made for the link
    doc.CollectImageLink(QS_FileLink3(key));
    // Collecting copies the frame set's delays into the table that Write uses.
    EXPECT_EQ(doc.Tables().frameDelays.at(key), (std::vector<float>{0.1f, 0.2f}));
    ASSERT_EQ(doc.RawBytesToSave().at(key).size(), 2u);
    // Shared, not duplicated.
    EXPECT_EQ(doc.RawBytesToSave().at(key).front().bytes, doc.RawBytes().at(key).front().bytes);

    QS_IOF_W out;
    IOF_WriteContext context(&out);
    doc.Write(context);
    // A second manager reads the output, so the raw bytes are checked through a full round trip
    // and not only in the save list.
    QS_DocResManager again;
    Reader reader(out.Bytes());
    EXPECT_EQ(reader.context().ReadBlockHeader(), 4u);
    again.ReadBody(reader.context(), 4);
    EXPECT_EQ(*again.RawBytes().at(key).front().bytes, (std::vector<BYTE>{7, 8, 9}));
}

TEST(DocumentBlock, RawBytesReadWithTheSceneAreSavedWithoutAFrameSet) {
    // A scene read and written back unshown makes no frame sets; its raw pictures must
    // still go back with it.
    QS_DocResManager doc;
    Load(doc, Block(4), 4);
    const FileLinkKey key(u"anim.gif", 14);
    ASSERT_FALSE(doc.RawBytes().at(key).empty());
    // Confirms the starting state with count, since indexing the map would create the frame set
    // that this test must do without.
    ASSERT_FALSE(doc.FrameSets().count(key));
    doc.CollectImageLink(QS_FileLink3(key));
    ASSERT_EQ(doc.RawBytesToSave().at(key).size(), 2u);
    EXPECT_EQ(doc.RawBytesToSave().at(key).front().bytes, doc.RawBytes().at(key).front().bytes);
}

TEST(DocumentViews, CurrentDocumentAndDefaultView) {
    // The test needs a clean start: tests run before it in the same process must have left no
    // document current.
    ASSERT_EQ(GetCurrentDocument(), nullptr);
    // Without a document the view information is still readable and holds zeros.
    EXPECT_EQ(GetDocViewInfo().xScale, 0.0f);
    EXPECT_EQ(GetDocViewInfo().pictureWidth, 0);
    {
        QS_DocResManager doc;
        DocResManagerSlot::Set(&doc);
        // ViewInfo gives access to the document's own data, so the change shows through the free
        // function below.
        doc.ViewInfo().pictureWidth = 1024;
        EXPECT_EQ(GetCurrentDocument(), &doc);
        EXPECT_EQ(GetDocViewInfo().pictureWidth, 1024);
        EXPECT_EQ(GetResourceCache(), &doc.Cache());
    }
    // A destroyed manager is no longer current.
    EXPECT_EQ(GetCurrentDocument(), nullptr);
    EXPECT_EQ(GetResourceCache(), nullptr);
}

TEST(DocumentLookups, PlainFilePathIsNotReadAndGuidTablesKeyByGuidOnly) {
    QS_DocResManager doc;
    // The path names a file that is not embedded in the document. The lookup leaves an empty entry
    // for it and does not load from disk.
    const TextureSet& set = doc.GetTextureSet(QS_FileLink3(FileLinkKey(u"/etc/passwd", 1)));
    EXPECT_TRUE(set.frames.empty());
    EXPECT_TRUE(doc.Tables().embeddedFiles.at({u"/etc/passwd", 1}).empty());

    GUID g = SampleGuid();
    doc.GetGuidTexture(GuidKey(g, u"one", true));
    doc.GetGuidTexture(GuidKey(g, u"two", false));
    // The two keys differ in name and flag but share a GUID, so the second lookup finds the first
    // entry.
    EXPECT_EQ(doc.Tables().guidTextures.size(), 1u);
}

TEST(DocumentLookups, MakeImageLinkDelays) {
    QS_DocResManager doc;
    // The link is built from the path: no such file, so stamp 0. A set with a frame is
    // already resolved, so nothing is looked up.
    TextureSet& made = doc.Tables().textureSets[{u"Library.dll", 0}];
    made.frames.resize(1);
    // A delay of zero means none is given, so the list stays empty.
    doc.MakeImageLink(u"Library.dll", 0.0f);
    EXPECT_TRUE(made.delays.empty());
    doc.MakeImageLink(u"Library.dll", 0.5f);
    EXPECT_EQ(made.delays, (std::vector<float>{0.5f}));
    doc.MakeImageLink(u"Library.dll", 0.75f);
    EXPECT_EQ(made.delays, (std::vector<float>{0.75f}));   // exactly one delay is replaced
    // With two delays the set has its own timing, and the 2.0 passed next must leave both values
    // as they are.
    made.delays.push_back(1.0f);
    doc.MakeImageLink(u"Library.dll", 2.0f);
    EXPECT_EQ(made.delays, (std::vector<float>{0.75f, 1.0f}));
}

}  // namespace

namespace {

TEST(DocumentLookups, ImageLinkSetPathGoesThroughTheCurrentDocument) {
    QS_DocResManager doc;
    // SetPath has no document parameter and works through the current one, so the slot must be
    // filled before the call.
    DocResManagerSlot::Set(&doc);
    QS_ImageFileLink link;
    link.SetPath(u"/no/such/dir/new.png", nullptr);
    EXPECT_EQ(link.Key(), FileLinkKey(u"/no/such/dir/new.png", 0));
    // Setting the path already looks the link up, which leaves an entry in both tables even though
    // the file does not exist.
    EXPECT_EQ(doc.Tables().textureSets.count(link.Key()), 1u);
    EXPECT_EQ(doc.Tables().embeddedFiles.count(link.Key()), 1u);
    DocResManagerSlot::Set(nullptr);
}

}  // namespace
