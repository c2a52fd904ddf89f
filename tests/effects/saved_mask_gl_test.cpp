// A scene whose shader effect has a mask stored in the document: read and written
// again, before and after its slide is prepared, it gives the same bytes; a mask that
// an effect replaced is written as a picture that loads back.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <algorithm>

#include "core/stream/memory_writer.h"
#include "effects/waterfall.h"
#include "gl_fixture.h"
#include "scene/loader/scene_loader.h"
#include "support/byte_builder.h"

namespace {

using fx_test::LightTest;

constexpr const char* kMaskGuid = "{5A1E0C42-1B7D-4E2A-9C33-0D8F6B2E7A11}";

std::vector<std::uint8_t> SolidPng(int w, int h, std::uint32_t argb) {
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < w * h; ++i)
        rgba.insert(rgba.end(), {std::uint8_t(argb >> 16), std::uint8_t(argb >> 8), std::uint8_t(argb),
                                 std::uint8_t(argb >> 24)});
    std::vector<std::uint8_t> out;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* v = static_cast<std::vector<std::uint8_t>*>(context);
            v->insert(v->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
        },
        &out, w, h, 4, rgba.data(), w * 4);
    return out;
}

// The header, a show of one slide with a waterfall whose mask key is kMaskGuid (written
// by the classes' own writers), and the document block: the link tables those writers
// collected, then the picture table laid out by hand, holding the mask.
struct StoredScene {
    std::vector<BYTE> bytes;
    std::vector<BYTE> pictureTable;   // the document's last two tables: pictures, raw bytes
};

bool EndsWith(const std::vector<BYTE>& bytes, const std::vector<BYTE>& tail) {
    return bytes.size() >= tail.size() && std::equal(tail.begin(), tail.end(), bytes.end() - std::ptrdiff_t(tail.size()));
}

StoredScene SceneWithMask(const std::vector<std::uint8_t>& maskPng) {
    QS_DocResManager scratch;
    KZI_DocResManager* previous = DocResManagerSlot::Get();
    DocResManagerSlot::Set(&scratch);
    QS_SlideShow_Light show;
    show.slides.emplace_back(new QS_SlideContainer());
    auto* fx = new QS_WaterfallFX();
    GUID g{};
    EXPECT_EQ(CLSIDFromString(W(kMaskGuid), &g), S_OK);
    fx->identity = GuidKey(g, WString(), true);
    // A stored item identity, so that making the run-time object does not give it a new one.
    static_cast<KZI_RenderObjData*>(fx)->identity = GUID{0x11, 0x22, 0x33, {4, 5, 6, 7, 8, 9, 10, 11}};
    show.slides[0]->settingsA.emplace_back(fx);
    std::vector<BYTE> scene = WriteSceneToMemory(show, scratch);
    DocResManagerSlot::Set(previous);

    // The scratch document had no pictures and no raw bytes: its block ends in two zero counts.
    scene.resize(scene.size() - 8);
    ByteBuilder doc;
    doc.u32(1).guid(kMaskGuid).wstr("").u8(1).u32(std::uint32_t(maskPng.size())).raw(maskPng.data(), maskPng.size());
    doc.wstr("C:\\masks\\fall.png");
    doc.u32(0);
    const auto block = doc.data();
    scene.insert(scene.end(), block.begin(), block.end());
    return {scene, block};
}

std::vector<BYTE> Rewrite(QS_SlideShow_Light& show, QS_DocResManager& doc) {
    return WriteSceneToMemory(show, doc);
}

// Where two streams part, for a readable failure.
std::string FirstDifference(const std::vector<BYTE>& a, const std::vector<BYTE>& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    if (i == a.size() && i == b.size()) return "same";
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at " +
           std::to_string(i);
}

std::uint32_t Texel(IDirect3DTexture9* texture, UINT x, UINT y) {
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) return 0;
    const std::uint32_t v =
        *reinterpret_cast<const std::uint32_t*>(static_cast<const BYTE*>(locked.pBits) + y * UINT(locked.Pitch) + x * 4);
    texture->UnlockRect(0);
    return v;
}

}  // namespace

TEST_F(LightTest, AStoredMaskIsWrittenBackAsItWasRead) {
    const StoredScene stored = SceneWithMask(SolidPng(8, 8, 0xFF40C020));
    const std::vector<BYTE>& scene = stored.bytes;
    std::unique_ptr<QS_DocResManager> doc;
    std::unique_ptr<QS_SlideShow_Light> show(LoadSceneFromMemory(scene.data(), scene.size(), &doc));
    ASSERT_TRUE(show && doc);
    EXPECT_EQ(FirstDifference(Rewrite(*show, *doc), scene), "same") << "settings objects as read";

    show->PrepareSlides();
    ASSERT_EQ(show->slides[0]->layerA.size(), 1u);
    QS_FX_Constructor* effect = static_cast<QS_BrushObj*>(show->slides[0]->layerA[0].get())->Effect();
    ASSERT_TRUE(effect->maskTexture);
    EXPECT_EQ(Texel(effect->maskTexture.Get(), 3, 3), 0xFF40C020u);
    // Prepared, the items have looked up their library pictures and effects, which the
    // link tables now carry; the picture table is still the one read.
    EXPECT_TRUE(EndsWith(Rewrite(*show, *doc), stored.pictureTable)) << "run-time clones holding the stored mask";

    // An effect given another mask: the document gets its 512 x 512 copy, written as a
    // picture that a new load turns back into that mask.
    IDirect3DTexture9* made = nullptr;
    ASSERT_EQ(dev()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &made, nullptr), D3D_OK);
    auto other = ComPtr<IDirect3DTexture9>::Attach(made);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(other->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 4; ++x)
            reinterpret_cast<std::uint32_t*>(static_cast<BYTE*>(locked.pBits) + y * UINT(locked.Pitch))[x] = 0x80102030u;
    other->UnlockRect(0);
    effect->SetMaskTexture(&other);
    const std::vector<BYTE> changed = Rewrite(*show, *doc);
    EXPECT_NE(changed, scene);

    std::unique_ptr<QS_DocResManager> doc2;
    std::unique_ptr<QS_SlideShow_Light> show2(LoadSceneFromMemory(changed.data(), changed.size(), &doc2));
    ASSERT_TRUE(show2 && doc2);
    GUID g{};
    ASSERT_EQ(CLSIDFromString(W(kMaskGuid), &g), S_OK);
    ComPtr<IDirect3DTexture9>& loaded = doc2->GetGuidTexture(GuidKey(g));
    ASSERT_TRUE(loaded);
    D3DSURFACE_DESC desc{};
    loaded->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 512u);
    EXPECT_EQ(Texel(loaded.Get(), 100, 200), 0x80102030u);
    // Read and written again, that scene too stays as it is.
    EXPECT_EQ(FirstDifference(Rewrite(*show2, *doc2), changed), "same");
    show2.reset();
    show.reset();
}
