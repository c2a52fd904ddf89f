// On the headless device: the quads the appearance writes (vertex order, atlas cells,
// colours), the draws of a system through the renderer with the library's particle
// effect, and pixels of a spinning static object, of a glowing particle and of a
// burst's particle in flight.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/effects/gl_fixture.h"
#include "particles/burst_systems.h"
#include "particles/particle_system_ctrl.h"
#include "particles/particle_system_mech.h"
#include "particles/routines.h"
#include "particles/single_particle.h"
#include "support/recording_renderer.h"

using namespace fx_test;

namespace {

constexpr int kParticleEffect = 220;
constexpr int kAtlasPicture = 224;

// Emits `born` particles on its first step, at the point, dressed by the appearance.
class TestSystem : public KZI_ParticleSystemCtrl {
public:
    TestSystem* Clone() const override { return new TestSystem(*this); }
    ParticleList EmitParticles(float) override {
        ParticleList out;
        for (; born > 0; --born) {
            ParticleHandle p = SpawnParticle(particles, at);
            appearance.PrepareParticle(*p, RoutineHandle(new IPR_ConstantAge(1000.0f)));
            out.push_back(p);
        }
        return out;
    }
    void Write(IOF_WriteContext& context) override { WriteCtrlBlock(context); }

    int born = 0;
    D3DXVECTOR3 at{128, 128, 0};
};

void UseLibrary(ParticleAppearance& a, int picture, DWORD columns = 1, DWORD rows = 1) {
    QS_NamedFileLinkData& set = a.textureSet.Ref();
    set.links.clear();
    set.links.emplace_back(picture, u"Parvenna.dll");
    set.columns = columns;
    set.rows = rows;
    a.effect = QS_HLSLEffectFile(kParticleEffect, u"Parvenna.dll");
}

class Particles : public LightTest {
protected:
    // A picture of one colour among the document's picture files, as a scene's
    // particle pictures arrive.
    QS_ImageFileLink Solid(std::uint32_t rgb) {
        const std::vector<BYTE> bmp = SolidBmp(16, 16, rgb);
        QS_ImageFileLink link{QS_FileLink3(FileLinkKey(u"solid.bmp", std::int64_t(rgb) + 1))};
        FrameFileBytes frame;
        frame.Allocate(DWORD(bmp.size()));
        std::copy(bmp.begin(), bmp.end(), frame.bytes->begin());
        document_->RawBytes()[link.Key()].assign(1, frame);
        return link;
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
    void UseSolid(ParticleAppearance& a, std::uint32_t rgb) {
        UseLibrary(a, 0);
        a.textureSet.Ref().links.clear();
        a.textureSet.Ref().links.push_back(Solid(rgb));
    }
};

}  // namespace

TEST_F(Particles, QuadsInVertexOrderWithAtlasCellsAndPackedColours) {
    auto* system = new TestSystem();
    UseLibrary(system->appearance, kAtlasPicture, 4, 2);
    system->appearance.color.transparency.Set(50);   // alpha byte 127
    system->appearance.flags = ParticleAppearance::kFlagFixedSize;
    KZI_ParticleSystemMech mech(system);
    ASSERT_EQ(system->appearance.frameSets.size(), 1u);
    EXPECT_FLOAT_EQ(system->appearance.frameSets[0].aspect, 0.5f);   // 256 x 128

    Particle& a = *SpawnParticle(system->particles, {100, 50, 0});
    a.color = 0x0000FF;
    a.size = 1.0f;
    a.multipliers[kChannelAlong] = a.multipliers[kChannelSideways] = 0.0f;
    a.atlasCell[0] = 0.25f, a.atlasCell[1] = 0.5f, a.atlasCell[2] = 0.75f, a.atlasCell[3] = 0.5f;
    Particle& b = *SpawnParticle(system->particles, {10, 10, 0});
    b.color = 0x00FF00;
    b.size = 0.5f;
    b.velocity = {0, 5, 0};   // orientation 1 turns its x axis down the screen
    system->appearance.orientation.Load(1);
    b.direction = {0, 1, 0};
    b.perpendicular = {-1, 0, 0};
    b.multipliers[kChannelAlong] = 2.0f;   // drawn 2 units along the direction
    b.multipliers[kChannelSideways] = 0.0f;
    system->appearance.BuildQuads(system->particles, mech, 40, 0);

    ASSERT_EQ(mech.layers.counts[0], 2u);
    DX_V::PCT* v = mech.LockLayer(0);
    ASSERT_NE(v, nullptr);
    // 40 x 20 about (100, 50): bottom left, top left, bottom right, top right.
    const float ax[4] = {80, 80, 120, 120}, ay[4] = {60, 40, 60, 40};
    const float au[4] = {0.75f, 0.75f, 1.0f, 1.0f}, av[4] = {1.0f, 0.5f, 1.0f, 0.5f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(v[i].x, ax[i], 1e-4f) << i;
        EXPECT_NEAR(v[i].y, ay[i], 1e-4f) << i;
        EXPECT_NEAR(v[i].u, au[i], 1e-6f) << i;
        EXPECT_NEAR(v[i].v, av[i], 1e-6f) << i;
        EXPECT_EQ(v[i].color, 0x7FFF0000u) << i;   // A8R8G8B8, red from the low byte
    }
    // 20 x 10 turned a quarter: its width runs down the screen, about (10, 12).
    const float bx[4] = {5, 15, 5, 15}, by[4] = {2, 2, 22, 22};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(v[4 + i].x, bx[i], 1e-4f) << i;
        EXPECT_NEAR(v[4 + i].y, by[i], 1e-4f) << i;
        EXPECT_EQ(v[4 + i].color, 0x7F00FF00u) << i;
    }
    mech.UnlockLayer(0);

    // One layer's reach at most: 16-bit indices never wrap.
    for (int i = 0; i < 20000; ++i) SpawnParticle(system->particles, {0, 0, 0});
    system->appearance.BuildQuads(system->particles, mech, 40, 0);
    EXPECT_EQ(mech.layers.counts[0], kMaxQuadsPerBatch);
}

TEST_F(Particles, DrawsWithTheBlendTechniqueAndTheGlowPasses) {
    struct Case {
        const char* name;
        int blend, glow, passes;
        std::vector<std::string> ops;
        const char* last;    // technique of the main draw
        const char* glowTechnique;
    };
    const std::vector<std::string> glowOps = {"PushView", "DrawQuadRange", "DrawWithEffect", "DrawWithEffect",
                                              "DrawWithEffect", "DrawWithEffect", "PopView", "DrawWithEffect",
                                              "DrawQuadRange"};
    std::vector<std::string> screenOps = glowOps;
    screenOps.insert(screenOps.begin(), "AdvanceBackgroundTarget");
    const Case cases[] = {
        {"normal", 0, 0, 2, {"DrawQuadRange"}, "BlendNormal", nullptr},
        {"additive", 1, 0, 2, {"DrawQuadRange"}, "BlendSum", nullptr},
        {"glow", 0, 1, 1, glowOps, "BlendNormal", "DrawGlowNormal"},
        {"screen glow", 1, 2, 1, screenOps, "BlendSum", "DrawGlowScreen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* system = new TestSystem();
        system->born = 3;
        UseLibrary(system->appearance, kAtlasPicture, 4, 2);
        system->appearance.blendMode.Load(c.blend);
        system->appearance.glowMode.Load(c.glow);
        system->appearance.blurPasses.Load(c.passes);
        KZI_ParticleSystemMech mech(system);
        ID3DXEffect* e = system->appearance.effectObject.Get();
        ASSERT_NE(e, nullptr);
        mech.Update(0.1f);
        RecordingRenderer renderer;
        int copies = 1;
        mech.Render(renderer, &copies);
        EXPECT_EQ(renderer.Ops(), c.ops);
        EXPECT_EQ(mech.NeedsBackgroundCopy(), c.glow == 2 ? 1 : 0);
        const RendererCall& main = renderer.calls.back();
        EXPECT_EQ(main.technique, e->GetTechniqueByName(c.last));
        EXPECT_EQ(main.b, 3);   // every particle's quad
        if (c.glowTechnique) {
            // The glow's source pass draws with the appearance's own blend technique.
            const auto source = std::find_if(renderer.calls.begin(), renderer.calls.end(),
                                             [](const RendererCall& r) { return r.op == "DrawQuadRange"; });
            EXPECT_EQ(source->technique, e->GetTechniqueByName(c.last));
            EXPECT_EQ(renderer.calls[renderer.calls.size() - 2].technique, e->GetTechniqueByName(c.glowTechnique));
        }
    }
}

TEST_F(Particles, BlurPassesAreBoundedAndNoPictureDrawsNothing) {
    auto* system = new TestSystem();
    system->born = 1;
    UseLibrary(system->appearance, kAtlasPicture);
    system->appearance.glowMode.Load(1);
    system->appearance.blurPasses.Load(2000000000);
    KZI_ParticleSystemMech mech(system);
    mech.Update(0.1f);
    RecordingRenderer renderer;
    mech.Render(renderer, nullptr);
    EXPECT_EQ(renderer.Count("DrawWithEffect"), 2 + 2 * ParticleAppearance::kMaxBlurPasses + 1);

    auto* bare = new TestSystem();   // no pictures: nothing drawn, no fault
    bare->born = 1;
    bare->appearance.effect = QS_HLSLEffectFile(kParticleEffect, u"Parvenna.dll");
    KZI_ParticleSystemMech bareMech(bare);
    bareMech.Update(0.1f);
    RecordingRenderer none;
    bareMech.Render(none, nullptr);
    EXPECT_TRUE(none.calls.empty());
}

TEST_F(Particles, StaticObjectSpinsAboutItsCentre) {
    // 100 x 20 picture pixels about the middle of the picture: 50 x 10 on the screen.
    auto* item = new KZI_StaticObject();
    UseSolid(item->appearance, 0xFFFFFF);
    item->appearance.effect = QS_HLSLEffectFile(kParticleEffect, u"Parvenna.dll");
    item->appearance.color.colors.Ref()[0] = 0x0000FF;   // red
    item->corners.SetCentered(100, 20, D3DXVECTOR3(128, 128, 0));
    item->rotation.Set(225);   // 90 degrees a second
    KZI_ParticleSystemMech mech(item);
    const auto first = Drawn(mech, 0.0f);
    EXPECT_TRUE(test_support::Near(At(first, 64 + 20, 64), 0xFF0000, 8)) << std::hex << At(first, 84, 64);
    EXPECT_TRUE(test_support::Near(At(first, 64, 64 + 15), kPicture, 8)) << std::hex << At(first, 64, 79);
    std::vector<std::uint32_t> frame;
    for (int i = 1; i <= 50; ++i) frame = Drawn(mech, float(i) * 0.02f);
    EXPECT_NEAR(item->angle, 90.0f, 1e-3f);
    // A quarter turn about the middle: the bar stands upright.
    EXPECT_TRUE(test_support::Near(At(frame, 64, 64 + 20), 0xFF0000, 8)) << std::hex << At(frame, 64, 84);
    EXPECT_TRUE(test_support::Near(At(frame, 64 + 15, 64), kPicture, 8)) << std::hex << At(frame, 79, 64);
    EXPECT_TRUE(test_support::Near(At(frame, 64, 64), 0xFF0000, 8));
}

TEST_F(Particles, GlowSpreadsTheParticleInItsColour) {
    auto glowAt = [&](int glowMode) {
        auto* system = new TestSystem();
        system->born = 1;
        UseSolid(system->appearance, 0xFFFFFF);
        system->appearance.effect = QS_HLSLEffectFile(kParticleEffect, u"Parvenna.dll");
        system->appearance.baseSize.Load(40);   // 20 screen pixels: 54 .. 74
        system->appearance.glowMode.Load(glowMode);
        system->appearance.glowColor.Load(0x0000FF);   // red glow
        system->appearance.glowBlurAmount.Load(0);
        KZI_ParticleSystemMech mech(system);
        return Drawn(mech, 0.1f);
    };
    const auto plain = glowAt(0);
    const auto glowing = glowAt(1);
    // Inside the particle: white either way.
    EXPECT_TRUE(test_support::Near(At(plain, 64, 64), 0xFFFFFF, 8)) << std::hex << At(plain, 64, 64);
    EXPECT_TRUE(test_support::Near(At(glowing, 64, 64), 0xFFFFFF, 8));
    // Just outside it: the picture without glow, reddened with it.
    const std::uint32_t outside = At(plain, 75, 64), lit = At(glowing, 75, 64);
    EXPECT_TRUE(test_support::Near(outside, kPicture, 4)) << std::hex << outside;
    EXPECT_GT(int((lit >> 16) & 0xFF), int((outside >> 16) & 0xFF) + 20) << std::hex << lit;
    EXPECT_NEAR(int(lit & 0xFF), int(outside & 0xFF), 4) << std::hex << lit;
    // Far away: untouched.
    EXPECT_TRUE(test_support::Near(At(glowing, 10, 10), kPicture, 4)) << std::hex << At(glowing, 10, 10);
}

namespace {

// A timeline held at a value the test sets.
class HeldTimeline : public KZI_Timing {
public:
    float GetValue() const override { return held; }
    float held = 1.0f;
};

}  // namespace

TEST_F(Particles, StaticObjectTakesItsAlphaFromTheTimeline) {
    auto* item = new KZI_StaticObject();
    UseSolid(item->appearance, 0xFFFFFF);
    item->appearance.color.colors.Ref()[0] = 0x336699;
    item->appearance.color.transparency.Set(20);   // alpha byte 204
    item->corners.SetCentered(10, 10, D3DXVECTOR3(50, 50, 0));
    auto* timeline = new HeldTimeline();
    item->timing.SetTimeLine(timeline);
    KZI_ParticleSystemMech mech(item);
    for (auto [value, alpha] : {std::pair{1.0f, 204u}, {0.5f, 102u}, {0.0f, 0u}}) {
        timeline->held = value;
        mech.Update(0.1f);
        DX_V::PCT* v = mech.LockLayer(0);
        ASSERT_NE(v, nullptr);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i].color, alpha << 24 | 0x996633u) << value;
        // The corners as attached: bottom left, top left, bottom right, top right.
        EXPECT_EQ(v[0].x, 45.0f);
        EXPECT_EQ(v[0].y, 55.0f);
        EXPECT_EQ(v[3].x, 55.0f);
        EXPECT_EQ(v[3].y, 45.0f);
        mech.UnlockLayer(0);
    }
}

TEST_F(Particles, ANewTextureSetReloadsThePicturesAndDealsNewAtlasCells) {
    auto* system = new TestSystem();
    system->born = 5;
    UseLibrary(system->appearance, kAtlasPicture);   // one cell
    KZI_ParticleSystemMech mech(system);
    ASSERT_EQ(system->particles.size(), 5u);
    for (const ParticleHandle& p : system->particles) EXPECT_EQ(p->atlasCell[0], 1.0f);
    QS_NamedFileLinkData grid = system->appearance.textureSet.Get();
    grid.columns = 4;
    grid.rows = 2;
    system->appearance.textureSet.Set(grid);   // the controller hears of it
    ASSERT_EQ(system->appearance.frameSets.size(), 1u);
    for (const ParticleHandle& p : system->particles) {
        EXPECT_EQ(p->atlasCell[0], 0.25f);
        EXPECT_EQ(p->atlasCell[1], 0.5f);
        EXPECT_EQ(std::fmod(p->atlasCell[2], 0.25f), 0.0f);
        EXPECT_LT(p->atlasCell[3], 1.0f);
    }
}

TEST_F(Particles, BurstParticleFliesAlongItsDirection) {
    // One particle from the middle of the picture, 100 picture pixels a second to the
    // right, 40 wide: 20 screen pixels about (64, 64), then 50 screen pixels further right
    // after 1 s.
    auto* burst = new KZI_BurstPtclSys();
    UseSolid(burst->appearance, 0xFFFFFF);
    burst->appearance.effect = QS_HLSLEffectFile(kParticleEffect, u"Parvenna.dll");
    burst->appearance.color.colors.Ref()[0] = 0x00FF00;   // green
    burst->appearance.baseSize.Load(40);
    burst->emitter.point.Load(D3DXVECTOR3(128, 128, 0));
    burst->count.Load(1);
    burst->launchSpeed.Set(25);
    burst->travel.Load(1000);
    burst->aimMode.Load(1);   // spread 0: straight along the direction, angle 0
    KZI_ParticleSystemMech mech(burst);
    const auto first = Drawn(mech, 0.0f);
    EXPECT_TRUE(test_support::Near(At(first, 64, 64), 0x00FF00, 8)) << std::hex << At(first, 64, 64);
    EXPECT_TRUE(test_support::Near(At(first, 64 + 25, 64), kPicture, 8)) << std::hex << At(first, 89, 64);
    std::vector<std::uint32_t> frame;
    for (int i = 1; i <= 50; ++i) frame = Drawn(mech, float(i) * 0.02f);
    ASSERT_EQ(burst->particles.size(), 1u);
    EXPECT_TRUE(test_support::Near(At(frame, 64 + 50, 64), 0x00FF00, 8)) << std::hex << At(frame, 114, 64);
    EXPECT_TRUE(test_support::Near(At(frame, 64, 64), kPicture, 8)) << std::hex << At(frame, 64, 64);
}
