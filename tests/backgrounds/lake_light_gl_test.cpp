// The lake light on the headless device: its layout, the mirrored band read back as
// pixels (the picture above the horizon, upside down, rippled by a turning bump matrix),
// the bump map it builds and the ones a scene gives it, and a device reset while it plays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "background_gl_fixture.h"
#include "backgrounds/lake_light.h"
#include "support/byte_builder.h"
#include "support/stream_fixture.h"
#include "tests/platform/d3dx/picture_bytes.h"

using namespace bg_test;

namespace {

// Horizontal stripes, top to bottom: red to row 64, green to 112, blue to 160, then white.
constexpr std::uint32_t kRed = 0xC02020, kGreen = 0x20C020, kBlue = 0x2020C0, kWhite = 0xFFFFFF;

std::vector<BYTE> StripesBmp() {
    std::vector<BYTE> b = fx_test::SolidBmp(256, 256, kWhite);
    const int row = 256 * 3;
    for (int y = 0; y < 160; ++y) {
        const std::uint32_t c = y < 64 ? kRed : y < 112 ? kGreen : kBlue;
        BYTE* p = &b[54 + size_t(255 - y) * row];   // bottom-up rows
        for (int x = 0; x < 256; ++x, p += 3) p[0] = BYTE(c), p[1] = BYTE(c >> 8), p[2] = BYTE(c >> 16);
    }
    return b;
}

bool Dumping() { return std::getenv("ORVESSA_DUMP_FRAMES") != nullptr; }

// A blend of the picture's colour with the water colour (0x008040) at alpha a.
std::uint32_t Tinted(std::uint32_t c, float a) {
    auto mix = [&](int s, int water) { return std::uint32_t(float((c >> s) & 0xFF) * (1 - a) + float(water) * a); };
    return mix(16, 0x00) << 16 | mix(8, 0x80) << 8 | mix(0, 0x40);
}

class LakeTest : public BackgroundTest {
protected:
    // A managed texture of one texel value repeated (two bytes for V8U8, four otherwise).
    ComPtr<IDirect3DTexture9> Filled(UINT w, UINT h, D3DFORMAT format, std::uint32_t texel) {
        ComPtr<IDirect3DTexture9> t;
        EXPECT_EQ(dev()->CreateTexture(w, h, 1, 0, format, D3DPOOL_MANAGED, t.ReleaseAndGetAddressOf(), nullptr),
                  D3D_OK);
        D3DLOCKED_RECT lr{};
        if (!t || FAILED(t->LockRect(0, &lr, nullptr, 0))) return t;
        const UINT size = format == D3DFMT_V8U8 ? 2 : 4;
        for (UINT y = 0; y < h; ++y)
            for (UINT x = 0; x < w; ++x)
                std::memcpy(static_cast<BYTE*>(lr.pBits) + std::ptrdiff_t(y) * lr.Pitch + x * size, &texel, size);
        t->UnlockRect(0);
        return t;
    }
    // The (u, v) of every texel of a V8U8 map's level 0, row by row.
    static std::vector<std::pair<int, int>> Offsets(IDirect3DTexture9* t, UINT* w = nullptr, UINT* h = nullptr) {
        std::vector<std::pair<int, int>> out;
        D3DSURFACE_DESC desc{};
        D3DLOCKED_RECT lr{};
        if (!t || FAILED(t->GetLevelDesc(0, &desc)) || desc.Format != D3DFMT_V8U8) return out;
        if (FAILED(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY))) return out;
        for (UINT y = 0; y < desc.Height; ++y)
            for (UINT x = 0; x < desc.Width; ++x) {
                const auto* p = static_cast<const signed char*>(lr.pBits) + std::ptrdiff_t(y) * lr.Pitch + 2 * x;
                out.emplace_back(p[0], p[1]);
            }
        t->UnlockRect(0);
        if (w) *w = desc.Width;
        if (h) *h = desc.Height;
        return out;
    }
    FakeLake2D* FlatLake() {
        auto* lake = new FakeLake2D();
        document_->GetGuidTexture(lake->identity) = Filled(8, 8, D3DFMT_V8U8, 0);
        return lake;
    }
};

}  // namespace

// Defaults on the 256 x 256 picture: the lake from the horizon at y = 160 to the bottom,
// mirroring the band 64..160; the band quad 7 units above the horizon; tint alpha 0.248
// at the bottom and 0.10416 at the horizon; horizon raw 0 gives the lower half.
TEST_F(LakeTest, LayoutOfTheLakeTheTintAndTheBand) {
    for (const auto& [raw, top, farV] : {std::tuple{25u, 160.0f, 0.25f}, std::tuple{0u, 128.0f, 0.0f}}) {
        SCOPED_TRACE(raw);
        auto* lake = FlatLake();
        lake->horizon.Set(raw);
        UseLight(lake, StripesBmp());
        const LakeVertex* v = lake->LakeMesh().LockVertices();
        ASSERT_TRUE(v);
        const float expect[6][6] = {{0, top, 0.01f, 0.01f, 0, 1 - lake->LakeFraction()},
                                    {0, 256, 0.01f, 1, 0, farV},
                                    {256, 256, 1, 1, 1, farV},
                                    {0, top, 0.01f, 0.01f, 0, 1 - lake->LakeFraction()},
                                    {256, 256, 1, 1, 1, farV},
                                    {256, top, 1, 0.01f, 1, 1 - lake->LakeFraction()}};
        for (int i = 0; i < 6; ++i) {
            EXPECT_FLOAT_EQ(v[i].x, expect[i][0]) << i;
            EXPECT_FLOAT_EQ(v[i].y, expect[i][1]) << i;
            EXPECT_FLOAT_EQ(v[i].bu, expect[i][2]) << i;
            EXPECT_FLOAT_EQ(v[i].bv, expect[i][3]) << i;
            EXPECT_FLOAT_EQ(v[i].pu, expect[i][4]) << i;
            EXPECT_NEAR(v[i].pv, expect[i][5], 1e-6) << i;
        }
        lake->LakeMesh().UnlockVertices();

        // Tint: bottom-left, top-left, bottom-right, top-right; the water colour as ARGB.
        const DX_V::PC* t = lake->TintQuad().LockVertices();
        ASSERT_TRUE(t);
        EXPECT_FLOAT_EQ(t[0].y, 256.0f);
        EXPECT_FLOAT_EQ(t[1].y, top);
        EXPECT_EQ(t[0].color, 0x3F008040u);   // 0.248
        EXPECT_EQ(t[1].color, 0x1A008040u);   // 0.10416
        lake->TintQuad().UnlockVertices();
        const DX_V::PC* b = lake->BandQuad().LockVertices();
        ASSERT_TRUE(b);
        EXPECT_FLOAT_EQ(b[0].y, top);
        EXPECT_FLOAT_EQ(b[1].y, top - 7.0f);
        EXPECT_FLOAT_EQ(b[2].x, 256.0f);
        EXPECT_EQ(b[0].color, 0x1A008040u);
        EXPECT_EQ(b[1].color, 0x00008040u);
        lake->BandQuad().UnlockVertices();
    }
}

TEST_F(LakeTest, MirrorSizeGivesThePictureCopysSide) {
    const std::pair<int, UINT> cases[] = {{0, 128}, {1, 256}, {2, 512}, {-3, 128}, {40, 2048}};
    for (const auto& [size, side] : cases) {
        auto* lake = FlatLake();
        lake->mirrorSize.Load(size);
        UseLight(lake, StripesBmp());
        ASSERT_TRUE(lake->PictureCopy()) << size;
        D3DSURFACE_DESC desc{};
        lake->PictureCopy()->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Width, side) << size;
        EXPECT_EQ(desc.Height, side) << size;
    }
}

// With a flat bump map the lake shows the band above the horizon upside down; the tint
// lies over it, stronger towards the bottom.
TEST_F(LakeTest, TheLakeMirrorsThePictureAboveIt) {
    auto* lake = FlatLake();
    lake->tintStrength.Set(0);
    UseLight(lake, StripesBmp());
    MakeShow({});
    const auto frame = FrameAt(0.5f);
    if (Dumping()) DumpFrame(frame, kSize, "lake_flat.ppm");
    // Above the horizon (screen row 80) the picture; below it the mirror: screen row r
    // shows picture row 320 - 2r.
    const std::pair<int, std::uint32_t> rows[] = {{20, kRed},  {50, kGreen}, {70, kBlue},
                                                  {84, kBlue}, {100, kBlue}, {108, kGreen}, {126, kGreen}};
    for (const auto& [y, colour] : rows)
        for (int x : {4, 64, 124}) EXPECT_TRUE(Near(At(frame, x, y), colour, 8)) << x << "," << y << std::hex << " " << At(frame, x, y);

    auto* tinted = FlatLake();
    UseLight(tinted, StripesBmp());
    MakeShow({});
    const auto withTint = FrameAt(0.5f);
    EXPECT_TRUE(Near(At(withTint, 64, 127), Tinted(kGreen, 0.246f), 8)) << std::hex << At(withTint, 64, 127);
    EXPECT_TRUE(Near(At(withTint, 64, 82), Tinted(kBlue, 0.11f), 8)) << std::hex << At(withTint, 64, 82);
    EXPECT_TRUE(Near(At(withTint, 64, 50), kGreen, 4)) << std::hex << At(withTint, 64, 50);
}

// A new lake builds its bump map from the noise picture with the calm grey over its top,
// keeps it, and hands it to the document under its identity to be saved with the scene.
// The mirror ripples and moves as the matrix turns, the picture above stays; after a
// device reset it goes on so.
TEST_F(LakeTest, ANewLakeRipplesThroughTheMapItBuilt) {
    auto* lake = UseLight(new FakeLake2D(), StripesBmp());
    ASSERT_TRUE(lake->BumpMap());
    EXPECT_EQ(document_->GetGuidTexture(lake->identity).Get(), lake->BumpMap().Get());
    UINT w = 0, h = 0;
    const auto offsets = Offsets(lake->BumpMap().Get(), &w, &h);
    ASSERT_EQ(w, 512u);
    ASSERT_EQ(h, 512u);
    auto roughness = [&](UINT y0, UINT y1) {
        double sum = 0;
        for (UINT y = y0; y < y1; ++y)
            for (UINT x = 0; x < w; ++x) {
                const auto [u, v] = offsets[size_t(y) * w + x];
                sum += std::abs(u) + std::abs(v);
            }
        return sum / double((y1 - y0) * w);
    };
    const double calm = roughness(0, 16), rough = roughness(496, 512);
    EXPECT_GT(rough, 4.0);
    EXPECT_LT(calm, rough / 3) << "the calm top flattens the water near the horizon";

    MakeShow({});
    const auto early = FrameAt(0.5f);
    const auto late = FrameAt(1.0f);
    if (Dumping()) DumpFrame(early, kSize, "lake_early.ppm"), DumpFrame(late, kSize, "lake_late.ppm");
    EXPECT_GT(Difference(early, late, 0, 96, 128, 128), 1.0) << "the ripples move";
    EXPECT_LT(Difference(early, late, 0, 0, 128, 72), 0.5) << "the picture above stays";
    // The same lake unrippled differs from it near the stripes' border.
    auto* still = FlatLake();
    UseLight(still, StripesBmp());
    MakeShow({});
    const auto unrippled = FrameAt(1.0f);
    EXPECT_GT(Difference(late, unrippled, 0, 98, 128, 112), 2.0);
    // Mid-stripe the mirrored colour stays whatever the ripples.
    EXPECT_TRUE(Near(At(late, 64, 90), Tinted(kBlue, 0.15f), 24)) << std::hex << At(late, 64, 90);

    lake = UseLight(new FakeLake2D(), StripesBmp());
    MakeShow({});
    const auto before = FrameAt(2.0f);
    const ComPtr<IDirect3DTexture9> map = lake->BumpMap();
    LoseAndReset();
    const auto after = FrameAt(2.3f);
    if (Dumping()) DumpFrame(after, kSize, "lake_after_reset.ppm");
    EXPECT_EQ(lake->BumpMap().Get(), map.Get());
    EXPECT_TRUE(Near(At(after, 64, 50), kGreen, 4)) << std::hex << At(after, 64, 50);
    EXPECT_TRUE(Near(At(after, 64, 90), Tinted(kBlue, 0.15f), 24)) << std::hex << At(after, 64, 90);
    EXPECT_GT(Difference(before, after, 0, 96, 128, 128), 1.0);
}

// The built map goes out with the scene's document as a picture and comes back to a lake
// of the same identity with the same offsets.
TEST_F(LakeTest, TheBumpMapIsSavedAndReadWithTheDocument) {
    auto* lake = UseLight(new FakeLake2D(), StripesBmp());
    ASSERT_TRUE(lake->BumpMap());
    const auto built = Offsets(lake->BumpMap().Get());
    test_support::Written(*lake);
    const std::vector<BYTE> saved = test_support::Written(*document_);

    auto read = std::make_unique<QS_DocResManager>();
    test_support::Reader r(saved);
    read->ReadBody(r.context(), r.context().ReadBlockHeader());
    DocResManagerSlot::Set(read.get());
    FakeLake2D again;
    again.identity = lake->identity;
    const ComPtr<IDirect3DTexture9> loaded = read->GetGuidTexture(lake->identity);
    ASSERT_TRUE(loaded);
    again.RestoreDeviceObjects();
    EXPECT_EQ(Offsets(again.BumpMap().Get()), built);
    // Unchanged, the document's picture stays, to be written back as it was read.
    test_support::Written(again);
    EXPECT_EQ(read->GetGuidTexture(lake->identity).Get(), loaded.Get());
    DocResManagerSlot::Set(document_.get());
    read.reset();
    SetResourceCache(&document_->Cache());
}

// A scene that stores its bump map as a V8U8 file gives the lake that very texture; the
// document writes the file back as it was read.
TEST_F(LakeTest, AStoredV8U8MapIsTakenAsItIs) {
    using namespace picture_bytes;
    Bytes dds = DdsHeader(4, 4, 1, DdsFormat{0x80000, 0, 16, {0xFF, 0xFF00, 0, 0}});
    for (int i = 0; i < 16; ++i) dds.insert(dds.end(), {0x10, 0xF0});
    const char* guid = "{11223344-5566-7788-99AA-BBCCDDEEFF00}";
    ByteBuilder b;
    b.block("QS_DocResManager", 4).u32(0).u32(0).u32(0);
    b.u32(1).guid(guid).wstr("bump").u8(1).u32(std::uint32_t(dds.size())).raw(dds.data(), dds.size()).wstr("");
    b.u32(0);
    test_support::Reader r(b.data());
    document_->ReadBody(r.context(), r.context().ReadBlockHeader());

    auto* lake = new FakeLake2D();
    CLSIDFromString(W(guid), &lake->identity.guid);
    UseLight(lake, StripesBmp());
    ASSERT_TRUE(lake->BumpMap());
    EXPECT_EQ(lake->BumpMap().Get(), document_->GetGuidTexture(lake->identity).Get());
    UINT w = 0;
    const auto offsets = Offsets(lake->BumpMap().Get(), &w);
    EXPECT_EQ(w, 4u);
    ASSERT_FALSE(offsets.empty());
    EXPECT_EQ(offsets[5], std::make_pair(16, -16));
    test_support::Written(*lake);
    const std::vector<BYTE> saved = test_support::Written(*document_);
    EXPECT_NE(std::search(saved.begin(), saved.end(), dds.begin(), dds.end()), saved.end());
}

// A scene's bump map is untrusted: a V8U8 map is taken as it is, another format of a sane
// size converted (grey is no offset), one too large not taken (the lake makes its own);
// whatever the document held is left there to be written as it was read.
TEST_F(LakeTest, BumpMapsFromTheSceneAreChecked) {
    const struct {
        const char* name;
        UINT w, h;
        D3DFORMAT format;
        std::uint32_t texel;
        bool same;
        std::pair<int, int> offset;
        UINT side;
    } cases[] = {
        {"v8u8", 8, 8, D3DFMT_V8U8, 0xF010, true, {16, -16}, 8},
        {"argb", 8, 4, D3DFMT_A8R8G8B8, 0xFF907080, false, {16, -16}, 8},
        {"too wide", 4097, 1, D3DFMT_A8R8G8B8, 0xFF808080, false, {0, 0}, 512},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* lake = new FakeLake2D();
        const ComPtr<IDirect3DTexture9> stored = Filled(c.w, c.h, c.format, c.texel);
        ASSERT_TRUE(stored);
        document_->GetGuidTexture(lake->identity) = stored;
        UseLight(lake, StripesBmp());
        ASSERT_TRUE(lake->BumpMap());
        EXPECT_EQ(lake->BumpMap().Get() == stored.Get(), c.same);
        UINT w = 0;
        const auto offsets = Offsets(lake->BumpMap().Get(), &w);
        ASSERT_FALSE(offsets.empty());
        EXPECT_EQ(w, c.side);
        if (c.side == 8) {
            EXPECT_EQ(offsets[0], c.offset);
        }
        test_support::Written(*lake);
        EXPECT_EQ(document_->GetGuidTexture(lake->identity).Get(), stored.Get());
    }
}

// The normal-map pass needs a scene of its own: inside another one nothing is drawn into
// its target, and no map is made from it; the lake then mirrors unperturbed and the
// document gets nothing under its identity.
TEST_F(LakeTest, NoMapFromATargetNothingWasDrawnInto) {
    auto* lake = new FakeLake2D();
    ASSERT_EQ(dev()->BeginScene(), D3D_OK);
    EXPECT_FALSE(lake->BuildNormalMap());
    UseLight(lake, StripesBmp());
    dev()->EndScene();
    EXPECT_FALSE(lake->BumpMap());
    EXPECT_FALSE(document_->GetGuidTexture(lake->identity));
    // The slide plays it as it is, without restoring it again.
    const auto frame = [&] {
        show_ = std::make_unique<QS_SlideShow_Light>();
        show_->slides.emplace_back(new QS_SlideContainer());
        show_->slides[0]->background = light_;
        return FrameAt(0.5f);
    }();
    EXPECT_TRUE(Near(At(frame, 64, 84), Tinted(kBlue, 0.11f), 8)) << std::hex << At(frame, 64, 84);
}

// A horizon at raw 100 or beyond leaves no lake (its band would divide by zero): the
// picture is drawn whole and nothing else.
TEST_F(LakeTest, AHorizonAtTheBottomEdgeLeavesNoLake) {
    for (unsigned raw : {100u, 150u, 4000000000u}) {
        SCOPED_TRACE(raw);
        auto* lake = FlatLake();
        lake->horizon.Load(raw);
        lake->horizon.Recompute();
        UseLight(lake, StripesBmp());
        const LakeVertex* v = lake->LakeMesh().LockVertices();
        ASSERT_TRUE(v);
        for (int i = 0; i < 6; ++i) EXPECT_TRUE(std::isfinite(v[i].y) && std::isfinite(v[i].pv)) << i;
        lake->LakeMesh().UnlockVertices();
        MakeShow({});
        const auto frame = FrameAt(0.5f);
        EXPECT_TRUE(Near(At(frame, 64, 100), kWhite, 4)) << std::hex << At(frame, 64, 100);
        EXPECT_TRUE(Near(At(frame, 64, 126), kWhite, 4)) << std::hex << At(frame, 64, 126);
        EXPECT_TRUE(Near(At(frame, 64, 70), kBlue, 4)) << std::hex << At(frame, 64, 70);
    }
}

// A restore makes every object afresh: a picture that is gone leaves no copy of the one
// before it, and the lake shrinks with it; the bump map is still taken.
TEST_F(LakeTest, ARestoreLeavesNothingOfTheOneBefore) {
    auto* lake = FlatLake();
    UseLight(lake, StripesBmp());
    ASSERT_TRUE(lake->PictureCopy());
    lake->pictureLink = QS_ImageFileLink(9999, u"Parvenna.dll");
    lake->RestoreDeviceObjects();
    EXPECT_FALSE(lake->PictureCopy());
    const LakeVertex* v = lake->LakeMesh().LockVertices();
    ASSERT_TRUE(v);
    EXPECT_EQ(v[2].x, float(lake->ImageWidth()));
    EXPECT_EQ(v[2].y, float(lake->ImageHeight()));
    lake->LakeMesh().UnlockVertices();
    EXPECT_TRUE(lake->BumpMap());
}
