/*
 * Compiles GLSL stages, keeps the uniform and block values set on them in CPU memory, and links
 * stage pairs into programs that receive those values. The shader objects' setters check their
 * arguments and make no GL call: they store values in the ShaderStage, where a changed uniform
 * gets a rising generation number. Link has to succeed before Upload, because it builds the table
 * of active uniforms that Upload looks names up in. Upload sends what changed after the generation
 * its caller passes, so programs sharing a stage can each catch up separately. The program must be
 * current for Upload; a successful Link leaves it so.
 */
#include "platform/d3d9/shaders.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/d3d9/device.h"

namespace orv::d3d9 {

ShaderStage::~ShaderStage() { ReleaseGL(); }

// Needs the device's context current whenever something is held. The names are zeroed after
// deletion, so the destructor can run this again after Orphan without a GL call. The block bytes
// and uniform values stay.
void ShaderStage::ReleaseGL() {
    if (shader_) glDeleteShader(shader_);
    shader_ = 0;
    for (Block& b : blocks_)
        if (b.ubo) glDeleteBuffers(1, &b.ubo), b.ubo = 0;
}

bool ShaderStage::Compile(const std::string& source) {
    shader_ = glCreateShader(stage_);
    const char* text = source.c_str();
    glShaderSource(shader_, 1, &text, nullptr);
    glCompileShader(shader_);
    GLint ok = 0, length = 0;
    glGetShaderiv(shader_, GL_COMPILE_STATUS, &ok);
    glGetShaderiv(shader_, GL_INFO_LOG_LENGTH, &length);
    // The reported length counts the terminating zero, so 1 means an empty log. The buffer is
    // sized with the zero and then cut at it, leaving log_ with the text alone.
    if (length > 1) {
        log_.resize(size_t(length));
        glGetShaderInfoLog(shader_, length, nullptr, log_.data());
        log_.resize(std::strlen(log_.c_str()));
    }
    return ok != 0;
}

template <class T>
void ShaderStage::Set(const char* name, Kind kind, std::vector<T> Value::*field, const T* v, size_t n, UINT count) {
    // index_ holds positions in values_, not pointers, because push_back may move the elements.
    // For the same reason s is taken only after the insertion.
    auto it = index_.find(name);
    if (it == index_.end()) {
        it = index_.emplace(name, values_.size()).first;
        values_.push_back(Value{name, kind, {}, {}, 0});
    } else {
        const Value& old = values_[it->second];
        const std::vector<T>& held = old.*field;
        // Setting what is already held returns before the generation moves, so no program sends it
        // again. A change of kind or count is a change even if the numbers match. A name's first
        // setting skips this test and is stamped even when it has no elements.
        if (old.kind == kind && old.count == count && held.size() == n && std::equal(held.begin(), held.end(), v))
            return;
    }
    Value& s = values_[it->second];
    s.kind = kind;
    (s.*field).assign(v, v + n);
    s.count = count;
    // generation_ starts at 1, so the first value set is stamped 2 and the next change 3. A
    // program that has uploaded up to 2 then sends only the second, and one that passes 0 sends
    // both.
    s.changed = ++generation_;
}

void ShaderStage::SetFloats(const char* name, const float* v, UINT n) { Set(name, Kind::Float, &Value::f, v, n, n); }

void ShaderStage::SetInts(const char* name, const GLint* v, UINT n) { Set(name, Kind::Int, &Value::i, v, n, n); }

void ShaderStage::SetMatrices(const char* name, const float* v, UINT n) {
    // The count stays in matrices while the data is 16 floats for each: 3 matrices store 48
    // floats.
    Set(name, Kind::Matrix, &Value::f, v, size_t(n) * 16, n);
}

// Blocks are tracked by their dirty flag alone; changing one does not move generation_, so Upload
// never sees it. A new block starts dirty with buffer name 0, as no GL buffer is made here.
void ShaderStage::SetBlock(const char* name, const void* data, UINT bytes) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (Block& b : blocks_)
        if (b.name == name) {
            if (b.data.size() == bytes && std::equal(b.data.begin(), b.data.end(), p)) return;
            b.data.assign(p, p + bytes);
            b.dirty = true;
            return;
        }
    blocks_.push_back(Block{name, std::vector<std::uint8_t>(p, p + bytes), 0, true});
}

// ---- the shader objects ---------------------------------------------------------------------

template <class I>
ShaderObject<I>::~ShaderObject() {
    if (device_) {
        // The stage_ member is destroyed after this body and deletes its GL shader then, so the
        // context has to be current by now. After Orphan, device_ is null and the stage holds no
        // GL names, so nothing here is needed.
        device_->MakeCurrent();
        device_->ForgetPrograms(stage_.id());
        device_->Untrack(this);
    }
}

template <class I>
HRESULT ShaderObject<I>::GetDevice(IDirect3DDevice9** device) {
    if (!device || !device_) return D3DERR_INVALIDCALL;
    *device = static_cast<IDirect3DDevice9*>(device_);
    (*device)->AddRef();
    return D3D_OK;
}

template <class I>
HRESULT ShaderObject<I>::SetFloatArray(const char* name, const float* values, UINT count) {
    // A null array is accepted only with a count of 0, which stores an empty value; Upload later
    // skips it because it holds no whole element.
    if (!name || (!values && count)) return D3DERR_INVALIDCALL;
    stage_.SetFloats(name, values, count);
    return D3D_OK;
}

template <class I>
HRESULT ShaderObject<I>::SetIntArray(const char* name, const INT* values, UINT count) {
    if (!name || (!values && count)) return D3DERR_INVALIDCALL;
    std::vector<GLint> v(values, values + count);
    stage_.SetInts(name, v.data(), count);
    return D3D_OK;
}

template <class I>
HRESULT ShaderObject<I>::SetBoolArray(const char* name, const BOOL* values, UINT count) {
    if (!name || (!values && count)) return D3DERR_INVALIDCALL;
    std::vector<GLint> v(count);
    // BOOL is an integer type, so any nonzero value is reduced to 1. Without that, 1 and 5 would
    // compare as different values and cause a needless upload.
    for (UINT i = 0; i < count; ++i) v[i] = values[i] ? 1 : 0;
    stage_.SetInts(name, v.data(), count);
    return D3D_OK;
}

template <class I>
HRESULT ShaderObject<I>::SetMatrixArray(const char* name, const float* values, UINT count) {
    if (!name || (!values && count)) return D3DERR_INVALIDCALL;
    stage_.SetMatrices(name, values, count);
    return D3D_OK;
}

template <class I>
HRESULT ShaderObject<I>::SetSamplerStage(const char* name, DWORD stage) {
    // Samplers 0 to 15 keep their number and D3DVERTEXTEXTURESAMPLER2 becomes 18; a number outside
    // both ranges gives -1 and is refused. The unit is stored as an ordinary int uniform and
    // reaches GL through Upload.
    const int slot = SamplerSlot(stage);
    if (!name || slot < 0) return D3DERR_INVALIDCALL;
    const GLint unit = slot;   // slots 16..19 are units 16..19
    stage_.SetInts(name, &unit, 1);
    return D3D_OK;
}

template <class I>
HRESULT ShaderObject<I>::SetUniformBlock(const char* blockName, const void* data, UINT bytes) {
    if (!blockName || (!data && bytes)) return D3DERR_INVALIDCALL;
    stage_.SetBlock(blockName, data, bytes);
    return D3D_OK;
}

// The member templates are defined in this source file, so both interfaces must be instantiated
// here for other files to link against them.
template class ShaderObject<IDirect3DVertexShader9>;
template class ShaderObject<IDirect3DPixelShader9>;

// ---- programs -------------------------------------------------------------------------------

bool Program::Link(GLuint vs, GLuint ps) {
    program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, ps);
    glLinkProgram(program);
    GLint ok = 0, length = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length > 1) {
        log.resize(size_t(length));
        glGetProgramInfoLog(program, length, nullptr, log.data());
        log.resize(std::strlen(log.c_str()));
    }
    // A linked program keeps its own executable, so the shaders can be detached. Otherwise a
    // shader deleted by its stage would stay alive in GL until the program went too. This happens
    // before the failure return, so it covers both outcomes.
    glDetachShader(program, vs);
    glDetachShader(program, ps);
    linked = ok != 0;
    if (!linked) return false;

    // The order must match ProgramLocation, since loc is indexed by that enum. A name missing at
    // the end would leave a null pointer in the array. Uniforms the program does not use get -1,
    // which glUniform calls silently ignore.
    static const char* const names[kLocCount] = {
        "orv_ClipFixup", "orv_TargetSize",  "orv_ViewportRHW", "orv_WorldViewProj", "orv_TexMatrix[0]",
        "orv_TFactor",   "orv_AlphaTestState", "orv_MatDiffuse", "orv_MatAmbient", "orv_MatEmissive",
        "orv_AmbientLight", "orv_WorldView", "orv_NormalMatrix", "orv_MatSpecular", "orv_LightToward[0]",
        "orv_LightDiffuse[0]", "orv_LightSpecular[0]", "orv_LightAmbient[0]", "orv_BumpEnvMat[0]",
        "orv_BumpEnvLum[0]"};
    for (unsigned i = 0; i < kLocCount; ++i) loc[i] = glGetUniformLocation(program, names[i]);
    // glUniform1i writes to the current program, so this has to come before the sampler units are
    // set.
    glUseProgram(program);
    for (int i = 0; i < 8; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "orv_Sampler%d", i);
        const GLint l = glGetUniformLocation(program, name);
        if (l >= 0) glUniform1i(l, i);
    }
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[256];
        GLsizei n = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, GLuint(i), sizeof name, &n, &size, &type, name);
        const GLint l = glGetUniformLocation(program, name);
        if (l < 0) continue;   // a member of a uniform block
        std::string key(name, size_t(n));
        // GL reports an array under the name of its first element. "bones[0]" is stored as
        // "bones", the name a setter would pass, while the size keeps the number of elements.
        if (key.size() > 3 && key.compare(key.size() - 3, 3, "[0]") == 0) key.resize(key.size() - 3);
        active[key] = Active{l, type, size};
    }
    GLint blocks = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
    for (GLint i = 0; i < blocks; ++i) {
        char name[256];
        GLsizei n = 0;
        glGetActiveUniformBlockName(program, GLuint(i), sizeof name, &n, name);
        // A block's binding point is its index in this program, so the same block may have
        // different points in two programs; blockBindings gives the point by name.
        glUniformBlockBinding(program, GLuint(i), GLuint(i));
        blockBindings[std::string(name, size_t(n))] = GLuint(i);
    }
    return true;
}

namespace {

// Gives the scalars in one element, which Upload divides by to turn a stored length into an
// element count.
unsigned Components(GLenum type) {
    switch (type) {
        case GL_FLOAT: case GL_INT: case GL_BOOL: case GL_UNSIGNED_INT: return 1;
        case GL_FLOAT_VEC2: case GL_INT_VEC2: case GL_BOOL_VEC2: case GL_UNSIGNED_INT_VEC2: return 2;
        case GL_FLOAT_VEC3: case GL_INT_VEC3: case GL_BOOL_VEC3: case GL_UNSIGNED_INT_VEC3: return 3;
        case GL_FLOAT_VEC4: case GL_INT_VEC4: case GL_BOOL_VEC4: case GL_UNSIGNED_INT_VEC4: return 4;
        case GL_FLOAT_MAT2: return 4;
        case GL_FLOAT_MAT3: return 9;
        case GL_FLOAT_MAT4: return 16;
        case GL_FLOAT_MAT2x3: case GL_FLOAT_MAT3x2: return 6;
        case GL_FLOAT_MAT2x4: case GL_FLOAT_MAT4x2: return 8;
        case GL_FLOAT_MAT3x4: case GL_FLOAT_MAT4x3: return 12;
        default: return 1;   // samplers
    }
}

bool IsFloatType(GLenum t) {
    return t == GL_FLOAT || t == GL_FLOAT_VEC2 || t == GL_FLOAT_VEC3 || t == GL_FLOAT_VEC4;
}

}  // namespace

// Values naming no active uniform are skipped without an error, since a program may use only part
// of what its stage holds.
void Program::Upload(ShaderStage& stage, std::uint64_t since) {
    for (const ShaderStage::Value& v : stage.values()) {
        if (v.changed <= since) continue;
        auto it = active.find(v.name);
        if (it == active.end()) continue;
        const Active& a = it->second;
        const unsigned per = Components(a.type);
        if (v.kind == ShaderStage::Kind::Int) {
            // Only whole elements are sent, and no more than the uniform has: 7 ints for an ivec3
            // array of size 4 give min(4, 7 / 3) = 2, and the last int is dropped.
            const GLsizei n = std::min<GLsizei>(a.size, GLsizei(v.i.size() / per));
            if (n <= 0) continue;
            switch (per) {
                case 1: glUniform1iv(a.location, n, v.i.data()); break;
                case 2: glUniform2iv(a.location, n, v.i.data()); break;
                case 3: glUniform3iv(a.location, n, v.i.data()); break;
                default: glUniform4iv(a.location, n, v.i.data()); break;
            }
            continue;
        }
        // Values set as matrices go to mat4 uniforms only. Other matrix shapes are filled from
        // plain floats: a mat3 takes 9 for each element.
        if (v.kind == ShaderStage::Kind::Matrix && a.type != GL_FLOAT_MAT4) continue;
        const GLsizei n = std::min<GLsizei>(a.size, GLsizei(v.f.size() / per));
        if (n <= 0) continue;
        if (IsFloatType(a.type)) {
            switch (per) {
                case 1: glUniform1fv(a.location, n, v.f.data()); break;
                case 2: glUniform2fv(a.location, n, v.f.data()); break;
                case 3: glUniform3fv(a.location, n, v.f.data()); break;
                default: glUniform4fv(a.location, n, v.f.data()); break;
            }
        } else if (a.type == GL_FLOAT_MAT4) {
            // GL_FALSE passes the floats in the order they were given, which GL reads column by
            // column.
            glUniformMatrix4fv(a.location, n, GL_FALSE, v.f.data());
        } else if (a.type == GL_FLOAT_MAT3) {
            glUniformMatrix3fv(a.location, n, GL_FALSE, v.f.data());
        } else if (a.type == GL_FLOAT_MAT4x3) {
            glUniformMatrix4x3fv(a.location, n, GL_FALSE, v.f.data());
        } else if (a.type == GL_FLOAT_MAT3x4) {
            glUniformMatrix3x4fv(a.location, n, GL_FALSE, v.f.data());
        } else if (a.type == GL_FLOAT_MAT2) {
            glUniformMatrix2fv(a.location, n, GL_FALSE, v.f.data());
        } else {
            // Integer or boolean uniforms given as floats.
            std::vector<GLint> ints(v.f.begin(), v.f.begin() + size_t(n) * per);
            switch (per) {
                case 1: glUniform1iv(a.location, n, ints.data()); break;
                case 2: glUniform2iv(a.location, n, ints.data()); break;
                case 3: glUniform3iv(a.location, n, ints.data()); break;
                default: glUniform4iv(a.location, n, ints.data()); break;
            }
        }
    }
}

void Program::Destroy() {
    if (program) glDeleteProgram(program);
    program = 0;
}

}  // namespace orv::d3d9
