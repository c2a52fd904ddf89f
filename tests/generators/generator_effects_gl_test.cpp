// The concrete generator effects on the headless device: the quads they write read
// back from their layers, the two-target composite of fireworks and lightning with our
// reference effect, bound and drawn over the picture, and the smoke drawn with the
// picture its effect leaves to texture stage 0.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "effects/gl_fixture.h"
#include "generators/air_brushes.h"
#include "generators/animated_font.h"
#include "generators/animations.h"
#include "generators/falling_stars.h"
#include "generators/plant.h"
#include "generators/fireworks.h"
#include "generators/lightning.h"
#include "generators/particles_obj.h"
#include "generators/radial_rays.h"
#include "generators/smoke.h"
#include "generator_test_util.h"
#include "support/recording_renderer.h"

using namespace fx_test;

namespace {

// Serves two sorts of test. Some build a QS_ParticlesObj themselves and check the quads it wrote
// or the calls a RecordingRenderer noted; others hand generators to MakeShow and read pixels from
// the frames FrameAt draws. The helpers supply pictures, effect sources and a ready firework to
// both.
class GeneratorEffectsGlTest : public LightTest {
protected:
    // The size matters as well as the colour: scales given in percent are taken of this 8 x 8
    // picture, so 200 gives a 16 x 16 sprite. Being white, it leaves the drawn colour to the
    // generator's settings.
    QS_ImageFileLink White() {
        const std::vector<BYTE> white = SolidBmp(8, 8, 0xFFFFFF);
        EmbeddedFileRecord record(u"white.bmp");
        record.SetData(white.data(), white.size());
        return document_->AddImageFile(record);
    }
    // One of our reference effects, carried by the scene as scenes carry their own.
    QS_HLSLEffectFile SceneEffect(const char* file) {
        std::ifstream in(std::string(ORVESSA_SOURCE_DIR) + "/resources/scene-effects/" + file, std::ios::binary);
        const std::vector<BYTE> fx((std::istreambuf_iterator<char>(in)), {});
        EXPECT_FALSE(fx.empty()) << file;
        EmbeddedFileRecord record(WString(file, file + std::strlen(file)));
        record.SetData(fx.data(), fx.size());
        const QS_FileLink3 link(record);
        QS_HLSLEffectFile effect;
        effect.AssignValue(link.Path(), link.Stamp());
        // The record is filed under the key of the same path and stamp that the generator will
        // carry, so that it can be found from the effect file. Assignment rather than appending
        // leaves one record under the key.
        document_->Tables().embeddedFiles[effect.Key()] = {record};
        return effect;
    }
    // Copies four vertices for each quad the layer counts at the moment, so quads reserved but not
    // written are left out. A failed lock gives an empty vector, so the size needs a check before
    // indexing.
    static std::vector<DX_V::PCT> Vertices(QS_ParticlesObj& obj, size_t layer) {
        std::vector<DX_V::PCT> out;
        const DX_V::PCT* v = obj.layers[layer].LockVertices();
        if (!v) return out;
        out.assign(v, v + 4 * obj.quadCounts[layer]);
        obj.layers[layer].UnlockVertices();
        return out;
    }
    IDirect3DBaseTexture9* Bound(ID3DXEffect* e, const char* name) {
        IDirect3DBaseTexture9* t = nullptr;
        // GetTexture adds a reference. It is given back at once, leaving the effect's own
        // reference to keep the texture alive, so the returned pointer is good for comparing while
        // the texture stays bound.
        e->GetTexture(e->GetParameterByName(nullptr, name), &t);
        if (t) t->Release();
        return t;
    }
    // A steady firework at (128, 128) of the picture: sparks that stay where they start,
    // red cores of side 20 and green glows twice as large, no trails.
    QS_FireworkSimple* Firework() {
        // The generator is allocated here and handed out bare: one test wraps it in a unique_ptr
        // and clones it, the others pass it to MakeShow.
        auto* f = new QS_FireworkSimple();
        f->images.push_back(White());
        f->effectFile = SceneEffect("spark_glow.fx");
        f->centre.Load(D3DXVECTOR3(128, 128, 0));
        f->sparkCount.Load(4);
        f->sparkSize.Load(20);
        f->glowFactor.Set(25u);
        // Stored colours have red in the low byte, so 0x000000FF is red and comes out in the
        // vertices as 0xFFFF0000, with alpha on top.
        f->primaryColor.color.Assign(0x000000FF);
        f->secondaryColor.color.Assign(0x0000FF00);
        f->originClock.Set(50u);
        return f;
    }
};

}  // namespace

TEST_F(GeneratorEffectsGlTest, FourRaysPointAlongTheAxesInTurn) {
    QS_RadialRays rays;
    rays.rayLength.Load(100);
    rays.rayWidth.Load(10);
    rays.rayCount.Load(4);
    rays.centre.Load(D3DXVECTOR3(200, 200, 0));
    QS_ParticlesObj obj(static_cast<QS_ParticleGenerator*>(rays.Clone()));
    const std::vector<DX_V::PCT> v = Vertices(obj, 0);
    ASSERT_EQ(v.size(), 16u);
    // Rays are a quarter turn apart, starting along +x: (200 + 100, 200), then (200, 200 + 100),
    // and on to the two negative directions.
    const float tips[4][2] = {{300, 200}, {200, 300}, {100, 200}, {200, 100}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Vertices 0 and 1 are the two sides of the ray at its inner end, 2 and 3 those at its
        // outer end. Averaging a pair cancels the width of 10 and leaves a point on the axis.
        const DX_V::PCT* q = &v[4 * size_t(i)];
        EXPECT_NEAR((q[0].x + q[1].x) / 2, 200.0f, 1e-3f);   // starts at the centre
        EXPECT_NEAR((q[0].y + q[1].y) / 2, 200.0f, 1e-3f);
        EXPECT_NEAR((q[2].x + q[3].x) / 2, tips[i][0], 1e-3f);
        EXPECT_NEAR((q[2].y + q[3].y) / 2, tips[i][1], 1e-3f);
        EXPECT_NEAR(std::hypot(q[0].x - q[1].x, q[0].y - q[1].y), 10.0f, 1e-3f);
        EXPECT_FLOAT_EQ(q[0].u, 0.01f);
        EXPECT_FLOAT_EQ(q[3].u, 0.99f);
    }
}

TEST_F(GeneratorEffectsGlTest, RandomRaysRepeatForTheirSeedAndChangeWithIt) {
    QS_RadialRays rays;
    rays.rayLength.Load(100);
    rays.rayWidth.Load(10);
    rays.rayCount.Load(12);
    rays.randomRays.Load(1);
    rays.randomMin.Set(100u);   // lengths 0..L, spacing 0..twice the even step
    rays.randomSeed.Load(3);
    QS_ParticlesObj obj(static_cast<QS_ParticleGenerator*>(rays.Clone()));
    // The object works on the clone, so later settings must be changed through Generator();
    // changing rays would have no effect on what is drawn.
    auto& g = static_cast<QS_RadialRays&>(*obj.Generator());
    // Rebuilds before reading, so two equal results show that the draws start over from the seed
    // on each build instead of running on.
    auto tips = [&] {
        g.BuildRays(obj);
        std::vector<float> out;
        for (const DX_V::PCT& p : Vertices(obj, 0)) out.push_back(p.x), out.push_back(p.y);
        return out;
    };
    const std::vector<float> first = tips();
    EXPECT_EQ(tips(), first);
    g.randomSeed.Load(4);
    EXPECT_NE(tips(), first);
    // With the smallest factor 1 every ray is full length despite the draws.
    g.randomMin.Set(0u);
    const std::vector<DX_V::PCT> v = (g.BuildRays(obj), Vertices(obj, 0));
    // Distances are taken from (0, 0), because no centre was set on these rays.
    for (size_t i = 0; i < 12; ++i)
        EXPECT_NEAR(std::hypot((v[4 * i + 2].x + v[4 * i + 3].x) / 2, (v[4 * i + 2].y + v[4 * i + 3].y) / 2), 100.0f,
                    1e-3f);
}

TEST_F(GeneratorEffectsGlTest, FireworkCompositeBindsBothTargetsAndTheFrameBehind) {
    std::unique_ptr<QS_FireworkSimple> settings(Firework());
    QS_ParticlesObj obj(static_cast<QS_ParticleGenerator*>(settings->Clone()));
    auto* g = static_cast<QS_FireworkSimple*>(obj.Generator());
    ASSERT_TRUE(g->effect) << "the reference effect did not compile";
    ASSERT_TRUE(g->blendTarget && g->blendTarget->Current());
    EXPECT_EQ(obj.NeedsBackgroundCopy(), 1);
    obj.Update(0.1f);
    ASSERT_EQ(obj.quadCounts[0], 1u);   // one spark streamed so far
    const std::vector<DX_V::PCT> core = Vertices(obj, 0), glow = Vertices(obj, 1);
    EXPECT_FLOAT_EQ(core[2].x - core[0].x, 20.0f);
    EXPECT_FLOAT_EQ(glow[2].x - glow[0].x, 40.0f);
    EXPECT_EQ(core[0].color, 0xFFFF0000u);
    EXPECT_EQ(glow[0].color, 0xFF00FF00u);

    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(dev()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    // Attach takes over the reference CreateTexture returned. The texture's contents are not set;
    // the test compares its address alone.
    auto behind = ComPtr<IDirect3DTexture9>::Attach(t);
    RecordingRenderer renderer;
    renderer.background = behind;
    obj.Draw(renderer);
    // Cores and glows go to a target between PushView and PopView, in two draws, and the last call
    // lays the result over the frame. The indices below follow this list: calls[1] is the core
    // draw, calls[4] the composite.
    EXPECT_EQ(renderer.Ops(),
              (std::vector<std::string>{"PushView", "DrawQuadRange", "DrawQuadRange", "PopView", "DrawWithEffect"}));
    ID3DXEffect* e = g->effect.Get();
    EXPECT_EQ(renderer.calls[1].technique, e->GetTechniqueByName("BlendMask_Max"));
    EXPECT_EQ(renderer.calls[4].technique, e->GetTechniqueByName("Main"));
    EXPECT_EQ(Bound(e, "Texture1"), behind.Get());
    IDirect3DTexture9* glows = g->blendTarget->Current().Get();
    EXPECT_EQ(Bound(e, "Texture2"), glows);
    IDirect3DBaseTexture9* cores = Bound(e, "Texture3");
    // Which of the two textures got the cores is left open; what counts is that it is one of the
    // pair and not the one with the glows, since sharing a texture would lose the cores.
    EXPECT_TRUE(cores == g->blendTarget->Texture(0).Get() || cores == g->blendTarget->Texture(1).Get());
    EXPECT_NE(cores, glows);
}

TEST_F(GeneratorEffectsGlTest, SparksShowRedCoresInGreenGlowsOverThePicture) {
    MakeShow({Firework()});
    const auto frame = FrameAt(0.1f);
    // The picture is shown at half size: the spark sits at (64, 64) on screen, its core
    // 10 pixels across and its glow 20.
    EXPECT_TRUE(Near(At(frame, 64, 64), 0xFFFF40, 8)) << std::hex << At(frame, 64, 64);
    // Seven pixels from the centre is past the core's half width of 5 and within the glow's 10.
    // Green is full there while red and blue stay at the picture's 0x20 and 0x40; in the core red
    // is full too.
    EXPECT_TRUE(Near(At(frame, 71, 64), 0x20FF40, 8)) << std::hex << At(frame, 71, 64);
    EXPECT_TRUE(Near(At(frame, 16, 16), kPicture, 3)) << std::hex << At(frame, 16, 16);
}

TEST_F(GeneratorEffectsGlTest, LightningFillsCoresCapsGlowsAndEndGlows) {
    QS_LightningGN bolt;
    bolt.startPoint.Load(D3DXVECTOR3(20, 100, 0));
    bolt.endPoint.Load(D3DXVECTOR3(220, 100, 0));
    bolt.coreWidth.Load(6);
    bolt.glowWidth.Load(20);
    bolt.subdivisionSteps.Load(0);
    QS_ParticlesObj obj(static_cast<QS_ParticleGenerator*>(bolt.Clone()));
    obj.Update(0.1f);
    // One segment: its core and two caps, one glow, two end glows.
    EXPECT_EQ(obj.quadCounts[0], 3u);
    EXPECT_EQ(obj.quadCounts[1], 1u);
    EXPECT_EQ(obj.quadCounts[2], 2u);
    // The layer holds the start cap in vertices 0 to 3, the core in 4 to 7 and the end cap in 8 to
    // 11. The start cap reaches back half the core width, 20 - 3 = 17, and the core stops at 20 +
    // 0.67 x 200 = 154, where the end cap begins.
    const std::vector<DX_V::PCT> v = Vertices(obj, 0);
    // The start cap points back from the start and fades to nothing at its outer end.
    EXPECT_NEAR((v[2].x + v[3].x) / 2, 17.0f, 1e-3f);
    EXPECT_EQ(v[2].color >> 24, 0u);
    EXPECT_EQ(v[0].color >> 24, 0xFFu);
    // The core runs to two thirds of the way, 6 wide.
    EXPECT_NEAR((v[6].x + v[7].x) / 2, 154.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(v[4].y - v[5].y), 6.0f, 1e-3f);
    // The end cap continues past the end by 0.7 of the core width.
    EXPECT_NEAR((v[10].x + v[11].x) / 2, 154.0f + 4.2f, 1e-3f);

    // With branches and subdivision the counts still match what was reserved.
    QS_LightningGN branched;
    branched.startPoint.Load(D3DXVECTOR3(20, 100, 0));
    branched.endPoint.Load(D3DXVECTOR3(220, 100, 0));
    branched.subdivisionSteps.Load(4);
    branched.branches.Load(3);
    branched.subBranches.Load(2);
    branched.branchLength.Set(50u);
    QS_ParticlesObj many(static_cast<QS_ParticleGenerator*>(branched.Clone()));
    many.Update(0.1f);
    auto& g = static_cast<QS_LightningGN&>(*many.Generator());
    size_t polylines = 0, segments = 0;
    // A std::function lets the lambda call itself for branches. A polyline of n nodes has n - 1
    // segments; an empty one would wrap that unsigned difference, so empty branches are skipped.
    std::function<void(const BoltPolyline&)> count = [&](const BoltPolyline& line) {
        ++polylines;
        segments += line.size() - 1;
        for (const BoltNode& n : line)
            if (!n.branch.empty()) count(n.branch);
    };
    count(g.bolt);
    // Makes sure branches grew; without them the sums below would be tested on the main bolt
    // alone.
    EXPECT_GT(polylines, 1u);
    // Two caps and two end glows go with each polyline, one core and one glow with each segment.
    // For the single bolt above that is 1 + 2, 1 and 2.
    EXPECT_EQ(many.quadCounts[0], segments + 2 * polylines);
    EXPECT_EQ(many.quadCounts[1], segments);
    EXPECT_EQ(many.quadCounts[2], 2 * polylines);
}

TEST_F(GeneratorEffectsGlTest, GlyphQuadsSitAtTheirOriginsAndTheBlockScalesAboutTheCentre) {
    QS_AnimatedFont font;
    font.centre.Load(D3DXVECTOR3(100, 100, 0));
    font.textScale.Set(200u);
    for (float x : {10.0f, 40.0f, 70.0f}) font.origins.emplace_back(D3DXVECTOR3(x, 20, 0));
    QS_ParticlesObj obj(static_cast<QS_ParticleGenerator*>(font.Clone()));
    auto& g = static_cast<QS_AnimatedFont&>(*obj.Generator());
    EXPECT_EQ(obj.quadCounts[0], 0u);   // no glyph pictures: nothing to draw
    // Sets with a size but no pictures are enough, since the quads take just their width and
    // height. Three sets match the three origins.
    for (int i = 0; i < 3; ++i) {
        TextureSet set;
        set.width = 24;
        set.height = 32;
        g.glyphSets.push_back(set);
    }
    // The quads keep their unscaled places and the scale goes into the layer's world matrix, which
    // is why the corners checked below are those of 24 x 32 glyphs: 10 + 24 = 34 and 20 + 32 = 52.
    g.WriteGlyphQuads();
    g.ApplyTextScale();
    const std::vector<DX_V::PCT> v = Vertices(obj, 0);
    ASSERT_EQ(v.size(), 12u);
    const float corners[3][4] = {{10, 20, 34, 52}, {40, 20, 64, 52}, {70, 20, 94, 52}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const DX_V::PCT* q = &v[4 * size_t(i)];
        EXPECT_FLOAT_EQ(q[1].x, corners[i][0]);
        EXPECT_FLOAT_EQ(q[1].y, corners[i][1]);
        EXPECT_FLOAT_EQ(q[2].x, corners[i][2]);
        EXPECT_FLOAT_EQ(q[2].y, corners[i][3]);
        EXPECT_EQ(q[1].u, 0.0f);
        EXPECT_EQ(q[1].v, 0.0f);
        EXPECT_EQ(q[1].color, 0xFFFFFFFFu);
    }
    // Ten units right of the centre at factor 2 is twenty: 100 + 2 x 10 = 120. On the centre's own
    // height y does not move.
    D3DXVECTOR3 p(110, 100, 0), out;
    D3DXVec3TransformCoord(&out, &p, &obj.layers[0].world);
    EXPECT_FLOAT_EQ(out.x, 120.0f);
    EXPECT_FLOAT_EQ(out.y, 100.0f);
    RecordingRenderer renderer;
    obj.Draw(renderer);
    EXPECT_EQ(renderer.Count("DrawQuadRange"), 3);   // one draw a glyph
    EXPECT_EQ(renderer.calls[2].a, 2);
    EXPECT_EQ(renderer.calls[2].b, 1);
}

TEST_F(GeneratorEffectsGlTest, SmokeDrawsThePictureItLeavesOnStageZero) {
    auto* smoke = new QS_Smoke();
    smoke->images.push_back(White());
    smoke->effectFile = SceneEffect("stage_picture.fx");
    smoke->centre.Load(D3DXVECTOR3(128, 128, 0));
    smoke->originLife.Set(25u);   // 1 s
    smoke->originRate.Assign(20u);
    smoke->originSize.Assign(60u);
    smoke->launchDirection.spread.Load(0);
    smoke->primaryColor.color.Assign(0x00FFFFFF);
    smoke->wind.Set(50u);
    MakeShow({smoke});
    const auto frame = FrameAt(0.05f);
    // The puffs fly to the right at 100 pixels a second: overlapping, fading white puffs
    // lighten the plume right of the centre; the corners keep the picture.
    const std::uint32_t middle = At(frame, 80, 64);
    // The blue channel is compared, being 0x40 in the plain picture; white smoke has to lift it
    // past 0x60.
    EXPECT_GT(middle & 0xFF, 0x60u) << std::hex << middle;
    EXPECT_TRUE(Near(At(frame, 4, 124), kPicture, 3)) << std::hex << At(frame, 4, 124);
}

namespace {

void PlaceRect(QS_SingleRectGN& g, float x0, float y0, float x1, float y1) {
    // Corners run down the left side and then down the right: 1 is below 0 and 3 below 2.
    // Exchanging 1 and 2 would flip the picture about its diagonal.
    g.rect.corners[0].Load(D3DXVECTOR3(x0, y0, 0));
    g.rect.corners[1].Load(D3DXVECTOR3(x0, y1, 0));
    g.rect.corners[2].Load(D3DXVECTOR3(x1, y0, 0));
    g.rect.corners[3].Load(D3DXVECTOR3(x1, y1, 0));
}

}  // namespace

TEST_F(GeneratorEffectsGlTest, StaticAnimationTintsItsPictureAndFadesWithTheTimeline) {
    auto* a = new QS_StaticAnimation();   // the library's effect
    a->images.push_back(White());
    a->primaryColor.color.Assign(0x000000FF);
    PlaceRect(*a, 0, 0, 128, 256);
    // At 0.5 red mixes evenly with the picture's 0x203040: (0x20 + 0xFF) / 2 is 0x8F, and the
    // other two channels halve to 0x18 and 0x20.
    a->timing.SetTimeLine(new gen_test::FixedTimeline(0.5f));
    MakeShow({a});
    const auto frame = FrameAt(0.1f);
    // Half red over the left half of the picture, the picture on the right.
    EXPECT_TRUE(Near(At(frame, 32, 64), 0x8F1820, 6)) << std::hex << At(frame, 32, 64);
    EXPECT_TRUE(Near(At(frame, 96, 64), kPicture, 3)) << std::hex << At(frame, 96, 64);
}

TEST_F(GeneratorEffectsGlTest, PlantHandsItsClockAndNumbersToTheSwayingShader) {
    auto* plant = new QS_Plant();
    plant->images.push_back(White());
    plant->effectFile = SceneEffect("plant.fx");
    PlaceRect(*plant, 64, 0, 192, 256);
    plant->timeClock.Set(50u);
    plant->frequency.Set(10u);
    plant->wMagnitude.Set(0u);   // no sway: the quad stays where it was written
    plant->bMagnitude.Set(250u);
    plant->timing.timeMode.Load(1);
    plant->timing.SetTimeLine(new gen_test::FixedTimeline(0.25f));
    QS_SlideContainer& slide = MakeShow({plant});
    (void)slide;
    const auto frame = FrameAt(0.15f);
    // The plant is the sole item of the show, so it is the front of the first slide's layer. The
    // cast gives null for another kind of object, which the assertion catches before use.
    auto* obj = dynamic_cast<QS_ParticlesObj*>(show_->slides[0]->layerA.front().get());
    ASSERT_TRUE(obj);
    auto* g = static_cast<QS_Plant*>(obj->Generator());
    ASSERT_TRUE(g->effect) << "the reference plant effect did not compile";
    float value = 0;
    g->effect->GetFloat(g->effect->GetParameterByName(nullptr, "Time"), &value);
    EXPECT_GT(value, 0.0f);
    EXPECT_FLOAT_EQ(value, g->timeClock.Total());   // the item's own time at real speed
    // The raw settings reach the shader scaled: frequency 10 as 1.0, and bMagnitude 250 as 0.5.
    g->effect->GetFloat(g->effect->GetParameterByName(nullptr, "Frequency"), &value);
    EXPECT_FLOAT_EQ(value, 1.0f);
    g->effect->GetFloat(g->effect->GetParameterByName(nullptr, "BMagnitude"), &value);
    EXPECT_FLOAT_EQ(value, 0.5f);
    float colour[4] = {};
    g->effect->GetFloatArray(g->effect->GetParameterByName(nullptr, "color"), colour, 4);
    // The timeline's 0.25 becomes the colour's alpha. A quarter of white over 0x20 is 0x20 + (0xFF
    // - 0x20) / 4, about 0x58, and the other channels come to 0x64 and 0x70.
    EXPECT_FLOAT_EQ(colour[3], 0.25f);
    // At its foot the plant does not sway: a quarter white over the picture there.
    EXPECT_TRUE(Near(At(frame, 64, 124), 0x586470, 8)) << std::hex << At(frame, 64, 124);
    EXPECT_TRUE(Near(At(frame, 8, 124), kPicture, 3)) << std::hex << At(frame, 8, 124);
}

TEST_F(GeneratorEffectsGlTest, FallingStarsDrawCoresThenGlowsAndCompositeThem) {
    QS_FallingStars stars;
    for (int i = 0; i < 4; ++i) stars.images.push_back(White());
    stars.effectFile = SceneEffect("spark_glow.fx");
    stars.starSize.Load(10);
    QS_ParticlesObj obj(static_cast<QS_ParticleGenerator*>(stars.Clone()));
    auto* g = static_cast<QS_FallingStars*>(obj.Generator());
    ASSERT_TRUE(g->effect);
    EXPECT_EQ(obj.LayerCount(), 4u);
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(dev()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    auto behind = ComPtr<IDirect3DTexture9>::Attach(t);
    RecordingRenderer renderer;
    renderer.background = behind;
    obj.Draw(renderer);
    EXPECT_EQ(renderer.Ops(), (std::vector<std::string>{"PushView", "DrawQuadRange", "DrawQuadRange", "DrawQuadRange",
                                                        "DrawQuadRange", "PopView", "DrawWithEffect"}));
    // Star cores, trail cores; trail glows, star glows.
    EXPECT_EQ(renderer.calls[1].geometry, &obj.layers[0]);
    EXPECT_EQ(renderer.calls[2].geometry, &obj.layers[1]);
    // The glow layers are drawn in the reverse order of the cores, so layer 3 comes ahead of layer
    // 2.
    EXPECT_EQ(renderer.calls[3].geometry, &obj.layers[3]);
    EXPECT_EQ(renderer.calls[4].geometry, &obj.layers[2]);
    EXPECT_EQ(renderer.calls[6].technique, g->effect->GetTechniqueByName("Main"));
    EXPECT_EQ(Bound(g->effect.Get(), "Texture1"), behind.Get());
}

TEST_F(GeneratorEffectsGlTest, AirBrushQuadsFollowTheBrushThePictureAndTheWaves) {
    // A custom brush whose picture is twice as wide as high draws quads of that shape.
    QS_CustomAirBrush brush;
    // The brush size sets the width and the picture's shape the height: 20 x 8 / 16 = 10.
    const std::vector<BYTE> wide = SolidBmp(16, 8, 0xFFFFFF);
    EmbeddedFileRecord record(u"wide.bmp");
    record.SetData(wide.data(), wide.size());
    brush.brushImage = document_->AddImageFile(record);
    brush.brushSize.Load(20);
    brush.paintedParticles.emplace_back(D3DXVECTOR3(50, 50, 0));
    QS_ParticlesObj obj(static_cast<QS_ParticleGenerator*>(brush.Clone()));
    std::vector<DX_V::PCT> v = Vertices(obj, 0);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_NEAR(v[2].x - v[0].x, 20.0f, 1e-4f);
    EXPECT_NEAR(v[0].y - v[1].y, 10.0f, 1e-4f);

    // Aurora strips at rest, then stretched and swayed; their painted place never moves.
    QS_Aurora aurora;
    aurora.brushSize.Load(8);
    aurora.stripHeight.Load(100);
    aurora.primaryColor.color.Assign(0x00FFFFFF);
    // Added ahead of the clone, so the object starts with this strip. Its 0.5 shows up as the
    // vertex alpha, 0x80.
    aurora.AddBrushParticle(D3DXVECTOR3(100, 100, 0), 1.0f, 0.5f, 0.0f, 0.0f);
    QS_ParticlesObj strips(static_cast<QS_ParticleGenerator*>(aurora.Clone()));
    auto& g = static_cast<QS_Aurora&>(*strips.Generator());
    g.UpdateParticles(0.1f, strips);
    v = Vertices(strips, 0);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_NEAR(v[2].x - v[0].x, 8.0f, 1e-4f);
    EXPECT_NEAR(v[0].y - v[1].y, 100.0f, 1e-4f);
    EXPECT_EQ(v[0].color >> 24, 0x80u);
    // A stretch of 50 gives up to 1.5 times the height and a sway of 10 moves the strip up to 10
    // units, here along +y for 90 degrees. With both speeds at 0 the waves stand still, so the new
    // strip's phase alone sets them.
    g.stretchAmount.Set(50u);
    g.swayAmount.Set(10u);
    g.swayAngle.Load(90);
    g.stretchSpeed.Set(0u);
    g.swaySpeed.Set(0u);
    g.AddBrushParticle(D3DXVECTOR3(100, 100, 0), 1.0f, 0.5f, 0.0f, 1.5707964f);   // sin = 1 for both waves
    g.UpdateParticles(0.2f, strips);
    v = Vertices(strips, 0);
    ASSERT_EQ(v.size(), 8u);
    EXPECT_NEAR(v[4].y - v[5].y, 150.0f, 1e-3f);                // 1.5 x the rest height
    EXPECT_NEAR((v[4].y + v[5].y) / 2, 110.0f, 1e-3f);          // moved 10 along +y
    // If the displacement were written back, the strip would drift further with each update.
    EXPECT_EQ(g.paintedParticles.back().position, D3DXVECTOR3(100, 100, 0));
}

TEST_F(GeneratorEffectsGlTest, PathSpriteTurnedAlongItsMotionAndMirroredByIt) {
    QS_PathAnimtion walker;
    walker.images.push_back(White());
    walker.spriteScale.Set(100u);   // the picture's size, 8 x 8
    walker.path.Points().clear();
    walker.path.AddPoint(DX_SmartPnt(D3DXVECTOR3(0, 50, 0)), nullptr);
    walker.path.AddPoint(DX_SmartPnt(D3DXVECTOR3(100, 50, 0)), nullptr);
    walker.moveClock.Set(50u);
    walker.orientationMode.Load(1);
    QS_ParticlesObj obj(static_cast<QS_ParticleGenerator*>(walker.Clone()));
    auto& g = static_cast<QS_PathAnimtion&>(*obj.Generator());
    g.UpdateParticles(0.1f, obj);   // moving right
    std::vector<DX_V::PCT> v = Vertices(obj, 0);
    ASSERT_EQ(v.size(), 4u);
    // Vertex 1 carries texture (0, 0) and sits at the lower left.
    EXPECT_EQ(v[1].u, 0.0f);
    EXPECT_EQ(v[1].v, 0.0f);
    EXPECT_LT(v[1].x, v[3].x);
    EXPECT_GT(v[1].y, v[0].y);

    // Mirrored left to right while moving left.
    g.orientationMode.Load(2);
    // The path is 100 long and raw 50 moves 150 units a second, so the far end comes after about
    // 0.67 s and the start again after about 1.33 s. The loop has to stop in between, on the way
    // back.
    for (float t = 0.2f; t < 1.4f; t += 0.1f) g.UpdateParticles(t, obj);
    ASSERT_TRUE(g.backward);
    v = Vertices(obj, 0);
    EXPECT_EQ(v[1].u, 1.0f);
}

// --- each generator effect over the picture at two times ------------------------------

namespace {

constexpr int kLibraryBlendEffect = 214;

// The number of pixels of the frame that differ from the plain picture.
int Changed(const std::vector<std::uint32_t>& frame) {
    // The mask drops the alpha byte, and the tolerance of 6 keeps rounding in the blend from
    // counting as change. The colour must stay equal to kPicture.
    int n = 0;
    for (std::uint32_t p : frame) n += !Near(p & 0xFFFFFF, 0x203040u, 6);   // the fixture's picture
    return n;
}

// A timeline whose state and value the test sets.
class HeldTimeline : public KZI_Timing {
public:
    void Set(int state, float value) {
        state_ = state;
        value_ = value;
    }
};

// Both frames must have the same size, since b is indexed by a's length.
int Differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += !Near(a[i] & 0xFFFFFF, b[i] & 0xFFFFFF, 6);
    return n;
}

}  // namespace

TEST_F(GeneratorEffectsGlTest, RadialRaysTurnOverThePicture) {
    auto* rays = new QS_RadialRays();
    rays->images.push_back(White());
    rays->effectFile = QS_HLSLEffectFile(kLibraryBlendEffect, u"Parvenna.dll");
    rays->centre.Load(D3DXVECTOR3(128, 128, 0));
    rays->rayLength.Load(120);
    rays->rayWidth.Load(12);
    rays->rayCount.Load(4);
    rays->rotationClock.Set(50u);   // a radian a second
    MakeShow({rays});
    const auto first = FrameAt(0.05f);
    // Four white strips of 6 x 60 pixels from the middle of the screen.
    EXPECT_GT(Changed(first), 1200);
    // Four strips make 4 x 6 x 60 = 1440 pixels, less the overlap in the middle; the bounds leave
    // room for edge pixels.
    EXPECT_LT(Changed(first), 2000);
    EXPECT_FALSE(Near(At(first, 64, 64), kPicture, 6));
    EXPECT_TRUE(Near(At(first, 8, 8), kPicture, 6));
    std::vector<std::uint32_t> later;
    // The wheel looks the same after a quarter turn, 1.57 rad. 0.75 is close to half of that,
    // where old and new strips overlap least.
    for (float t = 0.2f; t <= 0.8f; t += 0.15f) later = FrameAt(t);   // about 0.75 rad on
    EXPECT_GT(Differing(first, later), 600) << "the wheel has turned";
    EXPECT_NEAR(Changed(later), Changed(first), 300);
}

TEST_F(GeneratorEffectsGlTest, LightningStrikesWhileItsTimelineIsOnAndGoesWhenOff) {
    auto* bolt = new QS_LightningGN();
    bolt->images.push_back(White());
    bolt->effectFile = SceneEffect("spark_glow.fx");
    bolt->startPoint.Load(D3DXVECTOR3(128, 10, 0));
    bolt->endPoint.Load(D3DXVECTOR3(128, 250, 0));
    bolt->coreWidth.Load(8);
    bolt->glowWidth.Load(24);
    bolt->subdivisionSteps.Load(3);
    bolt->jaggedness.Set(10u);
    bolt->primaryColor.color.Assign(0x00FFFFFF);
    bolt->secondaryColor.color.Assign(0x00FF8040);
    auto* timeline = new HeldTimeline();
    bolt->timing.SetTimeLine(timeline);
    MakeShow({bolt});
    const auto on = FrameAt(0.05f);
    EXPECT_GT(Changed(on), 150) << "the bolt and its glow";
    EXPECT_TRUE(Near(At(on, 8, 64), kPicture, 6));
    timeline->Set(kTimingOff, 0.0f);   // off: the bolt takes the timeline's value, 0
    const auto off = FrameAt(0.1f);
    EXPECT_LT(Changed(off), 20);
}

TEST_F(GeneratorEffectsGlTest, FireworkSparksFlyOutFromTheCentre) {
    QS_FireworkSimple* f = Firework();
    f->sparkSpeed.Set(50u);   // 200 pixels a second
    MakeShow({f});
    const auto first = FrameAt(0.05f);
    EXPECT_TRUE(Near(At(first, 64, 64), 0xFFFF40, 8)) << std::hex << At(first, 64, 64);
    std::vector<std::uint32_t> later;
    for (float t = 0.2f; t <= 0.5f; t += 0.15f) later = FrameAt(t);
    // The first spark has left the centre; more have come and flown.
    EXPECT_GT(Differing(first, later), 30);
}

TEST_F(GeneratorEffectsGlTest, StaticAnimationFadesInWithItsTimeline) {
    auto* a = new QS_StaticAnimation();
    a->images.push_back(White());
    a->primaryColor.color.Assign(0x000000FF);
    PlaceRect(*a, 0, 0, 128, 256);
    auto* timeline = new gen_test::FixedTimeline(0.0f);
    a->timing.SetTimeLine(timeline);
    MakeShow({a});
    const auto hidden = FrameAt(0.05f);
    EXPECT_TRUE(Near(At(hidden, 32, 64), kPicture, 4)) << std::hex << At(hidden, 32, 64);
    // The same generator is drawn again with a new value, so the timeline is read per frame. At 1
    // the red covers the picture fully, where 0.5 would leave half.
    timeline->SetValue(1.0f);
    const auto shown = FrameAt(0.1f);
    EXPECT_TRUE(Near(At(shown, 32, 64), 0xFF0000, 6)) << std::hex << At(shown, 32, 64);
}

TEST_F(GeneratorEffectsGlTest, WalkersAndAPathSpriteMoveOverThePicture) {
    auto* flies = new QS_BrownAnimation();
    flies->images.push_back(White());
    flies->effectFile = SceneEffect("stage_picture.fx");
    flies->walkerCount.Load(6);
    flies->walkerScale.Set(200u);   // 16 x 16
    flies->walkSpeed.Set(100u);
    flies->speed.Set(50u);
    // Just the two opposite corners are set. The region ends at y 120, well above the sprite's
    // path at y 200.
    flies->region.corners[0].Load(D3DXVECTOR3(20, 20, 0));
    flies->region.corners[3].Load(D3DXVECTOR3(236, 120, 0));
    auto* walker = new QS_PathAnimtion();
    walker->images.push_back(White());
    walker->effectFile = SceneEffect("stage_picture.fx");
    walker->spriteScale.Set(300u);   // 24 x 24
    walker->moveClock.Set(50u);      // 150 units a second
    walker->path.Points().clear();
    walker->path.AddPoint(DX_SmartPnt(D3DXVECTOR3(20, 200, 0)), nullptr);
    walker->path.AddPoint(DX_SmartPnt(D3DXVECTOR3(236, 200, 0)), nullptr);
    MakeShow({flies, walker});
    const auto first = FrameAt(0.05f);
    EXPECT_GT(Changed(first), 100);
    std::vector<std::uint32_t> later;
    for (float t = 0.2f; t <= 0.8f; t += 0.15f) later = FrameAt(t);
    EXPECT_GT(Differing(first, later), 100) << "walkers and sprite have moved";
    // The sprite walks the lower band: by now it is well right of its start.
    int left = 0, right = 0;
    // Row 100 is y 200 of the picture, out of the walkers' region. After about 0.75 s the sprite
    // is near 20 + 150 x 0.75 = 132, pixel 66, and covers about 60 to 72, so more of it lies right
    // of 64.
    for (int x = 0; x < 64; ++x) left += !Near(At(later, x, 100), kPicture, 6);
    for (int x = 64; x < 128; ++x) right += !Near(At(later, x, 100), kPicture, 6);
    EXPECT_GT(right, left);
}

TEST_F(GeneratorEffectsGlTest, AirBrushDabsFadeInWithTheirTimeline) {
    auto* brush = new QS_CustomAirBrush();
    brush->brushImage = White();
    brush->effectFile = QS_HLSLEffectFile(kLibraryBlendEffect, u"Parvenna.dll");
    brush->brushSize.Load(40);
    brush->primaryColor.color.Assign(0x000000FF);
    for (float x : {40.0f, 128.0f, 216.0f}) brush->paintedParticles.emplace_back(D3DXVECTOR3(x, 128, 0));
    auto* timeline = new gen_test::FixedTimeline(0.0f);
    brush->timing.SetTimeLine(timeline);
    MakeShow({brush});
    const auto hidden = FrameAt(0.05f);
    EXPECT_LT(Changed(hidden), 10);
    timeline->SetValue(1.0f);
    FrameAt(0.1f);
    const auto shown = FrameAt(0.15f);
    // The middle dab lands on pixel (64, 64) and is 20 pixels wide on screen, from 54 to 74, so
    // row 100 lies outside it.
    EXPECT_TRUE(Near(At(shown, 64, 64), 0xFF0000, 8)) << std::hex << At(shown, 64, 64);
    EXPECT_TRUE(Near(At(shown, 64, 100), kPicture, 4));
}

TEST_F(GeneratorEffectsGlTest, GlintsGrowAndAuroraStripsFadeWithTheTimeline) {
    auto* glints = new QS_Bling();
    glints->images.push_back(White());
    glints->images.push_back(White());
    glints->effectFile = QS_HLSLEffectFile(kLibraryBlendEffect, u"Parvenna.dll");
    glints->brushSize.Load(60);
    glints->growTime.Set(100u);
    glints->shrinkTime.Set(100u);
    glints->glintSpeed.Set(50u);
    glints->primaryColor.color.Assign(0x00FFFFFF);
    glints->secondaryColor.color.Assign(0x00FFFFFF);
    glints->paintedParticles.emplace_back(D3DXVECTOR3(64, 64, 0));
    glints->paintedParticles.back()[Spare6] = 1.0f;
    auto* aurora = new QS_Aurora();
    aurora->images.push_back(White());
    aurora->effectFile = QS_HLSLEffectFile(kLibraryBlendEffect, u"Parvenna.dll");
    aurora->brushSize.Load(30);
    aurora->stripHeight.Load(60);
    aurora->primaryColor.color.Assign(0x0000FF00);
    aurora->AddBrushParticle(D3DXVECTOR3(192, 192, 0), 1.0f, 1.0f, 0.0f, 0.0f);
    auto* timeline = new gen_test::FixedTimeline(1.0f);
    aurora->timing.SetTimeLine(timeline);
    MakeShow({glints, aurora});
    std::vector<std::uint32_t> a, b;
    a = FrameAt(0.05f);
    for (float t = 0.2f; t <= 0.65f; t += 0.15f) b = FrameAt(t);
    // The glint's square changed size between the two times.
    int aLit = 0, bLit = 0;
    // This quarter of the screen holds the glint, centred on pixel (32, 32). The strip around (96,
    // 96) lies outside it, so its pixels do not enter the counts.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            aLit += !Near(At(a, x, y), kPicture, 6);
            bLit += !Near(At(b, x, y), kPicture, 6);
        }
    EXPECT_NE(aLit, bLit);
    EXPECT_TRUE(Near(At(b, 96, 96), 0x00FF00, 8)) << "the strip, green" << std::hex << At(b, 96, 96);
    timeline->SetValue(0.0f);
    const auto faded = FrameAt(0.8f);
    EXPECT_TRUE(Near(At(faded, 96, 96), kPicture, 6)) << std::hex << At(faded, 96, 96);
}

TEST_F(GeneratorEffectsGlTest, FallingStarsAppearAndFlyAcross) {
    auto* stars = new QS_FallingStars();
    for (int i = 0; i < 4; ++i) stars->images.push_back(White());
    stars->effectFile = SceneEffect("spark_glow.fx");
    stars->speed.Set(50u);
    stars->starRate.Set(2500u);   // fifty a second
    stars->starSpeed.Set(25u);    // 200 pixels a second
    stars->starSize.Load(12);
    stars->fadeInTime.Set(1u);
    stars->holdTime.Set(200u);
    stars->fadeOutTime.Set(1u);
    stars->primaryColor.color.Assign(0x00FFFFFF);
    stars->secondaryColor.color.Assign(0x00FFFFFF);
    stars->region.corners[0].Load(D3DXVECTOR3(0, 0, 0));
    stars->region.corners[3].Load(D3DXVECTOR3(128, 256, 0));
    MakeShow({stars});
    const auto first = FrameAt(0.05f);
    std::vector<std::uint32_t> later;
    for (float t = 0.2f; t <= 0.8f; t += 0.15f) later = FrameAt(t);
    // At fifty stars a second, 0.05 s brings two or three at most, while 0.8 s has brought about
    // forty, so the lit area must have grown.
    EXPECT_GT(Changed(later), Changed(first) + 50);
}

TEST_F(GeneratorEffectsGlTest, APlantSwaysAtItsTopAndStandsAtItsFoot) {
    auto* plant = new QS_Plant();
    plant->images.push_back(White());
    plant->effectFile = SceneEffect("plant.fx");
    PlaceRect(*plant, 96, 0, 160, 256);
    plant->timeClock.Set(50u);
    plant->frequency.Set(30u);    // 3 radians a second
    plant->wMagnitude.Set(200u);  // 0.4: forty units at the top
    MakeShow({plant});
    std::vector<std::vector<std::uint32_t>> frames;
    // From the first frame to the last is about 0.55 s, at 3 radians a second some 1.65 rad, a
    // little over a quarter turn, so the two ends of the run catch the plant at different places.
    for (float t = 0.05f; t <= 0.6f; t += 0.05f) frames.push_back(FrameAt(t));
    // The top row's lit span moves between the first and a later time; the foot's does not.
    auto leftEdge = [&](const std::vector<std::uint32_t>& f, int y) {
        for (int x = 0; x < 128; ++x)
            if (!Near(At(f, x, y), kPicture, 6)) return x;
        // -1 stands for a row without lit pixels. Two such rows would compare as equal at the
        // foot, so the last check also ties the edge to pixel 48, half of the plant's 96.
        return -1;
    };
    EXPECT_NE(leftEdge(frames.front(), 2), leftEdge(frames.back(), 2));
    EXPECT_EQ(leftEdge(frames.front(), 126), leftEdge(frames.back(), 126));
    EXPECT_NEAR(leftEdge(frames.back(), 126), 48, 1);
}
