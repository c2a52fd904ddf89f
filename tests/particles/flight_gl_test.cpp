// On the headless device: the path walker's quad at given times whatever the frame
// rate, its size, mirrors and degenerate paths; and pixels at two times of a star
// flying towards the viewer, of fireflies under a timeline that is not continuous, of
// the walker, and of a stream along a path.
#include <gtest/gtest.h>

#include <cmath>

#include "core/timing/timing.h"
#include "particles/brownian.h"
#include "particles/particle_system_mech.h"
#include "particles/path_object.h"
#include "particles/path_systems.h"
#include "particles/routines.h"
#include "particles/through_space.h"
#include "support/recording_renderer.h"
#include "tests/effects/gl_fixture.h"

using namespace fx_test;

namespace {

constexpr int kParticleEffect = 220;

class HeldTimeline : public KZI_Timing {
public:
    float GetValue() const override { return 1.0f; }
};

class Flight : public LightTest {
protected:
    // A w x h picture of one colour among the document's picture files, as the
    // appearance's only picture, drawn by the library's particle effect.
    void UseSolid(ParticleAppearance& a, std::uint32_t rgb, int w = 16, int h = 16) {
        const std::vector<BYTE> bmp = SolidBmp(w, h, rgb);
        QS_ImageFileLink link{QS_FileLink3(FileLinkKey(u"solid.bmp", std::int64_t(rgb) * 1000 + w))};
        FrameFileBytes frame;
        frame.Allocate(DWORD(bmp.size()));
        std::copy(bmp.begin(), bmp.end(), frame.bytes->begin());
        document_->RawBytes()[link.Key()].assign(1, frame);
        a.textureSet.Ref().links.assign(1, link);
        a.effect = QS_HLSLEffectFile(kParticleEffect, u"Parvenna.dll");
    }
    std::vector<std::uint32_t> Drawn(KZI_ParticleSystemMech& mech, float t) {
        light_->BeginFrame(false);
        mech.Update(t);
        int copies = 0;
        mech.Render(*light_, &copies);
        light_->EndFrame(false);
        return Frame();
    }
    // The walker's quad centre and its first vertex after frames of `step` up to `until`.
    static D3DXVECTOR3 Centre(KZI_ParticleSystemMech& mech, D3DXVECTOR3* first = nullptr) {
        DX_V::PCT* v = mech.LockLayer(0);
        if (!v) return D3DXVECTOR3(NAN, NAN, NAN);
        const D3DXVECTOR3 c((v[0].x + v[3].x) / 2, (v[0].y + v[3].y) / 2, 0);
        if (first) *first = D3DXVECTOR3(v[0].x, v[0].y, 0);
        mech.UnlockLayer(0);
        return c;
    }
    KZI_SigleObjectPath* Walker(std::uint32_t rgb, D3DXVECTOR3 from, D3DXVECTOR3 to, int w = 16, int h = 16) {
        auto* walker = new KZI_SigleObjectPath();
        UseSolid(walker->appearance, 0xFFFFFF, w, h);
        walker->appearance.color.colors.Ref()[0] = rgb;
        walker->appearance.baseSize.Load(100);   // the picture's own size
        walker->pathSpeed.Set(10);               // 1 pixel a frame at 60 frames a second
        walker->path.AddPoint(DX_SmartPnt(from), nullptr);
        walker->path.AddPoint(DX_SmartPnt(to), nullptr);
        return walker;
    }
};

}  // namespace

TEST_F(Flight, WalkerIsWhereItsClockSaysWhateverTheFrameRate) {
    struct Case {
        const char* name;
        unsigned itemSpeed;   // raw, 100 = 1
        float seconds, x;
    };
    // 60 pixels a second along (100, 300) .. (500, 300), then back.
    const Case cases[] = {
        {"after 1 s", 100, 1.0f, 160.0f},
        {"after 400 frames' time, at the end", 100, 400.0f / 60.0f, 500.0f},
        {"on the way back", 100, 8.0f, 420.0f},
        {"the item's speed doubles it", 200, 1.0f, 220.0f},
        {"speed 0 holds it at the start", 0, 2.0f, 100.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D3DXVECTOR3 places[2];
        const float steps[2] = {1.0f / 60.0f, 1.0f / 25.0f};
        for (int k = 0; k < 2; ++k) {
            KZI_SigleObjectPath* walker = Walker(0xFFFFFF, {100, 300, 0}, {500, 300, 0});
            walker->speed.Set(c.itemSpeed);
            KZI_ParticleSystemMech mech(walker);
            const int frames = int(std::lround(c.seconds / steps[k]));
            for (int i = 0; i <= frames; ++i) mech.Update(std::min(float(i) * steps[k], c.seconds));
            places[k] = Centre(mech);
        }
        EXPECT_NEAR(places[0].x, c.x, 0.05f);
        EXPECT_NEAR(places[1].x, c.x, 0.05f);
        EXPECT_NEAR(places[0].y, 300.0f, 1e-3f);
    }
}

TEST_F(Flight, WalkerSizeMirrorsAndDegeneratePaths) {
    // Base size 50 of a 200 x 100 picture: a 100 x 50 quad.
    KZI_SigleObjectPath* sized = Walker(0xFFFFFF, {100, 300, 0}, {500, 300, 0}, 200, 100);
    sized->appearance.baseSize.Load(50);
    KZI_ParticleSystemMech sizedMech(sized);
    sizedMech.Update(0.0f);
    D3DXVECTOR3 first;
    const D3DXVECTOR3 at = Centre(sizedMech, &first);
    EXPECT_NEAR(at.x - first.x, 50.0f, 1e-3f);
    EXPECT_NEAR(first.y - at.y, 25.0f, 1e-3f);

    struct Case {
        int orientation;
        D3DXVECTOR3 to;
        float outX, outY, backX, backY;   // first vertex (bottom left) minus centre, going, then back
    };
    const Case cases[] = {
        {2, {500, 300, 0}, -8, 8, 8, 8},     // mirrored left-right on the way back
        {3, {100, 600, 0}, -8, -8, -8, 8},   // mirrored up-down while heading down
        {1, {500, 300, 0}, -8, -8, 8, 8},    // turned along the path
        {0, {500, 300, 0}, -8, 8, -8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        KZI_SigleObjectPath* walker = Walker(0xFFFFFF, {100, 300, 0}, c.to);
        walker->orientation.Load(c.orientation);
        walker->pathSpeed.Set(600);   // 60 pixels a frame
        KZI_ParticleSystemMech mech(walker);
        for (int i = 0; i <= 3; ++i) mech.Update(float(i) / 60.0f);
        D3DXVECTOR3 v0;
        D3DXVECTOR3 centre = Centre(mech, &v0);
        EXPECT_NEAR(v0.x - centre.x, c.outX, 1e-3f);
        EXPECT_NEAR(v0.y - centre.y, c.outY, 1e-3f);
        for (int i = 4; i <= 9; ++i) mech.Update(float(i) / 60.0f);   // 540 pixels: on the way back
        centre = Centre(mech, &v0);
        EXPECT_NEAR(v0.x - centre.x, c.backX, 1e-3f);
        EXPECT_NEAR(v0.y - centre.y, c.backY, 1e-3f);
    }

    // Coincident points: the picture stays at the point, upright, and finite.
    KZI_SigleObjectPath* still = Walker(0xFFFFFF, {200, 200, 0}, {200, 200, 0});
    still->orientation.Load(1);
    KZI_ParticleSystemMech stillMech(still);
    for (int i = 0; i <= 100; ++i) stillMech.Update(float(i) * 0.1f);
    D3DXVECTOR3 v0;
    const D3DXVECTOR3 c = Centre(stillMech, &v0);
    EXPECT_EQ(c, D3DXVECTOR3(200, 200, 0));
    EXPECT_EQ(v0, D3DXVECTOR3(192, 208, 0));
    EXPECT_EQ(stillMech.layers.counts[0], 1u);

    // One point: no segment to follow, nothing drawn.
    auto* lone = new KZI_SigleObjectPath();
    UseSolid(lone->appearance, 0xFFFFFF);
    lone->path.AddPoint(DX_SmartPnt(D3DXVECTOR3(5, 5, 0)), nullptr);
    KZI_ParticleSystemMech loneMech(lone);
    loneMech.Update(0.1f);
    EXPECT_EQ(loneMech.layers.counts[0], 0u);
    RecordingRenderer none;
    loneMech.Render(none, nullptr);
    EXPECT_EQ(none.Count("DrawQuadRange"), 0);
}

TEST_F(Flight, WalkerPixelsAtTwoTimes) {
    // (64, 128) .. (192, 128) of the picture: screen (32, 64) .. (96, 64).
    KZI_SigleObjectPath* walker = Walker(0x0000FF, {64, 128, 0}, {192, 128, 0});
    KZI_ParticleSystemMech mech(walker);
    const auto first = Drawn(mech, 0.0f);
    EXPECT_TRUE(test_support::Near(At(first, 32, 64), 0xFF0000, 8)) << std::hex << At(first, 32, 64);
    EXPECT_TRUE(test_support::Near(At(first, 62, 64), kPicture, 8)) << std::hex << At(first, 62, 64);
    std::vector<std::uint32_t> frame;
    for (int i = 1; i <= 60; ++i) frame = Drawn(mech, float(i) / 60.0f);
    // 60 picture pixels on: screen x 62.
    EXPECT_TRUE(test_support::Near(At(frame, 62, 64), 0xFF0000, 8)) << std::hex << At(frame, 62, 64);
    EXPECT_TRUE(test_support::Near(At(frame, 32, 64), kPicture, 8)) << std::hex << At(frame, 32, 64);
}

TEST_F(Flight, StarGrowsAndMovesOutFromTheCentre) {
    // A star 32 picture pixels right of the centre (128, 128) at depth 1, flying forwards.
    auto* field = new KZI_ThroughSpaceCtrl();
    UseSolid(field->appearance, 0xFFFFFF);
    field->appearance.color.colors.Ref()[0] = 0x00FF00;
    field->appearance.baseSize.Load(16);
    field->centre.Load(D3DXVECTOR3(128, 128, 0));
    field->counter.rate.Set(0);
    field->rotation.Set(0);
    field->flightSpeed.Set(100);
    KZI_ParticleSystemMech mech(field);
    Particle& star = *SpawnParticle(field->particles, D3DXVECTOR3(160, 128, 1));
    star.AddRoutine(RoutineHandle(new IPR_Kinematic()), false);
    field->appearance.PrepareParticle(star, RoutineHandle(new IPR_ConstantAge(5.0f)));
    star.velocity.z = -KZI_ThroughSpaceCtrl::kDepthSpeed;
    const auto first = Drawn(mech, 0.0f);
    // 16 picture pixels wide about (160, 128): screen 76 .. 84.
    EXPECT_TRUE(test_support::Near(At(first, 80, 64), 0x00FF00, 8)) << std::hex << At(first, 80, 64);
    EXPECT_TRUE(test_support::Near(At(first, 87, 64), kPicture, 8)) << std::hex << At(first, 87, 64);
    std::vector<std::uint32_t> frame;
    for (int i = 1; i <= 25; ++i) frame = Drawn(mech, float(i) * 0.05f);
    // 1.25 s of flight, stepped twice: depth 0.5, twice as far out and twice the size:
    // 32 wide about (192, 128), screen 88 .. 104.
    EXPECT_NEAR(star.position.z, 0.5f, 1e-3f);
    EXPECT_TRUE(test_support::Near(At(frame, 96, 64), 0x00FF00, 8)) << std::hex << At(frame, 96, 64);
    EXPECT_TRUE(test_support::Near(At(frame, 102, 64), 0x00FF00, 8)) << std::hex << At(frame, 102, 64);
    EXPECT_TRUE(test_support::Near(At(frame, 80, 64), kPicture, 8)) << std::hex << At(frame, 80, 64);
}

TEST_F(Flight, FirefliesShowUnderATimelineThatIsNotContinuous) {
    // One still wanderer in the middle, drawn in the appearance's first colour, with a
    // trail of green particles around it.
    auto* f = new KZI_Firefly();
    UseSolid(f->appearance, 0xFFFFFF);
    f->appearance.color.colors.Ref()[0] = 0x0000FF;
    f->appearance.baseSize.Load(20);
    UseSolid(f->trails.appearance, 0xFFFFFF);
    f->trails.appearance.color.colors.Ref()[0] = 0x00FF00;
    f->trails.appearance.baseSize.Load(8);
    f->trails.counter.rate.Set(100);
    f->trails.lifetime.Set(100);
    f->trails.spread.Set(300);   // born up to 30 pixels out
    f->count.Load(1);
    f->speedFactor.Set(0);
    f->area.quad.SetCentered(0, 0, D3DXVECTOR3(128, 128, 0));
    f->timing.Load(kTimelineRandom);
    f->timing.SetTimeLine(new HeldTimeline());
    KZI_ParticleSystemMech mech(f);
    ASSERT_EQ(f->particles.size(), 1u);
    const auto first = Drawn(mech, 0.0f);
    EXPECT_TRUE(test_support::Near(At(first, 64, 64), 0xFF0000, 8)) << std::hex << At(first, 64, 64);
    std::vector<std::uint32_t> frame;
    for (int i = 1; i <= 20; ++i) frame = Drawn(mech, float(i) * 0.05f);
    EXPECT_TRUE(test_support::Near(At(frame, 64, 64), 0xFF0000, 8)) << std::hex << At(frame, 64, 64);
    EXPECT_GT(f->trails.trail.size(), 5u);
    RecordingRenderer renderer;
    mech.Render(renderer, nullptr);
    ASSERT_EQ(renderer.Count("DrawQuadRange"), 2);   // trails, then the wanderer on top
    EXPECT_EQ(renderer.calls.back().b, 1);
}

TEST_F(Flight, StreamFillsItsPathFromTheFirstFrame) {
    // (32, 128) .. (224, 128): screen (16, 64) .. (112, 64); 100 pixels a second, 40
    // particles a second: 2.5 pixels apart, 8 wide.
    auto* s = new KZI_ParticlePath();
    UseSolid(s->appearance, 0xFFFFFF);
    s->appearance.color.colors.Ref()[0] = 0xFF0000;
    s->appearance.baseSize.Load(8);
    s->path.AddPoint(DX_SmartPnt(D3DXVECTOR3(32, 128, 0)), nullptr);
    s->path.AddPoint(DX_SmartPnt(D3DXVECTOR3(224, 128, 0)), nullptr);
    s->pathSpeed.Set(100);
    s->emitter.rate.Set(200);
    KZI_ParticleSystemMech mech(s);
    for (float t : {0.0f, 1.0f}) {
        SCOPED_TRACE(t);
        std::vector<std::uint32_t> frame;
        for (float u = t; u < t + 0.5f; u += 0.05f) frame = Drawn(mech, u);
        for (int x : {24, 64, 104}) EXPECT_TRUE(test_support::Near(At(frame, x, 64), 0x0000FF, 8)) << x;
        EXPECT_TRUE(test_support::Near(At(frame, 64, 72), kPicture, 8));
        EXPECT_TRUE(test_support::Near(At(frame, 120, 64), kPicture, 8));
    }
}

TEST_F(Flight, GalleryPicturesComeFromTheLibrary) {
    // The star, the firefly's light and the butterfly, 64 x 64 each.
    for (int id : {291, 292, 293}) {
        const FrameSet set = document_->GetFrameSet(QS_ImageFileLink(id, u"Parvenna.dll"), D3DX_FILTER_NONE);
        EXPECT_EQ(set.pictureWidth, 64u) << id;
        EXPECT_EQ(set.pictureHeight, 64u) << id;
    }
    // The firefly's light walking from the middle: its white core there.
    auto* walker = new KZI_SigleObjectPath();
    walker->appearance.textureSet.Ref().links.assign(1, QS_ImageFileLink(292, u"Parvenna.dll"));
    walker->appearance.effect = QS_HLSLEffectFile(kParticleEffect, u"Parvenna.dll");
    walker->appearance.baseSize.Load(100);
    walker->path.AddPoint(DX_SmartPnt(D3DXVECTOR3(128, 128, 0)), nullptr);
    walker->path.AddPoint(DX_SmartPnt(D3DXVECTOR3(200, 128, 0)), nullptr);
    walker->pathSpeed.Set(0);
    KZI_ParticleSystemMech mech(walker);
    const auto frame = Drawn(mech, 0.0f);
    EXPECT_TRUE(test_support::Near(At(frame, 64, 64), 0xFFFFFF, 24)) << std::hex << At(frame, 64, 64);
    EXPECT_TRUE(test_support::Near(At(frame, 90, 64), kPicture, 8)) << std::hex << At(frame, 90, 64);
}
