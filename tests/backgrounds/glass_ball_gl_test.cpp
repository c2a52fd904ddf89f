// The glass-ball light on the headless device: its procedural textures, the frame seen
// through the ball as the clock wobbles or turns it, the surroundings around the ball,
// a device reset while it plays, and a restore whose vertex buffers cannot be made.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "background_gl_fixture.h"
#include "backgrounds/glass_ball_light.h"

using namespace bg_test;

namespace {

constexpr std::uint32_t kLeft = 0xC03020, kRight = 0x2040C0;
constexpr COLORREF kRed = 0x000000FF, kBlue = 0x00FF0000;

std::vector<BYTE> Halves() { return fx_test::HalvesBmp(256, 256, kLeft, kRight); }

bool Dumping() { return std::getenv("ORVESSA_DUMP_FRAMES") != nullptr; }

// A light whose vertex buffers cannot be made while `fail` is set.
class GlassBallWithoutBuffers : public QS_GlassBallLight {
public:
    bool fail = false;

protected:
    HRESULT CreateQuadBuffer(ComPtr<IDirect3DVertexBuffer9>& buffer) override {
        if (!fail) return QS_GlassBallLight::CreateQuadBuffer(buffer);
        buffer = nullptr;
        return E_OUTOFMEMORY;
    }
};

class GlassBallGlTest : public BackgroundTest {
protected:
    void SetUp() override {
        BackgroundTest::SetUp();
        QS_GlassBallLight::SharedTurnClock() = {};
    }
    void TearDown() override {
        QS_GlassBallLight::SharedTurnClock() = {};
        BackgroundTest::TearDown();
    }
    // Overlays off, a red-to-blue gradient around the ball.
    template <class T = QS_GlassBallLight>
    T* MakeLight(int turnMode) {
        auto* light = new T();
        light->turnMode.Load(turnMode);
        light->overlayAOn.Load(0);
        light->overlayBOn.Load(0);
        light->gradientTop.Load(kRed);
        light->gradientBottom.Load(kBlue);
        return light;
    }
    static QS_GlassBallLight::TurnClock& Clock() { return QS_GlassBallLight::SharedTurnClock(); }

    // The corners show the gradient: red at the top, blue at the bottom.
    void ExpectSurroundings(const std::vector<std::uint32_t>& f) {
        for (int x : {1, 126}) {
            EXPECT_TRUE(Near(At(f, x, 1), 0xFF0000, 16)) << x << " " << std::hex << At(f, x, 1);
            EXPECT_TRUE(Near(At(f, x, 126), 0x0000FF, 16)) << x << " " << std::hex << At(f, x, 126);
        }
    }
};

template <class Texel>
Texel TexelAt(IDirect3DTexture9* texture, int x, int y) {
    D3DLOCKED_RECT lr{};
    Texel t{};
    if (!texture || FAILED(texture->LockRect(0, &lr, nullptr, D3DLOCK_READONLY))) return t;
    std::memcpy(&t, static_cast<const BYTE*>(lr.pBits) + std::ptrdiff_t(y) * lr.Pitch + x * sizeof(Texel), sizeof t);
    texture->UnlockRect(0);
    return t;
}

struct BumpTexel {
    std::int16_t du, dv;
};

}  // namespace

TEST_F(GlassBallGlTest, ProceduralTextures) {
    auto* light = UseLight(MakeLight(3), Halves());
    D3DSURFACE_DESC desc{};
    ASSERT_TRUE(light->BumpTexture());
    light->BumpTexture()->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_V16U16);
    EXPECT_EQ(desc.Width, 256u);
    // The hemisphere's slope towards the next column and row, 16297.466 per radian.
    const struct {
        int x, y;
        int du, dv;
    } bumps[] = {
        {128, 128, 63, 63},       // the top: almost flat
        {192, 128, 8607, 73},     // h(192) - h(193) = 110.851 - 110.268
        {128, 64, 73, -8460},     // rising towards the centre
        {0, 0, 0, 0},             // outside the circle
        {255, 128, 0, 0},         // the last column is 0
        {250, 128, 20809, 210},   // near the rim, steep
    };
    for (const auto& b : bumps) {
        const BumpTexel t = TexelAt<BumpTexel>(light->BumpTexture(), b.x, b.y);
        EXPECT_NEAR(t.du, b.du, 1) << b.x << "," << b.y;
        EXPECT_NEAR(t.dv, b.dv, 1) << b.x << "," << b.y;
    }
    ASSERT_TRUE(light->MaskTexture());
    light->MaskTexture()->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_A8);
    EXPECT_EQ(desc.Width, 1024u);
    const struct {
        int x, y;
        BYTE alpha;
    } mask[] = {{0, 0, 255}, {512, 512, 0}, {1020, 512, 0}, {1021, 512, 255}, {512, 4, 0}, {512, 3, 255}};
    for (const auto& m : mask) EXPECT_EQ(TexelAt<BYTE>(light->MaskTexture(), m.x, m.y), m.alpha) << m.x << "," << m.y;
    ASSERT_TRUE(light->GradientTexture());
    EXPECT_GT(light->GradientTexture()->GetLevelCount(), 1u);
    EXPECT_EQ(TexelAt<std::uint32_t>(light->GradientTexture(), 7, 0), 0x00FF0000u);
    EXPECT_EQ(TexelAt<std::uint32_t>(light->GradientTexture(), 7, 255), 0x000000FFu);
    EXPECT_EQ(TexelAt<std::uint32_t>(light->GradientTexture(), 200, 51), 0x00CC0033u);   // a fifth of the way
}

// The frame seen through the ball at the clock's two wobble extremes, and again after
// the device was lost and reset.
TEST_F(GlassBallGlTest, TheBallShowsTheFrameAndWobbles) {
    auto* light = UseLight(MakeLight(3), Halves());
    light->turnSpeed.Set(800);   // 1.5 of clock a second
    MakeShow({});
    Clock() = {};
    const auto right = FrameAt(0.5f);   // wobble 1: the lookup moved an eighth to the right
    EXPECT_NEAR(light->Wobble(), 1.0f, 1e-5);
    const auto left = FrameAt(0.5f + 2.0f / 3.0f);   // clock 1.0: wobble -1
    EXPECT_NEAR(light->Wobble(), -1.0f, 1e-3);
    if (Dumping()) DumpFrame(right, kSize, "glass_right.ppm"), DumpFrame(left, kSize, "glass_left.ppm");
    EXPECT_TRUE(Near(At(right, 64, 64), kRight, 12)) << std::hex << At(right, 64, 64);
    EXPECT_TRUE(Near(At(left, 64, 64), kLeft, 12)) << std::hex << At(left, 64, 64);
    ExpectSurroundings(right);
    ExpectSurroundings(left);
    EXPECT_TRUE(light->OffscreenTargets().Current());

    LoseAndReset();
    Clock() = {};
    const auto after = FrameAt(2.0f);
    EXPECT_TRUE(Near(At(after, 64, 64), kRight, 12)) << std::hex << At(after, 64, 64);
    ExpectSurroundings(after);
}

// Turning: the frame is laid down again shifted by the clock's fraction with wrap-around,
// so at half a turn the ball shows the halves exchanged.
TEST_F(GlassBallGlTest, TurningShiftsTheFrameWithWrapAround) {
    auto* light = UseLight(MakeLight(2), Halves());
    MakeShow({});
    const auto still = FrameAt(0.5f);   // clock 0: no shift
    Clock() = {1.0f, 0.0f, false};
    const auto turned = FrameAt(1.0f);   // the first update takes its time: the clock stays 1.0
    EXPECT_EQ(light->Wobble(), 0.0f);
    const DX_V::SCT* v = light->ScrollQuad(0).LockVertices();
    ASSERT_TRUE(v);
    EXPECT_FLOAT_EQ(v[1].x, 64.0f);   // half the target's width
    EXPECT_FLOAT_EQ(v[3].x, 192.0f);
    EXPECT_FLOAT_EQ(v[0].y, 128.0f);
    light->ScrollQuad(0).UnlockVertices();
    v = light->ScrollQuad(1).LockVertices();
    ASSERT_TRUE(v);
    EXPECT_FLOAT_EQ(v[1].x, -64.0f);
    light->ScrollQuad(1).UnlockVertices();
    if (Dumping()) DumpFrame(turned, kSize, "glass_turned.ppm");
    EXPECT_TRUE(Near(At(still, 50, 64), kLeft, 12)) << std::hex << At(still, 50, 64);
    EXPECT_TRUE(Near(At(still, 78, 64), kRight, 12)) << std::hex << At(still, 78, 64);
    EXPECT_TRUE(Near(At(turned, 50, 64), kRight, 12)) << std::hex << At(turned, 50, 64);
    EXPECT_TRUE(Near(At(turned, 78, 64), kLeft, 12)) << std::hex << At(turned, 78, 64);
    ExpectSurroundings(turned);
}

TEST_F(GlassBallGlTest, OverlayALightsTheBallsUpperLeft) {
    auto* light = MakeLight(0);
    light->overlayAOn.Load(1);
    UseLight(light, Halves());
    MakeShow({});
    const auto f = FrameAt(0.5f);
    if (Dumping()) DumpFrame(f, kSize, "glass_overlay.ppm");
    // The highlight of overlay A lies over the left half of the picture.
    const std::uint32_t p = At(f, 42, 39);
    EXPECT_GT(p & 0xFF, 0xB0u) << std::hex << p;
    EXPECT_GT((p >> 8) & 0xFF, 0xB0u) << std::hex << p;
    EXPECT_TRUE(Near(At(f, 80, 90), kRight, 12)) << std::hex << At(f, 80, 90);
}

// Buffers that cannot be made leave the ball out, but the rest of the restore happens:
// the surroundings picture chosen since, the bars, and no ball of an earlier restore.
TEST_F(GlassBallGlTest, ARestoreWithoutBuffersLeavesNothingStale) {
    auto* light = UseLight(MakeLight<GlassBallWithoutBuffers>(0), Halves());
    ASSERT_TRUE(light->BallBuffer());
    EXPECT_EQ(light->SurroundingsQuad().texture.Get(), light->GradientTexture());
    light->surroundingsMode.Load(1);
    light->fail = true;
    light->RestoreDeviceObjects();
    EXPECT_FALSE(light->BallBuffer());
    EXPECT_FALSE(light->LowerOverlayBuffer());
    ASSERT_TRUE(light->Surroundings().texture);
    EXPECT_EQ(light->Surroundings().width, 512u);
    EXPECT_EQ(light->SurroundingsQuad().texture.Get(), light->Surroundings().texture.Get());
    EXPECT_EQ(light->SurroundingsPlacement(), 1);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(light->Bar(i).vertexBuffer) << i;
    light->SetRenderStates();
    MakeShow({});
    const auto f = FrameAt(0.5f);
    // The library's surroundings picture: sky above, ground below; no ball over it.
    const std::uint32_t sky = At(f, 64, 20), ground = At(f, 64, 120);
    EXPECT_GT(sky & 0xFF, 0xC0u) << std::hex << sky;
    EXPECT_LT(ground & 0xFF, 0x60u) << std::hex << ground;
}

// Surroundings mode 1: the surroundings picture fitted into the view with black bars
// beside it, the ball small in the middle (its camera nearly 5000 units away, beyond the
// usual far plane); a pushed view is given back as it was.
TEST_F(GlassBallGlTest, ASurroundingsPictureIsFittedBetweenBars) {
    constexpr std::uint32_t kRoom = 0x308050;
    auto* light = MakeLight(0);
    const std::vector<BYTE> room = fx_test::SolidBmp(256, 128, kRoom);
    EmbeddedFileRecord record(u"room.bmp");
    record.SetData(room.data(), room.size());
    light->surroundingsImage = document_->AddImageFile(record);
    light->surroundingsMode.Load(1);
    light->ballSize.Load(0);
    UseLight(light, Halves());
    EXPECT_EQ(light->SurroundingsPlacement(), 1);
    EXPECT_NEAR(light->DocumentFractionY(), 64.0f / 130.0f, 1e-6);
    MakeShow({});
    const auto f = FrameAt(0.5f);
    if (Dumping()) DumpFrame(f, kSize, "glass_room.ppm");
    for (int x : {10, 64, 118}) {
        EXPECT_TRUE(Near(At(f, x, 10), 0x000000, 2)) << x << " " << std::hex << At(f, x, 10);
        EXPECT_TRUE(Near(At(f, x, 117), 0x000000, 2)) << x << " " << std::hex << At(f, x, 117);
    }
    EXPECT_TRUE(Near(At(f, 10, 64), kRoom, 6)) << std::hex << At(f, 10, 64);
    EXPECT_TRUE(Near(At(f, 118, 40), kRoom, 6)) << std::hex << At(f, 118, 40);
    EXPECT_FALSE(Near(At(f, 64, 64), kRoom, 24)) << "the ball";

    const ViewQuad before = light->CurrentView();
    light->PushView(64, 32, 0);
    EXPECT_FLOAT_EQ(light->CurrentView().Width(), 64.0f);
    light->PopView();
    EXPECT_FLOAT_EQ(light->CurrentView().Width(), before.Width());
    EXPECT_FLOAT_EQ(light->CurrentView().Height(), before.Height());
    EXPECT_EQ(light->SurroundingsPlacement(), 1);
}

// A ball moved sideways looks at the frame beside its centre; the frame holds the picture
// stretched, so a portrait picture (W / H = 0.5) needs twice the shift of a square one.
TEST_F(GlassBallGlTest, TheLookupShiftUsesThePicturesRealRatio) {
    auto shift = [this](const std::vector<BYTE>& picture) {
        auto* light = MakeLight(3);
        light->ballPosition.Load(POINT{20, 0});
        UseLight(light, picture);   // clock 0: wobble 1
        light->SetBallTransforms(true);
        return std::remainder(light->StageOneTextureMatrix()._41 - 0.5f - light->WobbleReach(), 1.0f);
    };
    const float square = shift(fx_test::SolidBmp(256, 256, kPicture));
    const float portrait = shift(fx_test::SolidBmp(128, 256, kPicture));
    EXPECT_LT(square, -0.1f);
    EXPECT_NEAR(portrait, 2.0f * square, 1e-4);
}
