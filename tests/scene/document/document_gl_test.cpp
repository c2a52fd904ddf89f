// The document on a headless device: pictures carried by the scene, the lookups of
// library links, frame lists from a library, meshes, effects and render targets.
#include <gtest/gtest.h>

#include "scene/document/doc_res_manager.h"
#include "tests/scene/scene_test_util.h"

namespace {

using scene_test::Near;
using scene_test::FixtureDll;
using scene_test::Png;
using scene_test::Reader;
using scene_test::Record;

// LoadScene stores the mask picture under this GUID and the tests parse the same text to look it
// up, so both sides must share it.
constexpr const char* kGuidText = "{0A0B0C0D-0E0F-1011-1213-141516171819}";
constexpr const char* kEffect =
    "float4 PS() : COLOR { return float4(0, 1, 0, 1); }\n"
    "technique T { pass P0 { PixelShader = compile ps_2_0 PS(); } }\n";

class DocumentTest : public scene_test::SceneDeviceTest {
protected:
    // The base runs first because the manager creates device objects. TearDown goes the other way
    // and drops the manager, with the textures it holds, before the base ends.
    void SetUp() override {
        SceneDeviceTest::SetUp();
        doc_ = std::make_unique<QS_DocResManager>();
        DocResManagerSlot::Set(doc_.get());
    }
    void TearDown() override {
        doc_.reset();
        SceneDeviceTest::TearDown();
    }

    // Writes a document body field by field and lets ReadBody parse it. The fields carry no tags,
    // so their order and widths must match what ReadBody consumes; one field too few shifts all
    // that follow.
    void LoadScene() {
        // Different sizes and colours let a lookup show which of the two pictures came back.
        const auto red = Png(6, 3, 0xFFFF0000), blue = Png(2, 2, 0xFF0000FF);
        ByteBuilder b;
        b.u32(1).wstr("C:\\pics\\red.png").i64(100).u32(1);
        Record(b, 0, "", red, "red.png");
        // An empty table is still a count of 0 in the stream; without it the effect's count would
        // be read in its place.
        b.u32(0);
        b.u32(1).wstr("C:\\fx\\green.fx").i64(200).u32(1);
        // The range stops at strlen, so the stored source has no terminating zero.
        Record(b, 0, "", std::vector<std::uint8_t>(kEffect, kEffect + std::strlen(kEffect)), "green.fx");
        b.u32(1).guid(kGuidText).wstr("mask").u8(1).u32(uint32_t(blue.size())).raw(blue.data(), blue.size()).wstr("m.png");
        b.u32(1).wstr("C:\\pics\\anim.gif").i64(300).u32(2);
        b.i32(1).u32(uint32_t(red.size())).raw(red.data(), red.size()).f32(0.2f);
        b.i32(1).u32(uint32_t(blue.size())).raw(blue.data(), blue.size()).f32(0.3f);
        Reader reader(b.data());
        doc_->ReadBody(reader.context(), 4);
    }

    std::unique_ptr<QS_DocResManager> doc_;
};

TEST_F(DocumentTest, PicturesCarriedByTheSceneAreDecodedAtLoad) {
    LoadScene();
    const TextureSet& set = doc_->GetTextureSet(QS_FileLink3(FileLinkKey(u"C:\\pics\\red.png", 100)));
    ASSERT_EQ(set.frames.size(), 1u);
    ASSERT_TRUE(set.frames[0]);
    EXPECT_EQ(set.width, 6u);
    EXPECT_EQ(set.height, 3u);
    EXPECT_TRUE(Near(TexturePixel(set.frames[0].Get(), 0, 0), 0xFFFF0000));

    GUID g;
    CLSIDFromString(W(kGuidText), &g);
    // The item was stored under the name "mask", yet the GUID alone finds it.
    ComPtr<IDirect3DTexture9>& mask = doc_->GetGuidTexture(GuidKey(g));
    ASSERT_TRUE(mask);
    EXPECT_TRUE(Near(TexturePixel(mask.Get(), 0, 0), 0xFF0000FF));

    // Raw frame bytes become a frame set with the stored delays.
    FrameSet& frames = doc_->GetFrameSet(QS_FileLink3(FileLinkKey(u"C:\\pics\\anim.gif", 300)), D3DX_FILTER_NONE);
    ASSERT_EQ(frames.frames.size(), 2u);
    EXPECT_EQ(frames.delays, (std::vector<float>{0.2f, 0.3f}));
}

TEST_F(DocumentTest, RenderTargetStartsFromTheItemsStoredPicture) {
    LoadScene();
    GUID g;
    CLSIDFromString(W(kGuidText), &g);
    RenderTargetPair& pair = doc_->GetRenderTarget(GuidKey(g, u"other name", false));
    EXPECT_EQ(pair.Width(), 512u);
    ASSERT_TRUE(pair.Current());
    // The stored picture is 2 x 2 and the target 512 wide, so blue at 300, 300 shows that the
    // picture is stretched over the target and not copied into a corner.
    EXPECT_TRUE(Near(TexturePixel(pair.Current().Get(), 300, 300), 0xFF0000FF));
    EXPECT_EQ(&doc_->GetRenderTarget(GuidKey(g)), &pair);   // one pair per GUID

    GUID fresh;
    CoCreateGuid(&fresh);
    // A GUID without a stored picture still gets a usable pair of the same size.
    RenderTargetPair& empty = doc_->GetRenderTarget(GuidKey(fresh));
    EXPECT_TRUE(empty.Current());
    EXPECT_EQ(empty.Height(), 512u);
}

TEST_F(DocumentTest, LibraryLinks) {
    const WString libA = Utf8ToWide(FixtureDll("scene_lib_a.dll"));
    // A library that cannot be opened: one frame without texture, 800 x 600, not tried again.
    TextureSet& missing = doc_->GetTextureSet(QS_FileLink3(9, u"NoSuchLibrary.dll"));
    ASSERT_EQ(missing.frames.size(), 1u);
    EXPECT_FALSE(missing.frames[0]);
    EXPECT_EQ(missing.width, 800u);
    // Height over width: 600 / 800 = 0.75.
    EXPECT_FLOAT_EQ(missing.aspect, 0.75f);
    EXPECT_EQ(&doc_->GetTextureSet(QS_FileLink3(9, u"NoSuchLibrary.dll")), &missing);

    // Number 9 failed above under another library name, so that failure must not be remembered for
    // the number alone.
    TextureSet& red = doc_->GetTextureSet(QS_FileLink3(9, libA));
    ASSERT_EQ(red.frames.size(), 1u);
    EXPECT_TRUE(red.frames[0]);
    EXPECT_EQ(red.width, 2u);

    // A frame list stored in the library: delays and records.
    TextureSet& list = doc_->GetLibraryTextureSet(QS_FileLink3(12, libA));
    ASSERT_EQ(list.frames.size(), 2u);
    EXPECT_EQ(list.delays, (std::vector<float>{0.25f, 0.75f}));
    EXPECT_TRUE(Near(TexturePixel(list.frames[0].Get(), 0, 0), 0xFF00FF00));
    EXPECT_TRUE(Near(TexturePixel(list.frames[1].Get(), 0, 0), 0xFFFFFFFF));
    // A damaged list, and a plain picture read as a list, give empty sets.
    EXPECT_TRUE(doc_->GetLibraryTextureSet(QS_FileLink3(11, libA)).frames.empty());
    EXPECT_TRUE(doc_->GetLibraryTextureSet(QS_FileLink3(9, Utf8ToWide(FixtureDll("scene_lib_b.dll")))).frames.empty());

    MeshData& mesh = doc_->GetMesh(QS_FileLink3(7, libA), 32);
    EXPECT_EQ(mesh.vertexCount, 3u);
    // Number 7 exists in both libraries, with 3 and with 4 vertices, so the lookup has to tell
    // them apart by library name too.
    EXPECT_EQ(doc_->GetMesh(QS_FileLink3(7, Utf8ToWide(FixtureDll("scene_lib_b.dll"))), 32).vertexCount, 4u);

    // A link of its own (same resource number): its record fetches the bytes.
    EmbeddedFileRecord* record = doc_->GetFileRecord(QS_FileLink3(0x10009, libA));
    // The low 16 bits of 0x10009 are 9, which gives the same resource as above, but as a link it
    // is new, so nothing loaded before can answer for it.
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->HasData());
    EXPECT_EQ(doc_->GetFileRecord(QS_FileLink3(FileLinkKey(u"C:\\sounds\\a.wav", 5))), nullptr);

    // Library frame bytes for a frame set.
    FrameSet& frames = doc_->GetFrameSet(QS_FileLink3(9, libA), D3DX_DEFAULT);
    EXPECT_EQ(frames.frames.size(), 1u);
    // The call returns a reference, so an unknown file has to answer with an empty set.
    EXPECT_TRUE(doc_->GetFrameSet(QS_FileLink3(FileLinkKey(u"C:\\x\\y.gif", 1)), D3DX_DEFAULT).frames.empty());
}

TEST_F(DocumentTest, EffectsCompileFromTheStoredRecord) {
    LoadScene();
    const QS_FileLink3 link(FileLinkKey(u"C:\\fx\\green.fx", 200));
    ComPtr<ID3DXEffect> effect = doc_->GetEffect(link);
    ASSERT_TRUE(effect);
    // Both callers share one effect object, so a parameter set through one is seen by the other.
    EXPECT_EQ(doc_->GetEffect(link).Get(), effect.Get());
    EXPECT_FALSE(doc_->GetEffect(QS_FileLink3(FileLinkKey(u"C:\\fx\\missing.fx", 1))));
}

TEST_F(DocumentTest, OldFormatPicturesRegisterThemselves) {
    const auto png = Png(4, 2, 0xFF00FF00);
    EmbeddedFileRecord record(u"old.png");
    record.SetData(png.data(), png.size());
    QS_ImageFileLink link = doc_->AddImageFile(record);
    const TextureSet& set = doc_->GetTextureSet(link);
    ASSERT_EQ(set.frames.size(), 1u);
    EXPECT_TRUE(set.frames[0]);
    EXPECT_EQ(doc_->Tables().embeddedFiles.at(link.Key()).size(), 1u);

    // The same record serves as both frames; the list of delays runs parallel to the list of
    // frames.
    EmbeddedFileList frames{record, record};
    QS_ImageFileLink animated = doc_->AddFrameImageFiles(frames, {0.1f, 0.2f});
    const TextureSet& anim = doc_->GetTextureSet(animated);
    EXPECT_EQ(anim.frames.size(), 2u);
    EXPECT_EQ(anim.delays.size(), 2u);
    EXPECT_NE(animated.Key(), link.Key());   // records without ids never share a link
}

}  // namespace
