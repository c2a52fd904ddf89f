// The distortions, clouds, day to night, flows and heat shimmer with the library's and
// our reference effects on the headless device: the constants each one sets per frame,
// read back from the compiled effect, and the path it draws by.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "effects/central_distortions.h"
#include "effects/cloud_fx.h"
#include "effects/day_to_night.h"
#include "effects/heat_distortion.h"
#include "effects/line_distortions.h"
#include "effects/quillfin_flows.h"
#include "effects_test_util.h"
#include "gl_fixture.h"
#include "support/recording_renderer.h"

using namespace fx_test;

namespace {

// A timeline whose value is given at construction, so a case can choose the point of the motion
// its constants are computed for instead of playing up to it.
class HeldTimeline : public KZI_Timing {
public:
    explicit HeldTimeline(float v) { value_ = v; }
};

// Reads the effect's source byte for byte; the {} is the end-of-stream iterator. A file that can't
// be opened gives an empty vector, which UseSceneEffect turns into a test failure.
std::vector<BYTE> SceneEffect(const std::string& name) {
    std::ifstream in(std::string(ORVESSA_SOURCE_DIR) + "/resources/scene-effects/" + name + ".fx", std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

// One effect parameter and the values it must hold. The number of values also picks how it is read
// back: 16 as a matrix, any other count as a float array.
struct Constant {
    const char* name;
    std::vector<float> values;
};

// The members are public because the cases' lambdas call UseSceneEffect through a DistortionTest&,
// which protected access from a derived test class would not allow.
class DistortionTest : public LightTest {
public:
    // The settings take our reference effect as a scene would carry it.
    void UseSceneEffect(QS_FX_Constructor& fx, const std::string& name) {
        const std::vector<BYTE> bytes = SceneEffect(name);
        // A fatal assertion only leaves this function: the caller goes on with its effect link
        // unset and fails later where it checks the effect.
        ASSERT_FALSE(bytes.empty()) << name;
        EmbeddedFileRecord record(Utf8ToWide(name + ".fx"));
        record.SetData(bytes.data(), bytes.size());
        const QS_FileLink3 link(record);
        // The record is stored under the key of the same link whose path and stamp the settings
        // then take, so the two must be made together. Using an effect twice in a test replaces
        // its entry.
        document_->Tables().embeddedFiles[link.Key()] = {record};
        fx.effectFile.AssignValue(link.Path(), link.Stamp());
    }
    // An 800 x 600 picture on an 800 x 600 screen, in a 1000 x 500 document.
    void UseSizes() {
        context_.pictureWidth = 800.0f;
        context_.pictureHeight = 600.0f;
        context_.viewWidth = 800.0f;
        context_.viewHeight = 600.0f;
        // The document's proportions differ from the picture's, so a constant divided by the wrong
        // size comes out different: 400 gives 0.5 of 800 but 0.4 of 1000.
        document_->ViewInfo().pictureWidth = 1000;
        document_->ViewInfo().pictureHeight = 500;
        renderer_.imageWidth = 800;
        renderer_.imageHeight = 600;
    }
    static void ExpectConstants(ID3DXEffect* e, const std::vector<Constant>& table) {
        for (const Constant& c : table) {
            SCOPED_TRACE(c.name);
            D3DXHANDLE h = e->GetParameterByName(nullptr, c.name);
            ASSERT_TRUE(h) << "the effect has no parameter of that name";
            // No expected value is near -99, so an element that the read leaves unwritten shows up
            // as a mismatch.
            std::vector<float> v(c.values.size(), -99.0f);
            if (c.values.size() == 16) {
                D3DXMATRIX m;
                ASSERT_EQ(e->GetMatrix(h, &m), D3D_OK);
                // Matrix elements are compared row by row from _11, so the second expected value
                // is _12 and the fifth is _21.
                for (int i = 0; i < 16; ++i) v[size_t(i)] = (&m._11)[i];
            } else {
                ASSERT_EQ(e->GetFloatArray(h, v.data(), UINT(v.size())), D3D_OK);
            }
            // The tolerance is absolute up to 1 and relative above it: 0.00625 may be off by
            // 0.0001, and 166.6667 by about 0.017.
            for (size_t i = 0; i < v.size(); ++i)
                EXPECT_NEAR(v[i], c.values[i], 1e-4f * std::max(1.0f, std::fabs(c.values[i]))) << i;
        }
    }
protected:
    // Notes the draw calls instead of judging pixels, so a test can check which path was taken and
    // with which technique.
    RecordingRenderer renderer_;
};

struct Case {
    const char* what;
    // Makes new settings with a plain new; the loop that runs the cases takes ownership of the
    // result.
    std::function<QS_FX_Constructor*(DistortionTest&)> make;
    float v;                          // the timeline's value
    std::vector<float> times;         // the frames animated before the draw
    const char* op;                   // the drawing path
    std::vector<Constant> constants;
};

}  // namespace

TEST_F(DistortionTest, EachEffectSetsItsConstantsPerFrame) {
    UseSizes();
    // Rotation speed 200 is one radian a second, so the 0.1 s between the rotation case's two
    // frames turns it by 0.1 radian.
    const float c01 = std::cos(0.1f), s01 = std::sin(0.1f);
    // Centres at (400, 150): (0.5, 0.25) of the picture, (0.4, 0.3) of the document.
    auto centred = [](QS_CentralBased* fx) {
        fx->center.Load(D3DXVECTOR3(400.0f, 150.0f, 0.0f));
        return fx;
    };
    // The picture's proportions and their inverses: 800 / 600 = 4/3 in x and 600 / 800 = 0.75 in
    // z. The clouds expect a "Scale" of their own instead.
    const std::vector<float> scale = {4.0f / 3.0f, 1.0f, 0.75f, 1.0f};
    const std::vector<Case> cases = {
        {"expand", [&](DistortionTest&) { return centred(new QS_ExpandFX()); }, 1.0f, {0.0f, 0.1f},
         "DrawWithEffect",
         // The whole-frame draw sets all of the float4 "Scale", not only x and y.
         {{"Center", {0.5f, 0.25f}}, {"amplitude", {0.25f, 0.0f}}, {"Scale", scale}}},
        {"contract",
         [&](DistortionTest&) {
             auto* fx = new QS_ExpandFX();
             // Mode 1 contracts: the amount moves to the second value of "amplitude", 40 giving
             // 0.2, while the first, which the expand case fills, becomes 0.
             fx->motionMode.Assign(1);
             fx->contraction.Set(40);
             return centred(fx);
         },
         1.0f, {0.0f}, "DrawWithEffect", {{"amplitude", {0.0f, 0.2f}}}},
        {"radial waves", [&](DistortionTest&) { return centred(new QS_RadialWaveFX()); }, 0.5f, {0.0f, 0.1f},
         "DrawWithEffect",
         {{"bg_scale_factor", {1.0f, 0.75f}}, {"center", {0.4f, 0.3f}}, {"frequency", {166.6667f}},
          {"amplitude", {0.00625f}}, {"time", {-0.4f}}, {"Scale", scale}}},
        {"rotation",
         [&](DistortionTest& t) {
             auto* fx = new QS_RotationFX();
             // Rotation needs an effect carried by the scene, whereas expand and radial waves run
             // on the effect their settings start with.
             t.UseSceneEffect(*fx, "rotation");
             fx->speed.Set(200);
             return centred(fx);
         },
         1.0f, {0.0f, 0.1f}, "DrawWithEffect",
         // The default ellipse of 0 turns as a circle.
         {{"coord_transf", {c01, s01, -s01, c01}}, {"offset", {-0.5f, -0.25f}}, {"mix_color", {1, 1, 1, 1}},
          {"Scale", scale}}},
        {"bend",
         [&](DistortionTest& t) {
             auto* fx = new QS_BendFX();
             t.UseSceneEffect(*fx, "bend");
             // An angle of 50 is 0.1 radian, and halfway through the timeline half of it is
             // expected, with the sign turned: -0.05.
             fx->angleA.Set(50);
             fx->bendStrength.Set(10);
             return centred(fx);
         },
         0.5f, {0.0f}, "DrawIndexedWithEffect",
         {{"Center", {0.5f, 0.25f}}, {"Angle", {-0.05f}}, {"Bend", {0.2f}}, {"Scale", scale}}},
        {"clouds",
         [&](DistortionTest& t) {
             auto* fx = new QS_CloudFX();
             t.UseSceneEffect(*fx, "clouds");
             // Red is in the lowest byte: 0x00408000 is red 0, green 0x80 / 255 = 0.501961 and
             // blue 0x40 / 255 = 0.250980, the order "ColorK1" expects.
             fx->color1.Assign(0x00408000);
             fx->speed.Set(1000);
             // The clouds take their corners down the left side first, then down the right. The
             // region starts at 100 of 1000 and 50 of 500, both 0.1, and covers 400 of 1000 and
             // 200 of 500, both 0.4, which gives "mask_tex_shift".
             const float corners[4][2] = {{100, 50}, {100, 250}, {500, 50}, {500, 250}};
             for (int k = 0; k < 4; ++k) fx->region.corners[k].Load(D3DXVECTOR3(corners[k][0], corners[k][1], 0.0f));
             return fx;
         },
         1.0f, {0.0f, 0.1f}, "DrawIndexedWithEffect",
         {{"Scale", {3.333333f, 2.5f, 0.3f, 0.4f}},
          {"Threshold", {1.0f}},
          {"Density", {0.0f}},
          {"ColorK1", {0.0f, 0.501961f, 0.250980f}},
          {"ColorK2", {0.0f, 0.0f, 0.0f}},
          {"Velocity", {-0.1f, 0.0f}},
          {"mask_tex_shift", {0.4f, 0.1f, 0.4f, 0.1f}},
          {"PX_Transform", {0.0f}},
          {"PY_TransformH", {1.0f}},
          {"PY_TransformZ", {0.0f}},
          {"tex_shift", {1.0f, 1.0f, 0.0f, 0.0f}}}},
        {"clouds in perspective",
         [&](DistortionTest& t) {
             auto* fx = new QS_CloudFX();
             t.UseSceneEffect(*fx, "clouds");
             fx->projection.perspective.Set(50);
             fx->projection.horizon.Set(4);
             fx->projection.shift.Set(30);
             // Flipping changes the second and fourth values of "tex_shift" from 1 and 0 to -1 and
             // 1, which maps 0..1 onto 1..0. The shift of 30 is the -0.3 in the third.
             fx->projection.flip.Load(1);
             return fx;
         },
         1.0f, {0.0f}, "DrawIndexedWithEffect",
         {{"PX_Transform", {0.5f}}, {"PY_TransformH", {1.5f}}, {"PY_TransformZ", {1.0f}},
          {"tex_shift", {1.0f, -1.0f, -0.3f, 1.0f}}}},
        {"tilt",
         [&](DistortionTest& t) {
             auto* fx = new QS_PerspectiveFX();
             t.UseSceneEffect(*fx, "perspective");
             // Both amplitudes follow from an angle of 1 radian: 20 * sin(1) = 16.82942 and
             // (cos(1) - 1) / 5 = -0.0919395. "Ln" is the level line through the centre, y - 0.25
             // = 0.
             fx->tiltA.Set(100);
             fx->depth.Set(1);
             return centred(fx);
         },
         1.0f, {0.0f}, "DrawIndexedWithEffect",
         {{"Center", {0.5f, 0.25f}}, {"Ln", {0.0f, 1.0f, -0.25f}}, {"n", {1.0f, 0.0f}}, {"t", {0.0f, -1.0f}},
          {"amplitude", {-0.0919395f}}, {"p_amplitude", {16.82942f}}, {"Scale", scale}}},
        {"stretch",
         [&](DistortionTest& t) {
             auto* fx = new QS_StretchFX();
             t.UseSceneEffect(*fx, "stretch");
             // At 0.5 on the timeline half of the stretch of 50 is expected, as a negative
             // amplitude: -0.25.
             fx->stretchB.Set(50);
             return centred(fx);
         },
         0.5f, {0.0f}, "DrawIndexedWithEffect", {{"Center", {0.5f, 0.25f}}, {"amplitude", {-0.25f}}}},
        {"day to night",
         [&](DistortionTest& t) {
             auto* fx = new QS_DayToNight();
             t.UseSceneEffect(*fx, "day_to_night");
             fx->multiplyColor.Assign(0x00408000);
             // Hue 240 at full saturation and brightness is pure blue, (0, 0, 1). The red written
             // next must reach the effect as it stands, so the expected colour is one this hue
             // alone could not give.
             fx->softLightColor.SetHSB(240, 100, 100);
             fx->softLightColor.red = 0.25f;   // as a scene stores it
             fx->softLightColor.alpha = 0.6f;
             // Full desaturation arrives as 1. "Fade" is not the timeline's value itself: at 0.5
             // it is 0.7071068, the square root of a half.
             fx->desaturation.Set(100);
             return fx;
         },
         0.5f, {0.0f}, "DrawIndexedWithEffect",
         {{"mul_color", {0.0f, 0.501961f, 0.250980f, 1.0f}}, {"soft_light_color", {0.25f, 0.0f, 1.0f, 0.6f}},
          {"Fade", {0.7071068f}}, {"Disaturate", {1.0f}}, {"Scale", scale}}},
        {"linear flow",
         [&](DistortionTest& t) {
             auto* fx = new QS_QuillfinLinear();
             t.UseSceneEffect(*fx, "flow_linear");
             fx->strength.Set(500);
             // Speed 70 is 7 radians a second: 0.2 s gives 1.4, and dividing by 2 pi turns that
             // into the share of a cycle in "Shift". The radial flow's two steps of 0.2 s add up
             // to 2.8.
             fx->speed.Set(70);
             return fx;
         },
         1.0f, {0.0f, 0.2f}, "DrawIndexedWithEffect",
         {{"Direction", {1.0f, 0.0f}}, {"Shift", {1.4f / 6.2831855f}}, {"Scale", scale}}},
        {"radial flow",
         [&](DistortionTest& t) {
             auto* fx = new QS_QuillfinRadial();
             t.UseSceneEffect(*fx, "flow_radial");
             fx->amplitude.Set(40);
             fx->speed.Set(70);
             return centred(fx);
         },
         1.0f, {0.0f, 0.2f, 0.4f}, "DrawIndexedWithEffect",
         {{"Center", {0.5f, 0.25f}}, {"Amplitude", {0.0f, 0.2f}}, {"Shift", {2.8f / 6.2831855f}}}},
        {"vortex",
         [&](DistortionTest& t) {
             auto* fx = new QS_QuillfinVortical();
             t.UseSceneEffect(*fx, "flow_vortex");
             // A quarter turn makes the two matrices easy to tell apart: each is the other's
             // transpose, so one undoes the other's rotation.
             fx->ellipseAngle.Assign(90);
             fx->reverse.Assign(2);
             fx->amplitude.Set(20);
             fx->ellipseDeform.Set(500);
             return centred(fx);
         },
         1.0f, {0.0f}, "DrawIndexedWithEffect",
         {{"Center", {0.5f, 0.25f}},
          {"Amplitude", {0.1f}},
          {"ElipsDeform", {0.5f}},
          {"Shift", {0.0f}},
          {"r_matrix2", {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
          {"r_matrix3", {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}}},
        {"vortex reversed",
         [&](DistortionTest& t) {
             auto* fx = new QS_QuillfinVortical();
             t.UseSceneEffect(*fx, "flow_vortex");
             // Reverse 1 negates the amplitude, 20 giving -0.1, where reverse 2 in the case above
             // leaves it at 0.1.
             fx->reverse.Assign(1);
             fx->amplitude.Set(20);
             return centred(fx);
         },
         1.0f, {0.0f}, "DrawIndexedWithEffect", {{"Amplitude", {-0.1f}}}},
        {"heat",
         [&](DistortionTest& t) {
             auto* fx = new QS_HeatDistortion();
             t.UseSceneEffect(*fx, "heat_distortion");
             // Speed 1000 is one unit a second. The first step of 0.2 s adds 0.2, and the
             // following gap of a whole second is cut to 0.2, so the offset ends at 0.4 and not
             // 1.2.
             fx->scrollSpeed.Set(1000);
             fx->heatStrength.Set(500);
             fx->bumpScale.Set(100);
             return fx;
         },
         1.0f, {0.0f, 0.2f, 1.2f}, "DrawIndexedWithEffect",
         // A second's gap adds a fifth.
         {{"stenght", {0.05f}}, {"Offset", {0.4f, -0.4f}}, {"bump_scale", {0.1f, 0.075f}}, {"Scale", scale}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QS_FX_Constructor> settings(c.make(*this));
        // The brush works on a clone, so what is read back below also shows that cloning carries
        // every setting the case relies on.
        QS_BrushObj brush(static_cast<QS_FX_Constructor*>(settings->Clone()));
        QS_FX_Constructor* fx = brush.Effect();
        // The effect must be there as soon as the brush is made, before any frame is animated or
        // drawn.
        ID3DXEffect* e = fx->effect.Get();
        ASSERT_TRUE(e) << "the effect did not compile";
        fx->timing.SetTimeLine(new HeldTimeline(c.v));
        // Movement builds up from the gaps between frames, so the times must be played in order; a
        // single frame at 0 leaves it at its start.
        for (float t : c.times) brush.Update(t);
        // The renderer serves all the cases, so earlier calls are dropped to leave just this
        // draw's single call to compare.
        renderer_.calls.clear();
        brush.Draw(renderer_);
        ASSERT_EQ(renderer_.Ops(), std::vector<std::string>{c.op});
        EXPECT_EQ(renderer_.calls[0].technique, e->GetTechniqueByName("Main"));
        // The constants stay in the effect after the draw. They are read before the next case
        // runs, since brushes with the same effect link can share one compiled effect.
        ExpectConstants(e, c.constants);
    }
}

TEST_F(DistortionTest, TheHeatTakesTheLibrarysBumpPicture) {
    QS_HeatDistortion settings;
    UseSceneEffect(settings, "heat_distortion");
    QS_BrushObj brush(static_cast<QS_FX_Constructor*>(settings.Clone()));
    auto* heat = static_cast<QS_HeatDistortion*>(brush.Effect());
    ASSERT_TRUE(heat->bumpTexture);
    // Starts zeroed, so a description that can't be read fails the width check instead of
    // comparing garbage.
    D3DSURFACE_DESC desc{};
    heat->bumpTexture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 256u);
    brush.Draw(renderer_);
    ID3DXEffect* e = heat->effect.Get();
    // GetTexture hands out a counted reference, which the ComPtr releases at the end of the test.
    ComPtr<IDirect3DBaseTexture9> bound;
    e->GetTexture(e->GetParameterByName(nullptr, "Bumpmap"), bound.ReleaseAndGetAddressOf());
    EXPECT_EQ(bound.Get(), static_cast<IDirect3DBaseTexture9*>(heat->bumpTexture.Get()));
}

TEST_F(DistortionTest, WithoutSizesNothingInfiniteIsSet) {
    // No document sizes, no render context: the centres and the region's place are 0.
    RenderContextSlot::Set(nullptr);
    document_->ViewInfo().pictureWidth = 0;
    document_->ViewInfo().pictureHeight = 0;
    // A division by a size of 0 would give infinity for a non-zero centre and NaN for 0 / 0;
    // isfinite rejects both.
    auto finite = [](ID3DXEffect* e, const char* name, UINT n) {
        std::vector<float> v(n, 0.0f);
        e->GetFloatArray(e->GetParameterByName(nullptr, name), v.data(), n);
        for (float f : v)
            if (!std::isfinite(f)) return false;
        return true;
    };
    {
        QS_RadialWaveFX settings;
        settings.center.Load(D3DXVECTOR3(400.0f, 150.0f, 0.0f));
        QS_BrushObj brush(static_cast<QS_FX_Constructor*>(settings.Clone()));
        brush.Draw(renderer_);
        ID3DXEffect* e = brush.Effect()->effect.Get();
        ASSERT_TRUE(e);
        EXPECT_TRUE(finite(e, "center", 2));
        EXPECT_TRUE(finite(e, "bg_scale_factor", 2));
    }
    for (auto* fx : std::initializer_list<QS_CentralBased*>{new QS_ExpandFX(), new QS_RotationFX()}) {
        // Takes ownership of the pointer from the list, while fx stays usable for the type checks
        // below.
        std::unique_ptr<QS_CentralBased> settings(fx);
        if (!dynamic_cast<QS_ExpandFX*>(fx)) UseSceneEffect(*fx, "rotation");
        settings->center.Load(D3DXVECTOR3(400.0f, 150.0f, 0.0f));
        QS_BrushObj brush(static_cast<QS_FX_Constructor*>(settings->Clone()));
        brush.Draw(renderer_);
        ID3DXEffect* e = brush.Effect()->effect.Get();
        ASSERT_TRUE(e);
        // The two effects keep the centre under different names: expand in "Center", rotation,
        // negated, in "offset".
        EXPECT_TRUE(finite(e, dynamic_cast<QS_ExpandFX*>(fx) ? "Center" : "offset", 2));
    }
    QS_CloudFX clouds;
    clouds.region.corners[3].Load(D3DXVECTOR3(500.0f, 250.0f, 0.0f));
    // Called directly, without a brush or a draw, because the mask's shift can be read from the
    // settings. It must be exactly 0 here, not merely finite.
    clouds.UpdateGrid();
    for (float f : clouds.maskTexShift) EXPECT_EQ(f, 0.0f);
}

TEST_F(DistortionTest, LinesPreparedOnAUnitViewAreTakenAgainOnTheScreen) {
    // A slide makes its items' run-time objects on a 1 x 1 view; the line must not stay
    // in that view's pixels.
    UseSizes();
    context_.viewWidth = context_.viewHeight = 1.0f;
    for (const char* name : {"perspective", "stretch"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<QS_LineBased> settings;
        if (std::string(name) == "perspective")
            settings = std::make_unique<QS_PerspectiveFX>();
        else
            settings = std::make_unique<QS_StretchFX>();
        UseSceneEffect(*settings, name);
        settings->center.Load(D3DXVECTOR3(400.0f, 150.0f, 0.0f));
        // 90 degrees stands the line upright, so "Ln" must be x - 0.5 = 0, the centre's 400 being
        // half of 800.
        settings->lineDirection.Set(90u);
        QS_BrushObj brush(static_cast<QS_FX_Constructor*>(settings->Clone()));
        context_.viewWidth = 800.0f;
        context_.viewHeight = 600.0f;
        brush.Update(0.0f);
        brush.Draw(renderer_);
        // The upright line x = 0.5 of the screen; its perpendicular through the centre
        // y = 0.25, which for the tilt keeps the length of a pixel step across (1 / 800).
        const bool raw = std::string(name) == "perspective";
        // For the tilt "Lt" becomes (0, -0.00125, 0.0003125), for the stretch (0, -1, 0.25). Both
        // describe the line y = 0.25; only the length differs.
        const float lt = raw ? 1.0f / 800.0f : 1.0f;
        ExpectConstants(brush.Effect()->effect.Get(),
                        {{"Center", {0.5f, 0.25f}}, {"Ln", {1.0f, 0.0f, -0.5f}}, {"Lt", {0.0f, -lt, 0.25f * lt}}});
    }
}

TEST_F(DistortionTest, OurEffectsNameEverythingTheirClassesSet) {
    // The lists hold names exactly as the classes look them up, odd spellings and capitals
    // included: one effect has "Center", another "center", and D3DX tells them apart.
    struct Names {
        const char* file;   // a reference effect, or the library's by id
        int libraryId;
        std::vector<const char*> parameters;
    };
    const std::vector<const char*> common = {"Scale", "Mask", "Background"};
    const std::vector<Names> effects = {
        {nullptr, 102, {"Center", "amplitude"}},
        {nullptr, 103, {"bg_scale_factor", "center", "frequency", "amplitude", "time"}},
        {"rotation", 0, {"coord_transf", "offset", "mix_color"}},
        {"bend", 0, {"Center", "Angle", "Bend"}},
        {"clouds", 0, {"Threshold", "Density", "ColorK1", "ColorK2", "Velocity", "mask_tex_shift", "PX_Transform",
                       "PY_TransformH", "PY_TransformZ", "tex_shift"}},
        {"perspective", 0, {"Center", "Ln", "Lt", "t", "n", "amplitude", "p_amplitude"}},
        {"stretch", 0, {"Center", "Ln", "Lt", "t", "n", "amplitude"}},
        {"day_to_night", 0, {"mul_color", "soft_light_color", "Fade", "Disaturate"}},
        {"flow_linear", 0, {"Direction", "Shift"}},
        {"flow_radial", 0, {"Center", "Amplitude", "Shift"}},
        {"flow_vortex", 0, {"Center", "r_matrix2", "r_matrix3", "ElipsDeform", "Amplitude", "Shift"}},
        {"heat_distortion", 0, {"stenght", "Offset", "bump_scale", "Bumpmap"}},
    };
    for (const Names& n : effects) {
        SCOPED_TRACE(n.file ? n.file : std::to_string(n.libraryId));
        QS_BendFX holder;   // any effect's link will do
        // A null file name marks an entry that is looked up in the library by its id.
        if (n.file)
            UseSceneEffect(holder, n.file);
        else
            holder.effectFile = QS_HLSLEffectFile(n.libraryId, u"Parvenna.dll");
        ComPtr<ID3DXEffect> e = document_->GetEffect(holder.effectFile);
        ASSERT_TRUE(e) << "the effect did not compile";
        // The first test expects draws to use "Main"; each effect must offer "MainFX" as well.
        for (const char* technique : {"Main", "MainFX"}) EXPECT_TRUE(e->GetTechniqueByName(technique)) << technique;
        for (const auto* list : {&common, &n.parameters})
            for (const char* name : *list) EXPECT_TRUE(e->GetParameterByName(nullptr, name)) << name;
    }
}

TEST_F(DistortionTest, ACloudPictureThatCannotBeLoadedLeavesNoneOfAnothers) {
    // Two clouds share the compiled effect; the second's picture is missing.
    QS_CloudFX first;
    UseSceneEffect(first, "clouds");
    const std::vector<BYTE> bmp = SolidBmp(16, 16, 0x808080);
    EmbeddedFileRecord record(u"clouds.bmp");
    record.SetData(bmp.data(), bmp.size());
    first.picture = document_->AddImageFile(record);
    QS_CloudFX second;
    // The same path and stamp make both links lead to one compiled effect, which the test asserts
    // below: without that sharing there would be no leftover picture to look for.
    second.effectFile.AssignValue(first.effectFile.Path(), first.effectFile.Stamp());
    second.picture = QS_ImageFileLink(QS_FileLink3(5, u"missing.png"));
    QS_BrushObj a(static_cast<QS_FX_Constructor*>(first.Clone()));
    QS_BrushObj b(static_cast<QS_FX_Constructor*>(second.Clone()));
    ID3DXEffect* e = a.Effect()->effect.Get();
    ASSERT_TRUE(e);
    ASSERT_EQ(e, b.Effect()->effect.Get());
    // Asks the shared effect afresh on each call; the result is null when no texture is bound.
    auto background = [&] {
        ComPtr<IDirect3DBaseTexture9> bound;
        e->GetTexture(e->GetParameterByName(nullptr, "Background"), bound.ReleaseAndGetAddressOf());
        return bound;
    };
    // The order matters: the first cloud must leave its picture in the shared effect before the
    // second draws, or an empty "Background" at the end would prove nothing.
    a.Draw(renderer_);
    EXPECT_TRUE(background());
    b.Draw(renderer_);
    EXPECT_FALSE(background());
}
