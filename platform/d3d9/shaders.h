// Shader objects made from GLSL, and the linked programs the device draws with.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace orv::d3d9 {

class Device;

// A compiled GL shader stage and the uniform values kept for it.
class ShaderStage {
public:
    ShaderStage(GLenum stage, std::uint64_t id) : stage_(stage), id_(id) {}
    ~ShaderStage();
    // Compiles; false with the log on error.
    bool Compile(const std::string& source);
    GLuint shader() const { return shader_; }
    GLenum stage() const { return stage_; }
    std::uint64_t id() const { return id_; }
    const std::string& log() const { return log_; }
    void ReleaseGL();

    enum class Kind { Float, Int, Matrix };
    struct Value {
        std::string name;
        Kind kind;
        std::vector<float> f;
        std::vector<GLint> i;
        UINT count;   // elements (matrices for Kind::Matrix)
        std::uint64_t changed = 0;   // the stage's generation when the value last changed
    };
    struct Block {
        std::string name;
        std::vector<std::uint8_t> data;
        GLuint ubo = 0;
        bool dirty = true;
    };
    void SetFloats(const char* name, const float* v, UINT n);
    void SetInts(const char* name, const GLint* v, UINT n);
    void SetMatrices(const char* name, const float* v, UINT n);
    // A block set to the bytes it holds already stays clean: nothing is sent again.
    void SetBlock(const char* name, const void* data, UINT bytes);
    const std::vector<Value>& values() const { return values_; }
    std::vector<Block>& blocks() { return blocks_; }
    // Moves when a value changes; setting a value to what it holds leaves it.
    std::uint64_t generation() const { return generation_; }

private:
    template <class T>
    void Set(const char* name, Kind kind, std::vector<T> Value::*field, const T* v, size_t n, UINT count);
    GLenum stage_;
    std::uint64_t id_;
    GLuint shader_ = 0;
    std::string log_;
    std::vector<Value> values_;
    std::unordered_map<std::string, size_t> index_;
    std::vector<Block> blocks_;
    std::uint64_t generation_ = 1;
};

template <class Interface>
class ShaderObject final : public RefCounted<Interface> {
public:
    ShaderObject(Device* device, GLenum stage, std::uint64_t id) : device_(device), stage_(stage, id) {}
    ~ShaderObject() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT SetFloatArray(const char* name, const float* values, UINT count) override;
    HRESULT SetIntArray(const char* name, const INT* values, UINT count) override;
    HRESULT SetBoolArray(const char* name, const BOOL* values, UINT count) override;
    HRESULT SetMatrixArray(const char* name, const float* values, UINT count) override;
    HRESULT SetSamplerStage(const char* name, DWORD stage) override;
    HRESULT SetUniformBlock(const char* blockName, const void* data, UINT bytes) override;
    const char* GetCompileLog() override { return stage_.log().c_str(); }
    ShaderStage& stage() { return stage_; }
    Device* device() const { return device_; }
    void Orphan() {
        stage_.ReleaseGL();
        device_ = nullptr;
    }

private:
    Device* device_;
    ShaderStage stage_;
};
using VertexShaderObject = ShaderObject<IDirect3DVertexShader9>;
using PixelShaderObject = ShaderObject<IDirect3DPixelShader9>;

// Uniform groups that the device changes; a program uploads a group when its generation moved.
enum UniformGroup : unsigned {
    kGroupClip,        // orv_ClipFixup, orv_TargetSize, orv_ViewportRHW
    kGroupTransform,   // orv_WorldViewProj
    kGroupTexture,     // orv_TexMatrix
    kGroupFactor,      // orv_TFactor
    kGroupAlphaTest,   // orv_AlphaTestState
    kGroupMaterial,    // material, ambient light and the lights (their directions follow the view)
    kGroupBump,        // orv_BumpEnvMat, orv_BumpEnvLum
    kGroupCount,
};

struct Program {
    GLuint program = 0;
    bool linked = false;
    std::string log;
    GLint loc[32];
    std::uint64_t seen[kGroupCount] = {};
    // The custom stages (null for fixed-function) and the generation last uploaded.
    ShaderStage* custom[2] = {nullptr, nullptr};
    std::uint64_t customSeen[2] = {0, 0};
    struct Active {
        GLint location;
        GLenum type;
        GLint size;
    };
    std::unordered_map<std::string, Active> active;
    std::unordered_map<std::string, GLuint> blockBindings;

    // Links vs and ps, binds the device's samplers and reads the active uniforms.
    bool Link(GLuint vs, GLuint ps);
    // Sends the stage's values that changed after generation `since` (0: all).
    void Upload(ShaderStage& stage, std::uint64_t since);
    void Destroy();
};

// Named locations in Program::loc.
enum ProgramLocation : unsigned {
    kLocClipFixup,
    kLocTargetSize,
    kLocViewportRHW,
    kLocWorldViewProj,
    kLocTexMatrix,
    kLocTFactor,
    kLocAlphaTest,
    kLocMatDiffuse,
    kLocMatAmbient,
    kLocMatEmissive,
    kLocAmbientLight,
    kLocWorldView,
    kLocNormalMatrix,
    kLocMatSpecular,
    kLocLightToward,
    kLocLightDiffuse,
    kLocLightSpecular,
    kLocLightAmbient,
    kLocBumpEnvMat,
    kLocBumpEnvLum,
    kLocCount,
};
static_assert(kLocCount <= sizeof(Program::loc) / sizeof(Program::loc[0]));

}  // namespace orv::d3d9
