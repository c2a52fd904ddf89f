// On the headless device: a splash particle flying up from its area and a vortex
// particle whirled clockwise away from the centre, each read back where it should be
// drawn at its birth and after a while of flight.
#include <gtest/gtest.h>

#include <cmath>

#include "core/timing/timing.h"
#include "particles/particle_system_mech.h"
#include "particles/splash_systems.h"
#include "particles/stream_systems.h"
#include "tests/effects/gl_fixture.h"

using namespace fx_test;

namespace {

constexpr int kParticleEffect = 220;

// A timeline that is always fully on but not the continuous kind: no pre-roll.
class AlwaysOn : public KZI_Timing {
public:
    float GetValue() const override { return 1.0f; }
};

class SplashStreamDrawing : public LightTest {
protected:
    // A white 16 x 16 picture tinted by the first colour, 40 picture pixels wide.
    void Dress(KZI_ParticleSystemCtrl& s, COLORREF tint) {
        const std::vector<BYTE> bmp = SolidBmp(16, 16, 0xFFFFFF);
        QS_ImageFileLink link{QS_FileLink3(FileLinkKey(u"white.bmp", 1))};
        FrameFileBytes frame;
        frame.Allocate(DWORD(bmp.size()));
        std::copy(bmp.begin(), bmp.end(), frame.bytes->begin());
        document_->RawBytes()[link.Key()].assign(1, frame);
        ParticleAppearance& a = s.appearance;
        a.textureSet.Ref().links.assign(1, link);
        a.effect = QS_HLSLEffectFile(kParticleEffect, u"Parvenna.dll");
        a.color.colors.Ref()[0] = tint;
        a.baseSize.Load(40);
        s.timing.Ref() = 1;
        s.timing.SetTimeLine(new AlwaysOn());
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

}  // namespace

TEST_F(SplashStreamDrawing, SplashParticleFliesUpFromItsArea) {
    // Born on the folded area at picture (64, 200), 100 picture pixels a second up the
    // screen: drawn about screen (32, 100), then 50 screen pixels higher after 1 s.
    auto* splash = new KZI_SplashPtclSys();
    Dress(*splash, 0x00FF00);
    splash->area.quad.SetCentered(0, 0, D3DXVECTOR3(64, 200, 0));
    splash->count.Load(1);
    splash->lifetime.Set(1000);
    splash->directions.Set(90);
    splash->flightSpeed.Set(100);
    KZI_ParticleSystemMech mech(splash);
    const auto first = Drawn(mech, 0.0f);
    EXPECT_TRUE(test_support::Near(At(first, 32, 100), 0x00FF00, 8)) << std::hex << At(first, 32, 100);
    EXPECT_TRUE(test_support::Near(At(first, 32, 50), kPicture, 8)) << std::hex << At(first, 32, 50);
    std::vector<std::uint32_t> frame;
    for (int i = 1; i <= 50; ++i) frame = Drawn(mech, float(i) * 0.02f);
    ASSERT_EQ(splash->particles.size(), 1u);
    EXPECT_TRUE(test_support::Near(At(frame, 32, 50), 0x00FF00, 8)) << std::hex << At(frame, 32, 50);
    EXPECT_TRUE(test_support::Near(At(frame, 32, 100), kPicture, 8)) << std::hex << At(frame, 32, 100);
}

TEST_F(SplashStreamDrawing, VortexParticleWhirlsClockwiseAwayFromTheCentre) {
    // One particle leaves the centre of the picture to the right at 40 picture pixels
    // a second while the whirl turns it clockwise (down the screen) at 0.5 radians a
    // second: after 2 s it is below and right of the centre, drawn where it is.
    auto* vortex = new KZI_VortexPtclSys();
    Dress(*vortex, 0xFF0000);
    vortex->emitter.point.Load(D3DXVECTOR3(128, 128, 0));
    vortex->outwardSpeed.Set(20);
    vortex->swirl.Set(50);
    vortex->arms.Load(1);
    vortex->rotation.Set(0);
    vortex->travel.Load(1000);
    vortex->counter.accumulator = 1.5f / vortex->counter.rate.Result();   // one due at once
    KZI_ParticleSystemMech mech(vortex);
    const auto first = Drawn(mech, 0.0f);
    ASSERT_EQ(vortex->particles.size(), 1u);
    vortex->counter.rate.Set(0);   // no more
    EXPECT_TRUE(test_support::Near(At(first, 64, 64), 0x0000FF, 8)) << std::hex << At(first, 64, 64);
    std::vector<std::uint32_t> frame;
    for (int i = 1; i <= 100; ++i) frame = Drawn(mech, float(i) * 0.02f);
    ASSERT_EQ(vortex->particles.size(), 1u);
    const D3DXVECTOR3 at = vortex->particles.front()->position;
    EXPECT_GT(at.x, 128.0f + 20.0f);
    EXPECT_GT(at.y, 128.0f + 30.0f);
    const int sx = int(std::lround(at.x / 2)), sy = int(std::lround(at.y / 2));
    EXPECT_TRUE(test_support::Near(At(frame, sx, sy), 0x0000FF, 8)) << std::hex << At(frame, sx, sy);
    EXPECT_TRUE(test_support::Near(At(frame, 64, 64), kPicture, 8)) << std::hex << At(frame, 64, 64);
}
