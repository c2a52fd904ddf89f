/*
 * Checks the stored form of files and byte blobs kept inside a stream, and the in-memory objects
 * that hold them. A record is read as id, library name, byte count, bytes and file name; a blob
 * has just the last three. Announced sizes are compared with the data present, so broken input
 * ends in an error. The rest covers naming, copying, path splitting and loading a picture by its
 * resource number.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/stream/io_context.h"
#include "core/stream/memory_writer.h"
#include "stream_test_util.h"
#include "support/byte_builder.h"

TEST(EmbeddedFile, RecordWithNothingStoredKeepsItsLibraryName) {
    // Four bytes each for the id, the empty library name, the size and the empty file name make
    // 16. The stored id replaces the 1, but an empty library name does not replace the one given
    // to the constructor.
    FixtureReader r(ByteBuilder().u32(5).bytes({0xFF, 0xFE, 0xFF, 0}).u32(0).bytes({0xFF, 0xFE, 0xFF, 0}).data());
    EmbeddedFileRecord record(1, u"Parvenna.dll");
    r.context().Stream().ReadEmbeddedFile(&record);
    EXPECT_EQ(r.consumed(), 16u);
    EXPECT_EQ(record.Id(), 5u);
    EXPECT_EQ(record.Library(), u"Parvenna.dll");
    EXPECT_FALSE(record.HasData());
    EXPECT_EQ(record.Name(), u"");
}

TEST(EmbeddedFile, RecordWithBytesAndNames) {
    const auto bytes = ByteBuilder().u32(0x10065).wstr("lib.dll").u32(3).bytes({1, 2, 3}).wstr("pic.png").data();
    FixtureReader r(bytes);
    const EmbeddedFileRecord record = r.context().ReadEmbeddedFile();
    EXPECT_EQ(r.consumed(), bytes.size());
    // The full id is kept, and 0x10065 & 0xFFFF = 0x65 is what the resource lookup uses.
    EXPECT_EQ(record.Id(), 0x10065u);
    EXPECT_EQ(record.ResourceNumber(), 0x65);  // resources are looked up by the low 16 bits
    EXPECT_EQ(record.Library(), u"lib.dll");
    EXPECT_EQ(record.Bytes(), (std::vector<BYTE>{1, 2, 3}));
    EXPECT_EQ(record.Name(), u"pic.png");

    QS_IOF_W w;
    w.WriteEmbeddedFile(&record);
    EXPECT_EQ(w.Bytes(), bytes);
    ExpectEveryPrefixFailsCleanly(bytes, [](IOF_ReadContext& c) { c.ReadEmbeddedFile(); });
}

TEST(EmbeddedFile, BlobOfThreeBytesWithAOneUnitName) {
    FixtureReader r(ByteBuilder().u32(3).bytes({7, 8, 9}).wstr("a").data());
    NamedBlob blob;
    r.context().Stream().ReadNamedBlob(&blob);
    // Four bytes of size, three of data, then three marker bytes, one length byte and one two-byte
    // character: 13.
    EXPECT_EQ(r.consumed(), 13u);
    EXPECT_EQ(blob.Size(), 3u);
    EXPECT_EQ(blob.Name(), u"a");
}

TEST(EmbeddedFile, BlobLargerThanTheDataFails) {
    // The announced size is close to 2^32 with two bytes behind it. It has to be compared with
    // what is left before memory is requested, and adding it to a 32-bit position would wrap.
    FixtureReader r(ByteBuilder().u32(0xFFFFFFF0).bytes({1, 2}).data());
    NamedBlob blob;
    EXPECT_THROW(r.context().Stream().ReadNamedBlob(&blob), HResultError);
}

TEST(EmbeddedFile, SetNameDropsBytesOnlyForAnotherName) {
    NamedBlob blob;
    blob.SetName(u"x.mp3");
    const BYTE data[] = {1, 2};
    blob.SetData(data, 2);
    // The same name again keeps the two bytes. A different one drops them, since they belong to
    // the earlier name; the comparison uses the whole path, not the last part.
    blob.SetName(u"x.mp3");
    EXPECT_EQ(blob.Size(), 2u);
    blob.SetName(u"/tmp/x.mp3");
    EXPECT_EQ(blob.Size(), 0u);
    EXPECT_EQ(blob.Name(), u"/tmp/x.mp3");
}

TEST(EmbeddedFile, CopiesNeverShareBytes) {
    NamedBlob a;
    const BYTE data[] = {1, 2, 3};
    a.SetData(data, 3);
    NamedBlob b = a;
    // Shrinking a to one byte must not reach b, which keeps its three bytes in a buffer of its
    // own.
    a.SetData(data, 1);
    EXPECT_EQ(b.Size(), 3u);
    EXPECT_NE(a.Data(), b.Data());
}

TEST(EmbeddedFile, FileNameFromPathSplitsAtTheLastBackslashOnly) {
    // A path without a backslash gives an empty name, not the whole path, and a forward slash
    // counts as an ordinary character.
    const std::pair<WString, WString> cases[] = {
        {u"C:\\dir\\sound.mp3", u"sound.mp3"},
        {u"sound.mp3", u""},
        {u"C:\\dir\\", u""},
        {u"C:/dir/sound.mp3", u""},
        {u"a\\b/c.wav", u"b/c.wav"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(FileNameFromPath(path), name) << WideToUtf8(path);
}

TEST(EmbeddedFile, EmbeddedFileListCountIsChecked) {
    // A thousand records are announced with four bytes behind them, so the count cannot be true.
    FixtureReader r(ByteBuilder().u32(1000).u32(0).data());
    std::list<EmbeddedFileRecord> files;
    EXPECT_THROW(r.context().ReadEmbeddedFileList(files), HResultError);
}

TEST(EmbeddedFile, LibraryThatIsNotThereFallsBackToTheProgramsOwnPictures) {
    EmbeddedFileRecord splash(0x10005, u"NoSuchLibrary.dll");  // looked up by the low 16 bits: 5
    ASSERT_TRUE(splash.LoadFromLibrary());
    ASSERT_GT(splash.Size(), 8u);
    EXPECT_EQ(std::memcmp(splash.Data(), "\x89PNG", 4), 0);

    // No picture has this number, so the fallback finds nothing either and the record stays empty.
    EmbeddedFileRecord missing(60000, u"NoSuchLibrary.dll");
    EXPECT_FALSE(missing.LoadFromLibrary());
    EXPECT_FALSE(missing.HasData());
}
