// Effects on a headless device: passes draw the right pixels through every DX9
// mend, states are applied per pass and put back at End, parameters keep their
// defaults and stay per object, and bad effects fail cleanly.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx_math.h"
#include "platform/d3dx/effect/effect.h"
#include "platform/d3dx/effect/effect_resource.h"
#include "platform/resources/resource_library.h"
#include "support/colour.h"
#include "support/headless_device.h"

namespace {

using test_support::Near;

// Side of the square back buffer in pixels. Pixels checks the width against it and At uses it as
// the row stride. Being below 256, it also lets a shader return a pixel coordinate divided by 255
// and have it read back exactly as a byte.
constexpr UINT kSize = 64;

struct VertexRhwColor {  // D3DFVF_XYZRHW | D3DFVF_DIFFUSE
    float x, y, z, rhw;
    D3DCOLOR color;
};
// The fields must stay in the order the FVF prescribes (position, rhw, diffuse, texture
// coordinates) with no gaps, because the device reads the 28 bytes by that layout and not by field
// name.
struct VertexPct {  // D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
struct VertexPt {  // D3DFVF_XYZ | D3DFVF_TEX1 (0x102)
    float x, y, z, u, v;
};
// 16 bytes per vertex. The position still has to be transformed, so this layout suits passes that
// have a vertex shader.
struct VertexPc {  // D3DFVF_XYZ | D3DFVF_DIFFUSE
    float x, y, z;
    D3DCOLOR color;
};

// Gives each test a fresh device with a black 64 x 64 target, plus helpers to compile an effect,
// draw simple shapes and read pixels back. Tests set their own states freely, since nothing
// carries over from one to the next.
class EffectDraw : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps googletest from running the test body, so the tests can use
        // dev_ without checking it.
        ASSERT_TRUE(CreateHeadlessDevice(kSize, kSize, &d3d_, &dev_));
        // Direct3D 9 starts with lighting on and with culling of counter-clockwise faces. With
        // both off, vertex colours reach the pixels unlit and the winding of a quad cannot make it
        // disappear.
        dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        Clear(0xFF000000);
    }

    // Compiles effect source with no include handler and no flags. A failure is recorded together
    // with the compiler's message but does not stop the test, because ASSERT macros cannot be used
    // in a function that returns a value. Callers therefore have to check the returned pointer
    // before using it.
    ComPtr<ID3DXEffect> Make(const std::string& fx) {
        ComPtr<ID3DXEffect> e;
        ID3DXBuffer* errors = nullptr;
        HRESULT hr = D3DXCreateEffect(dev_.Get(), fx.data(), static_cast<UINT>(fx.size()), nullptr, nullptr, 0,
                                      nullptr, e.ReleaseAndGetAddressOf(), &errors);
        // The message is copied into a string before the buffer is released, as the buffer owns
        // the text.
        std::string msg = errors ? static_cast<const char*>(errors->GetBufferPointer()) : "";
        if (errors) errors->Release();
        EXPECT_EQ(hr, D3D_OK) << msg;
        return e;
    }

    void Clear(D3DCOLOR c) { dev_->Clear(0, nullptr, D3DCLEAR_TARGET, c, 1.0f, 0); }

    // Copies the whole back buffer out as ARGB values, row by row from the top. The checks are
    // non-fatal because the function returns a value.
    std::vector<std::uint32_t> Pixels() {
        ComPtr<IDirect3DSurface9> bb;
        dev_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, bb.ReleaseAndGetAddressOf());
        std::vector<std::uint32_t> px;
        UINT w = 0, h = 0;
        EXPECT_EQ(ReadSurfacePixels(bb.Get(), &px, &w, &h), D3D_OK);
        EXPECT_EQ(w, kSize);
        return px;
    }
    // Reads back the full target on every call and picks one pixel: At(20, 30) is element 30 * 64
    // + 20 = 1940. Both coordinates must lie in 0..63.
    std::uint32_t At(int x, int y) { return Pixels()[y * kSize + x]; }

    // Runs every pass of the current technique around a draw.
    template <class Draw>
    void RunPasses(ID3DXEffect* e, Draw draw) {
        UINT passes = 0;
        // The pass count comes from Begin, so the loop must follow it. An ASSERT that fails here
        // returns from this helper alone, and the calling test goes on to its pixel checks.
        ASSERT_EQ(e->Begin(&passes, 0), D3D_OK);
        for (UINT p = 0; p < passes; ++p) {
            ASSERT_EQ(e->BeginPass(p), D3D_OK);
            draw();
            e->EndPass();
        }
        e->End();
    }

    // A screen rectangle of transformed vertices, clockwise as seen.
    void DrawRect(float x0, float y0, float x1, float y1, D3DCOLOR c = 0xFFFFFFFF) {
        // Direct3D 9 puts pixel centres at whole coordinates, so moving each corner by half a
        // pixel lays the edges between pixels. DrawRect(0, 0, 32, 64) then fills columns 0 to 31
        // exactly, and two rectangles that share an edge neither overlap nor leave a gap.
        const VertexPct v[4] = {{x0 - 0.5f, y0 - 0.5f, 0, 1, c, 0, 0},
                                {x1 - 0.5f, y0 - 0.5f, 0, 1, c, 1, 0},
                                {x0 - 0.5f, y1 - 0.5f, 0, 1, c, 0, 1},
                                {x1 - 0.5f, y1 - 0.5f, 0, 1, c, 1, 1}};
        dev_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        // Four corners in the order top-left, top-right, bottom-left, bottom-right make a strip of
        // two triangles. The array can live on the stack, because DrawPrimitiveUP is done with the
        // caller's memory when it returns.
        dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(VertexPct));
    }
    void DrawFull(D3DCOLOR c = 0xFFFFFFFF) { DrawRect(0, 0, kSize, kSize, c); }

    // An untransformed quad in pixel units (XYZ | DIFFUSE), clockwise as seen.
    void DrawQuadXyz(float x0, float y0, float x1, float y1, D3DCOLOR c = 0xFFFFFFFF) {
        // Depth 0.5 is in the middle of the 0..1 range that PixelProjection maps, so the near and
        // far planes do not clip the quad.
        const VertexPc v[4] = {{x0, y0, 0.5f, c}, {x1, y0, 0.5f, c}, {x0, y1, 0.5f, c}, {x1, y1, 0.5f, c}};
        dev_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(VertexPc));
    }

    // Pixel-space projection: D3DX row-major matrix, x right, y down; integer
    // coordinates land on pixel edges once the half-pixel rule is applied.
    static D3DXMATRIX PixelProjection() {
        D3DXMATRIX m;
        // Bottom is 64 and top is 0, which turns y downwards: x becomes 2x/64 - 1 and y becomes 1
        // - 2y/64. Pixel-space (0, 0) thus lands at clip (-1, 1) and (64, 64) at (1, -1).
        D3DXMatrixOrthoOffCenterLH(&m, 0.0f, float(kSize), float(kSize), 0.0f, 0.0f, 1.0f);
        return m;
    }

    // Takes four texels in the order top-left, top-right, bottom-left, bottom-right. The managed
    // pool allows LockRect on an ordinary texture, and such textures survive a device reset.
    ComPtr<IDirect3DTexture9> Texture2x2(const std::uint32_t argb[4]) {
        ComPtr<IDirect3DTexture9> t;
        EXPECT_EQ(dev_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, t.ReleaseAndGetAddressOf(), nullptr),
                  D3D_OK);
        D3DLOCKED_RECT lr;
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        // Rows are copied one at a time since Pitch may exceed the 8 bytes that two texels take
        // up.
        for (int y = 0; y < 2; ++y) std::memcpy(static_cast<char*>(lr.pBits) + y * lr.Pitch, argb + 2 * y, 8);
        t->UnlockRect(0);
        return t;
    }

    // Declared before dev_ so that it is destroyed after it: members go in reverse order, and the
    // device is released first.
    ComPtr<IDirect3D9> d3d_;
    ComPtr<IDirect3DDevice9> dev_;
};

}  // namespace

TEST_F(EffectDraw, VertexAndPixelShaderWithAMatrixFromSetMatrix) {
    // The projection carries a translation: drawn untransposed, the quad would vanish.
    ComPtr<ID3DXEffect> e = Make(R"(
float4x4 WorldViewProj : WORLDVIEWPROJECTION;
float4 Tint = {1, 1, 1, 1};
struct VO { float4 pos : POSITION; float4 col : COLOR0; };
VO VS(float4 p : POSITION, float4 c : COLOR0) { VO o; o.pos = mul(p, WorldViewProj); o.col = c; return o; }
float4 PS(float4 c : COLOR0) : COLOR { return c * Tint; }
technique Main { pass P0 { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
)");
    ASSERT_TRUE(e);
    D3DXMATRIX proj = PixelProjection();
    // D3DXMATRIX is stored by rows, while an HLSL float4x4 is column-major by default. SetMatrix
    // has to bridge the two so that mul(p, WorldViewProj) treats p as a row vector.
    ASSERT_EQ(e->SetMatrix(e->GetParameterBySemantic(nullptr, "WORLDVIEWPROJECTION"), &proj), D3D_OK);
    const D3DXVECTOR4 tint(1, 0.5f, 0, 1);
    ASSERT_EQ(e->SetVector("Tint", &tint), D3D_OK);
    RunPasses(e.Get(), [&] { DrawQuadXyz(8, 16, 40, 48, 0xFFFFFFFF); });
    // White times the tint (1, 0.5, 0, 1) is FF, 127.5 and 0. The half may round either way, which
    // is why the comparison allows a small difference.
    EXPECT_TRUE(Near(At(20, 30), 0xFFFF8000));
    EXPECT_TRUE(Near(At(9, 17), 0xFFFF8000));   // near the corners, off the tie edges
    EXPECT_TRUE(Near(At(38, 46), 0xFFFF8000));
    // The quad spans x 8..40 and y 16..48, so column 41 lies just outside it and row 14 just above
    // it. Both must keep the cleared black.
    EXPECT_TRUE(Near(At(41, 30), 0xFF000000));
    EXPECT_TRUE(Near(At(20, 14), 0xFF000000));
}

TEST_F(EffectDraw, Dx9ConstructsDrawTheRightPixels) {
    // One effect, the pixel to sample and the ARGB value expected there. A shader returning p /
    // 255 at pixel (10, 50) gives bytes 0A and 32, hence 0xFF0A3200. The struct case reads the
    // last four initialisers, 0.25, 0.5, 0.75 and 1, as 40, 80, BF and FF. The two discard cases
    // expect the black background: alpha 0.25 is about 64, not above 128, and clip sees 10 - 32,
    // which is negative.
    struct Case {
        const char* what;
        const char* fx;
        int x, y;
        std::uint32_t want;
    };
    // Each draws a full-target quad; the colour tells whether the construct held.
    const Case cases[] = {
        {"VPOS is the Direct3D pixel, y down",
         "float4 PS(float2 p : VPOS) : COLOR { return float4(p.x / 255.0, p.y / 255.0, 0, 1); }\n"
         "technique T { pass { PixelShader = compile ps_3_0 PS(); } }",
         10, 50, 0xFF0A3200},
        {"VPOS as an explicit in float4",
         "float4 PS(in float4 p : VPOS) : COLOR { return float4(p.x / 255.0, p.y / 255.0, 0, 1); }\n"
         "technique T { pass { PixelShader = compile ps_3_0 PS(); } }",
         3, 7, 0xFF030700},
        {"VFACE is positive for a clockwise quad",
         "float4 PS(float f : VFACE) : COLOR { return f > 0 ? float4(0, 1, 0, 1) : float4(1, 0, 0, 1); }\n"
         "technique T { pass { PixelShader = compile ps_3_0 PS(); } }",
         32, 32, 0xFF00FF00},
        {"POSITION as return value, COLOR output after a VS with COLOR0 outputs",
         "float4x4 P; void VSX(float4 p : POSITION, out float4 o : POSITION, out float4 c : COLOR0) { o = mul(p, P); c = 1; }\n"
         "float4 VS(float4 p : POSITION) : POSITION { return mul(p, P); }\n"
         "float4 PS() : COLOR { return float4(0, 0, 1, 1); }\n"
         "technique T { pass { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }",
         32, 32, 0xFF0000FF},
        {"POSITION0 as an out parameter",
         "float4x4 P; void VS(float4 p : POSITION, out float4 o : POSITION0) { o = mul(p, P); }\n"
         "float4 PS() : COLOR { return float4(1, 0, 1, 1); }\n"
         "technique T { pass { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }",
         32, 32, 0xFFFF00FF},
        {"varyings matched by semantic, widened and narrowed",
         "float4x4 P; struct V { float4 pos : POSITION; float4 a : TEXCOORD1; float4 b : TEXCOORD0; };\n"
         "V VS(float4 p : POSITION) { V o; o.pos = mul(p, P); o.a = float4(0, 1, 0, 1); o.b = float4(1, 0, 0, 1); return o; }\n"
         "float4 PS(float2 b : TEXCOORD0, float3 a : TEXCOORD1) : COLOR { return float4(b.x, a.y, 0.5, 1); }\n"
         "technique T { pass { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }",
         32, 32, 0xFFFFFF80},
        {"uniform compile arguments",
         "float4 PS(uniform float k, uniform bool red) : COLOR { return red ? float4(k, 0, 0, 1) : float4(0, k, 0, 1); }\n"
         "technique T { pass { PixelShader = compile ps_2_0 PS(0.5, true); } }",
         32, 32, 0xFF800000},
        {"row_major pack pragma",
         "#pragma pack_matrix(row_major)\nfloat4x4 P; float4 VS(float4 p : POSITION) : POSITION { return mul(p, P); }\n"
         "float4 PS() : COLOR { return float4(1, 1, 0, 1); }\n"
         "technique T { pass { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }",
         32, 32, 0xFFFFFF00},
        {"struct parameter and float arrays",
         "struct L { float3 Dir; float4 Col; }; L Light = {0, 0, 1, 0.25, 0.5, 0.75, 1}; float W[3] = {0.1, 0.2, 1};\n"
         "float4 PS() : COLOR { return Light.Col * W[2]; }\n"
         "technique T { pass { PixelShader = compile ps_2_0 PS(); } }",
         32, 32, 0xFF4080BF},
        {"alpha test applies to effect pixel shaders",
         "float4 PS() : COLOR { return float4(1, 1, 1, 0.25); }\n"
         "technique T { pass { AlphaTestEnable = TRUE; AlphaFunc = Greater; AlphaRef = 128; PixelShader = compile ps_2_0 PS(); } }",
         32, 32, 0xFF000000},
        {"clip discards",
         "float4 PS(float2 p : VPOS) : COLOR { clip(p.x - 32); return 1; }\n"
         "technique T { pass { PixelShader = compile ps_3_0 PS(); } }",
         10, 10, 0xFF000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without a new clear, a case that draws nothing would read the colour left by the one
        // before it.
        Clear(0xFF000000);
        ComPtr<ID3DXEffect> e = Make(c.fx);
        // Make has already recorded the failure, so the loop goes on and the remaining cases still
        // run.
        if (!e) continue;
        D3DXMATRIX proj = PixelProjection();
        e->SetMatrix("P", &proj);
        RunPasses(e.Get(), [&] {
            // The geometry follows what the pass has bound. A vertex shader needs untransformed
            // positions to multiply by P, whereas a pass without one takes vertices already in
            // screen space. GetVertexShader returns a new reference, which is dropped at once as
            // only its presence matters.
            IDirect3DVertexShader9* vs = nullptr;
            dev_->GetVertexShader(&vs);
            if (vs) {
                vs->Release();
                DrawQuadXyz(0, 0, kSize, kSize);
            } else {
                DrawFull();
            }
        });
        EXPECT_TRUE(Near(At(c.x, c.y), c.want));
    }
}

TEST_F(EffectDraw, StatesApplyPerPassAndEndRestoresThem) {
    ComPtr<ID3DXEffect> e = Make(R"(
texture Tex;
float4 PS(float4 c : COLOR0) : COLOR { return c; }
technique Add
{
    pass A { AlphaBlendEnable = TRUE; SrcBlend = One; DestBlend = One; PixelShader = compile ps_2_0 PS(); }
    pass B { CullMode = CW; ColorOp[0] = SelectArg2; Texture[0] = <Tex>; AddressU[0] = Clamp; }
}
)");
    ASSERT_TRUE(e);
    // These values differ from what the passes set, so a state that End failed to restore would
    // show up in the later checks.
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    const std::uint32_t texels[4] = {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000};
    // Both textures hold the same red texels. The test tells them apart by pointer, not by colour.
    ComPtr<IDirect3DTexture9> before = Texture2x2(texels);
    ComPtr<IDirect3DTexture9> tex = Texture2x2(texels);
    dev_->SetTexture(0, before.Get());
    e->SetTexture("Tex", tex.Get());

    // Asks the device rather than the effect, so it shows what a draw call would really use.
    auto rs = [&](D3DRENDERSTATETYPE s) {
        DWORD v = 0;
        dev_->GetRenderState(s, &v);
        return v;
    };
    UINT passes = 0;
    ASSERT_EQ(e->Begin(&passes, 0), D3D_OK);
    ASSERT_EQ(passes, 2u);
    ASSERT_EQ(e->BeginPass(0), D3D_OK);
    EXPECT_EQ(rs(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(rs(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_ONE));
    IDirect3DPixelShader9* ps = nullptr;
    dev_->GetPixelShader(&ps);
    EXPECT_NE(ps, nullptr);
    if (ps) ps->Release();
    DrawFull(0xFF404040);
    DrawFull(0xFF404040);  // additive: twice a quarter is a half
    // The refused call must leave pass 0 open, so that the EndPass below still has a pass to
    // close.
    EXPECT_EQ(e->BeginPass(1), D3DERR_INVALIDCALL) << "a pass is still open";
    e->EndPass();
    ASSERT_EQ(e->BeginPass(1), D3D_OK);
    EXPECT_EQ(rs(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CW));
    EXPECT_EQ(rs(D3DRS_ALPHABLENDENABLE), 1u) << "pass B leaves what pass A set";
    dev_->GetPixelShader(&ps);
    EXPECT_EQ(ps, nullptr) << "a pass without a pixel shader uses the fixed-function stage";
    IDirect3DBaseTexture9* t0 = nullptr;
    dev_->GetTexture(0, &t0);
    EXPECT_EQ(t0, tex.Get());
    if (t0) t0->Release();
    e->EndPass();
    ASSERT_EQ(e->End(), D3D_OK);
    // Each draw adds 0x40 to every colour channel, black to 0x40 to 0x80. Pass B draws nothing, so
    // the pixel shows pass A alone.
    EXPECT_TRUE(Near(At(10, 10), 0xFF808080));

    // End has to undo both passes: the blend states came from pass A, while the cull mode, stage
    // operation, texture and address mode came from pass B.
    EXPECT_EQ(rs(D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(rs(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCALPHA));
    EXPECT_EQ(rs(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
    EXPECT_EQ(rs(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_NONE));
    DWORD op = 0, addr = 0;
    dev_->GetTextureStageState(0, D3DTSS_COLOROP, &op);
    dev_->GetSamplerState(0, D3DSAMP_ADDRESSU, &addr);
    EXPECT_EQ(op, static_cast<DWORD>(D3DTOP_MODULATE));
    // The test never set this sampler state, so the value to come back is the device default,
    // wrap.
    EXPECT_EQ(addr, static_cast<DWORD>(D3DTADDRESS_WRAP));
    dev_->GetTexture(0, &t0);
    EXPECT_EQ(t0, before.Get());
    if (t0) t0->Release();
    dev_->GetPixelShader(&ps);
    EXPECT_EQ(ps, nullptr);

    // Misuse is refused.
    EXPECT_EQ(e->BeginPass(0), D3DERR_INVALIDCALL);
    EXPECT_EQ(e->End(), D3DERR_INVALIDCALL);
    ASSERT_EQ(e->Begin(&passes, 0), D3D_OK);
    // The technique has passes 0 and 1, so index 2 is out of range. The second Begin is refused
    // because the first is still in effect.
    EXPECT_EQ(e->BeginPass(2), D3DERR_INVALIDCALL);
    EXPECT_EQ(e->Begin(&passes, 0), D3DERR_INVALIDCALL);
    e->End();
}

TEST_F(EffectDraw, PixelShaderOnlyPassOverTransformedPctAndPtVertices) {
    ComPtr<ID3DXEffect> e = Make(R"(
texture Texture0;
sampler2D S = sampler_state { Texture = <Texture0>; MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; };
float4 PS(float2 uv : TEXCOORD0, float4 c : COLOR0) : COLOR { return tex2D(S, uv) * c; }
float4 PSPlain(float2 uv : TEXCOORD0) : COLOR { return tex2D(S, uv); }
technique PCT { pass { PixelShader = compile ps_2_0 PS(); } }
technique PT { pass { PixelShader = compile ps_2_0 PSPlain(); } }
)");
    ASSERT_TRUE(e);
    // Top-left red, top-right green, bottom-left blue, bottom-right white.
    const std::uint32_t texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    ComPtr<IDirect3DTexture9> tex = Texture2x2(texels);
    ASSERT_EQ(e->SetTexture(e->GetParameterByName(nullptr, "Texture0"), tex.Get()), D3D_OK);

    ASSERT_EQ(e->SetTechnique(e->GetTechniqueByName("PCT")), D3D_OK);
    // Point sampling gives each quarter of the target one texel, which is multiplied by mid-grey:
    // the red texel becomes 0x800000 and the white one 0x808080.
    RunPasses(e.Get(), [&] { DrawFull(0xFF808080); });
    EXPECT_TRUE(Near(At(8, 8), 0xFF800000));
    EXPECT_TRUE(Near(At(56, 8), 0xFF008000));
    EXPECT_TRUE(Near(At(8, 56), 0xFF000080));
    EXPECT_TRUE(Near(At(56, 56), 0xFF808080));

    // PT: untransformed, through the device's world, view and projection.
    Clear(0xFF000000);
    D3DXMATRIX world, view, proj = PixelProjection();
    // The world matrix moves the 32-pixel quad right by 16, so it covers x 16..48 and y 0..32.
    // Pixel (20, 4) then shows the red texel and (44, 4) the green one. (8, 8) is left of the quad
    // and (20, 40) below it, so both stay black if the matrices are applied.
    D3DXMatrixTranslation(&world, 16, 0, 0);
    D3DXMatrixIdentity(&view);
    dev_->SetTransform(D3DTS_WORLD, &world);
    dev_->SetTransform(D3DTS_VIEW, &view);
    dev_->SetTransform(D3DTS_PROJECTION, &proj);
    const VertexPt v[4] = {{0, 0, 0.5f, 0, 0}, {32, 0, 0.5f, 1, 0}, {0, 32, 0.5f, 0, 1}, {32, 32, 0.5f, 1, 1}};
    // The name is passed directly here, whereas the PCT technique was selected through a handle.
    // Both forms have to work.
    ASSERT_EQ(e->SetTechnique("PT"), D3D_OK);
    RunPasses(e.Get(), [&] {
        // The pass has no vertex shader, so the fixed-function vertex stage transforms these
        // positions and hands the texture coordinates to the pixel shader.
        dev_->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
        dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(VertexPt));
    });
    EXPECT_TRUE(Near(At(20, 4), 0xFFFF0000));
    EXPECT_TRUE(Near(At(44, 4), 0xFF00FF00));
    EXPECT_TRUE(Near(At(20, 28), 0xFF0000FF));
    EXPECT_TRUE(Near(At(44, 28), 0xFFFFFFFF));
    EXPECT_TRUE(Near(At(8, 8), 0xFF000000));
    EXPECT_TRUE(Near(At(20, 40), 0xFF000000));
}

TEST_F(EffectDraw, FixedFunctionPassWithStageStates) {
    ComPtr<ID3DXEffect> e = Make(R"(
texture Tex;
technique FF
{
    pass
    {
        Texture[0] = <Tex>;
        ColorOp[0] = Modulate; ColorArg1[0] = Texture; ColorArg2[0] = Diffuse;
        AlphaOp[0] = SelectArg1; AlphaArg1[0] = Texture;
        MinFilter[0] = Point; MagFilter[0] = Point;
    }
}
)");
    ASSERT_TRUE(e);
    const std::uint32_t texels[4] = {0xFF00FFFF, 0xFF00FFFF, 0xFF00FFFF, 0xFF00FFFF};
    ComPtr<IDirect3DTexture9> tex = Texture2x2(texels);
    e->SetTexture("Tex", tex.Get());
    // Modulate multiplies texel by diffuse: cyan (00, FF, FF) times (FF, 80, 80) leaves (00, 80,
    // 80). Texture or diffuse alone would give another colour.
    RunPasses(e.Get(), [&] { DrawFull(0xFFFF8080); });
    EXPECT_TRUE(Near(At(32, 32), 0xFF008080));
}

TEST_F(EffectDraw, DefaultsAndTwoObjectsOfOneFile) {
    const std::string fx = R"(
float4 Color = {0, 1, 0, 1};
float Gain = 1;
int Mode = 0;
float4 PS() : COLOR { return Mode == 1 ? float4(0, 0, 1, 1) : Color * Gain; }
technique T { pass { PixelShader = compile ps_2_0 PS(); } }
)";
    // Both objects come from identical source, so any sharing of compiled code between them must
    // not extend to parameter values.
    ComPtr<ID3DXEffect> a = Make(fx);
    ComPtr<ID3DXEffect> b = Make(fx);
    ASSERT_TRUE(a && b);
    float color[4] = {};
    // Read before anything is set, so the 1 in the green channel can come only from the
    // initialiser in the source.
    ASSERT_EQ(a->GetFloatArray("Color", color, 4), D3D_OK);
    EXPECT_EQ(color[1], 1.0f);
    const float red[4] = {1, 0, 0, 1};
    b->SetFloatArray("Color", red, 4);
    b->SetFloat("Gain", 0.5f);
    RunPasses(a.Get(), [&] { DrawRect(0, 0, 32, 64); });
    RunPasses(b.Get(), [&] { DrawRect(32, 0, 64, 64); });
    EXPECT_TRUE(Near(At(10, 10), 0xFF00FF00)) << "a keeps the file's defaults";
    // Red times a gain of 0.5 halves alpha as well, giving 80 in both the alpha and red bytes.
    // With blending off, that alpha is written to the target unchanged.
    EXPECT_TRUE(Near(At(50, 10), 0x80800000));
    // The same again after b changed: each object uploads its own values.
    a->SetInt("Mode", 1);
    // The drawing order is reversed this time, with b first. The left half turns blue through a's
    // Mode, and b must keep its halved red although a changed in between.
    RunPasses(b.Get(), [&] { DrawRect(32, 0, 64, 64); });
    RunPasses(a.Get(), [&] { DrawRect(0, 0, 32, 64); });
    EXPECT_TRUE(Near(At(10, 10), 0xFF0000FF));
    EXPECT_TRUE(Near(At(50, 10), 0x80800000));
}

TEST_F(EffectDraw, CommitChangesUploadsInsideAPass) {
    ComPtr<ID3DXEffect> e = Make(R"(
float4 Color = {1, 0, 0, 1};
float4 PS() : COLOR { return Color; }
technique T { pass { PixelShader = compile ps_2_0 PS(); } }
)");
    ASSERT_TRUE(e);
    UINT n = 0;
    e->Begin(&n, 0);
    e->BeginPass(0);
    DrawRect(0, 0, 32, 64);
    const D3DXVECTOR4 blue(0, 0, 1, 1);
    // The pass is already open, so the new value has to be sent by CommitChanges before the next
    // draw can use it. The half drawn earlier stays red.
    e->SetVector("Color", &blue);
    EXPECT_EQ(e->CommitChanges(), D3D_OK);
    DrawRect(32, 0, 64, 64);
    e->EndPass();
    e->End();
    EXPECT_TRUE(Near(At(10, 10), 0xFFFF0000));
    EXPECT_TRUE(Near(At(50, 10), 0xFF0000FF));

    // States that name a parameter follow it.
    ComPtr<ID3DXEffect> f = Make(R"(
texture T; int Filter = 2; int Ref = 16;
sampler2D S = sampler_state { Texture = <T>; MagFilter = (Filter); };
float4 PS() : COLOR { return tex2D(S, float2(0.5, 0.5)); }
technique T { pass { AlphaRef = (Ref); PixelShader = compile ps_2_0 PS(); } }
)");
    ASSERT_TRUE(f);
    DWORD mag = 0, ref = 0;
    f->Begin(&n, 0);
    // BeginPass evaluates both expressions: Filter = 2 is D3DTEXF_LINEAR, and Ref gives an alpha
    // reference of 16. The filter comes from the sampler_state block, which reaches the device
    // through sampler 0 since the shader uses S.
    f->BeginPass(0);
    dev_->GetSamplerState(0, D3DSAMP_MAGFILTER, &mag);
    dev_->GetRenderState(D3DRS_ALPHAREF, &ref);
    EXPECT_EQ(mag, static_cast<DWORD>(D3DTEXF_LINEAR));
    EXPECT_EQ(ref, 16u);
    f->SetInt("Filter", D3DTEXF_POINT);
    f->SetInt("Ref", 99);
    // The commit must re-evaluate pass and sampler states that refer to parameters, besides
    // uploading shader constants.
    f->CommitChanges();
    dev_->GetSamplerState(0, D3DSAMP_MAGFILTER, &mag);
    dev_->GetRenderState(D3DRS_ALPHAREF, &ref);
    EXPECT_EQ(mag, static_cast<DWORD>(D3DTEXF_POINT));
    EXPECT_EQ(ref, 99u);
    f->EndPass();
    f->End();
    dev_->GetSamplerState(0, D3DSAMP_MAGFILTER, &mag);
    EXPECT_EQ(mag, static_cast<DWORD>(D3DTEXF_POINT)) << "the device default comes back";
}

TEST_F(EffectDraw, ParameterHandlesAndConversions) {
    ComPtr<ID3DXEffect> e = Make(R"(
struct L { float3 Dir : DIRECTION; float4 Col; };
L Light : MAINLIGHT = {0, 0, 1, 1, 0.5, 0.25, 1};
float4x3 M;
int Count = 3;
bool Flag = true;
float Time : TIME;
technique A { pass { } }
technique B { pass { } }
)");
    ASSERT_TRUE(e);
    // The semantic is declared in capitals and asked for in lower case, so the lookup must ignore
    // case.
    D3DXHANDLE light = e->GetParameterBySemantic(nullptr, "mainlight");
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(e->GetParameterByName(nullptr, "Light"), light);
    D3DXHANDLE col = e->GetParameterByName(light, "Col");
    ASSERT_NE(col, nullptr);
    // A member can be reached through its parent's handle or by a dotted path from the top level,
    // and both must give the same handle.
    EXPECT_EQ(e->GetParameterByName(nullptr, "Light.Col"), col);
    EXPECT_EQ(e->GetParameterBySemantic(light, "DIRECTION"), e->GetParameterByName(nullptr, "Light.Dir"));
    EXPECT_EQ(e->GetParameterByName(nullptr, "Nope"), nullptr);
    D3DXVECTOR4 v;
    ASSERT_EQ(e->GetVector(col, &v), D3D_OK);
    // The flat initialiser fills the members in order: Dir takes 0, 0, 1 and Col takes 1, 0.5,
    // 0.25, 1, so y is 0.5.
    EXPECT_EQ(v.y, 0.5f);

    INT i = 0;
    // Setting an int parameter from a float truncates: 7.9 is stored as 7, not rounded to 8.
    e->SetFloat("Count", 7.9f);
    e->GetInt("Count", &i);
    EXPECT_EQ(i, 7);
    BOOL flag = FALSE;
    e->GetBool("Flag", &flag);
    EXPECT_TRUE(flag);
    e->SetInt("Flag", 0);
    e->GetBool("Flag", &flag);
    EXPECT_FALSE(flag);

    D3DXMATRIX m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16), back;
    e->SetMatrix("M", &m);
    e->GetMatrix("M", &back);
    // Indices count from zero, so (3, 2) is the third entry of the fourth row, 15. The 16 beside
    // it has no place in a float4x3 and reads back as 0.
    EXPECT_EQ(back(3, 2), 15.0f);
    EXPECT_EQ(back(3, 3), 0.0f) << "a 4x3 matrix keeps three columns";

    // The first technique is current before any SetTechnique call. Comparing handles as strings
    // relies on technique handles pointing to their names.
    EXPECT_STREQ(e->GetCurrentTechnique(), "A");
    EXPECT_EQ(e->SetTechnique("C"), D3DERR_INVALIDCALL);
    EXPECT_EQ(e->SetTechnique(e->GetTechnique(1)), D3D_OK);
    EXPECT_STREQ(e->GetCurrentTechnique(), "B");
    // Time is a float, so setting a texture on it is a type mismatch and is refused even for a
    // null texture.
    EXPECT_EQ(e->SetTexture("Time", nullptr), D3DERR_INVALIDCALL);

    // Reference counting: the effect holds the device and hands out new references.
    IDirect3DDevice9* d = nullptr;
    ASSERT_EQ(e->GetDevice(&d), D3D_OK);
    EXPECT_EQ(d, dev_.Get());
    // GetDevice added a reference for the caller, which has to be given back.
    d->Release();
    e->AddRef();
    // The ComPtr holds one reference and AddRef makes two, so this Release leaves one and returns
    // that count.
    EXPECT_EQ(e->Release(), 1u);
}

TEST_F(EffectDraw, BadEffectsFailWithTheirMessages) {
    // The message needs to appear somewhere in the error text and need not be all of it. For the
    // syntax error, "effect:3:" demands the line number within the effect source, where the broken
    // return statement is on the third line.
    struct Case {
        const char* what;
        const char* fx;
        const char* message;
    };
    const Case cases[] = {
        {"syntax error", "float4 PS() : COLOR\n{\n    return 1 +;\n}\ntechnique T { pass { PixelShader = compile ps_2_0 PS(); } }",
         "effect:3:"},
        {"unknown identifier", "float4 PS() : COLOR { return Colour; }\ntechnique T { pass { PixelShader = compile ps_2_0 PS(); } }",
         "Colour"},
        {"noise never reaches glslang", "float4 PS(float2 uv : TEXCOORD0) : COLOR { return noise(uv); }\n"
                                        "technique T { pass { PixelShader = compile ps_2_0 PS(); } }",
         "effect(1): error: unknown function 'noise'"},
        {"missing entry point", "technique T { pass { PixelShader = compile ps_2_0 Nowhere(); } }", "Nowhere"},
        {"unknown state", "technique T { pass { Sparkle = TRUE; } }", "Sparkle"},
        {"include without a handler", "#include \"x.fxh\"\n", "x.fxh"},
        {"truncated technique", "technique T { pass { ", "effect(1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A non-null dummy value, never dereferenced. Finding null afterwards shows that the
        // failing call wrote to the output itself.
        ID3DXEffect* e = reinterpret_cast<ID3DXEffect*>(1);
        ID3DXBuffer* errors = nullptr;
        HRESULT hr = D3DXCreateEffect(dev_.Get(), c.fx, static_cast<UINT>(std::strlen(c.fx)), nullptr, nullptr, 0,
                                      nullptr, &e, &errors);
        EXPECT_TRUE(FAILED(hr));
        EXPECT_EQ(e, nullptr);
        ASSERT_NE(errors, nullptr);
        std::string msg(static_cast<const char*>(errors->GetBufferPointer()));
        EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
        errors->Release();
    }
    ID3DXEffect* e = nullptr;
    // A null output pointer and then a null device: each must be refused with an error code,
    // although no error buffer is supplied either.
    EXPECT_EQ(D3DXCreateEffect(dev_.Get(), "x", 1, nullptr, nullptr, 0, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateEffect(nullptr, "x", 1, nullptr, nullptr, 0, nullptr, &e, nullptr), D3DERR_INVALIDCALL);
}

TEST_F(EffectDraw, IncludesResolveThroughTheHandler) {
    // Serves one file from memory. The counter rises on Open and falls on Close, so it ends at 0
    // when each opened buffer was closed once.
    struct Include : ID3DXInclude {
        int open = 0;
        HRESULT Open(D3DXINCLUDE_TYPE, const char* name, const void*, const void** data, UINT* bytes) override {
            // Static storage keeps the text valid after Open returns, since the caller gets a
            // pointer and not a copy. The byte count leaves out the terminating null.
            static const char text[] = "float4 Color = {1, 0, 1, 1};\n";
            if (std::string(name) != "colors.fxh") return E_FAIL;
            ++open;
            *data = text;
            *bytes = sizeof text - 1;
            return S_OK;
        }
        // Nothing was allocated in Open, so there is nothing to free and the pointer is ignored.
        HRESULT Close(const void*) override {
            --open;
            return S_OK;
        }
    } include;
    const std::string fx = "#include \"colors.fxh\"\nfloat4 PS() : COLOR { return Color; }\n"
                           "technique T { pass { PixelShader = compile ps_2_0 PS(); } }";
    ComPtr<ID3DXEffect> e;
    ASSERT_EQ(D3DXCreateEffect(dev_.Get(), fx.data(), static_cast<UINT>(fx.size()), nullptr, &include, 0, nullptr,
                               e.ReleaseAndGetAddressOf(), nullptr),
              D3D_OK);
    EXPECT_EQ(include.open, 0) << "every buffer is closed";
    RunPasses(e.Get(), [&] { DrawFull(); });
    // Color is defined only in the included text, so magenta proves that the handler's text was
    // compiled in. It also shows that the zero count above does not come from an include that was
    // never opened.
    EXPECT_TRUE(Near(At(32, 32), 0xFFFF00FF));
}

TEST_F(EffectDraw, FromFileIncludesStayInTheEffectsFolder) {
    // mkdtemp replaces the X characters in place, so the template has to be a writable array and
    // not a string literal.
    char tmpl[] = "/tmp/orv_fx_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    ASSERT_EQ(mkdir((dir + "/fx").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir + "/fx/inc").c_str(), 0700), 0);
    // Returns nothing, which is what lets ASSERT be used inside. A failure leaves the lambda, not
    // the test.
    auto write = [](const std::string& path, const std::string& text) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    };
    // This file sits one level above the effect's folder and does exist, so the two effects that
    // include it cannot fail merely because it is missing.
    write(dir + "/outside.fxh", "float4 Color = {1, 0, 0, 1};\n");
    write(dir + "/fx/inc/colors.fxh", "float4 Color = {0, 1, 1, 1};\n");
    write(dir + "/fx/good.fx", "#include \"inc/colors.fxh\"\nfloat4 PS() : COLOR { return Color; }\n"
                               "technique T { pass { PixelShader = compile ps_2_0 PS(); } }\n");
    write(dir + "/fx/escape.fx", "#include \"../outside.fxh\"\ntechnique T { pass { } }\n");
    write(dir + "/fx/absolute.fx", "#include \"" + dir + "/outside.fxh\"\ntechnique T { pass { } }\n");

    ComPtr<ID3DXEffect> e;
    ASSERT_EQ(D3DXCreateEffectFromFileA(dev_.Get(), (dir + "/fx/good.fx").c_str(), nullptr, nullptr, 0, nullptr,
                                        e.ReleaseAndGetAddressOf(), nullptr),
              D3D_OK);
    RunPasses(e.Get(), [&] { DrawFull(); });
    EXPECT_TRUE(Near(At(32, 32), 0xFF00FFFF));
    for (const char* name : {"/fx/escape.fx", "/fx/absolute.fx", "/fx/missing.fx"}) {
        SCOPED_TRACE(name);
        ID3DXBuffer* errors = nullptr;
        // ReleaseAndGetAddressOf drops the effect held so far before the call, so the check below
        // sees what the failed load left in e. The missing effect file goes through the same path
        // as the two refused includes.
        EXPECT_TRUE(FAILED(D3DXCreateEffectFromFileA(dev_.Get(), (dir + name).c_str(), nullptr, nullptr, 0, nullptr,
                                                     e.ReleaseAndGetAddressOf(), &errors)));
        EXPECT_FALSE(e);
        // The message buffer is optional here: the test requires failure but no particular text,
        // and errors may still be null.
        if (errors) errors->Release();
    }
    std::filesystem::remove_all(dir);
}

TEST_F(EffectDraw, LostDeviceReleasesDefaultPoolTextures) {
    ComPtr<ID3DXEffect> e = Make("texture RT;\ntexture Managed;\ntechnique T { pass { } }");
    ASSERT_TRUE(e);
    ComPtr<IDirect3DTexture9> rt;
    // Render targets must live in the default pool, whose resources do not survive a device reset.
    ASSERT_EQ(dev_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                  rt.ReleaseAndGetAddressOf(), nullptr),
              D3D_OK);
    // The contents do not matter, as this test compares pointers and draws nothing.
    const std::uint32_t texels[4] = {};
    ComPtr<IDirect3DTexture9> managed = Texture2x2(texels);
    e->SetTexture("RT", rt.Get());
    e->SetTexture("Managed", managed.Get());
    EXPECT_EQ(e->OnLostDevice(), D3D_OK);
    IDirect3DBaseTexture9* t = nullptr;
    // GetTexture hands out a new reference when a texture is set. RT must come back null because
    // the effect let go of it, while the managed texture stays assigned and its reference is
    // released below.
    e->GetTexture("RT", &t);
    EXPECT_EQ(t, nullptr);
    e->GetTexture("Managed", &t);
    EXPECT_EQ(t, managed.Get());
    if (t) t->Release();
    EXPECT_EQ(e->OnResetDevice(), D3D_OK);
}

TEST_F(EffectDraw, EffectDrawsAgainAfterADeviceReset) {
    ComPtr<ID3DXEffect> e = Make(R"(
float4 Color = {0, 0, 1, 1};
texture RT;
float4 PS() : COLOR { return Color; }
technique T { pass { PixelShader = compile ps_2_0 PS(); } }
)");
    ASSERT_TRUE(e);
    ComPtr<IDirect3DTexture9> rt;
    ASSERT_EQ(dev_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                  rt.ReleaseAndGetAddressOf(), nullptr),
              D3D_OK);
    e->SetTexture("RT", rt.Get());
    rt = nullptr;  // the effect holds the only reference now
    dev_->SimulateDeviceLoss();
    EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICELOST);
    // This must come before Reset, which Direct3D 9 refuses while any default-pool resource is
    // still alive. The effect holds the last reference to the render target, so releasing it here
    // is what lets Reset succeed.
    e->OnLostDevice();
    D3DPRESENT_PARAMETERS pp;
    pp.BackBufferWidth = kSize;
    pp.BackBufferHeight = kSize;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    ASSERT_EQ(dev_->Reset(&pp), D3D_OK) << "the effect let go of its default-pool texture";
    e->OnResetDevice();
    // Reset puts render states back to their defaults, so the settings made in SetUp have to be
    // repeated before drawing.
    dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    Clear(0xFF000000);
    // The same effect object draws with its default blue, so its shader and parameter values must
    // outlast the reset without being created again.
    RunPasses(e.Get(), [&] { DrawFull(); });
    EXPECT_TRUE(Near(At(32, 32), 0xFF0000FF));
}

TEST_F(EffectDraw, FromAResourceOfTheSharedLibrary) {
    HMODULE m = GetResourceLibrary(u"Parvenna.dll");
    ASSERT_NE(m, nullptr);
    ComPtr<ID3DXEffect> e;
    ASSERT_EQ(D3DXCreateEffectFromResource(dev_.Get(), m, MAKEINTRESOURCE(202), nullptr, nullptr, 0, nullptr,
                                           e.ReleaseAndGetAddressOf(), nullptr),
              D3D_OK);
    // Finding a technique by name shows that the resource was located and also parsed into a
    // usable effect.
    EXPECT_NE(e->GetTechniqueByName("GaussianBlurH"), nullptr);
    // An id with no resource behind it must return an error. The effect loaded above is released
    // as the argument is formed, so e must be empty afterwards.
    EXPECT_EQ(D3DXCreateEffectFromResource(dev_.Get(), m, MAKEINTRESOURCE(9999), nullptr, nullptr, 0, nullptr,
                                           e.ReleaseAndGetAddressOf(), nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_FALSE(e);
}
