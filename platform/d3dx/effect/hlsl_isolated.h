// Compiling HLSL in a child process. glslang is not written to survive hostile
// input (it crashes on some malformed shaders), and effects come from scene files:
// a crash or a hang then costs that one compile, not the program.
#pragma once

#include <memory>
#include <string>

#include "platform/d3dx/effect/hlsl_compiler.h"

namespace orv::fx {

// CompileHlslUncached, run in a child process. A child that crashes, hangs past a
// few seconds or answers nonsense gives null and an error message.
std::shared_ptr<const CompiledShader> CompileHlslIsolated(const std::string& hlsl, const std::string& entry,
                                                          ShaderStage stage, std::string* errors);

// Starts the process that every later isolated compile runs under (a child of it per
// compile), with glslang warmed up there. Call it first thing in main, while the program
// is small: a child of the small helper starts far faster than a fork of the grown
// program. Without it each compile forks the program.
bool StartShaderCompileHelper();

// The form in which a compile's result travels back from the child.
std::string SerializeCompileResult(const CompiledShader* shader, const std::string& errors);
bool DeserializeCompileResult(const std::string& bytes, std::shared_ptr<const CompiledShader>* shader,
                              std::string* errors);

}  // namespace orv::fx
