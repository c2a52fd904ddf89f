// Each built combination of the fixed-function texture stages, against values computed here.
#include <algorithm>

#include "tests/platform/d3d9/device_fixture.h"

namespace {

// Checks the fixed-function stages by doing their arithmetic a second time on the CPU. Arg fetches
// one argument, Op combines two, and Stage applies both to colour and alpha. The parameterised
// test programs the device with a StageSetup pair, draws one quad and compares a pixel with what
// Stage gives for the same pair. The inputs shared by both sides are the k constants, so a changed
// constant moves the drawn and the expected value together. The later tests use hand-worked pixel
// values for unbuilt stages, missing textures, ambient lighting and texture transforms.
struct Color4 {
    float r, g, b, a;
};
// Scales each byte to 0..1, the range in which the stages calculate. For kTexel0 that gives r
// 192/255 = 0.753, g 0.251, b 0.125 and a 0.502.
Color4 FromArgb(std::uint32_t c) {
    const Rgba x = Split(c);
    return {x.r / 255.0f, x.g / 255.0f, x.b / 255.0f, x.a / 255.0f};
}

struct StageSetup {
    // The table below fills these by position, so their order is part of every case: the colour
    // triple first, then the alpha triple.
    DWORD colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
};

struct CombinationCase {
    // Also becomes the gtest parameter name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    StageSetup stage0;
    StageSetup stage1;   // colorOp DISABLE: one stage
};

// The four bytes of this texel differ from each other, as do those of kDiffuse and kFactor, so a
// swapped channel changes the result.
constexpr std::uint32_t kTexel0 = 0x80C04020;
constexpr std::uint32_t kTexel1 = 0xFF4080FF;
constexpr D3DCOLOR kDiffuse = 0xC080FF40;
constexpr D3DCOLOR kSpecular = 0x00202020;
constexpr D3DCOLOR kFactor = 0x60FF8000;

// Models one stage argument: the low bits pick a source, then the modifier flags are applied to
// the picked value.
Color4 Arg(DWORD arg, const Color4& current, const Color4& texture) {
    Color4 v;
    switch (arg & D3DTA_SELECTMASK) {
        case D3DTA_DIFFUSE: v = FromArgb(kDiffuse); break;
        case D3DTA_CURRENT: v = current; break;
        case D3DTA_TEXTURE: v = texture; break;
        case D3DTA_TFACTOR: v = FromArgb(kFactor); break;
        // Reached by D3DTA_SPECULAR in the table. Another selector, such as D3DTA_TEMP, would also
        // read specular here, so it needs its own case before a table entry uses it.
        default: v = FromArgb(kSpecular); break;
    }
    // Replication comes before the complement, so an argument with both flags yields 1 - alpha in
    // each channel. Diffuse with replication alone gives 0xC0/255 = 0.753 four times.
    if (arg & D3DTA_ALPHAREPLICATE) v = {v.a, v.a, v.a, v.a};
    if (arg & D3DTA_COMPLEMENT) v = {1 - v.r, 1 - v.g, 1 - v.b, 1 - v.a};
    return v;
}

// Works on a single channel. D3DTOP_DISABLE must be handled by the caller, because an operation
// without a case returns -1, which the test's byte lambda clamps to 0.
float Op(DWORD op, float a, float b) {
    switch (op) {
        case D3DTOP_SELECTARG1: return a;
        case D3DTOP_SELECTARG2: return b;
        case D3DTOP_MODULATE: return a * b;
        // The sum saturates: in add_tfactor red is 192/255 + 1 and stays at 1, while green is (64
        // + 128)/255, or 0xC0.
        case D3DTOP_ADD: return std::min(1.0f, a + b);
        default: return -1;
    }
}

// Colour and alpha have separate operations and arguments, so all four arguments are fetched from
// the same incoming current value before any result is written.
Color4 Stage(const StageSetup& s, const Color4& current, const Color4& texture) {
    const Color4 c1 = Arg(s.colorArg1, current, texture), c2 = Arg(s.colorArg2, current, texture);
    const Color4 a1 = Arg(s.alphaArg1, current, texture), a2 = Arg(s.alphaArg2, current, texture);
    // Alpha starts as the incoming alpha, which is what a disabled alpha operation leaves. In
    // alpha_op_disabled_keeps_current_alpha the texel gives the colour and the diffuse alpha
    // stays, so the result is 0xC0C04020.
    Color4 out{Op(s.colorOp, c1.r, c2.r), Op(s.colorOp, c1.g, c2.g), Op(s.colorOp, c1.b, c2.b), current.a};
    if (s.alphaOp != D3DTOP_DISABLE) out.a = Op(s.alphaOp, a1.a, a2.a);
    return out;
}

class CombinationTest : public DeviceTest, public ::testing::WithParamInterface<CombinationCase> {};

TEST_P(CombinationTest, TwoStagesOverTwoTextures) {
    const CombinationCase& c = GetParam();
    // With a single texel per texture, neither coordinates nor filtering can influence the sampled
    // value.
    auto t0 = MakeTexture(1, 1, {kTexel0});
    auto t1 = MakeTexture(1, 1, {kTexel1});
    // The expected value of each table case is nonzero, so a pixel the quad missed cannot pass for
    // a result.
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    dev()->SetTexture(0, t0.Get());
    dev()->SetTexture(1, t1.Get());
    dev()->SetRenderState(D3DRS_TEXTUREFACTOR, kFactor);
    const StageSetup* stages[2] = {&c.stage0, &c.stage1};
    // Both stages are written in full, even a disabled one, so the case does not depend on default
    // arguments.
    for (DWORD i = 0; i < 2; ++i) {
        dev()->SetTextureStageState(i, D3DTSS_COLOROP, stages[i]->colorOp);
        dev()->SetTextureStageState(i, D3DTSS_COLORARG1, stages[i]->colorArg1);
        dev()->SetTextureStageState(i, D3DTSS_COLORARG2, stages[i]->colorArg2);
        dev()->SetTextureStageState(i, D3DTSS_ALPHAOP, stages[i]->alphaOp);
        dev()->SetTextureStageState(i, D3DTSS_ALPHAARG1, stages[i]->alphaArg1);
        dev()->SetTextureStageState(i, D3DTSS_ALPHAARG2, stages[i]->alphaArg2);
    }
    // Stage 1 reads the first coordinate set, like stage 0.
    dev()->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    // Member order and size must match the FVF passed below: position with rhw, diffuse, specular,
    // then one coordinate pair. DrawPrimitiveUP takes sizeof(V) as the stride.
    struct V {
        float x, y, z, rhw;
        D3DCOLOR diffuse, specular;
        float u, v;
    };
    // Strip order is bottom left, top left, bottom right, top right. Pixel (8, 8) lies on the
    // shared diagonal, which does no harm because colours are the same at all four corners.
    const V quad[4] = {{0, 16, 0.5f, 1, kDiffuse, kSpecular, 0, 1},
                       {0, 0, 0.5f, 1, kDiffuse, kSpecular, 0, 0},
                       {16, 16, 0.5f, 1, kDiffuse, kSpecular, 1, 1},
                       {16, 0, 0.5f, 1, kDiffuse, kSpecular, 1, 0}};
    dev()->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1);
    ASSERT_EQ(dev()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);

    // Before any stage has run, CURRENT is the diffuse colour. With stage 0 disabled it is also
    // the final result, 0xC080FF40.
    Color4 current = FromArgb(kDiffuse);
    if (c.stage0.colorOp != D3DTOP_DISABLE) {
        current = Stage(c.stage0, current, FromArgb(kTexel0));
        // Nested because a disabled stage ends the cascade: stage 1 never runs after a disabled
        // stage 0. In second_stage_modulates_current red goes 192 * 128/255 = 96.4, then 96.4 *
        // 64/255 = 24.2.
        if (c.stage1.colorOp != D3DTOP_DISABLE) current = Stage(c.stage1, current, FromArgb(kTexel1));
    }
    // Rounds to the nearest byte only once, after the last stage, so the model carries full
    // precision from stage 0 to stage 1.
    const auto byte = [](float f) { return std::uint32_t(std::lround(std::clamp(f, 0.0f, 1.0f) * 255)); };
    const std::uint32_t expected =
        byte(current.a) << 24 | byte(current.r) << 16 | byte(current.g) << 8 | byte(current.b);
    // The tolerance leaves room for the device rounding differently from the float model. For
    // modulate_texture_diffuse the expected value is 0x60604008.
    EXPECT_TRUE(Near(Pixel(8, 8), expected, 2)) << c.name;
}

// Has both operations disabled; the arguments are Direct3D's own defaults and do not enter the
// result.
constexpr StageSetup kOff{D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT};

// Two worked results: complement_and_replicate expects 0x7F2F90A8, where red is 63 * 192/255 =
// 47.4, and second_stage_adds_tfactor expects 0x30FFC020, where alpha is 128 * 96/255 = 48.2.
INSTANTIATE_TEST_SUITE_P(
    Built, CombinationTest,
    ::testing::Values(
        CombinationCase{"modulate_texture_diffuse",
                        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE},
                        kOff},
        CombinationCase{"select_texture",
                        {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
                         D3DTA_DIFFUSE},
                        kOff},
        CombinationCase{"select_diffuse_second",
                        {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE,
                         D3DTA_DIFFUSE},
                        kOff},
        CombinationCase{"add_tfactor",
                        {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_TFACTOR}, kOff},
        CombinationCase{"colour_from_texture_alpha_from_diffuse",
                        {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE,
                         D3DTA_DIFFUSE},
                        kOff},
        CombinationCase{"complement_and_replicate",
                        {D3DTOP_MODULATE, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE,
                         D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_DIFFUSE},
                        kOff},
        CombinationCase{"specular_argument",
                        {D3DTOP_ADD, D3DTA_DIFFUSE, D3DTA_SPECULAR, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_DIFFUSE},
                        kOff},
        CombinationCase{"stage0_disabled_gives_diffuse", kOff, kOff},
        CombinationCase{"alpha_op_disabled_keeps_current_alpha",
                        {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE, D3DTA_TEXTURE,
                         D3DTA_DIFFUSE},
                        kOff},
        CombinationCase{"second_stage_modulates_current",
                        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE},
                        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG2, D3DTA_TEXTURE,
                         D3DTA_CURRENT}},
        CombinationCase{"second_stage_adds_tfactor",
                        {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
                         D3DTA_DIFFUSE},
                        {D3DTOP_ADD, D3DTA_CURRENT, D3DTA_TFACTOR, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TFACTOR}}),
    [](const ::testing::TestParamInfo<CombinationCase>& info) { return std::string(info.param.name); });

// A combination that is not built draws nothing (instead of something wrong) and says so.
TEST_F(DeviceTest, UnbuiltCombinationDrawsNothing) {
    // Opaque black differs from the white quads, so any pixel they wrote would show in the exact
    // comparison below.
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DOTPRODUCT3);
    ::testing::internal::CaptureStderr();
    EXPECT_NE(DrawScreenQuad(0, 0, 16, 16, 0xFFFFFFFF), D3D_OK);
    // Repeats the failing draw in the same state, to show that it fails again without a second
    // message.
    EXPECT_NE(DrawScreenQuad(0, 0, 16, 16, 0xFFFFFFFF), D3D_OK);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("D3DTOP_DOTPRODUCT3"), std::string::npos) << said;
    // The first and last match are at the same position only if the text does not occur twice.
    EXPECT_EQ(said.find("stage 0"), said.rfind("stage 0")) << "reported more than once: " << said;
    EXPECT_TRUE(Near(Pixel(8, 8), 0xFF000000, 0));
    // Back to a built state, drawing works again.
    dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev()->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    EXPECT_EQ(DrawScreenQuad(0, 0, 16, 16, 0xFFFFFFFF), D3D_OK);
    EXPECT_TRUE(Near(Pixel(8, 8), 0xFFFFFFFF, 0));
}

// Without a texture, the default stage (TEXTURE x DIFFUSE) shows the vertex colour.
TEST_F(DeviceTest, StageWithoutTextureReadsWhite) {
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    // The missing texture counts as 1 in the product, so C0, 80 and 40 come through unchanged.
    ASSERT_EQ(DrawScreenQuad(0, 0, 16, 16, 0x80C08040), D3D_OK);
    EXPECT_TRUE(Near(Pixel(8, 8), 0xFFC08040, 1));   // alpha: SELECTARG1 of the white texture
    auto tex = MakeTexture(1, 1, {0xFF0000FF});
    dev()->SetTexture(0, tex.Get());
    ASSERT_EQ(DrawScreenQuad(0, 0, 16, 16, 0x80C08040), D3D_OK);
    // The blue texel removes red and green, and blue is 255 * 0x40/255 = 0x40.
    EXPECT_TRUE(Near(Pixel(8, 8), 0xFF000040, 1));
    // Unbinding must bring white back rather than leave the last texture in use.
    dev()->SetTexture(0, nullptr);
    ASSERT_EQ(DrawScreenQuad(0, 0, 16, 16, 0x80C08040), D3D_OK);
    EXPECT_TRUE(Near(Pixel(8, 8), 0xFFC08040, 1));
}

// Lighting without lights: emissive plus ambient light times the ambient source; alpha from the
// diffuse source (here the vertex colour).
TEST_F(DeviceTest, LightingWithoutLights) {
    struct V {
        float x, y, z;
        D3DCOLOR c;
    };
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    dev()->SetRenderState(D3DRS_LIGHTING, TRUE);
    dev()->SetRenderState(D3DRS_AMBIENT, 0xFF808080);
    D3DMATERIAL9 m{};
    // Ambient light is 0x80/255 = 0.502, so red is 0.502 * 1 and green 0.502 * 0.5 = 0x40. Blue
    // gets nothing from ambient and 0.25 from emissive, also 0x40.
    m.Ambient = {1.0f, 0.5f, 0.0f, 1.0f};
    m.Emissive = {0.0f, 0.0f, 0.25f, 0.0f};
    dev()->SetMaterial(&m);
    dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev()->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // The alpha argument must be changed too, since its default is the texture, which reads white
    // when none is bound. The material's diffuse alpha is 0, so 0x80 can only come from the
    // vertices.
    dev()->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    // One triangle that reaches past the clip volume covers the whole viewport.
    const V tri[3] = {{-1, -1, 0.5f, 0x80FFFFFF}, {-1, 3, 0.5f, 0x80FFFFFF}, {3, -1, 0.5f, 0x80FFFFFF}};
    dev()->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(dev()->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(V)), D3D_OK);
    EXPECT_TRUE(Near(Pixel(10, 10), 0x80804040, 2));
}

// A 2D texture transform keeps its translation in the third row, and PROJECTED divides.
TEST_F(DeviceTest, TextureTransformTranslatesCoordinates) {
    auto tex = MakeTexture(2, 1, {0xFFFF0000, 0xFF00FF00});
    dev()->SetTexture(0, tex.Get());
    dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev()->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1;
    m._31 = 0.5f;   // u + 0.5
    dev()->SetTransform(D3DTS_TEXTURE0, &m);
    dev()->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    // Coordinates run only from 0 to 0.5 in u, so without the transform the whole quad would show
    // the left, red texel.
    ASSERT_EQ(DrawScreenQuad(0, 0, 32, 8, 0xFFFFFFFF, 0, 0, 0.5f, 1), D3D_OK);
    EXPECT_TRUE(Near(Pixel(4, 4), 0xFF00FF00, 0));   // u 0.06 + 0.5 lands on the right texel
    // The matrix stays set; the flag alone switches it off, and the same quad turns red.
    dev()->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    ASSERT_EQ(DrawScreenQuad(0, 0, 32, 8, 0xFFFFFFFF, 0, 0, 0.5f, 1), D3D_OK);
    EXPECT_TRUE(Near(Pixel(4, 4), 0xFFFF0000, 0));
}

}  // namespace
