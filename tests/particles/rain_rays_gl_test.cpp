// On the headless device: raindrops landing short of their point on the pane, and a
// ray of light brightening and fading out, read back at chosen pixels.
#include <gtest/gtest.h>

#include "particles/particle_system_mech.h"
#include "particles/rain_on_glass.h"
#include "particles/rays_of_light.h"
#include "tests/effects/gl_fixture.h"

using namespace fx_test;

namespace {

constexpr int kParticleEffect = 220;

class RainAndRays : public LightTest {
protected:
    // A white picture among the document's picture files, with the library's effect.
    void UseWhite(ParticleAppearance& a) {
        const std::vector<BYTE> bmp = SolidBmp(16, 16, 0xFFFFFF);
        QS_ImageFileLink link{QS_FileLink3(FileLinkKey(u"white.bmp", 1))};
        FrameFileBytes frame;
        frame.Allocate(DWORD(bmp.size()));
        std::copy(bmp.begin(), bmp.end(), frame.bytes->begin());
        document_->RawBytes()[link.Key()].assign(1, frame);
        a.textureSet.Ref().links.assign(1, link);
        a.effect = QS_HLSLEffectFile(kParticleEffect, u"Parvenna.dll");
    }
    // One frame of the light with the mech drawn over the picture, at local time t.
    std::vector<std::uint32_t> Drawn(KZI_ParticleSystemMech& mech, float t) {
        light_->BeginFrame(false);
        mech.Update(t);
        int copies = 0;
        mech.Render(*light_, &copies);
        light_->EndFrame(false);
        return Frame();
    }
};

int Green(std::uint32_t rgb) { return int((rgb >> 8) & 0xFF); }

}  // namespace

TEST_F(RainAndRays, DropsRestAThirdOfTheirFallShortOfTheLandingPoint) {
    // Every drop lands at picture (128, 178) falling down the screen from 150 pixels
    // above; frames of 0.1 s leave it resting 50 above: the middle of the screen.
    auto* rain = new QS_RainOnGlass();
    UseWhite(rain->appearance);
    rain->appearance.color.colors.Ref()[0] = 0x0000FF;   // red
    rain->appearance.baseSize.Load(15);
    for (auto& corner : rain->emitter.quad.corners) corner.Load(D3DXVECTOR3(128, 178, 0));
    rain->direction.Set(270);
    rain->counter.rate.Set(0);   // no drop during the pre-roll
    KZI_ParticleSystemMech mech(rain);
    const auto before = Drawn(mech, 0.0f);
    EXPECT_TRUE(Near(At(before, 64, 64), kPicture, 4)) << std::hex << At(before, 64, 64);

    rain->counter.rate.Set(50);   // one drop a frame
    std::vector<std::uint32_t> frame;
    for (int i = 1; i <= 3; ++i) frame = Drawn(mech, 0.1f * float(i));
    EXPECT_TRUE(Near(At(frame, 64, 64), 0xFF0000, 8)) << std::hex << At(frame, 64, 64);
    // Nothing at the landing point itself, nor where the drops start out clear.
    EXPECT_TRUE(Near(At(frame, 64, 89), kPicture, 4)) << std::hex << At(frame, 64, 89);
    EXPECT_TRUE(Near(At(frame, 64, 16), kPicture, 4)) << std::hex << At(frame, 64, 16);
}

TEST_F(RainAndRays, ARayBrightensThenFadesAndDimsTowardsItsBottom) {
    // A 40-pixel area down the middle of the picture, a ray as wide; 0.4 s of life.
    auto* rays = new QS_RayOfLight();
    UseWhite(rays->appearance);
    rays->appearance.color.colors.Ref()[0] = 0x00FF00;   // green
    rays->area.corners[0].Load(D3DXVECTOR3(108, 0, 0));
    rays->area.corners[1].Load(D3DXVECTOR3(108, 256, 0));
    rays->area.corners[2].Load(D3DXVECTOR3(148, 0, 0));
    rays->area.corners[3].Load(D3DXVECTOR3(148, 256, 0));
    rays->width.Set(40);
    rays->lifetime.Set(4);
    rays->bottomFade.Set(50);   // the lower half fades out
    KZI_ParticleSystemMech mech(rays);
    const auto none = Drawn(mech, 0.0f);
    EXPECT_TRUE(Near(At(none, 64, 20), kPicture, 4)) << std::hex << At(none, 64, 20);

    rays->rayCount.Load(1);
    std::vector<std::uint32_t> lit;
    for (int i = 1; i <= 3; ++i) lit = Drawn(mech, 0.1f * float(i));   // born, half, full
    ASSERT_EQ(rays->particles.size(), 1u);
    EXPECT_TRUE(Near(At(lit, 64, 20), 0x00FF00, 8)) << std::hex << At(lit, 64, 20);
    EXPECT_TRUE(Near(At(lit, 40, 20), kPicture, 4)) << std::hex << At(lit, 40, 20);
    // Dimmer down the lower half: half way at 3/4 of the length, nearly clear near the end.
    const int g1 = Green(At(lit, 64, 96)), g2 = Green(At(lit, 64, 124));
    EXPECT_NEAR(g1, (255 + 0x30) / 2, 12);
    EXPECT_LT(g2, g1 - 60);
    EXPECT_GT(g2, 0x30 - 2);

    // At the end of its life the ray has faded out (or a new one starts clear).
    std::vector<std::uint32_t> later;
    for (int i = 4; i <= 5; ++i) later = Drawn(mech, 0.1f * float(i));
    EXPECT_TRUE(Near(At(later, 64, 20), kPicture, 8)) << std::hex << At(later, 64, 20);
}
