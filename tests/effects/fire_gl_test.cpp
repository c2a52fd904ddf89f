// The fire with the library's effect: its grid, the constants of both paths, the clip
// planes kept, and its pixels inside and outside its region at two times.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/fire_fx.h"
#include "effects_test_util.h"
#include "gl_fixture.h"
#include "support/recording_renderer.h"

using namespace fx_test;

namespace {

std::vector<float> Floats(ID3DXEffect* e, const char* name, UINT count) {
    // The filler is far from the values expected in these tests, so an element the effect did not
    // supply shows up as a mismatch. A missing parameter records a failure and returns the filler
    // alone.
    std::vector<float> v(count, -999.0f);
    D3DXHANDLE h = e->GetParameterByName(nullptr, name);
    EXPECT_TRUE(h) << name;
    if (h) e->GetFloatArray(h, v.data(), count);
    return v;
}

// The length of the list decides how many floats are fetched, so a shorter list checks only the
// leading elements.
void Expect(ID3DXEffect* e, const char* name, std::initializer_list<float> want) {
    const std::vector<float> got = Floats(e, name, UINT(want.size()));
    size_t i = 0;
    for (float w : want) {
        EXPECT_NEAR(got[i], w, 1e-4) << name << "[" << i << "]";
        ++i;
    }
}

// A fire over picture pixels x 64..192, y 64..192 (screen 32..96).
QS_FireFX* RegionFire() {
    auto* fx = new QS_FireFX();
    // The corners go top left, top right, bottom left, bottom right; the grid's rows and columns
    // depend on this order.
    fx->region.corners[0].Load(D3DXVECTOR3(64, 64, 0));
    fx->region.corners[1].Load(D3DXVECTOR3(192, 64, 0));
    fx->region.corners[2].Load(D3DXVECTOR3(64, 192, 0));
    fx->region.corners[3].Load(D3DXVECTOR3(192, 192, 0));
    fx->brightness.Set(50);
    return fx;
}

}  // namespace

TEST_F(LightTest, FireGridTakesTheRegionsOwnCoordinates) {
    std::unique_ptr<QS_FireFX> fx(RegionFire());
    fx->UpdateGrid();   // no buffer yet: nothing
    // A raw 200 is a scale of 2.0. It is set before the load, which builds the grid from it.
    fx->patternScale.Set(200);
    fx->LoadResources(nullptr);
    ASSERT_TRUE(fx->grid.Drawable());
    // Eight cells a side need 9 x 9 = 81 vertices, and 8 x 8 cells of two triangles make the 128
    // below.
    EXPECT_EQ(fx->grid.vertexCount, 81u);
    EXPECT_EQ(fx->grid.capacity, 128u);
    const DX_V::PT* v = fx->grid.LockVertices();
    ASSERT_TRUE(v);
    // Row 0 runs from corner 1 to corner 2: u 0 .. 0.5 down the rows, v 0 .. 1 across.
    for (int j = 0; j <= 8; ++j) {
        EXPECT_FLOAT_EQ(v[j].v, float(j) / 8.0f) << j;
        EXPECT_FLOAT_EQ(v[j].u, 0.0f) << j;
        // Vertex j * 9 is the first of row j. At scale 2.0 the eight rows cover u from 0 to 0.5,
        // so each row adds 0.5 / 8 = 0.0625.
        EXPECT_FLOAT_EQ(v[j * 9].u, 0.0625f * float(j)) << j;
    }
    // Index 80 is 8 * 9 + 8, the last vertex, which lies on the bottom right corner of the region.
    EXPECT_FLOAT_EQ(v[80].x, 192.0f);
    EXPECT_FLOAT_EQ(v[80].u, 0.5f);
    fx->grid.UnlockVertices();
    // A pattern scale of 0: finite coordinates, and nothing drawn.
    fx->patternScale.Set(0);
    fx->UpdateGrid();
    v = fx->grid.LockVertices();
    // The coordinate shrinks as the scale grows, so dividing by a scale of 0 unguarded would leave
    // infinities in the vertex buffer.
    for (UINT i = 0; i < 81; ++i) EXPECT_TRUE(std::isfinite(v[i].u));
    fx->grid.UnlockVertices();
    RecordingRenderer renderer;
    fx->DrawEffect(renderer);
    EXPECT_TRUE(renderer.calls.empty());
}

TEST_F(LightTest, FireConstantsOnBothPaths) {
    // The sides differ so that swapped axes would show: the background factors expected below are
    // 1/1000 and 1/500.
    document_->ViewInfo().pictureWidth = 1000;
    document_->ViewInfo().pictureHeight = 500;
    std::unique_ptr<QS_FireFX> settings(RegionFire());
    settings->brightness.Set(15);
    QS_BrushObj brush(static_cast<QS_FX_Constructor*>(settings->Clone()));
    // The fire under test is the clone held by the brush, not the settings object it was made
    // from.
    QS_FireFX& fx = *static_cast<QS_FireFX*>(brush.Effect());
    ID3DXEffect* e = fx.effect.Get();
    ASSERT_TRUE(e) << "the library's fire did not compile";
    EXPECT_TRUE(fx.patternTexture);
    EXPECT_TRUE(fx.noiseTexture);
    // A recognisable state set beforehand, to be found unchanged after each of the two drawing
    // paths.
    dev()->SetRenderState(D3DRS_CLIPPLANEENABLE, 3);
    RecordingRenderer renderer;
    fx.phase = 10.0f;
    fx.DrawEffect(renderer);
    ASSERT_EQ(renderer.Ops(), std::vector<std::string>{"DrawIndexedWithEffect"});
    EXPECT_EQ(renderer.calls[0].technique, e->GetTechniqueByName("Main"));
    EXPECT_EQ(renderer.calls[0].geometry, &fx.grid);
    const KZI_Timing* timeline = fx.timing.CurrentTimeline();
    // The expected values follow the current timeline, or full strength when there is none.
    const float v = timeline ? timeline->GetValue() : 1.0f;
    // With the default colours 0x00FFFF and 0x0000FF read as RGB, (1, 0, 0) equals white less the
    // first colour, and (0, 1, 0) the first less the second.
    Expect(e, "ColorK1", {1, 0, 0});
    Expect(e, "ColorK2", {0, 1, 0});
    // Brightness falls with the square of the timeline value and density linearly: at 0.5 they
    // would be 0.25 x 0.3 = 0.075 and 0.5 - 1 = -0.5.
    Expect(e, "Brightness", {v * v * 0.3f});
    Expect(e, "Density", {v * 1.0f - 1.0f});
    Expect(e, "bg_scale_factor", {0.001f, 0.002f});
    Expect(e, "c11", {0, 13});
    Expect(e, "c12", {0, 21});
    Expect(e, "c13", {0, 23});
    DWORD clip = 0;
    dev()->GetRenderState(D3DRS_CLIPPLANEENABLE, &clip);
    EXPECT_EQ(clip, 3u);

    // The flame path: its own technique on the mesh, at full strength, every colour set
    // again over what another fire left.
    SetEffectFloats(e, "ColorK1", std::vector<float>{0, 0, 1}.data(), 3);
    // A wrong value on purpose: if the flame path did not set the brightness itself, 9 would still
    // be there afterwards.
    SetEffectFloat(e, "Brightness", 9.0f);
    QS_SimpleMesh<DX_V::PT> mesh;
    // A translation rather than the identity, so that a mesh matrix left out of the product would
    // be noticed.
    D3DXMatrixTranslation(&mesh.world, 5, 6, 0);
    renderer.calls.clear();
    fx.DrawAsEffect(renderer, mesh);
    ASSERT_EQ(renderer.Ops(), std::vector<std::string>{"DrawWithEffect"});
    EXPECT_EQ(renderer.calls[0].technique, e->GetTechniqueByName("AsEffect"));
    Expect(e, "ColorK1", {1, 0, 0});
    // No timeline factor applies on this path, so the raw 15 gives its plain 0.3.
    Expect(e, "Brightness", {0.3f});
    Expect(e, "Density", {0.0f});
    D3DXMATRIX wvp, expected, world;
    e->GetMatrix(e->GetParameterByName(nullptr, "WorldViewProj"), &wvp);
    // Row-vector order: world first, then view, then projection. The mesh's own matrix goes
    // through the context before it is combined with the camera.
    context_.ComposeWorld(&world, mesh.world);
    D3DXMatrixMultiply(&expected, &world, &context_.view);
    D3DXMatrixMultiply(&expected, &expected, &context_.projection);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(wvp.m[r][c], expected.m[r][c], 1e-5) << r << c;
    dev()->GetRenderState(D3DRS_CLIPPLANEENABLE, &clip);
    EXPECT_EQ(clip, 3u);
    dev()->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
}

TEST_F(LightTest, FireBurnsInsideItsRegionOnly) {
    for (int fullFrame : {0, 1}) {
        SCOPED_TRACE(fullFrame);
        QS_FireFX* fx = RegionFire();
        fx->fullFrame.Assign(fullFrame);   // the fire always draws its grid
        fx->timing.timeMode.Load(0);
        MakeShow({fx});
        const auto first = FrameAt(0.6f);
        const auto second = FrameAt(1.4f);
        int changed = 0, lit = 0;
        // Every second pixel from 36 to 92 is sampled, 29 x 29 = 841 points, staying a few pixels
        // inside the region's edge at 32 and 96.
        for (int y = 36; y < 94; y += 2)
            for (int x = 36; x < 94; x += 2) {
                // Two different tolerances: a pixel counts as changed when the two times differ by
                // more than 4, and as lit when it is more than 8 away from the plain picture.
                if (!Near(At(first, x, y), At(second, x, y), 4)) ++changed;
                if (!Near(At(first, x, y), kPicture, 8)) ++lit;
            }
        EXPECT_GT(changed, 20);
        EXPECT_GT(lit, 40);
        // One point on each side of the region: left, right, above and below.
        for (auto [x, y] : {std::pair{10, 64}, std::pair{110, 64}, std::pair{64, 10}, std::pair{64, 118}}) {
            EXPECT_TRUE(Near(At(first, x, y), kPicture, 3)) << x << "," << y << " " << std::hex << At(first, x, y);
            EXPECT_TRUE(Near(At(second, x, y), kPicture, 3)) << x << "," << y;
        }
    }
}
