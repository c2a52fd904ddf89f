// The explosion on the headless device with our reference effect: the effect
// parameters it sets for its phases, its pixels at two moments of its growth, and
// drawing on after a device reset.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/effects/gl_fixture.h"
#include "sprite_test_items.h"
#include "sprites/explosion.h"
#include "sprites/fx_obj.h"
#include "support/recording_renderer.h"

using namespace fx_test;
using namespace sprite_test;

namespace {

std::vector<BYTE> ReferenceEffect() {
    std::ifstream in(std::string(ORVESSA_SOURCE_DIR) + "/resources/scene-effects/explosion.fx", std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

class ExplosionTest : public LightTest {
protected:
    EmbeddedFileRecord Picture(const char16_t* name, int w, int h, std::uint32_t rgb) {
        const std::vector<BYTE> bmp = SolidBmp(w, h, rgb);
        EmbeddedFileRecord record(name);
        record.SetData(bmp.data(), bmp.size());
        return record;
    }
    // An explosion in the middle of the picture with our effect, a white gradient, a grey
    // noise picture (no rim roughness) and one colour hot and cool: opaque to 0.7 of its
    // radius.
    QS_ExplosionConstructor* MakeExplosion(unsigned size, COLORREF hot) {
        auto* e = new QS_ExplosionConstructor();
        const std::vector<BYTE> fx = ReferenceEffect();
        EXPECT_FALSE(fx.empty());
        EmbeddedFileRecord record(u"explosion.fx");
        record.SetData(fx.data(), fx.size());
        const QS_FileLink3 link(record);
        e->EffectFile.AssignValue(link.Path(), link.Stamp());
        document_->Tables().embeddedFiles[e->EffectFile.Key()] = {record};
        e->Image = document_->AddImageFile(Picture(u"gradient.bmp", 8, 1, 0xFFFFFF));
        e->OverlayImage = document_->AddImageFile(Picture(u"noise.bmp", 8, 8, 0x808080));
        e->Size.Set(size);
        e->Color.Set(hot);
        e->Color2.Set(hot);
        e->Center.Load(D3DXVECTOR3(128.0f, 128.0f, 0.0f));
        return e;
    }
    static std::vector<float> Floats(ID3DXEffect* e, const char* name, UINT n) {
        std::vector<float> v(n, -1.0f);
        e->GetFloatArray(e->GetParameterByName(nullptr, name), v.data(), n);
        return v;
    }
};

}  // namespace

TEST_F(ExplosionTest, EffectParametersFollowTheTimeline) {
    std::unique_ptr<QS_ExplosionConstructor> settings(MakeExplosion(250, 0x0000FF));
    settings->Color2.Load(0xFF0000);   // blue
    settings->NoiseDirection.Set(90);
    FixedTimeline* timeline = HoldTimeline(*settings, kTimingFadingIn, 0.5f);
    std::unique_ptr<QS_ABObj> object(settings->CreateRenderObj());
    auto* fx = dynamic_cast<QS_FXObj*>(object.get());
    ASSERT_TRUE(fx);
    auto& e = static_cast<QS_ExplosionConstructor&>(*fx->Settings());
    ASSERT_TRUE(e.Effect);
    EXPECT_TRUE(e.GradientTexture);
    EXPECT_TRUE(e.NoiseTexture);
    EXPECT_EQ(e.ReseedCount, 2);   // the first offset drawn when the effect was loaded

    struct Case {
        int state;
        float value, itemTime;
        float time0, phase3, phase1;
        int reseeds;
    };
    // Item time runs at twice the scene time; whole seconds of it move the offsets.
    const Case cases[] = {{kTimingFadingIn, 0.5f, 0.2f, 0.2f, 0.0f, 1.0f, 2},
                          {kTimingFadingIn, 0.1f, 0.6f, 0.6f, 0.0f, 1.8f, 2},
                          {kTimingOn, 1.0f, 1.4f, 0.4f, 0.0f, 0.0f, 3},
                          {kTimingFadingOut, 0.25f, 3.4f, 0.4f, 0.75f, 0.0f, 4}};
    float sceneTime = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.itemTime);
        timeline->Hold(c.state, c.value);
        while (e.ViewTotal < c.itemTime - 1e-4f) fx->Update(sceneTime += 0.1f);
        RecordingRenderer renderer;
        fx->Draw(renderer);
        ASSERT_EQ(renderer.Ops(), std::vector<std::string>{"DrawColoredWithEffect"});
        EXPECT_EQ(renderer.calls[0].effect, e.Effect.Get());
        EXPECT_EQ(renderer.calls[0].technique, e.Effect->GetTechniqueByName("Main"));
        ID3DXEffect* effect = e.Effect.Get();
        const std::vector<float> time = Floats(effect, "time", 2);
        EXPECT_NEAR(time[0], c.time0, 1e-4);
        EXPECT_NEAR(time[1], 1.0f - c.time0, 1e-4);
        const std::vector<float> phase3 = Floats(effect, "phase_3rd", 2);
        EXPECT_NEAR(phase3[0], c.phase3, 1e-5);
        EXPECT_NEAR(phase3[1], 1.0f - c.phase3, 1e-5);
        float phase1 = -1.0f;
        effect->GetFloat(effect->GetParameterByName(nullptr, "phase_1st"), &phase1);
        EXPECT_NEAR(phase1, c.phase1, 1e-5);
        EXPECT_EQ(e.ReseedCount, c.reseeds);
        EXPECT_EQ(Floats(effect, "color1", 3), (std::vector<float>{1, 0, 0}));
        EXPECT_EQ(Floats(effect, "color2", 3), (std::vector<float>{0, 0, 1}));
        const std::vector<float> params = Floats(effect, "noise_params", 3);
        EXPECT_NEAR(params[0], 0.79f, 1e-6);
        EXPECT_NEAR(params[2], 0.42f, 1e-6);
        // The noise drifts along +y at 0.25 per unit of item time: shifted by -y.
        const std::vector<float> shift = Floats(effect, "noise_shift", 4);
        const float drift = e.NoiseSpeed.Total();
        EXPECT_NEAR(drift, e.ViewTotal * 0.25f, 1e-4);
        EXPECT_NEAR(shift[0], e.NoiseOffset.x, 1e-5);
        EXPECT_NEAR(shift[1], e.NoiseOffset.y - drift, 1e-5);
        EXPECT_NEAR(shift[3], e.NextNoiseOffset.y - drift, 1e-5);
    }
}

TEST_F(ExplosionTest, GrowsOverThePictureAndDrawsOnAfterADeviceReset) {
    auto* settings = MakeExplosion(200, 0x0000FF);   // red
    FixedTimeline* timeline = HoldTimeline(*settings, kTimingFadingIn, 0.5f);
    MakeShow({settings});
    // Picture 128, 128 is screen 64, 64. Half way into the fade the quad's half size is
    // 100 x 0.625 picture pixels (31 on screen), its vertex alpha halved by the timeline.
    auto frame = FrameAt(0.1f);
    EXPECT_TRUE(Near(At(frame, 64, 64), 0x8F1820, 12)) << std::hex << At(frame, 64, 64);
    EXPECT_TRUE(Near(At(frame, 64 + 35, 64), kPicture, 8)) << std::hex << At(frame, 99, 64);
    EXPECT_TRUE(Near(At(frame, 64, 64 - 40), kPicture, 8)) << std::hex << At(frame, 64, 24);
    // Fully on: the whole size, opaque to 0.7 of its radius (50 on screen).
    timeline->Hold(kTimingOn, 1.0f);
    frame = FrameAt(0.2f);
    EXPECT_TRUE(Near(At(frame, 64, 64), 0xFF0000, 8)) << std::hex << At(frame, 64, 64);
    EXPECT_TRUE(Near(At(frame, 64 + 35, 64), 0xFF0000, 8)) << std::hex << At(frame, 99, 64);
    EXPECT_TRUE(Near(At(frame, 64, 64 - 35), 0xFF0000, 8)) << std::hex << At(frame, 64, 29);
    EXPECT_TRUE(Near(At(frame, 64 + 55, 64), kPicture, 8)) << std::hex << At(frame, 119, 64);

    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = params.BackBufferHeight = kSize;
    params.BackBufferFormat = D3DFMT_A8R8G8B8;
    light_->ReleaseDeviceObjects();
    document_->LoseDeviceObjects();
    dev()->SimulateDeviceLoss();
    ASSERT_EQ(dev()->Reset(&params), D3D_OK);
    document_->ResetDeviceObjects();
    light_->RestoreDeviceObjects();
    light_->SetRenderStates();
    frame = FrameAt(0.3f);
    EXPECT_TRUE(Near(At(frame, 64, 64), 0xFF0000, 8)) << std::hex << At(frame, 64, 64);
    EXPECT_TRUE(Near(At(frame, 64 + 55, 64), kPicture, 8)) << std::hex << At(frame, 119, 64);
}
