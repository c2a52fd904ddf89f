/*
 * Checks the isolated way of compiling HLSL against the direct one: the same source must give the
 * same shader, an error must bring its message back, and a crash of the compiler must end as a
 * failed compile. The last test takes the serialised form of a result and requires that a cut-off
 * copy is refused.
 */
#include <gtest/gtest.h>

#include "platform/d3dx/effect/hlsl_isolated.h"

namespace orv::fx {
namespace {

const char* kPixelShader = R"(
sampler2D Tex : register(s0);
float4 Tint;
float4 main(float2 uv : TEXCOORD0) : COLOR0 { return tex2D(Tex, uv) * Tint; }
)";

TEST(HlslIsolated, GivesWhatTheCompilerGivesInProcess) {
    std::string errorsHere, errorsThere;
    // The uncached call makes sure that the reference is a real compile and not a stored result.
    const auto here = CompileHlslUncached(kPixelShader, "main", ShaderStage::Pixel, &errorsHere);
    const auto there = CompileHlslIsolated(kPixelShader, "main", ShaderStage::Pixel, &errorsThere);
    ASSERT_TRUE(here) << errorsHere;
    ASSERT_TRUE(there) << errorsThere;
    EXPECT_EQ(there->glsl, here->glsl);
    EXPECT_EQ(there->blockSize, here->blockSize);
    ASSERT_EQ(there->uniforms.size(), here->uniforms.size());
    EXPECT_EQ(there->uniforms[0].name, here->uniforms[0].name);
    ASSERT_EQ(there->samplers.size(), 1u);
    EXPECT_EQ(there->samplers[0].glslName, here->samplers[0].glslName);
    EXPECT_EQ(there->inputs, here->inputs);
}

TEST(HlslIsolated, CompileErrorsComeBackWithTheirMessage) {
    std::string errors;
    EXPECT_FALSE(CompileHlslIsolated("float4 main() : COLOR0 { return oops; }", "main", ShaderStage::Pixel, &errors));
    EXPECT_NE(errors.find("oops"), std::string::npos) << errors;
}

TEST(HlslIsolated, ACompilerThatCrashesCostsOnlyThatCompile) {
    // glslang dies on noise(); the program must not.
    std::string errors;
    EXPECT_FALSE(CompileHlslIsolated("float4 main(float2 uv : TEXCOORD0) : COLOR0 { return noise(uv); }", "main",
                                     ShaderStage::Pixel, &errors));
    // A crashed compiler cannot explain itself, yet the caller must still get a message. The
    // compile after it has to work as usual.
    EXPECT_FALSE(errors.empty());
    std::string ok;
    EXPECT_TRUE(CompileHlslIsolated(kPixelShader, "main", ShaderStage::Pixel, &ok)) << ok;
}

TEST(HlslIsolated, DamagedResultsAreRefused) {
    CompiledShader shader;
    shader.glsl = "void main() {}";
    shader.uniforms.resize(2);
    const std::string bytes = SerializeCompileResult(&shader, "");
    std::shared_ptr<const CompiledShader> back;
    std::string errors;
    ASSERT_TRUE(DeserializeCompileResult(bytes, &back, &errors));
    EXPECT_EQ(back->glsl, shader.glsl);
    // Tries each shorter length, from 0 bytes to one byte short; the full text was accepted above.
    for (size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(DeserializeCompileResult(bytes.substr(0, n), &back, &errors));
}

}  // namespace
}  // namespace orv::fx
