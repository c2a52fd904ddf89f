// The .fx front end: parameters, defaults, techniques and passes, the HLSL it
// hands on, and what it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/d3dx/effect/effect_state.h"
#include "platform/d3dx/effect/fx_parser.h"

using namespace orv::fx;

namespace {

// Linear search in declaration order; the first match wins. The pointer points into e.parameters,
// so it is good only while that effect lives and its vector is left alone. An absent name gives
// null, which the tests use both as a guard before reading fields and as proof that something did
// not become a parameter.
const Parameter* Find(const ParsedEffect& e, const std::string& name) {
    for (const Parameter& p : e.parameters)
        if (p.name == name) return &p;
    return nullptr;
}

// Counts newline characters, not lines: "a\nb" gives 1. That is enough to compare two texts,
// because a blanked construct that lost or gained a line break changes the count.
int Lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

}  // namespace

// Parses one source that holds a declaration of each kind, checks the resulting parameters against
// a table, then looks at the HLSL that is left over.
TEST(FxFrontEnd, ParameterTypesSemanticsAnnotationsAndDefaults) {
    const std::string src = R"(
float4x4 WorldViewProj : WORLDVIEWPROJECTION;
float Time : time = 2.5;
float4 Color < string UIName = "Colour"; float UIMin = -1; > = {1, 0.5, 0.25, 1};
float3 Splat = 0.5;
float2 Ctor = float2(-1, 2);
int Count = 3;
bool UseTex = true;
float W[4] = {1, 2, 3, 4};
float4x3 Bones[2];
struct Light { float3 Dir; float4 Col; };
Light L = {0, 0, 1, 1, 1, 1, 1};
string Description = "a test";
texture Tex < string ResourceName = "x.png"; >;
textureCUBE Env;
sampler2D TexSampler = sampler_state { Texture = <Tex>; MinFilter = Linear; AddressU = Clamp; };
static const float PI = 3.14159;
float Expr = 1.0 / 3.0;
)";
    ParsedEffect e = ParseEffect(src);
    // One expected parameter. elements is 0 for anything that is not an array, and an empty
    // defaults list means the parameter must report no default at all.
    struct Row {
        const char* name;
        ParamClass cls;
        ParamType type;
        unsigned rows, cols, elements;
        std::vector<float> defaults;
    };
    // Defaults are flat float lists whatever the declared type. Splat repeats its one 0.5 over
    // three components, true becomes 1, and L lists three floats for Dir and then four for Col.
    // Expr has an initializer, but 1.0 / 3.0 is an expression and not a literal, so it is expected
    // to have no default. An array keeps the class of its element: W is a Scalar with 4 elements.
    const Row rows[] = {
        {"WorldViewProj", ParamClass::MatrixRows, ParamType::Float, 4, 4, 0, {}},
        {"Time", ParamClass::Scalar, ParamType::Float, 1, 1, 0, {2.5f}},
        {"Color", ParamClass::Vector, ParamType::Float, 1, 4, 0, {1, 0.5f, 0.25f, 1}},
        {"Splat", ParamClass::Vector, ParamType::Float, 1, 3, 0, {0.5f, 0.5f, 0.5f}},
        {"Ctor", ParamClass::Vector, ParamType::Float, 1, 2, 0, {-1, 2}},
        {"Count", ParamClass::Scalar, ParamType::Int, 1, 1, 0, {3}},
        {"UseTex", ParamClass::Scalar, ParamType::Bool, 1, 1, 0, {1}},
        {"W", ParamClass::Scalar, ParamType::Float, 1, 1, 4, {1, 2, 3, 4}},
        {"Bones", ParamClass::MatrixRows, ParamType::Float, 4, 3, 2, {}},
        {"L", ParamClass::Struct, ParamType::Struct, 1, 1, 0, {0, 0, 1, 1, 1, 1, 1}},
        {"Description", ParamClass::Object, ParamType::String, 1, 1, 0, {}},
        {"Tex", ParamClass::Object, ParamType::Texture, 1, 1, 0, {}},
        {"Env", ParamClass::Object, ParamType::TextureCube, 1, 1, 0, {}},
        {"TexSampler", ParamClass::Object, ParamType::Sampler2D, 1, 1, 0, {}},
        {"Expr", ParamClass::Scalar, ParamType::Float, 1, 1, 0, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Parameter* p = Find(e, r.name);
        // Guards the dereferences below. A failed ASSERT leaves the whole test, so later rows go
        // unchecked, whereas a failed EXPECT lets the loop go on.
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->cls, r.cls);
        EXPECT_EQ(p->type, r.type);
        EXPECT_EQ(p->rows, r.rows);
        EXPECT_EQ(p->columns, r.cols);
        EXPECT_EQ(p->elements, r.elements);
        EXPECT_EQ(p->hasDefault, !r.defaults.empty());
        if (!r.defaults.empty()) EXPECT_EQ(p->defaults, r.defaults);
    }
    EXPECT_EQ(Find(e, "PI"), nullptr) << "static globals are not parameters";
    // Semantics are stored in upper case: the source says "time".
    EXPECT_EQ(Find(e, "Time")->semantic, "TIME");
    EXPECT_EQ(Find(e, "WorldViewProj")->semantic, "WORLDVIEWPROJECTION");
    const Parameter* color = Find(e, "Color");
    // The size is asserted first because the next lines index the vector. String annotations land
    // in text and numeric ones in values, and the minus sign of -1 belongs to the number.
    ASSERT_EQ(color->annotations.size(), 2u);
    EXPECT_EQ(color->annotations[0].name, "UIName");
    EXPECT_EQ(color->annotations[0].text, "Colour");
    EXPECT_EQ(color->annotations[1].values, std::vector<float>{-1});
    EXPECT_EQ(Find(e, "Description")->text, "a test");
    EXPECT_EQ(Find(e, "L")->members.size(), 2u);
    // Counts go through struct members and array elements: L is 3 + 4 = 7, and Bones is 4 * 3 * 2
    // = 24.
    EXPECT_EQ(Find(e, "L")->ComponentCount(), 7u);
    EXPECT_EQ(Find(e, "Bones")->ComponentCount(), 24u);
    const Parameter* s = Find(e, "TexSampler");
    EXPECT_EQ(s->samplerTexture, "Tex");
    // Texture counts as a state next to MinFilter and AddressU, even though its target is also
    // given separately as samplerTexture.
    EXPECT_EQ(s->samplerStates.size(), 3u);

    // What glslang gets: effect-only syntax blanked, every line where it was.
    EXPECT_EQ(Lines(e.hlsl), Lines(src));
    // The searches are case-sensitive. "texture" catches both the texture and textureCUBE
    // declarations, while the capitalised Texture inside the sampler block goes away together with
    // sampler_state.
    EXPECT_EQ(e.hlsl.find("sampler_state"), std::string::npos);
    EXPECT_EQ(e.hlsl.find("texture"), std::string::npos);
    EXPECT_EQ(e.hlsl.find("UIName"), std::string::npos);
    EXPECT_EQ(e.hlsl.find("Description"), std::string::npos);
    // A sampler loses its initializer but keeps its declaration, since shader code still names it.
    // Plain HLSL declarations pass through with their semantic untouched.
    EXPECT_NE(e.hlsl.find("sampler2D TexSampler"), std::string::npos);
    EXPECT_NE(e.hlsl.find("float4x4 WorldViewProj : WORLDVIEWPROJECTION;"), std::string::npos);
}

TEST(FxFrontEnd, TechniquesPassesAndStates) {
    // The states cover the spellings a value may have: a bare name, a D3D-prefixed name, names
    // joined with |, hexadecimal, a float, a texture in angle brackets and an index on the left.
    // AlphaRef is set twice on purpose of the table below, which expects both entries.
    const std::string src = R"(
texture T;
float4 PS(float2 uv : TEXCOORD0, uniform bool useTex, uniform float k) : COLOR { return useTex ? k : 0; }
float4 VS(float4 p : POSITION) : POSITION { return p; }
technique Main < string Note = "x"; >
{
    pass P0
    {
        AlphaBlendEnable = TRUE;
        SrcBlend = SrcAlpha;
        DestBlend = D3DBLEND_INVSRCALPHA;
        ColorWriteEnable = RED | GREEN | BLUE;
        AlphaRef = 0x80;
        Texture[1] = <T>;
        ColorOp[1] = Modulate;
        AddressU[2] = Clamp;
        FogStart = 0.5;
        FogColor = 0xFF804021;
        AlphaRef = 1e30;
        VertexShader = compile vs_2_0 VS();
        PixelShader = compile ps_2_0 PS(true, 0.5);
    }
    pass
    {
        VertexShader = NULL;
        PixelShader = null;
    }
}
technique Other { pass P { } }
)";
    ParsedEffect e = ParseEffect(src);
    ASSERT_EQ(e.techniques.size(), 2u);
    const Technique& t = e.techniques[0];
    EXPECT_EQ(t.name, "Main");
    ASSERT_EQ(t.passes.size(), 2u);
    const Pass& p0 = t.passes[0];
    EXPECT_EQ(p0.name, "P0");
    ASSERT_TRUE(p0.hasVertexShader && p0.hasPixelShader);
    EXPECT_EQ(p0.vertexShader.kind, StateValue::Kind::Compile);
    EXPECT_EQ(p0.vertexShader.profile, "vs_2_0");
    EXPECT_EQ(p0.vertexShader.entry, "VS");
    // Arguments stay as source text, in order, and line up by position with the function's uniform
    // parameters: true goes to useTex and 0.5 to k. The varying uv takes no argument and is not in
    // uniformParams.
    EXPECT_EQ(p0.pixelShader.args, (std::vector<std::string>{"true", "0.5"}));
    EXPECT_EQ(e.FindFunction("PS")->uniformParams, (std::vector<std::string>{"useTex", "k"}));
    // An explicit NULL, in either case, is a value of its own kind. It differs from a pass that
    // says nothing about shaders, as in the technique Other, where the has flag stays false.
    EXPECT_EQ(t.passes[1].vertexShader.kind, StateValue::Kind::Null);
    EXPECT_EQ(t.passes[1].pixelShader.kind, StateValue::Kind::Null);
    EXPECT_FALSE(e.techniques[1].passes[0].hasVertexShader);

    // What ResolveState should give. param names an effect parameter and is filled just for the
    // texture row; the other rows leave it empty and carry their result in value.
    struct Expect {
        ResolvedState::Kind kind;
        DWORD index, type, value;
        const char* param;
    };
    // Values are the raw DWORDs Direct3D takes. RED | GREEN | BLUE is 1 | 2 | 4 = 7. Float states
    // hold the bits of the float, so FogStart 0.5 is 0x3F000000, not 0. AlphaRef is an integer
    // state, and 1e30 does not fit a DWORD, so it is clamped to 0xFFFFFFFF. The number in brackets
    // becomes index: ColorOp[1] goes to stage 1.
    const Expect want[] = {
        {ResolvedState::Kind::Render, 0, D3DRS_ALPHABLENDENABLE, 1, ""},
        {ResolvedState::Kind::Render, 0, D3DRS_SRCBLEND, 5, ""},
        {ResolvedState::Kind::Render, 0, D3DRS_DESTBLEND, 6, ""},
        {ResolvedState::Kind::Render, 0, D3DRS_COLORWRITEENABLE, 7, ""},
        {ResolvedState::Kind::Render, 0, D3DRS_ALPHAREF, 0x80, ""},
        {ResolvedState::Kind::Texture, 1, 0, 0, "T"},
        {ResolvedState::Kind::Stage, 1, D3DTSS_COLOROP, 4, ""},
        {ResolvedState::Kind::Sampler, 2, D3DSAMP_ADDRESSU, 3, ""},
        {ResolvedState::Kind::Render, 0, D3DRS_FOGSTART, 0x3F000000, ""},
        {ResolvedState::Kind::Render, 0, D3DRS_FOGCOLOR, 0xFF804021, ""},
        {ResolvedState::Kind::Render, 0, D3DRS_ALPHAREF, 0xFFFFFFFF, ""},
    };
    // The pass makes 13 assignments. The two shaders are held apart in vertexShader and
    // pixelShader, which leaves 11 states in source order, with the repeated AlphaRef kept twice
    // and not merged.
    ASSERT_EQ(p0.states.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(p0.states[i].name);
        // The flag tells which vocabulary applies: false for an assignment in a pass, true for one
        // inside sampler_state.
        ResolvedState r = ResolveState(p0.states[i], false);
        EXPECT_EQ(r.kind, want[i].kind);
        EXPECT_EQ(r.index, want[i].index);
        EXPECT_EQ(r.type, want[i].type);
        EXPECT_EQ(r.value, want[i].value);
        EXPECT_EQ(r.param, want[i].param);
    }
    EXPECT_EQ(e.hlsl.find("technique"), std::string::npos);
    EXPECT_EQ(e.hlsl.find("pass"), std::string::npos);
    EXPECT_EQ(Lines(e.hlsl), Lines(src));
}

TEST(FxFrontEnd, UnknownStatesAndValuesAreErrors) {
    // Wraps one assignment in a minimal technique and resolves it. The body must hold at least one
    // state, because the first is indexed directly. Parsing happens inside the lambda too, so an
    // FxError from either step satisfies the checks.
    auto resolve = [](const std::string& body) {
        ParsedEffect e = ParseEffect("technique T { pass P { " + body + " } }");
        return ResolveState(e.techniques[0].passes[0].states[0], false);
    };
    EXPECT_THROW(resolve("Blurriness = 3;"), FxError);
    EXPECT_THROW(resolve("SrcBlend = Purple;"), FxError);
    EXPECT_THROW(resolve("ColorOp[99] = Modulate;"), FxError);
    // CullMode is a real render state but has no meaning for a sampler. The parse stands outside
    // EXPECT_THROW, so it must succeed, and the error has to come from ResolveState with the
    // sampler flag set.
    ParsedEffect e = ParseEffect("sampler2D S = sampler_state { CullMode = None; };");
    EXPECT_THROW(ResolveState(e.parameters[0].samplerStates[0], true), FxError);
}

TEST(FxFrontEnd, RewritesDx9QuirksForGlslang) {
    // An untyped sampler needs a dimension before glslang sees it. ByTexture gets it from the
    // declared type of its texture, ByUse from the tex3D call that reads it, and Flat from tex2D.
    const std::string src = R"(
texture CubeTex;
textureCUBE Env;
sampler ByTexture = sampler_state { Texture = <Env>; };
sampler ByUse;
sampler Flat;
float4 PS(float3 d : TEXCOORD0, float2 p : VPOS, float f : vface) : COLOR
{
    return texCUBE(ByTexture, d) + tex3D(ByUse, d) + tex2D(Flat, d.xy) + p.x + f;
}
)";
    ParsedEffect e = ParseEffect(src);
    EXPECT_NE(e.hlsl.find("samplerCUBE ByTexture"), std::string::npos);
    EXPECT_NE(e.hlsl.find("sampler3D ByUse"), std::string::npos);
    // The plain sampler keyword is left in the text for the 2D case, though the parameter's type
    // still becomes Sampler2D, as checked below.
    EXPECT_NE(e.hlsl.find("sampler Flat"), std::string::npos);
    // Both register semantics are renamed whatever their case: the source has VPOS and vface.
    EXPECT_NE(e.hlsl.find(": FX_VPOS"), std::string::npos);
    EXPECT_NE(e.hlsl.find(": FX_VFACE"), std::string::npos);
    EXPECT_EQ(Find(e, "ByTexture")->type, ParamType::SamplerCube);
    EXPECT_EQ(Find(e, "ByUse")->type, ParamType::Sampler3D);
    EXPECT_EQ(Find(e, "Flat")->type, ParamType::Sampler2D);

    // The comma inside vector<float, 4> must not split the parameter, and a lone void must not be
    // taken for a parameter that lacks a name.
    EXPECT_NO_THROW(ParseEffect("float4 PS(vector<float, 4> a : TEXCOORD0, void) : COLOR { return a; }"));
}

TEST(FxFrontEnd, RefusesWhatGlslangCannotTakeSafely) {
    // line is the 1-based source line the error must carry, so that a user can find the fault in
    // the .fx file.
    struct Case {
        const char* what;
        const char* src;
        int line;
    };
    const Case cases[] = {
        {"noise crashes glslang", "float4 PS(float2 uv : TEXCOORD0) : COLOR\n{\n return noise(uv);\n}", 3},
        {"unknown function", "float4 PS() : COLOR { return frobnicate(1); }", 1},
        {"unknown call in a macro", "#define N(x) noise(x)\nfloat4 PS() : COLOR { return 1; }", 1},
        {"unknown method", "Texture2D T; float4 PS() : COLOR { return T.Explode(1); }", 1},
        {"asm shader", "technique T { pass P { PixelShader = asm { ps_1_1 }; } }", 1},
        {"D3D10 pass syntax", "technique10 T { pass P { SetPixelShader(CompileShader(ps_4_0, PS())); } }", 1},
        {"unterminated comment", "float a;\n/* never closed", 2},
        {"unterminated technique", "technique T { pass P {", 1},
        {"unbalanced body", "float4 PS() : COLOR { { { return 1; }", 1},
        {"string with newline", "string s = \"ab\ncd\";", 1},
        {"bad array size", "float a[0];", 1},
        {"huge array", "float a[100000];", 1},
        {"control character", "float a\x01;", 1},
        {"parameter without a name (glslang crashes)", "float4 PS(float2 uv : TEXCOORD0, float2 : VPOS) : COLOR { return 1; }", 1},
        {"parameter without a type", "float4 PS(uv : TEXCOORD0) : COLOR { return 1; }", 1},
        {"float1 with mul (glslang crashes)", "float4x4 M;\nfloat4 PS(float1 p : TEXCOORD0) : COLOR { return mul(p, M); }", 2},
        {"postfix increment in a return (glslang crashes)", "float4 PS() : COLOR\n{\n return float4(1++, 0, 0, 1);\n}", 3},
        {"postfix decrement in a call argument (glslang crashes)", "float4 PS() : COLOR { clip(nope--); return 1; }", 1},
        {"increment inside a macro", "float4 PS() : COLOR { return 1; }\n#define DEC(x) x--\n", 2},
        {"a global declared twice (glslang crashes)", "int3 Bones[4];\nfloat4x3 Bones[4];", 2},
        {"deep initializer", "float a = {{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{1}}}}", 1},
    };
    // Written with try and catch, not EXPECT_THROW, because the line number of the caught error is
    // part of the check.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            ParseEffect(c.src);
            ADD_FAILURE() << "accepted";
        } catch (const FxError& e) {
            EXPECT_EQ(e.line(), c.line) << e.what();
        }
    }
    // Loops and statements may still count.
    EXPECT_NO_THROW(ParseEffect("float4 PS() : COLOR { float a = 0; for (int i = 0; i < 4; i++) { a++; --a; } "
                                "while (a < 2) a++; return ++a; }"));
    // Intrinsics, constructors, the effect's own functions and macros are fine.
    EXPECT_NO_THROW(ParseEffect(R"(
#define SQ(x) ((x) * (x))
struct S { float4 a; };
float helper(float x) { return SQ(x); }
float4 PS(float2 uv : TEXCOORD0) : COLOR {
    float s, c; sincos(uv.x, s, c);
    return saturate(lerp(float4(helper(s), c, 0, 1), 1, frac(uv.y))) * lit(1, 2, 3);
}
)"));
}

TEST(FxFrontEnd, RefusesDeclarationsThatWouldExhaustMemory) {
    // Each struct holds two of the previous one: the trees double with every level.
    std::string doubling = "struct S0 { float4 a; };\n";
    // Nothing declares a variable of these types, so the struct definitions alone must trigger the
    // refusal. S1 holds 2 copies of S0, S2 holds 4, and S39 would hold 2 to the power 39.
    for (int i = 1; i < 40; ++i)
        doubling += "struct S" + std::to_string(i) + " { S" + std::to_string(i - 1) + " a; S" + std::to_string(i - 1) +
                    " b; };\n";
    EXPECT_THROW(ParseEffect(doubling), FxError);
    // Sizes matter as products. This struct is 60000 * 16 = 960,000 floats; the nested arrays
    // below come to 4000 * 4000 * 16 = 256,000,000, and the plain matrix array to 65536 * 16 =
    // 1,048,576. An ordinary bone palette of 60 * 12 = 720 floats must still pass.
    EXPECT_THROW(ParseEffect("struct S { float4x4 m[60000]; };"), FxError);
    EXPECT_THROW(ParseEffect("struct S { float4x4 m[4000]; }; S many[4000];"), FxError);
    EXPECT_THROW(ParseEffect("float4x4 big[65536];"), FxError);
    EXPECT_NO_THROW(ParseEffect("float4x3 Bones[60];"));
    // Brackets nested deeper than any shader needs would exhaust glslang's stack.
    EXPECT_THROW(ParseEffect("float4 PS() : COLOR { return " + std::string(5000, '(') + "1" + std::string(5000, ')') +
                             "; }"),
                 FxError);
}

TEST(FxFrontEnd, IncludesExpandThroughTheResolver) {
    // common.fxh pulls in inner.fxh, which tests nesting, and loop.fxh includes itself, which
    // would never end without a check.
    std::map<std::string, std::string> files = {
        {"common.fxh", "float4 Tint = {1, 0, 0, 1};\n#include \"inner.fxh\"\n"},
        {"inner.fxh", "float Gain = 2;\n"},
        {"loop.fxh", "#include \"loop.fxh\"\n"},
    };
    // Returning nullopt is how a resolver says that a name is unknown. The lambda holds files by
    // reference, so the map must outlive it.
    IncludeResolver resolve = [&](const std::string& name) -> std::optional<std::string> {
        auto it = files.find(name);
        if (it == files.end()) return std::nullopt;
        return it->second;
    };
    const std::string src = "#include \"common.fxh\"\nfloat After;\n";
    // Includes are expanded in a separate step before parsing; ParseEffect is given no resolver
    // here.
    std::string expanded = ExpandIncludes(src, resolve);
    ParsedEffect e = ParseEffect(expanded);
    ASSERT_NE(Find(e, "Tint"), nullptr);
    // Gain sits two includes deep, so finding it shows that the text of an included file is
    // expanded in turn.
    EXPECT_EQ(Find(e, "Gain")->defaults, std::vector<float>{2});
    ASSERT_NE(Find(e, "After"), nullptr);
    // The line after the include keeps its number.
    EXPECT_NE(expanded.find("#line 2\nfloat After;"), std::string::npos);

    // An unknown name, endless recursion and an include with no resolver at all end in the same
    // FxError. In the last case the empty function must be noticed before it is called.
    EXPECT_THROW(ExpandIncludes("#include \"missing.fxh\"\n", resolve), FxError);
    EXPECT_THROW(ExpandIncludes("#include \"loop.fxh\"\n", resolve), FxError);
    EXPECT_THROW(ExpandIncludes("#include \"common.fxh\"\n", nullptr), FxError);
}
