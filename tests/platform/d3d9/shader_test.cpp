// GLSL shader objects on the device: every pairing with the fixed-function stages.
#include <string>

#include "platform/d3d9/shader_interface.h"
#include "tests/platform/d3d9/device_fixture.h"

namespace {

using orv::d3d9::kPixelPrelude;
using orv::d3d9::kVertexPrelude;

// GLSL wants the version directive ahead of all other code, so it goes first, then the prelude.
// Bodies may therefore call prelude helpers such as orv_VPos and must write outColor without
// declaring it.
std::string PixelShader(const std::string& body) {
    return std::string("#version 330 core\n") + kPixelPrelude + "layout(location = 0) out vec4 outColor;\n" + body;
}

// Declaring Pixel(source) here would hide the inherited Pixel(x, y) that reads a pixel back, so
// the using declaration keeps both overloads callable.
class ShaderTest : public DeviceTest {
protected:
    // A failed creation is recorded with EXPECT and does not stop the test, so callers check the
    // returned pointer before they use it.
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
    // One red texel on the left and one green on the right: across a quad 32 pixels wide, x = 4
    // samples red and x = 20 samples green.
    auto tex = MakeTexture(2, 1, {0xFFFF0000, 0xFF00FF00});
    const float tint[4] = {1.0f, 0.5f, 1.0f, 1.0f};
    ps->SetFloatArray("Tint", tint, 4);
    // Stage 3 rather than 0, so the draw comes out right only if the sampler name is really mapped
    // to the stage given here.
    ps->SetSamplerStage("Picture", 3);
    dev()->SetTexture(3, tex.Get());
    dev()->SetPixelShader(ps.Get());
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    ASSERT_EQ(DrawScreenQuad(0, 0, 32, 8, 0xFF8080FF), D3D_OK);
    // Texel times tint times diffuse: red is 1 * 1 * 0x80/255, giving 0x80. At x = 20 green is 1 *
    // 0.5 * 0x80/255, about 0.25, giving 0x40. The tolerance of 1 absorbs rounding.
    EXPECT_TRUE(Near(Pixel(4, 4), 0xFF800000, 1));
    EXPECT_TRUE(Near(Pixel(20, 4), 0xFF004000, 1));
    // Uniforms set later are uploaded at the next draw.
    const float white[4] = {1, 1, 1, 1};
    ps->SetFloatArray("Tint", white, 4);
    ASSERT_EQ(DrawScreenQuad(0, 0, 32, 8, 0xFFFFFFFF), D3D_OK);
    EXPECT_TRUE(Near(Pixel(20, 4), 0xFF00FF00, 1));
    // Back to the fixed-function stage.
    dev()->SetPixelShader(nullptr);
    // So far the texture was bound to stage 3 only, while the fixed-function cascade starts at
    // stage 0. SELECTARG1 then passes the texel through unmodulated, which allows an exact
    // comparison.
    dev()->SetTexture(0, tex.Get());
    dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    ASSERT_EQ(DrawScreenQuad(0, 0, 32, 8, 0xFFFFFFFF), D3D_OK);
    EXPECT_TRUE(Near(Pixel(4, 4), 0xFFFF0000, 0));
}

TEST_F(ShaderTest, VPosAndVFaceAsDirect3DHasThem) {
    // Dividing by 255 stores the pixel position itself in the red and green bytes, and blue tells
    // the facing.
    auto ps = Pixel(PixelShader(R"(
void main() { outColor = vec4(orv_VPos() / 255.0, orv_VFace() > 0.0 ? 1.0 : 0.0, 1.0); }
)"));
    ASSERT_TRUE(ps);
    dev()->SetPixelShader(ps.Get());
    // Without this, culling could drop one of the two windings and leave nothing to read for that
    // face.
    dev()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ASSERT_EQ(DrawScreenQuad(0, 0, 32, 64, 0xFFFFFFFF), D3D_OK);
    ASSERT_EQ(DrawScreenQuad(64, 0, 32, 64, 0xFFFFFFFF), D3D_OK);   // mirrored: a back face
    // x = 5 gives 0x05 and y = 40 gives 0x28, so positions are whole numbers counted from the top,
    // without the half-pixel offset of gl_FragCoord. Blue 0xFF marks a front face.
    EXPECT_TRUE(Near(Pixel(5, 40), 0xFF0528FF, 0));
    EXPECT_TRUE(Near(Pixel(31, 0), 0xFF1F00FF, 0));
    // This pixel lies in the mirrored quad, so blue is 0, while the position still reads 0x28,
    // 0x03.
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
    // The translation sits in elements 12 to 14, so the shader's matrix * vector has to yield x /
    // 32 - 1 and 1 - y / 32; x = 10 becomes -0.6875.
    shader->SetMatrixArray("WorldViewProj", m, 1);
    dev()->SetVertexShader(shader.Get());
    // The pixel stage outputs the diffuse colour alone, so the result depends on what the custom
    // shader wrote to fxo_COLOR0 and on no texture.
    dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev()->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // The layout must match the FVF set below, position then colour, because sizeof(V) is passed
    // as the stride.
    struct V {
        float x, y, z;
        D3DCOLOR c;
    };
    const V quad[4] = {{10, 30, 0.5f, 0xFF00FFFF}, {10, 12, 0.5f, 0xFF00FFFF}, {20, 30, 0.5f, 0xFF00FFFF},
                       {20, 12, 0.5f, 0xFF00FFFF}};
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev()->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(dev()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
    // Left and top edges are inside, right and bottom ones outside: the quad from (10, 12) to (20,
    // 30) fills columns 10 to 19 and rows 12 to 29. The four reads sit on both sides of those
    // limits.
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
    // In std140 the vec4 takes the first 16 bytes, Cut follows at offset 16, and the block is
    // padded to 32 bytes, hence eight floats. Color.a * Cut is 0.5.
    const float block[8] = {0.0f, 1.0f, 0.0f, 0.5f, 1.0f, 0, 0, 0};
    ps->SetUniformBlock("Globals", block, sizeof block);
    dev()->SetPixelShader(ps.Get());
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    ASSERT_EQ(DrawScreenQuad(0, 0, 8, 8, 0xFFFFFFFF), D3D_OK);
    EXPECT_TRUE(Near(Pixel(4, 4), 0x8000FF00, 1));
    dev()->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    dev()->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    // 0x90 is 144, above the shader's alpha of 0.5 * 255 = 127.5, so GREATEREQUAL fails and the
    // fragment is dropped.
    dev()->SetRenderState(D3DRS_ALPHAREF, 0x90);
    // Clearing again removes the green of the first draw, so a zero pixel proves that the second
    // one wrote nothing.
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    ASSERT_EQ(DrawScreenQuad(0, 0, 8, 8, 0xFFFFFFFF), D3D_OK);
    EXPECT_TRUE(Near(Pixel(4, 4), 0x00000000, 0));
}

// One pixel stage in two programs (two vertex formats), and a second stage whose block takes the
// same binding point: what changes while one program draws reaches the other, and each draw reads
// its own stage's block.
TEST_F(ShaderTest, ValuesAndBlocksReachEveryProgramOfTheStage) {
    const std::string body = R"(
layout(std140) uniform Globals { vec4 Add; };
uniform vec4 Tint, Bias;
void main() { outColor = Tint + Bias + Add; }
)";
    // Both objects come from the same source, yet each must keep its own uniform values and block
    // contents.
    auto ps = Pixel(PixelShader(body));
    auto other = Pixel(PixelShader(body));
    ASSERT_TRUE(ps && other);
    struct Plain {   // D3DFVF_XYZRHW | D3DFVF_DIFFUSE
        float x, y, z, rhw;
        D3DCOLOR c;
    };
    // Column `column` (8 pixels wide) drawn with the textured vertex format or the plain one.
    auto draw = [&](IDirect3DPixelShader9* shader, int column, bool plain) {
        // The shader is set on each call, and the vertex format picks the program: `plain` has no
        // texture coordinates.
        dev()->SetPixelShader(shader);
        const float l = 8.0f * float(column), r = l + 8;
        if (!plain) return DrawScreenQuad(l, 0, r, 8, 0xFFFFFFFF);
        const Plain v[4] = {{l, 8, 0.5f, 1, 0xFFFFFFFF}, {l, 0, 0.5f, 1, 0xFFFFFFFF}, {r, 8, 0.5f, 1, 0xFFFFFFFF},
                            {r, 0, 0.5f, 1, 0xFFFFFFFF}};
        dev()->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        return dev()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Plain));
    };
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, none[4] = {0, 0, 0, 0}, blue[4] = {0, 0, 1, 0};
    ps->SetFloatArray("Tint", red, 4);
    ps->SetFloatArray("Bias", none, 4);
    ps->SetUniformBlock("Globals", none, sizeof none);
    // Bias is left unset on this object and counts as zero, the initial value GLSL gives uniforms;
    // column 5 relies on that.
    other->SetFloatArray("Tint", none, 4);
    other->SetUniformBlock("Globals", red, sizeof red);
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    ASSERT_EQ(draw(ps.Get(), 0, false), D3D_OK);
    ASSERT_EQ(draw(ps.Get(), 1, true), D3D_OK);
    // The plain program drew last, so column 2 checks that values set now also reach the textured
    // one.
    ps->SetFloatArray("Tint", green, 4);
    ps->SetFloatArray("Bias", blue, 4);
    ASSERT_EQ(draw(ps.Get(), 2, false), D3D_OK);
    // The same values again change nothing; the plain program still gets both set before.
    ps->SetFloatArray("Tint", green, 4);
    ps->SetUniformBlock("Globals", none, sizeof none);
    ASSERT_EQ(draw(ps.Get(), 3, true), D3D_OK);
    // The block changes while the plain program is in use. Column 6 reads it through the textured
    // program, after `other` has drawn with its own block in column 5.
    ps->SetUniformBlock("Globals", red, sizeof red);
    ASSERT_EQ(draw(ps.Get(), 4, true), D3D_OK);
    ASSERT_EQ(draw(other.Get(), 5, false), D3D_OK);
    ASSERT_EQ(draw(ps.Get(), 6, false), D3D_OK);
    // Each entry is Tint + Bias + Add, clamped to 1. Columns 2 and 3 are green + blue = cyan,
    // columns 4 and 6 add red to make white, and column 5 is red from the block of `other` alone.
    const std::uint32_t expected[7] = {0xFFFF0000, 0xFFFF0000, 0xFF00FFFF, 0xFF00FFFF,
                                       0xFFFFFFFF, 0xFFFF0000, 0xFFFFFFFF};
    for (int c = 0; c < 7; ++c)
        EXPECT_TRUE(Near(Pixel(8 * c + 4, 4), expected[c], 0)) << "column " << c << std::hex << ": " << Pixel(8 * c + 4, 4);
}

TEST_F(ShaderTest, CompileAndLinkErrorsAreReported) {
    ComPtr<IDirect3DPixelShader9> ps;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(dev()->CreatePixelShaderGLSL("#version 330 core\nvoid main() { nonsense; }\n",
                                           ps.ReleaseAndGetAddressOf()),
              D3DERR_INVALIDCALL);
    // A failed creation must leave the output pointer null.
    EXPECT_FALSE(ps);
    // Reads a varying that the fixed-function vertex stage does not write under that name.
    auto linkless = Pixel(PixelShader("in vec3 fxo_COLOR0;\nvoid main() { outColor = vec4(fxo_COLOR0, 1.0); }\n"));
    // The stage compiles by itself; it declares fxo_COLOR0 as vec3 where the other tests use vec4.
    // Such a mismatch shows only when a draw links it with a vertex stage, so the draw call is
    // what fails.
    ASSERT_TRUE(linkless);
    dev()->SetPixelShader(linkless.Get());
    EXPECT_NE(DrawScreenQuad(0, 0, 8, 8, 0xFFFFFFFF), D3D_OK);
    // This ends the capture begun before the first failure, so the text holds both the compile and
    // the link message.
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("does not compile"), std::string::npos) << said;
    EXPECT_NE(said.find("do not link"), std::string::npos) << said;
}

}  // namespace
