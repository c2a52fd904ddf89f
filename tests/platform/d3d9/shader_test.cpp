// GLSL shader objects on the device: every pairing with the fixed-function stages.
#include <string>

#include "platform/d3d9/shader_interface.h"
#include "tests/platform/d3d9/device_fixture.h"

namespace {

using orv::d3d9::kPixelPrelude;
using orv::d3d9::kVertexPrelude;

std::string PixelShader(const std::string& body) {
    return std::string("#version 330 core\n") + kPixelPrelude + "layout(location = 0) out vec4 outColor;\n" + body;
}

class ShaderTest : public DeviceTest {
protected:
    ComPtr<IDirect3DPixelShader9> Pixel(const std::string& source) {
        ComPtr<IDirect3DPixelShader9> ps;
        EXPECT_EQ(dev()->CreatePixelShaderGLSL(source.c_str(), ps.ReleaseAndGetAddressOf()), D3D_OK);
        return ps;
    }
    using DeviceTest::Pixel;
};

TEST_F(ShaderTest, CustomPixelShaderOverFixedFunctionVertices) {
    auto ps = Pixel(PixelShader(R"(
in vec4 fxo_COLOR0;
in vec4 fxo_TEXCOORD0;
uniform sampler2D Picture;
uniform vec4 Tint;
void main() { outColor = texture(Picture, fxo_TEXCOORD0.xy) * Tint * fxo_COLOR0; }
)"));
    ASSERT_TRUE(ps);
    auto tex = MakeTexture(2, 1, {0xFFFF0000, 0xFF00FF00});
    const float tint[4] = {1.0f, 0.5f, 1.0f, 1.0f};
    ps->SetFloatArray("Tint", tint, 4);
    ps->SetSamplerStage("Picture", 3);
    dev()->SetTexture(3, tex.Get());
    dev()->SetPixelShader(ps.Get());
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    ASSERT_EQ(DrawScreenQuad(0, 0, 32, 8, 0xFF8080FF), D3D_OK);
    EXPECT_TRUE(Near(Pixel(4, 4), 0xFF800000, 1));
    EXPECT_TRUE(Near(Pixel(20, 4), 0xFF004000, 1));
    // Uniforms set later are uploaded at the next draw.
    const float white[4] = {1, 1, 1, 1};
    ps->SetFloatArray("Tint", white, 4);
    ASSERT_EQ(DrawScreenQuad(0, 0, 32, 8, 0xFFFFFFFF), D3D_OK);
    EXPECT_TRUE(Near(Pixel(20, 4), 0xFF00FF00, 1));
    // Back to the fixed-function stage.
    dev()->SetPixelShader(nullptr);
    dev()->SetTexture(0, tex.Get());
    dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    ASSERT_EQ(DrawScreenQuad(0, 0, 32, 8, 0xFFFFFFFF), D3D_OK);
    EXPECT_TRUE(Near(Pixel(4, 4), 0xFFFF0000, 0));
}

TEST_F(ShaderTest, VPosAndVFaceAsDirect3DHasThem) {
    auto ps = Pixel(PixelShader(R"(
void main() { outColor = vec4(orv_VPos() / 255.0, orv_VFace() > 0.0 ? 1.0 : 0.0, 1.0); }
)"));
    ASSERT_TRUE(ps);
    dev()->SetPixelShader(ps.Get());
    dev()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ASSERT_EQ(DrawScreenQuad(0, 0, 32, 64, 0xFFFFFFFF), D3D_OK);
    ASSERT_EQ(DrawScreenQuad(64, 0, 32, 64, 0xFFFFFFFF), D3D_OK);   // mirrored: a back face
    EXPECT_TRUE(Near(Pixel(5, 40), 0xFF0528FF, 0));
    EXPECT_TRUE(Near(Pixel(31, 0), 0xFF1F00FF, 0));
    EXPECT_TRUE(Near(Pixel(40, 3), 0xFF280300, 0));
}

TEST_F(ShaderTest, CustomVertexShaderWithFixedFunctionPixels) {
    const std::string vs = std::string("#version 330 core\n") + kVertexPrelude + R"(
layout(location = 0) in vec3 position;
layout(location = 2) in vec4 color;
uniform mat4 WorldViewProj;
out vec4 fxo_COLOR0;
out vec4 fxo_TEXCOORD0;
void main() {
    gl_Position = orv_ToGLClip(WorldViewProj * vec4(position, 1.0));
    fxo_COLOR0 = color;
    fxo_TEXCOORD0 = vec4(0.0);
}
)";
    ComPtr<IDirect3DVertexShader9> shader;
    ASSERT_EQ(dev()->CreateVertexShaderGLSL(vs.c_str(), shader.ReleaseAndGetAddressOf()), D3D_OK);
    // The orthographic projection of a 64 x 64 target, row-major as Direct3D keeps it.
    float m[16] = {2.0f / kSize, 0, 0, 0, 0, -2.0f / kSize, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    shader->SetMatrixArray("WorldViewProj", m, 1);
    dev()->SetVertexShader(shader.Get());
    dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev()->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    struct V {
        float x, y, z;
        D3DCOLOR c;
    };
    const V quad[4] = {{10, 30, 0.5f, 0xFF00FFFF}, {10, 12, 0.5f, 0xFF00FFFF}, {20, 30, 0.5f, 0xFF00FFFF},
                       {20, 12, 0.5f, 0xFF00FFFF}};
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev()->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(dev()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
    EXPECT_TRUE(Near(Pixel(10, 12), 0xFF00FFFF, 0));
    EXPECT_TRUE(Near(Pixel(19, 29), 0xFF00FFFF, 0));
    EXPECT_TRUE(Near(Pixel(20, 29), 0xFF000000, 0));
    EXPECT_TRUE(Near(Pixel(10, 30), 0xFF000000, 0));
}

TEST_F(ShaderTest, UniformBlocksAndAlphaTest) {
    auto ps = Pixel(PixelShader(R"(
layout(std140) uniform Globals { vec4 Color; float Cut; };
void main() {
    outColor = Color;
    orv_AlphaTest(Color.a * Cut);
}
)"));
    ASSERT_TRUE(ps);
    const float block[8] = {0.0f, 1.0f, 0.0f, 0.5f, 1.0f, 0, 0, 0};
    ps->SetUniformBlock("Globals", block, sizeof block);
    dev()->SetPixelShader(ps.Get());
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    ASSERT_EQ(DrawScreenQuad(0, 0, 8, 8, 0xFFFFFFFF), D3D_OK);
    EXPECT_TRUE(Near(Pixel(4, 4), 0x8000FF00, 1));
    dev()->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    dev()->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    dev()->SetRenderState(D3DRS_ALPHAREF, 0x90);
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    ASSERT_EQ(DrawScreenQuad(0, 0, 8, 8, 0xFFFFFFFF), D3D_OK);
    EXPECT_TRUE(Near(Pixel(4, 4), 0x00000000, 0));
}

TEST_F(ShaderTest, CompileAndLinkErrorsAreReported) {
    ComPtr<IDirect3DPixelShader9> ps;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(dev()->CreatePixelShaderGLSL("#version 330 core\nvoid main() { nonsense; }\n",
                                           ps.ReleaseAndGetAddressOf()),
              D3DERR_INVALIDCALL);
    EXPECT_FALSE(ps);
    // Reads a varying that the fixed-function vertex stage does not write under that name.
    auto linkless = Pixel(PixelShader("in vec3 fxo_COLOR0;\nvoid main() { outColor = vec4(fxo_COLOR0, 1.0); }\n"));
    ASSERT_TRUE(linkless);
    dev()->SetPixelShader(linkless.Get());
    EXPECT_NE(DrawScreenQuad(0, 0, 8, 8, 0xFFFFFFFF), D3D_OK);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("does not compile"), std::string::npos) << said;
    EXPECT_NE(said.find("do not link"), std::string::npos) << said;
}

}  // namespace
