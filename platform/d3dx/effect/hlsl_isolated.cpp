/*
 * Compiles one shader in a child process and carries the answer back as a flat byte string. The
 * request goes to the helper process when one is running; otherwise this program forks itself.
 * Either way the child packs its answer with SerializeCompileResult and the parent unpacks it with
 * DeserializeCompileResult, so the two must handle the same fields in the same order. The caller
 * gets null both when the child gave no usable answer and when the shader did not compile, but
 * only the second case carries the compiler's own text.
 */
#include "platform/d3dx/effect/hlsl_isolated.h"

#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/win/isolated_call.h"
#include "platform/win/isolated_helper.h"

namespace orv::fx {
namespace {

// Both ways of running a compile get these same two limits: 16 MiB of answer and 20 seconds.
constexpr std::size_t kMaxResultBytes = 16u << 20;
constexpr int kCompileTimeoutMs = 20000;

// Values follow each other with no tags or padding, so only the order gives them meaning. Numbers
// are four bytes in the machine's own byte order, which is enough between processes on one
// machine. A string is its length and then its bytes: "ab" takes 4 + 2 = 6.
class Writer {
public:
    void U32(std::uint32_t v) { out_.append(reinterpret_cast<const char*>(&v), 4); }
    void Str(const std::string& s) {
        U32(static_cast<std::uint32_t>(s.size()));
        out_ += s;
    }
    // Moves the buffer out, so this is the last call on a Writer.
    std::string Take() { return std::move(out_); }

private:
    std::string out_;
};

// Keeps a reference to the input, which must outlive the Reader. A failed read may already have
// moved past a length, so callers stop at the first false.
class Reader {
public:
    explicit Reader(const std::string& in) : in_(in) {}
    bool U32(std::uint32_t* v) {
        // pos_ never passes the end, so this subtraction cannot wrap, whereas a sum with a length
        // from the input could.
        if (in_.size() - pos_ < 4) return false;
        std::memcpy(v, in_.data() + pos_, 4);
        pos_ += 4;
        return true;
    }
    bool Str(std::string* s) {
        std::uint32_t n;
        if (!U32(&n) || in_.size() - pos_ < n) return false;
        s->assign(in_, pos_, n);
        pos_ += n;
        return true;
    }
    // Each list element takes at least four bytes, so a count above the bytes left must be false.
    // Refusing it here keeps a damaged count from driving a huge resize.
    bool Count(std::uint32_t* n) { return U32(n) && *n <= in_.size() - pos_; }
    bool AtEnd() const { return pos_ == in_.size(); }

private:
    const std::string& in_;
    std::size_t pos_ = 0;
};

// Compiling once in this process first initialises glslang here, so that every
// child starts from a warm compiler instead of paying its start-up each time. glslang
// builds its built-ins for each stage on the first compile of that stage: both are warmed.
void WarmCompiler() {
    // A second thread arriving during the warm-up waits until it is done.
    static std::once_flag once;
    std::call_once(once, [] {
        std::string ignored;
        CompileHlslUncached("float4 main(float4 p : POSITION) : POSITION { return p; }", "main", ShaderStage::Vertex,
                            &ignored);
        CompileHlslUncached("float4 main() : COLOR0 { return float4(0, 0, 0, 1); }", "main", ShaderStage::Pixel,
                            &ignored);
    });
}

// The helper's job: the compile request (source, entry point, stage) in, the result out.
std::vector<BYTE> CompileJob(const std::vector<BYTE>& request) {
    const std::string bytes(request.begin(), request.end());
    Reader r(bytes);
    std::string hlsl, entry, err;
    std::uint32_t stage = 0;
    std::shared_ptr<const CompiledShader> shader;
    // The stage check keeps the cast within the two enumerators, and AtEnd refuses leftover bytes.
    // A bad request still gets a well-formed answer: no shader, and the text below.
    if (r.Str(&hlsl) && r.Str(&entry) && r.U32(&stage) && stage <= 1 && r.AtEnd())
        shader = CompileHlslUncached(hlsl, entry, static_cast<ShaderStage>(stage), &err);
    else
        err = "malformed compile request";
    const std::string result = SerializeCompileResult(shader.get(), err);
    return std::vector<BYTE>(result.begin(), result.end());
}

// The helper was started before this shader was known, so its memory does not hold the strings;
// they travel as bytes in the order CompileJob reads them. An empty optional means no answer came,
// not that the shader is wrong.
std::optional<std::vector<BYTE>> CompileInHelper(const std::string& hlsl, const std::string& entry,
                                                 ShaderStage stage) {
    Writer w;
    w.Str(hlsl);
    w.Str(entry);
    w.U32(static_cast<std::uint32_t>(stage));
    const std::string request = w.Take();
    return RunInIsolatedHelper(CompileJob, std::vector<BYTE>(request.begin(), request.end()), kMaxResultBytes,
                               kCompileTimeoutMs);
}

}  // namespace

bool StartShaderCompileHelper() { return StartIsolatedHelper(WarmCompiler); }

// The error text and a presence flag come first, and without a shader nothing follows: null with
// the error "bad" gives 4 + 3 + 4 = 11 bytes.
std::string SerializeCompileResult(const CompiledShader* shader, const std::string& errors) {
    Writer w;
    w.Str(errors);
    w.U32(shader ? 1 : 0);
    if (!shader) return w.Take();
    w.U32(static_cast<std::uint32_t>(shader->stage));
    w.Str(shader->glsl);
    w.Str(shader->blockName);
    w.U32(shader->blockSize);
    w.U32(static_cast<std::uint32_t>(shader->uniforms.size()));
    for (const UniformField& u : shader->uniforms) {
        w.Str(u.name);
        w.U32(static_cast<std::uint32_t>(u.base));
        // The reader walks a list of the same six members; a new or moved one must change in both.
        for (unsigned v : {u.vectorSize, u.columns, u.elements, u.offset, u.arrayStride, u.matrixStride}) w.U32(v);
        w.U32(u.rowMajor ? 1 : 0);
    }
    w.U32(static_cast<std::uint32_t>(shader->samplers.size()));
    for (const SamplerBinding& s : shader->samplers) {
        w.Str(s.name);
        w.Str(s.glslName);
        w.U32(static_cast<std::uint32_t>(s.dim));
    }
    for (const auto* list : {&shader->inputs, &shader->outputs}) {
        w.U32(static_cast<std::uint32_t>(list->size()));
        for (const std::string& s : *list) w.Str(s);
    }
    return w.Take();
}

// False means the bytes are malformed. A well-formed report of a failed compile returns true with
// a null shader and its text in errors. The shader is handed over only after the last check, so a
// half-read one never gets out.
bool DeserializeCompileResult(const std::string& bytes, std::shared_ptr<const CompiledShader>* out,
                              std::string* errors) {
    Reader r(bytes);
    std::uint32_t present = 0;
    if (!r.Str(errors) || !r.U32(&present)) return false;
    if (!present) {
        out->reset();
        return r.AtEnd();
    }
    auto shader = std::make_shared<CompiledShader>();
    std::uint32_t stage = 0, count = 0, flag = 0;
    if (!r.U32(&stage) || stage > 1) return false;
    shader->stage = static_cast<ShaderStage>(stage);
    if (!r.Str(&shader->glsl) || !r.Str(&shader->blockName) || !r.U32(&shader->blockSize)) return false;
    if (!r.Count(&count)) return false;
    shader->uniforms.resize(count);
    for (UniformField& u : shader->uniforms) {
        std::uint32_t base = 0;
        // 3 is Bool, the last Base; a larger number would name no enumerator.
        if (!r.Str(&u.name) || !r.U32(&base) || base > 3) return false;
        u.base = static_cast<UniformField::Base>(base);
        for (unsigned* v : {&u.vectorSize, &u.columns, &u.elements, &u.offset, &u.arrayStride, &u.matrixStride})
            if (!r.U32(v)) return false;
        if (!r.U32(&flag)) return false;
        u.rowMajor = flag != 0;
    }
    if (!r.Count(&count)) return false;
    shader->samplers.resize(count);
    for (SamplerBinding& s : shader->samplers) {
        std::uint32_t dim = 0;
        if (!r.Str(&s.name) || !r.Str(&s.glslName) || !r.U32(&dim) || dim > 3) return false;
        s.dim = static_cast<SamplerBinding::Dim>(dim);
    }
    for (auto* list : {&shader->inputs, &shader->outputs}) {
        if (!r.Count(&count)) return false;
        list->resize(count);
        for (std::string& s : *list)
            if (!r.Str(&s)) return false;
    }
    if (!r.AtEnd()) return false;
    *out = std::move(shader);
    return true;
}

std::shared_ptr<const CompiledShader> CompileHlslIsolated(const std::string& hlsl, const std::string& entry,
                                                          ShaderStage stage, std::string* errors) {
    std::optional<std::vector<BYTE>> result;
    // With no result, asking again whether the helper runs tells two cases apart. If it still
    // runs, this one compile failed and is not repeated; if it has gone, the fork below takes
    // over.
    if (IsolatedHelperRunning()) result = CompileInHelper(hlsl, entry, stage);
    // Without the helper (or once it has gone) each compile forks this process.
    if (!result && !IsolatedHelperRunning()) {
        WarmCompiler();
        // The lambda runs in the child on its copy of this memory, so the captured references are
        // valid there, but only the returned bytes come back.
        result = RunIsolated(
            [&] {
                std::string err;
                const auto shader = CompileHlslUncached(hlsl, entry, stage, &err);
                const std::string bytes = SerializeCompileResult(shader.get(), err);
                return std::vector<BYTE>(bytes.begin(), bytes.end());
            },
            kMaxResultBytes, kCompileTimeoutMs);
    }
    std::shared_ptr<const CompiledShader> shader;
    std::string err;
    if (!result || !DeserializeCompileResult(std::string(result->begin(), result->end()), &shader, &err)) {
        if (errors) *errors = "the shader compiler failed on entry point '" + entry + "'";
        return nullptr;
    }
    // Text that comes with a usable shader is dropped, so errors is left untouched on success.
    if (!shader && errors) *errors = err;
    return shader;
}

}  // namespace orv::fx
