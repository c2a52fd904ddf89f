// File links: their parts, their values as keys, the picture link's undo history and
// the stored forms.
#include <gtest/gtest.h>

#include <map>

#include "core/stream/memory_writer.h"
#include "scene/links/file_link.h"
#include "tests/scene/scene_test_util.h"

namespace {

using scene_test::Reader;

class CountingObserver : public MediaControl {
public:
    void OnChanged(MediaControl* source) override {
        ++calls;
        lastSource = source;
    }
    int calls = 0;
    MediaControl* lastSource = nullptr;
};

TEST(FileLink, ExtensionAndFileName) {
    QS_FileLink3 upper(7, u"C:\\Scenes\\Pics\\Sunset.PNG");
    EXPECT_EQ(upper.GetExtension(), u".png");
    EXPECT_EQ(upper.GetFileName(), u"Sunset.PNG");
    QS_FileLink3 library(5, u"Parvenna.dll");
    EXPECT_EQ(library.GetExtension(), u".dll");
    EXPECT_EQ(library.GetFileName(), u"");
    EXPECT_TRUE(library.IsLibraryLink());
    QS_FileLink3 empty;
    EXPECT_EQ(empty.GetExtension(), u"");
    EXPECT_FALSE(empty.IsLibraryLink());
}

TEST(FileLink, ValuesAsKeys) {
    // Sign extension of the id, and a link read from the stream equal to one built.
    QS_FileLink3 negative(-2, u"Lib.dll");
    EXPECT_EQ(negative.Stamp(), -2);
    ByteBuilder b;
    b.wstr("Parvenna.dll").i64(62);
    Reader reader(b.data());
    QS_FileLink3 read;
    ReadFileLink(reader.context(), read);
    EXPECT_EQ(read.Key(), QS_FileLink3(62, u"Parvenna.dll").Key());

    // Records without ids get consecutive counter stamps, so they never share a key.
    EmbeddedFileRecord unnamed(u"old.bmp");
    QS_FileLink3 first(unnamed), second(unnamed);
    EXPECT_EQ(first.Path(), u"old.bmp");
    EXPECT_EQ(second.Stamp(), first.Stamp() + 1);
    QS_FileLink3 fromId(EmbeddedFileRecord(9, u"Lib.dll"));
    EXPECT_EQ(fromId.Key(), FileLinkKey(u"Lib.dll", 9));

    // Paths by code unit with a prefix first, then stamps as signed numbers.
    std::map<FileLinkKey, int> m{{{u"ab", 0}, 3}, {{u"a", 5}, 2}, {{u"a", -1}, 1}, {{u"\u00e9", 0}, 4}};
    int expected = 1;
    for (const auto& [key, order] : m) EXPECT_EQ(order, expected++);
}

TEST(FileLink, CopiesHaveNoObservers) {
    QS_FileLink3 link(3, u"a.dll");
    CountingObserver observer;
    link.AddControl(&observer);
    QS_FileLink3 copy(link);
    EXPECT_EQ(copy.ControlCount(), 0u);
    link.RemoveControl(&observer);
}

TEST(ImageLinkUndo, HistoryKeepsTwentyAndDropsUndoneSteps) {
    QS_ImageFileLink link(1, u"a.dll");
    auto& undo = link.Undo();
    for (int i = 2; i <= 22; ++i) {
        undo.RecordUndoStep();
        link.AssignValue(u"a.dll", i);
        link.NotifyChanged(nullptr);
    }
    EXPECT_EQ(undo.History().size(), 20u);
    EXPECT_EQ(undo.Kept().stamp, 22);

    CountingObserver observer;
    link.AddControl(&observer);
    undo.Undo();
    EXPECT_EQ(link.Stamp(), 21);
    EXPECT_EQ(observer.lastSource, &undo);
    undo.RecordUndoStep();   // the undone step (22) is dropped
    undo.Redo();             // nothing newer: rewrites and notifies all the same
    EXPECT_EQ(link.Stamp(), 21);
    EXPECT_EQ(observer.calls, 2);
    link.RemoveControl(&observer);
}

TEST(ImageLinkUndo, UndoOnEmptyHistoryStillNotifies) {
    QS_ImageFileLink link(4, u"b.dll");
    CountingObserver observer;
    link.AddControl(&observer);
    link.Undo().Undo();
    EXPECT_EQ(observer.calls, 1);
    EXPECT_EQ(link.Key(), FileLinkKey(u"b.dll", 4));
    link.RemoveControl(&observer);
}

TEST(ImageLink, SetPathIgnoresEmptyPathAndNotifiesWithTheSource) {
    QS_ImageFileLink link(4, u"b.dll");
    CountingObserver observer, source;
    link.AddControl(&observer);
    link.SetPath(u"", &source);
    link.Nudge(0, nullptr);
    EXPECT_EQ(observer.calls, 0);
    link.SetPath(u"/no/such/picture.png", &source);   // no document: the link's own value
    EXPECT_EQ(link.Key(), FileLinkKey(u"/no/such/picture.png", 0));
    EXPECT_EQ(observer.lastSource, &source);
    EXPECT_EQ(link.Undo().Kept(), link.Key());
    link.RemoveControl(&observer);
}

TEST(NamedFileLink, StoredVersions) {
    // Version 0: no columns, rows, path or stamp; path and stamp from the first link.
    ByteBuilder v0;
    v0.wstr("set").u32(2).wstr("a.dll").i64(5).wstr("b.dll").i64(6).u32(0);
    QS_NamedFileLinkData data;
    data.columns = 3;
    data.rows = 4;
    Reader r0(v0.data());
    ReadNamedFileLinkData(r0.context(), data);
    EXPECT_EQ(r0.remaining(), 0u);
    EXPECT_EQ(data.links.size(), 2u);
    EXPECT_EQ(data.columns, 3u);
    EXPECT_EQ(data.rows, 4u);
    EXPECT_EQ(data.path, u"a.dll");
    EXPECT_EQ(data.stamp, 5);
    EXPECT_EQ(data.formatVersion, 2);   // the read version is not kept

    // Version 2 carries everything; the writer's form reads back the same.
    ByteBuilder v2;
    v2.wstr("grid").u32(1).wstr("c.dll").i64(7).u32(2).u32(8).u32(2).wstr("own.dll").i64(-3);
    QS_NamedFileLinkData full;
    Reader r2(v2.data());
    ReadNamedFileLinkData(r2.context(), full);
    EXPECT_EQ(full.columns, 8u);
    EXPECT_EQ(full.rows, 2u);
    EXPECT_EQ(full.path, u"own.dll");
    EXPECT_EQ(full.stamp, -3);
    QS_IOF_W out;
    IOF_WriteContext w(&out);
    WriteNamedFileLinkData(w, full);
    EXPECT_EQ(out.Bytes(), v2.data());
}

TEST(NamedFileLink, HugeLinkCountIsALoadFailure) {
    ByteBuilder b;
    b.wstr("set").u32(0x20000000).wstr("a.dll").i64(5);
    QS_NamedFileLinkData data;
    Reader reader(b.data());
    EXPECT_THROW(ReadNamedFileLinkData(reader.context(), data), HResultError);
}

}  // namespace
