// HLSL through the front end, glslang and SPIRV-Cross to GLSL 330: the DX9
// constructs that come out silently wrong without their mends, checked in the
// GLSL, which must also pass a GLSL 330 core compiler.
#include <gtest/gtest.h>

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>

#include "platform/d3dx/effect/fx_parser.h"
#include "platform/d3dx/effect/hlsl_compiler.h"

using namespace orv::fx;

namespace {

// glslang's own GLSL front end stands in for the driver's compiler here.
std::string GlslErrors(const std::string& glsl, ShaderStage stage) {
    // glslang must be initialised before a TShader is used. The function-local static does this
    // once, on the first call.
    static bool init = glslang::InitializeProcess();
    (void)init;
    const EShLanguage lang = stage == ShaderStage::Vertex ? EShLangVertex : EShLangFragment;
    glslang::TShader sh(lang);
    // setStrings keeps the pointers and does not copy the text, so glsl and s must stay alive
    // until parse returns.
    const char* s = glsl.c_str();
    sh.setStrings(&s, 1);
    // 330 core is the default for a source without a #version line; the first false leaves a
    // version stated in the source in force. An empty result means success, which is why callers
    // compare with "".
    if (sh.parse(GetDefaultResources(), 330, ECoreProfile, false, false, EShMsgDefault)) return {};
    return sh.getInfoLog();
}

// Either pointer is null when that stage was not asked for or did not compile.
struct Compiled {
    std::shared_ptr<const CompiledShader> vs, ps;
};

// Parses the effect once and compiles the named entries from the same rewritten HLSL; a null entry
// skips that stage. Each result is also run through GlslErrors, so calling this is a test in
// itself. It uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value. Callers that dereference a result should check it first.
Compiled CompileBoth(const std::string& fx, const char* vsEntry, const char* psEntry) {
    ParsedEffect e = ParseEffect(fx);
    Compiled c;
    std::string err;
    if (vsEntry) {
        c.vs = CompileHlsl(e.hlsl, vsEntry, ShaderStage::Vertex, &err);
        EXPECT_TRUE(c.vs) << err;
        if (c.vs) {
            EXPECT_EQ(GlslErrors(c.vs->glsl, ShaderStage::Vertex), "") << c.vs->glsl;
        }
    }
    if (psEntry) {
        c.ps = CompileHlsl(e.hlsl, psEntry, ShaderStage::Pixel, &err);
        EXPECT_TRUE(c.ps) << err;
        if (c.ps) {
            EXPECT_EQ(GlslErrors(c.ps->glsl, ShaderStage::Pixel), "") << c.ps->glsl;
        }
    }
    return c;
}

// A null shader contains nothing, so EXPECT_TRUE(Has(...)) fails cleanly without a crash.
// EXPECT_FALSE(Has(...)) would pass on null, so it relies on CompileBoth having already reported
// the failed compile.
bool Has(const std::shared_ptr<const CompiledShader>& s, const std::string& text) {
    return s && s->glsl.find(text) != std::string::npos;
}

// The smallest pixel shader, appended where a test is about the vertex stage but compiles both.
const char* kPs = "float4 PS(float4 c : COLOR0) : COLOR { return c; }\n";

}  // namespace

TEST(HlslChain, VertexPositionInEveryFormReachesTheClipFixup) {
    // The position may leave as a return value, an out parameter or a struct member, and be
    // spelled POSITION, POSITION0 or SV_Position. In three of the cases the input and the output
    // share a semantic and must not be mixed up.
    const char* cases[] = {
        "float4 VS(float4 p : POSITION) : POSITION { return p; }\n",
        "void VS(float4 p : POSITION, out float4 o : POSITION0) { o = p; }\n",
        "void VS(float4 p : POSITION, out float4 o : POSITION) { o = p; }\n",
        "struct O { float4 pos : POSITION; float4 c : COLOR0; };\nO VS(float4 p : POSITION) { O o; o.pos = p; o.c = 1; return o; }\n",
        "float4 VS(float4 p : POSITION) : SV_Position { return p; }\n",
    };
    for (const char* vs : cases) {
        SCOPED_TRACE(vs);
        Compiled c = CompileBoth(std::string(vs) + kPs, "VS", "PS");
        // Direct3D and OpenGL differ in clip space, so the final write has to go through the
        // helper. A form that missed it would still compile and draw in the wrong place.
        EXPECT_TRUE(Has(c.vs, "gl_Position = orv_ToGLClip(")) << (c.vs ? c.vs->glsl : "");
        EXPECT_TRUE(Has(c.vs, "uniform vec4 orv_ClipFixup;"));
        // The input is listed under its normalised name, index included, though the source says
        // plain POSITION.
        EXPECT_EQ(c.vs->inputs, std::vector<std::string>{"POSITION0"});
        EXPECT_TRUE(Has(c.vs, "layout(location = 0) in vec4 fxa_POSITION0;"));
    }
}

TEST(HlslChain, VaryingsTravelAsVec4BySemantic) {
    // The VS writes TEXCOORD1 and a float4 TEXCOORD0; the PS reads them in another
    // order, TEXCOORD0 as float2, and leaves COLOR0 unused.
    const std::string fx = R"(
struct V { float4 pos : POSITION; float4 t0 : TEXCOORD0; float3 t1 : TEXCOORD1; float4 c : COLOR0; };
V VS(float4 p : POSITION, float2 uv : TEXCOORD0, float4 c : COLOR0) { V o; o.pos = p; o.t0 = uv.xyxy; o.t1 = p.xyz; o.c = c; return o; }
float4 PS(float4 c : COLOR0, float3 b : TEXCOORD1, float2 a : TEXCOORD0) : COLOR { return float4(a, b.z, 1); }
)";
    Compiled c = CompileBoth(fx, "VS", "PS");
    EXPECT_TRUE(Has(c.vs, "out vec4 fxo_TEXCOORD0;"));
    EXPECT_TRUE(Has(c.vs, "out vec4 fxo_TEXCOORD1;"));
    // TEXCOORD1 is a float3 in the shader but travels as vec4, with 1.0 in the missing w. One
    // width for both sides lets a vertex shader and a pixel shader that declare different sizes
    // still link.
    EXPECT_TRUE(Has(c.vs, "fxo_TEXCOORD1 = vec4(vec3(fxv_TEXCOORD1), 1.0);"));
    EXPECT_TRUE(Has(c.ps, "in vec4 fxo_TEXCOORD0;"));
    // The reading side narrows again: the pixel shader wants a float2 and takes xy of the vec4.
    EXPECT_TRUE(Has(c.ps, "fxv_TEXCOORD0 = vec2(fxo_TEXCOORD0);"));
    EXPECT_TRUE(Has(c.ps, "in vec4 fxo_TEXCOORD1;"));
    // Without explicit locations GLSL matches varyings by name. A number taken from declaration
    // order would pair the wrong ones here, as the two shaders list them differently.
    EXPECT_FALSE(Has(c.ps, "layout(location = 1) in"));
    // Vertex attributes do have fixed locations, chosen by semantic and not by order: TEXCOORD0 is
    // declared second and gets 4, COLOR0 is third and gets 2.
    EXPECT_TRUE(Has(c.vs, "layout(location = 4) in vec2 fxa_TEXCOORD0;"));
    EXPECT_TRUE(Has(c.vs, "layout(location = 2) in vec4 fxa_COLOR0;"));
}

TEST(HlslChain, PixelOutputIsAtLocationZeroAfterAVertexShaderWithColourOutputs) {
    // COLOR0 is at once a vertex output, a pixel input and a pixel output here, so the three uses
    // must get separate names and locations.
    const std::string fx = R"(
void VS(float4 p : POSITION, out float4 o : POSITION, out float4 c : COLOR0) { o = p; c = 1; }
float4 PS(float4 c : COLOR0) : COLOR { return c; }
void PS2(float4 c : COLOR0, out float4 a : COLOR0, out float4 b : COLOR1) { a = c; b = 1 - c; }
float4 PSDepth(float4 c : COLOR0, out float d : DEPTH) : COLOR { d = 0.5; return c; }
)";
    Compiled c = CompileBoth(fx, "VS", "PS");
    EXPECT_TRUE(Has(c.ps, "layout(location = 0) out vec4 fx_Target0;"));
    // The OpenGL core profile has no fixed-function alpha test, so the shader does it itself, on
    // the alpha of target 0.
    EXPECT_TRUE(Has(c.ps, "orv_AlphaTest(fx_Target0.a);"));
    Compiled two = CompileBoth(fx, nullptr, "PS2");
    EXPECT_TRUE(Has(two.ps, "layout(location = 1) out vec4 fx_Target1;"));
    Compiled depth = CompileBoth(fx, nullptr, "PSDepth");
    EXPECT_TRUE(Has(depth.ps, "gl_FragDepth"));
}

TEST(HlslChain, VposAndVfaceComeFromTheDeviceHelpers) {
    // The position is declared as float2 and as float4, with and without the in keyword, and once
    // next to VFACE.
    const char* cases[] = {
        "float4 PS(float2 p : VPOS) : COLOR { return p.xyxy; }",
        "float4 PS(in float4 p : VPOS) : COLOR { return p; }",
        "float4 PS(in float2 p : VPOS, float f : VFACE) : COLOR { return float4(p, f, 1); }",
    };
    for (const char* ps : cases) {
        SCOPED_TRACE(ps);
        Compiled c = CompileBoth(ps, nullptr, "PS");
        EXPECT_TRUE(Has(c.ps, "orv_VPos()"));
        // No vertex shader writes this semantic, so a varying left under that name would have no
        // source.
        EXPECT_FALSE(Has(c.ps, "in vec4 fxo_FX_VPOS0"));
    }
    // The third case is the one with VFACE. The helper's result is converted because the shader
    // declares the input as float.
    Compiled c = CompileBoth(cases[2], nullptr, "PS");
    EXPECT_TRUE(Has(c.ps, "fx_VFACE = float(orv_VFace());"));
}

TEST(HlslChain, SamplersKeepTheirDimensionAndPredictableNames) {
    // EnvS and Vol are untyped and get their dimension from the texture and from the tex3D call;
    // Flat and Ramp state theirs.
    const std::string fx = R"(
textureCUBE Env;
sampler EnvS = sampler_state { Texture = <Env>; };
sampler Vol;
sampler2D Flat;
sampler1D Ramp;
float4 PS(float3 d : TEXCOORD0) : COLOR { return texCUBE(EnvS, d) + tex3D(Vol, d) + tex2D(Flat, d.xy) + tex1D(Ramp, d.x); }
)";
    Compiled c = CompileBoth(fx, nullptr, "PS");
    ASSERT_TRUE(c.ps);
    EXPECT_TRUE(Has(c.ps, "uniform samplerCube fxs_EnvS;"));
    EXPECT_TRUE(Has(c.ps, "uniform sampler3D fxs_Vol;"));
    EXPECT_TRUE(Has(c.ps, "uniform sampler2D fxs_Flat;"));
    EXPECT_TRUE(Has(c.ps, "uniform sampler1D fxs_Ramp;"));
    // A binding qualifier needs GLSL 4.20, which is beyond 330 core. Samplers therefore have to be
    // found by name, and the fixed fxs_ prefix makes that name predictable from the effect's.
    EXPECT_FALSE(Has(c.ps, "binding"));
    ASSERT_EQ(c.ps->samplers.size(), 4u);
    for (const SamplerBinding& s : c.ps->samplers) EXPECT_EQ(s.glslName, "fxs_" + s.name);
}

TEST(HlslChain, ConstantsFormOneStd140BlockPerStageWithHlslPacking) {
    // The pixel shader uses just Color, Time, Size, L and its own k, yet the test expects the
    // other globals in its block too. Offsets thus do not depend on which constants a shader
    // happens to read.
    const std::string fx = R"(
float4x4 WVP;
float4 Color;
float Time;
float2 Size;
float W[3];
float4x3 Bones[2];
struct Light { float3 Dir; float4 Col; };
Light L;
int Mode;
bool Flag;
float4 VS(float4 p : POSITION) : POSITION { return mul(p, WVP) * W[2] + mul(p, Bones[1]).xyzz * L.Col + Mode + Flag; }
float4 PS(uniform float k) : COLOR { return Color * Time * Size.x * k + L.Dir.x; }
)";
    Compiled c = CompileBoth(fx, "VS", "PS");
    ASSERT_TRUE(c.vs && c.ps);
    EXPECT_EQ(c.vs->blockName, "fx_VSGlobals");
    EXPECT_EQ(c.ps->blockName, "fx_PSGlobals");
    EXPECT_FALSE(Has(c.vs, "binding"));
    std::map<std::string, UniformField> f;
    // Struct members arrive as separate fields with dotted names, such as L.Dir.
    for (const UniformField& u : c.ps->uniforms) f[u.name] = u;
    // Must come before the lookups below: operator[] on a missing name would quietly insert a
    // default field and compare that.
    ASSERT_TRUE(f.count("WVP") && f.count("Color") && f.count("Time") && f.count("Size") && f.count("W") &&
                f.count("Bones") && f.count("L.Dir") && f.count("L.Col") && f.count("Mode") && f.count("Flag") &&
                f.count("k"));
    // D3D9 register layout: column-major by default, arrays one register apart.
    EXPECT_EQ(f["WVP"].offset, 0u);
    // Rows and columns trade places on the way to GLSL, so the default column-major HLSL matrix is
    // reported as row-major. Bones shows the same swap: float4x3 has 4 rows of 3, reported as
    // columns 4 and vectorSize 3.
    EXPECT_TRUE(f["WVP"].rowMajor);
    EXPECT_EQ(f["WVP"].columns, 4u);
    EXPECT_EQ(f["WVP"].matrixStride, 16u);
    EXPECT_EQ(f["Color"].offset, 64u);
    EXPECT_EQ(f["Time"].offset, 80u);
    // WVP fills bytes 0 to 63, Color 64 to 79 and Time 80 to 83. std140 aligns a two-component
    // vector to 8 bytes, so Size starts at 88 and not at 84.
    EXPECT_EQ(f["Size"].offset, 88u);
    EXPECT_EQ(f["W"].elements, 3u);
    // Each float of W takes a full 16 bytes. Code that fills the block must step by arrayStride
    // and cannot copy the three floats in one piece.
    EXPECT_EQ(f["W"].arrayStride, 16u);
    EXPECT_EQ(f["Bones"].columns, 4u);
    EXPECT_EQ(f["Bones"].vectorSize, 3u);
    EXPECT_EQ(f["Bones"].elements, 2u);
    EXPECT_EQ(f["Mode"].base, UniformField::Base::Int);
    // A bool is carried as an unsigned integer in the block, so its value has to be written as an
    // integer and not as a float.
    EXPECT_EQ(f["Flag"].base, UniformField::Base::UInt);
    // Dir takes 12 bytes, but a float4 must start on a 16-byte boundary, which leaves 4 bytes of
    // padding between the two.
    EXPECT_EQ(f["L.Col"].offset, f["L.Dir"].offset + 16);
    // A uniform parameter of the entry function lives in the same block as the globals, and the
    // block must be large enough to hold its 4 bytes.
    EXPECT_GE(c.ps->blockSize, f["k"].offset + 4);
}

TEST(HlslChain, WorksAsIsConstructs) {
    struct Case {
        const char* what;
        const char* fx;
    };
    // Each source has an entry named PS; VS and PS3 are optional and are looked up in the loop.
    const Case cases[] = {
        {"texture functions", R"(sampler2D S; samplerCUBE C; sampler3D V; sampler1D R;
float4 PS(float4 uv : TEXCOORD0) : COLOR { return tex2Dlod(S, uv) + tex2Dproj(S, uv) + tex2Dbias(S, uv) +
 tex2Dgrad(S, uv.xy, ddx(uv.xy), ddy(uv.xy)) + tex2D(S, uv.xy, ddx(uv.xy), ddy(uv.xy)) + tex1D(R, uv.x) +
 tex3D(V, uv.xyz) + texCUBE(C, uv.xyz) + texCUBElod(C, uv); })"},
        {"sampler passed to a function", R"(sampler2D S; float4 Get(sampler2D s, float2 uv) { return tex2D(s, uv); }
float4 PS(float2 uv : TEXCOORD0) : COLOR { return Get(S, uv); })"},
        {"half, clip, intrinsics", R"(half4 PS(half2 uv : TEXCOORD0) : COLOR { clip(uv.x - 0.5); float s, c; sincos(uv.y, s, c);
 return lit(s, c, 2) + D3DCOLORtoUBYTE4(float4(uv, 0, 1)) + lerp(frac(uv.x), saturate(uv.y), fmod(s, 2)) + atan2(s, c) + fwidth(uv.x); })"},
        {"static const arrays and loops", R"(static const float K[3] = {0.25, 0.5, 0.25}; int N;
float4 PS(float2 uv : TEXCOORD0) : COLOR { float4 r = 0; [unroll] for (int i = 0; i < 3; i++) r += K[i];
 [loop] for (int j = 0; j < N; j++) { if (r.x > 4) break; r += 1; } return r; })"},
        {"pack_matrix row_major", R"(#pragma pack_matrix(row_major)
float4x4 M; float4 VS(float4 p : POSITION) : POSITION { return mul(p, M); } float4 PS() : COLOR { return 1; })"},
        {"vertex texture fetch", R"(sampler2D H; float4 VS(float4 p : POSITION, float2 uv : TEXCOORD0) : POSITION { return p + tex2Dlod(H, float4(uv, 0, 0)); }
float4 PS() : COLOR { return 1; })"},
        {"PSIZE and FOG outputs", R"(void VS(float4 p : POSITION, out float4 o : POSITION, out float s : PSIZE, out float f : FOG) { o = p; s = 4; f = 0.5; }
float4 PS(float f : FOG) : COLOR { return f; })"},
        {"PS input struct with POSITION", R"(struct I { float4 pos : POSITION; float2 uv : TEXCOORD0; };
float4 PS(I i) : COLOR { return i.uv.xyxy; })"},
        {"float1 without mul", R"(float1 K; float4 PS(float1 p : TEXCOORD0) : COLOR { return p.xxxx * K; })"},
        {"narrow colour outputs", R"(float PS(float2 uv : TEXCOORD0) : COLOR { return uv.x; }
float3 PS3(float2 uv : TEXCOORD0) : COLOR { return uv.xyx; })"},
        {"D3D10 objects", R"(Texture2D T; SamplerState Smp; float4 PS(float2 uv : TEXCOORD0) : COLOR { return T.Sample(Smp, uv); })"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This parse just finds out which entries exist; CompileBoth parses the source again for
        // itself and holds the actual checks.
        ParsedEffect e = ParseEffect(c.fx);
        bool hasVs = e.FindFunction("VS") != nullptr;
        CompileBoth(c.fx, hasVs ? "VS" : nullptr, "PS");
        if (e.FindFunction("PS3")) CompileBoth(c.fx, nullptr, "PS3");
    }
}

TEST(HlslChain, ErrorsComeBackWithTheirLineAndAreCached) {
    const std::string fx = "float4 Color;\n\nfloat4 PS() : COLOR\n{\n    return Colour;\n}\n";
    ParsedEffect e = ParseEffect(fx);
    std::string err;
    EXPECT_EQ(CompileHlsl(e.hlsl, "PS", ShaderStage::Pixel, &err), nullptr);
    EXPECT_NE(err.find("effect:5:"), std::string::npos) << err;
    EXPECT_NE(err.find("Colour"), std::string::npos) << err;
    // A fresh string, so that equality below proves the second call filled in the message again. A
    // failed compile must report its error each time, even when it is answered from the cache.
    std::string again;
    EXPECT_EQ(CompileHlsl(e.hlsl, "PS", ShaderStage::Pixel, &again), nullptr);
    EXPECT_EQ(again, err);
    // A missing entry point is an ordinary failure with a null result.
    EXPECT_EQ(CompileHlsl(e.hlsl, "Missing", ShaderStage::Pixel, &err), nullptr);

    const std::string good = "float4 PS() : COLOR { return 1; }";
    auto a = CompileHlsl(good, "PS", ShaderStage::Pixel, &err);
    auto b = CompileHlsl(good, "PS", ShaderStage::Pixel, &err);
    ASSERT_TRUE(a);
    // Compares addresses, not contents: two separate compiles would give equal text but different
    // objects.
    EXPECT_EQ(a.get(), b.get()) << "a second compile of the same source and entry is the cached one";
}

// Names go to upper case, a missing index becomes 0, and the SV_ names map to their DX9
// equivalents with the index kept, as in SV_Target2 to COLOR2. Spellings that mean the same thing
// thus compare equal.
TEST(HlslChain, NormalisesSemantics) {
    EXPECT_EQ(NormalizeSemantic("texcoord"), "TEXCOORD0");
    EXPECT_EQ(NormalizeSemantic("TexCoord3"), "TEXCOORD3");
    EXPECT_EQ(NormalizeSemantic("SV_Position"), "POSITION0");
    EXPECT_EQ(NormalizeSemantic("SV_Target"), "COLOR0");
    EXPECT_EQ(NormalizeSemantic("SV_Target2"), "COLOR2");
    EXPECT_EQ(NormalizeSemantic("COLOR"), "COLOR0");
}
