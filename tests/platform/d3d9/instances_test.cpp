// Copies of one indexed draw under a world matrix each: the frame and state must be those of a
// SetTransform and DrawIndexedPrimitive per matrix, whether the device draws them in one call or not.
#include <cmath>
#include <cstring>

#include "tests/platform/d3d9/device_fixture.h"

namespace {

// Draws nine blended copies of a small mesh twice, once through DrawIndexedInstances and once with
// a SetTransform and DrawIndexedPrimitive per matrix, and requires identical frames. SetUp builds
// the shared vertex and index buffers and leaves them bound with blending on, so the tests choose
// only matrices, culling and lighting. The matrix helpers place the copies and project them, and
// Frame reads back the render target for the comparison. A second test makes calls that must be
// refused or do nothing, then samples the screen for stray pixels.
struct LitVertex {   // D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE
    float x, y, z, nx, ny, nz;
    D3DCOLOR color;
};
// Names the parts of LitVertex in the order Direct3D lays them out, so the two must change
// together.
constexpr DWORD kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE;

D3DMATRIX Identity() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1;
    return m;
}

// Turned about z by `angle`, then moved by (x, y, z).
D3DMATRIX Placed(float angle, float x, float y, float z) {
    D3DMATRIX m = Identity();
    // Direct3D multiplies row vectors from the left, so the first row is where the x axis lands,
    // and the translation belongs in the fourth row.
    m._11 = std::cos(angle), m._12 = std::sin(angle);
    m._21 = -std::sin(angle), m._22 = std::cos(angle);
    m._41 = x, m._42 = y, m._43 = z;
    return m;
}

// Maps the 64-pixel square to clip space: x = 0 gives -1, x = 32 gives 0, and y = 0 gives +1, the
// top edge.
D3DMATRIX ScreenOrtho() {   // pixels, y down, z 0..1
    D3DMATRIX m{};
    m._11 = 2.0f / 64, m._22 = -2.0f / 64, m._33 = 1, m._41 = -1, m._42 = 1, m._44 = 1;
    return m;
}

// _34 copies z into w for the divide. Depth is then (z - 1) * (100/99) / z, which is 0 at z = 1
// and 1 at z = 100.
D3DMATRIX Perspective() {   // left-handed, 90 degrees, z 1..100; the camera looks down +z
    D3DMATRIX m{};
    m._11 = 1, m._22 = 1, m._33 = 100.0f / 99.0f, m._34 = 1, m._43 = -100.0f / 99.0f;
    return m;
}

class InstancesTest : public DeviceTest {
protected:
    void SetUp() override {
        // The base SetUp comes first because everything below needs the device.
        DeviceTest::SetUp();
        // Two half-transparent triangles of opposite winding that overlap, so that culling and
        // the blending order both show.
        ASSERT_EQ(dev()->CreateVertexBuffer(6 * sizeof(LitVertex), D3DUSAGE_WRITEONLY, kLitFvf, D3DPOOL_MANAGED,
                                            vb_.ReleaseAndGetAddressOf(), nullptr),
                  D3D_OK);
        LitVertex* v = nullptr;
        ASSERT_EQ(vb_->Lock(0, 0, reinterpret_cast<void**>(&v), 0), D3D_OK);
        // Both colours are partly transparent, with alpha 0x90 and 0x70, so swapping two
        // overlapping triangles changes the blended pixel.
        const LitVertex vertices[6] = {
            {-9, -7, 0, 0, 0, -1, 0x90FF2000}, {9, -7, 0, 0, 0, -1, 0x90FF2000}, {-9, 8, 0, 0, 0, -1, 0x90FF2000},
            {-6, -9, 0, 0, 0, -1, 0x7000A0FF}, {7, 9, 0, 0, 0, -1, 0x7000A0FF},  {8, -8, 0, 0, 0, -1, 0x7000A0FF}};
        std::memcpy(v, vertices, sizeof vertices);
        // The buffer must be unlocked before it is drawn from.
        ASSERT_EQ(vb_->Unlock(), D3D_OK);
        ASSERT_EQ(dev()->CreateIndexBuffer(6 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                           ib_.ReleaseAndGetAddressOf(), nullptr),
                  D3D_OK);
        WORD* idx = nullptr;
        ASSERT_EQ(ib_->Lock(0, 0, reinterpret_cast<void**>(&idx), 0), D3D_OK);
        const WORD indices[6] = {0, 1, 2, 3, 4, 5};
        std::memcpy(idx, indices, sizeof indices);
        ASSERT_EQ(ib_->Unlock(), D3D_OK);
        dev()->SetFVF(kLitFvf);
        dev()->SetStreamSource(0, vb_.Get(), 0, sizeof(LitVertex));
        dev()->SetIndices(ib_.Get());
        // Source-alpha blending makes each copy depend on what lies beneath it, so a wrong copy
        // order reaches the pixels.
        dev()->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        dev()->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev()->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev()->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        // Alpha has to come from the vertex colour as well, or the default texture argument would
        // make the copies opaque.
        dev()->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        dev()->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    }

    // Uses EXPECT because gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    std::vector<std::uint32_t> Frame() {
        ComPtr<IDirect3DSurface9> target;
        dev()->GetRenderTarget(0, target.ReleaseAndGetAddressOf());
        std::vector<std::uint32_t> pixels;
        UINT w = 0, h = 0;
        EXPECT_EQ(ReadSurfacePixels(target.Get(), &pixels, &w, &h), D3D_OK);
        return pixels;
    }

    // As members of the derived class, the buffers are released before the members of DeviceTest
    // are destroyed.
    ComPtr<IDirect3DVertexBuffer9> vb_;
    ComPtr<IDirect3DIndexBuffer9> ib_;
};

TEST_F(InstancesTest, CopiesDrawTheFrameOfADrawPerWorldMatrix) {
    struct Case {
        const char* name;
        bool lit;           // lighting reads the world-view matrix: a draw per copy
        bool perspective;   // the copies at depth under a perspective projection
        DWORD cull;
    };
    const Case cases[] = {
        {"unlit, screen projection", false, false, D3DCULL_CCW},
        {"unlit, perspective, other cull", false, true, D3DCULL_CW},
        {"lit by a directional light", true, false, D3DCULL_NONE},
    };
    // The device is shared by the three cases, so each sets lighting, culling, the light and the
    // projection again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dev()->SetRenderState(D3DRS_LIGHTING, c.lit ? TRUE : FALSE);
        dev()->SetRenderState(D3DRS_CULLMODE, c.cull);
        D3DLIGHT9 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {0.8f, 0.9f, 0.7f, 1};
        light.Direction = {0.3f, -0.2f, 1};
        dev()->SetLight(0, &light);
        // Disabled again for unlit cases, so that no light carries over from one case to another.
        dev()->LightEnable(0, c.lit ? TRUE : FALSE);
        const D3DMATRIX projection = c.perspective ? Perspective() : ScreenOrtho();
        dev()->SetTransform(D3DTS_PROJECTION, &projection);
        std::vector<D3DMATRIX> worlds;
        // Neighbours are only about 4 to 5 units apart and the triangles up to 18 wide, so the
        // copies overlap and their order matters.
        for (int i = 0; i < 9; ++i) {
            // Every other copy turned over (about y), so that each winding faces the screen somewhere.
            D3DMATRIX w = Placed(0.37f * float(i), 14.0f + 4.3f * float(i), 18.0f + 3.1f * float(i % 4), 0);
            // At depth 40 a unit spans 0.8 pixels, which puts the centres from x = 16 to about x =
            // 49 on the screen.
            if (c.perspective) w = Placed(0.37f * float(i), -20.0f + 5.1f * float(i), -9.0f + 4.7f * float(i % 4), 40);
            // Negating the first row mirrors the model's x axis and so reverses the winding; the
            // position in the fourth row stays.
            if (i % 2) w._11 = -w._11, w._12 = -w._12;
            worlds.push_back(w);
        }

        dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF101820, 1.0f, 0);
        ASSERT_EQ(dev()->DrawIndexedInstances(D3DPT_TRIANGLELIST, 0, 0, 6, 0, 2, worlds.data(), UINT(worlds.size())),
                  D3D_OK);
        D3DMATRIX after{};
        dev()->GetTransform(D3DTS_WORLD, &after);
        // The call must leave the last copy's matrix as the world transform, as a loop of
        // SetTransform calls would.
        EXPECT_EQ(std::memcmp(&after, &worlds.back(), sizeof after), 0);
        // A plain draw afterwards is drawn with the plain world matrix.
        const D3DMATRIX last = Placed(1.1f, 32, 40, c.perspective ? 30.0f : 0.0f);
        dev()->SetTransform(D3DTS_WORLD, &last);
        ASSERT_EQ(dev()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 6, 0, 2), D3D_OK);
        const std::vector<std::uint32_t> together = Frame();

        // The second pass needs the same clear colour, since the blended copies let it show
        // through.
        dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF101820, 1.0f, 0);
        for (const D3DMATRIX& w : worlds) {
            dev()->SetTransform(D3DTS_WORLD, &w);
            ASSERT_EQ(dev()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 6, 0, 2), D3D_OK);
        }
        dev()->SetTransform(D3DTS_WORLD, &last);
        ASSERT_EQ(dev()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 6, 0, 2), D3D_OK);
        const std::vector<std::uint32_t> oneByOne = Frame();

        ASSERT_EQ(together.size(), oneByOne.size());
        int differing = 0, drawn = 0;
        for (size_t i = 0; i < together.size(); ++i) {
            differing += together[i] != oneByOne[i];
            drawn += oneByOne[i] != 0xFF101820u;
        }
        // No tolerance: both ways of drawing must agree to the bit.
        EXPECT_EQ(differing, 0);
        // Without this, two empty frames would count as equal.
        EXPECT_GT(drawn, 200);   // the copies are on the screen
    }
}

TEST_F(InstancesTest, RefusedCallsDrawNothing) {
    const D3DMATRIX worlds[2] = {Placed(0, 20, 20, 0), Placed(0.5f, 40, 40, 0)};
    const D3DMATRIX projection = ScreenOrtho();
    dev()->SetTransform(D3DTS_PROJECTION, &projection);
    // With culling off, neither winding could hide a draw that should not have happened.
    dev()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // Missing matrices are an error when the count is not zero, whereas a count of zero succeeds
    // and draws nothing.
    EXPECT_EQ(dev()->DrawIndexedInstances(D3DPT_TRIANGLELIST, 0, 0, 6, 0, 2, nullptr, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev()->DrawIndexedInstances(D3DPT_TRIANGLELIST, 0, 0, 6, 0, 2, worlds, 0), D3D_OK);
    // Past the end of the index buffer.
    EXPECT_EQ(dev()->DrawIndexedInstances(D3DPT_TRIANGLELIST, 0, 0, 6, 3, 2, worlds, 2), D3DERR_INVALIDCALL);
    // The remaining call has valid arguments, so the missing index buffer is what must make it
    // fail.
    dev()->SetIndices(nullptr);
    EXPECT_EQ(dev()->DrawIndexedInstances(D3DPT_TRIANGLELIST, 0, 0, 6, 0, 2, worlds, 2), D3DERR_INVALIDCALL);
    // Samples every fourth pixel in both directions, 256 in all; the matrices would have put both
    // copies on the screen.
    for (int y = 0; y < 64; y += 4)
        for (int x = 0; x < 64; x += 4) ASSERT_EQ(Pixel(x, y), 0xFF000000u) << x << ", " << y;
}

}  // namespace
