// HLSL (DX9) to GLSL 330 core through glslang and SPIRV-Cross, with the
// mends that make DX9 conventions come out right, and a process-wide cache.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace orv::fx {

enum class ShaderStage { Vertex, Pixel };

// One scalar, vector or matrix (or array of them) of the stage's constant block.
struct UniformField {
    enum class Base { Float, Int, UInt, Bool };
    std::string name;      // HLSL access path: "Color", "L.Dir", "Lights[1].Pos"
    Base base = Base::Float;
    unsigned vectorSize = 1;  // components of one column (SPIR-V vector size)
    unsigned columns = 1;     // SPIR-V columns; an HLSL RxC matrix has R of them
    unsigned elements = 0;    // array size, 0 = not an array
    unsigned offset = 0;      // std140 byte offset in the block
    unsigned arrayStride = 0;
    unsigned matrixStride = 0;
    bool rowMajor = false;    // SPIR-V RowMajor: HLSL column j is contiguous
};

struct SamplerBinding {
    std::string name;      // HLSL sampler name
    std::string glslName;  // uniform name in the GLSL
    enum class Dim { D1, D2, D3, Cube } dim = Dim::D2;
};

struct CompiledShader {
    ShaderStage stage = ShaderStage::Vertex;
    std::string glsl;                  // complete GLSL 330 core source
    std::string blockName;             // uniform block type name (empty when no constants)
    unsigned blockSize = 0;
    std::vector<UniformField> uniforms;
    std::vector<SamplerBinding> samplers;
    std::vector<std::string> inputs;   // normalised semantics: "POSITION0", "TEXCOORD0"
    std::vector<std::string> outputs;
};

// Upper case with index: "texcoord" -> "TEXCOORD0", SV_Position -> POSITION0, SV_Target1 -> COLOR1.
std::string NormalizeSemantic(std::string semantic);

// Compiles `entry` of the HLSL for a stage. Results (and failures) are cached for
// the life of the process by source, entry and stage. On failure returns null and
// sets `errors` to the compiler's message with its line.
std::shared_ptr<const CompiledShader> CompileHlsl(const std::string& hlsl, const std::string& entry,
                                                  ShaderStage stage, std::string* errors);

// Compiles without the cache (for measuring).
std::shared_ptr<const CompiledShader> CompileHlslUncached(const std::string& hlsl, const std::string& entry,
                                                          ShaderStage stage, std::string* errors);

// Fixed attribute location of a vertex input semantic, -1 when it has none.
int AttributeLocation(const std::string& semantic);

}  // namespace orv::fx
