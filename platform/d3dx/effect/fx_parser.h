// The .fx front end: reads parameters, sampler states, techniques and passes,
// and produces the HLSL that glslang can take (effect-only syntax blanked out,
// DX9 quirks rewritten, lines kept).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3dx/effect/fx_lexer.h"

namespace orv::fx {

enum class ParamClass { Scalar, Vector, MatrixRows, MatrixColumns, Object, Struct };
enum class ParamType {
    Void, Bool, Int, Float, String,
    Texture, Texture1D, Texture2D, Texture3D, TextureCube,
    Sampler, Sampler1D, Sampler2D, Sampler3D, SamplerCube,
    PixelShader, VertexShader, Struct,
};

bool IsTextureType(ParamType t);
bool IsSamplerType(ParamType t);

struct Annotation {
    ParamType type = ParamType::Float;
    std::string name;
    std::string text;           // strings
    std::vector<float> values;  // numbers and bools
};

// The right-hand side of a state assignment.
struct StateValue {
    enum class Kind { Numbers, Names, Reference, Compile, Null } kind = Kind::Numbers;
    std::vector<float> numbers;      // Numbers: a literal or a brace list
    bool exactInt = false;           // Numbers: a lone integer literal, kept exactly in intValue
    std::uint32_t intValue = 0;
    std::vector<std::string> names;  // Names: identifiers joined with '|' (enum values, true/false)
    std::string reference;           // Reference: `<Name>` or `(Name)`
    // Compile: `compile <profile> <entry>(<args>)`, each arg as its tokens' text.
    std::string profile;
    std::string entry;
    std::vector<std::string> args;
};

struct StateAssignment {
    std::string name;  // as written, e.g. "AlphaBlendEnable", "ColorOp"
    int index = 0;     // `ColorOp[1]` gives 1
    StateValue value;
    int line = 0;
};

struct Parameter {
    std::string name;
    std::string semantic;  // upper case, empty when none
    ParamClass cls = ParamClass::Scalar;
    ParamType type = ParamType::Float;
    unsigned rows = 1, columns = 1;  // vectors: 1 x n; matrices: rows x columns
    unsigned elements = 0;           // array size; 0 = not an array
    std::vector<Parameter> members;  // struct members
    std::vector<Annotation> annotations;
    std::vector<float> defaults;     // one per scalar component, in declaration order
    bool hasDefault = false;
    std::string text;                // string parameters
    std::vector<StateAssignment> samplerStates;
    std::string samplerTexture;      // `Texture = <T>` of a sampler_state
    std::string structName;
    int line = 0;

    // Scalar components of one element (structs: sum of members).
    unsigned ComponentsPerElement() const;
    unsigned ComponentCount() const { return ComponentsPerElement() * (elements ? elements : 1); }
};

struct Pass {
    std::string name;
    std::vector<Annotation> annotations;
    std::vector<StateAssignment> states;  // every state but the shaders, in file order
    // Shaders: absent (no assignment), NULL, or a compile.
    bool hasVertexShader = false, hasPixelShader = false;
    StateValue vertexShader, pixelShader;
};

struct Technique {
    std::string name;
    std::vector<Annotation> annotations;
    std::vector<Pass> passes;
};

struct Function {
    std::string name;
    std::vector<std::string> uniformParams;  // `uniform` parameters, set from `compile` arguments
};

struct ParsedEffect {
    std::vector<Parameter> parameters;  // globals that are not static
    std::vector<Technique> techniques;
    std::vector<Function> functions;
    const Function* FindFunction(const std::string& name) const {
        for (const Function& f : functions)
            if (f.name == name) return &f;
        return nullptr;
    }
    std::string hlsl;                   // what glslang compiles
};

// Parses a whole effect (includes already expanded). Throws FxError.
ParsedEffect ParseEffect(std::string_view source);

}  // namespace orv::fx
