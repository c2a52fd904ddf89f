/*
 * Turns one HLSL entry point into GLSL 330 text plus a description of its inputs, outputs,
 * constant block and samplers. The public call looks in a process-wide cache and on a miss hands
 * the job to the isolated compiler; the uncached call runs the phases directly. glslang produces
 * SPIR-V, SPIRV-Cross objects are renamed in place, and only then is GLSL generated, so the new
 * names appear in the text. A StageInterface filled by the two renaming phases carries what the
 * last phase needs to write a new main. Semantics are normalised first, since attribute lookup and
 * the names that link both stages depend on them.
 */
#include "platform/d3dx/effect/hlsl_compiler.h"
#include "platform/d3dx/effect/hlsl_isolated.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_cross_c.h>

#include "platform/d3d9/shader_interface.h"

#include <cctype>
#include <map>
#include <mutex>
#include <sstream>
#include <tuple>

namespace orv::fx {

namespace {

// One lock for the whole process. Compile takes it before initialising glslang and holds it until
// it returns, so direct compiles run one at a time.
std::mutex& CompileMutex() {
    static std::mutex m;
    return m;
}

// InitializeProcess has to run before a TShader is used, and once is enough; call_once also makes
// a second caller wait until the first has finished.
void EnsureGlslang() {
    static std::once_flag once;
    std::call_once(once, [] { glslang::InitializeProcess(); });
}

// Owns the SPIRV-Cross context, and with it the parsed IR, compiler, resource lists and generated
// text obtained through it. None of those pointers may be used after this object is gone. The
// error callback keeps `this`, so copying is deleted: a copy would destroy the context twice and
// leave the callback pointing at the old object.
struct SpvcContext {
    spvc_context ctx = nullptr;
    std::string error;
    SpvcContext() {
        spvc_context_create(&ctx);
        // Messages are appended, so several reports from one compile end up in the same string,
        // which Compile adds to its failure text.
        spvc_context_set_error_callback(
            ctx, [](void* user, const char* msg) { static_cast<SpvcContext*>(user)->error += msg; }, this);
    }
    ~SpvcContext() { spvc_context_destroy(ctx); }
    SpvcContext(const SpvcContext&) = delete;
    SpvcContext& operator=(const SpvcContext&) = delete;
};

// Builds the GLSL type name from base type and vector size, and returns the size through vecSize.
// Three signed ints give "ivec3", a lone unsigned gives "uint", and base types outside the three
// cases count as float. The wrapper main uses the result as a constructor, as in "vec2(...)".
std::string GlslTypeOf(spvc_compiler comp, spvc_type_id typeId, unsigned* vecSize) {
    spvc_type t = spvc_compiler_get_type_handle(comp, typeId);
    unsigned n = spvc_type_get_vector_size(t);
    *vecSize = n;
    const char* prefix = "";
    switch (spvc_type_get_basetype(t)) {
        case SPVC_BASETYPE_INT32: prefix = "i"; break;
        case SPVC_BASETYPE_UINT32: prefix = "u"; break;
        case SPVC_BASETYPE_BOOLEAN: prefix = "b"; break;
        default: break;
    }
    if (n == 1) return std::string(*prefix == 'i' ? "int" : *prefix == 'u' ? "uint" : *prefix == 'b' ? "bool" : "float");
    return std::string(prefix) + "vec" + std::to_string(n);
}

// Widens a value of n components to the vec4 that travels between stages.
std::string Widen(const std::string& v, unsigned n) {
    // Missing components become 0 and w becomes 1, so a float2 (x, y) arrives as (x, y, 0, 1) and
    // a float3 position gets w = 1. The inner casts also convert integer and bool values to float.
    switch (n) {
        case 1: return "vec4(float(" + v + "), 0.0, 0.0, 1.0)";
        case 2: return "vec4(vec2(" + v + "), 0.0, 1.0)";
        case 3: return "vec4(vec3(" + v + "), 1.0)";
        default: return "vec4(" + v + ")";
    }
}

// Flattens a struct into leaf fields with absolute byte offsets, calling itself for nested structs
// with a longer name prefix and a larger base. For an array "lights" at offset 64 with stride 32,
// element 1 starts at 64 + 32 = 96, so its member "pos" at offset 16 is stored as "lights[1].pos"
// at 112. Arrays of plain values stay one field with elements and arrayStride set. The loops stop
// at 4096 fields in total and 256 elements per struct array.
void ReflectBlock(spvc_compiler comp, spvc_type_id structId, const std::string& prefix, unsigned base,
                  std::vector<UniformField>& out) {
    spvc_type st = spvc_compiler_get_type_handle(comp, structId);
    unsigned count = spvc_type_get_num_member_types(st);
    for (unsigned i = 0; i < count && out.size() < 4096; ++i) {
        spvc_type_id mid = spvc_type_get_member_type(st, i);
        spvc_type mt = spvc_compiler_get_type_handle(comp, mid);
        const char* mname = spvc_compiler_get_member_name(comp, structId, i);
        std::string name = prefix + (mname ? mname : "");
        unsigned offset = 0;
        spvc_compiler_type_struct_member_offset(comp, st, i, &offset);
        unsigned elements = 0;
        unsigned arrayStride = 0;
        if (spvc_type_get_num_array_dimensions(mt) > 0) {
            elements = spvc_type_get_array_dimension(mt, 0);
            spvc_compiler_type_struct_member_array_stride(comp, st, i, &arrayStride);
        }
        if (spvc_type_get_basetype(mt) == SPVC_BASETYPE_STRUCT) {
            // For an array member the type id names the array; the base type id names the struct
            // itself, which is the id that holds the member names the recursive call asks for.
            spvc_type_id inner = spvc_type_get_base_type_id(mt);
            if (elements == 0) {
                ReflectBlock(comp, inner, name + ".", base + offset, out);
            } else {
                for (unsigned e = 0; e < elements && e < 256; ++e)
                    ReflectBlock(comp, inner, name + "[" + std::to_string(e) + "].", base + offset + e * arrayStride,
                                 out);
            }
            continue;
        }
        UniformField f;
        f.name = name;
        switch (spvc_type_get_basetype(mt)) {
            case SPVC_BASETYPE_INT32: f.base = UniformField::Base::Int; break;
            case SPVC_BASETYPE_UINT32: f.base = UniformField::Base::UInt; break;
            case SPVC_BASETYPE_BOOLEAN: f.base = UniformField::Base::Bool; break;
            default: f.base = UniformField::Base::Float; break;
        }
        f.vectorSize = spvc_type_get_vector_size(mt);
        f.columns = spvc_type_get_columns(mt);
        f.elements = elements;
        f.offset = base + offset;
        f.arrayStride = arrayStride;
        // Vectors and scalars have no matrix layout, so stride and row order are queried for
        // matrices alone and otherwise keep the defaults of UniformField.
        if (f.columns > 1) {
            spvc_compiler_type_struct_member_matrix_stride(comp, st, i, &f.matrixStride);
            f.rowMajor = spvc_compiler_has_member_decoration(comp, structId, i, SpvDecorationRowMajor);
        }
        out.push_back(std::move(f));
    }
}

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
    std::size_t p = 0;
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // string is not matched again. `from` must not be empty, or find would succeed forever.
    while ((p = s.find(from, p)) != std::string::npos) {
        s.replace(p, from.size(), to);
        p += to.size();
    }
    return s;
}

// Turns `[layout(...)] [qual] in|out TYPE NAME;` into a plain global `TYPE NAME;`.
std::string MakeGlobal(std::string glsl, const std::string& name, const char* storage) {
    std::istringstream in(glsl);
    std::string line, out;
    // The leading space makes the name match as a whole word at the end of a line. "flat in ivec2
    // fxv_TEXCOORD1;" becomes "ivec2 fxv_TEXCOORD1;", losing its qualifiers too, while a statement
    // that ends in the same name but has no storage keyword is kept as it is. This is needed
    // because GLSL forbids writing to an `in` variable, and the wrapper main must assign it.
    std::string tail = " " + name + ";";
    while (std::getline(in, line)) {
        if (line.size() > tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
            std::string key = std::string(storage) + " ";
            std::size_t p = line.find(key);
            if (p != std::string::npos) line = line.substr(p + key.size());
        }
        out += line;
        out += '\n';
    }
    return out;
}

// One stage variable as the wrapper sees it, for example semantic "TEXCOORD0", name
// "fxv_TEXCOORD0", type "vec2", size 2. The vertex position is stored this way as well, under the
// name "fx_Position".
struct Varying {
    std::string semantic;
    std::string name;
    std::string type;
    unsigned size = 4;
};

// What the renaming phases learn about the stage's inputs and outputs, for the wrapper `main`.
struct StageInterface {
    std::vector<Varying> inputs, outputs;   // pixel inputs and vertex outputs that travel between stages
    bool vpos = false, vface = false;       // pixel inputs the device computes
    std::string vposType, vfaceType;
    bool hasTarget0 = false;
    unsigned target0Size = 4;               // components of COLOR0, which the alpha test reads
};

// Phase 1: HLSL to SPIR-V through glslang. Empty with the message in *error on failure.
std::vector<unsigned> HlslToSpirv(const std::string& hlsl, const std::string& entry, ShaderStage stage,
                                  std::string* error) {
    const EShLanguage lang = stage == ShaderStage::Vertex ? EShLangVertex : EShLangFragment;
    // The shader is declared ahead of the program, so it is destroyed after it; TProgram keeps a
    // pointer to the shader added to it. The source is passed by pointer too, so `hlsl` must stay
    // alive through the parse.
    glslang::TShader sh(lang);
    const char* src = hlsl.c_str();
    const int len = static_cast<int>(hlsl.size());
    const char* name = "effect";
    sh.setStringsWithLengthsAndNames(&src, &len, &name, 1);
    sh.setEntryPoint(entry.c_str());
    sh.setEnvInput(glslang::EShSourceHlsl, lang, glslang::EShClientVulkan, 100);
    sh.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    sh.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    // Makes glslang store the HLSL semantic of stage variables as a decoration in the SPIR-V.
    // RenameInputs and RenameOutputs read it back; without it they would see empty semantics and
    // reject the shader.
    sh.setEnvTargetHlslFunctionality1();
    // Vulkan rules demand numbers that effect source normally leaves out. These two settings let
    // mapIO, called after linking, assign them; later phases replace or remove those that must not
    // reach the GLSL.
    sh.setAutoMapBindings(true);
    sh.setAutoMapLocations(true);
    const EShMessages msgs =
        EShMessages(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl | EShMsgHlslDX9Compatible);
    std::vector<unsigned> spirv;
    if (!sh.parse(GetDefaultResources(), 100, false, msgs)) {
        *error = sh.getInfoLog();
        return spirv;
    }
    glslang::TProgram prog;
    prog.addShader(&sh);
    if (!prog.link(msgs) || !prog.mapIO()) {
        *error = prog.getInfoLog();
        return spirv;
    }
    glslang::TIntermediate* inter = prog.getIntermediate(lang);
    if (!inter) {
        *error = "no code generated for " + entry;
        return spirv;
    }
    glslang::SpvOptions so;
    so.disableOptimizer = false;
    so.validate = true;
    spv::SpvBuildLogger log;
    glslang::GlslangToSpv(*inter, spirv, &log, &so);
    const std::string spvMessages = log.getAllMessages();
    // The validator reports through the logger and may leave a filled vector behind. Callers test
    // for emptiness alone, so the vector is cleared when the log mentions an error.
    if (spirv.empty() || spvMessages.find("error") != std::string::npos) {
        *error = "invalid SPIR-V for " + entry + ": " + spvMessages;
        spirv.clear();
    }
    return spirv;
}

// Phase 2: the stage inputs get the names and locations the device binds (fxa_ attributes,
// fxv_ varyings, the device's VPOS and VFACE). An error message, or empty.
std::string RenameInputs(spvc_compiler comp, spvc_resources res, ShaderStage stage, CompiledShader* out,
                         StageInterface* io) {
    const spvc_reflected_resource* list = nullptr;
    size_t n = 0;
    spvc_resources_get_resource_list_for_type(res, SPVC_RESOURCE_TYPE_STAGE_INPUT, &list, &n);
    for (size_t i = 0; i < n; ++i) {
        const char* s = spvc_compiler_get_decoration_string(comp, list[i].id, SpvDecorationUserSemantic);
        std::string sem = NormalizeSemantic(s ? s : "");
        unsigned size = 4;
        std::string type = GlslTypeOf(comp, list[i].type_id, &size);
        if (stage == ShaderStage::Vertex) {
            int loc = AttributeLocation(sem);
            if (loc < 0) return "vertex input semantic '" + sem + "' has no attribute";
            spvc_compiler_set_name(comp, list[i].id, ("fxa_" + sem).c_str());
            // GLSL 330 accepts explicit locations on vertex inputs, so the attribute slot is fixed
            // here and overrides the one glslang assigned.
            spvc_compiler_set_decoration(comp, list[i].id, SpvDecorationLocation, static_cast<unsigned>(loc));
            out->inputs.push_back(sem);
        } else if (sem == "FX_VPOS0") {
            io->vpos = true;
            io->vposType = type;
            spvc_compiler_set_name(comp, list[i].id, "fx_VPOS");
            spvc_compiler_unset_decoration(comp, list[i].id, SpvDecorationLocation);
        } else if (sem == "FX_VFACE0") {
            io->vface = true;
            io->vfaceType = type;
            spvc_compiler_set_name(comp, list[i].id, "fx_VFACE");
            spvc_compiler_unset_decoration(comp, list[i].id, SpvDecorationLocation);
        } else {
            if (sem.empty()) return "pixel shader input without a semantic";
            // Varyings are joined between the stages by name, not by number, so the location is
            // dropped and the name is derived from the semantic alone.
            spvc_compiler_set_name(comp, list[i].id, ("fxv_" + sem).c_str());
            spvc_compiler_unset_decoration(comp, list[i].id, SpvDecorationLocation);
            io->inputs.push_back({sem, "fxv_" + sem, type, size});
            out->inputs.push_back(sem);
        }
    }
    return {};
}

// Phase 3: the stage outputs: the vertex position and varyings, the pixel colour targets.
std::string RenameOutputs(spvc_compiler comp, spvc_resources res, ShaderStage stage, CompiledShader* out,
                          StageInterface* io) {
    const spvc_reflected_resource* list = nullptr;
    size_t n = 0;
    spvc_resources_get_resource_list_for_type(res, SPVC_RESOURCE_TYPE_STAGE_OUTPUT, &list, &n);
    for (size_t i = 0; i < n; ++i) {
        const char* s = spvc_compiler_get_decoration_string(comp, list[i].id, SpvDecorationUserSemantic);
        std::string sem = NormalizeSemantic(s ? s : "");
        unsigned size = 4;
        std::string type = GlslTypeOf(comp, list[i].type_id, &size);
        if (stage == ShaderStage::Vertex) {
            // Position goes to the wrapper through io but is left out of out->outputs, which for a
            // vertex shader lists just the semantics handed on as varyings.
            if (sem == "POSITION0") {
                spvc_compiler_set_name(comp, list[i].id, "fx_Position");
                spvc_compiler_unset_decoration(comp, list[i].id, SpvDecorationLocation);
                io->outputs.push_back({sem, "fx_Position", type, size});
                continue;
            }
            if (sem.empty()) return "vertex shader output without a semantic";
            spvc_compiler_set_name(comp, list[i].id, ("fxv_" + sem).c_str());
            spvc_compiler_unset_decoration(comp, list[i].id, SpvDecorationLocation);
            io->outputs.push_back({sem, "fxv_" + sem, type, size});
            out->outputs.push_back(sem);
        } else {
            unsigned target = 0;
            // NormalizeSemantic guarantees a trailing digit, so index 5 exists: "COLOR2" gives '2'
            // - '0' = 2. A character below '0' wraps to a huge unsigned value and, like one above
            // '3', is refused by the range check below.
            if (sem.rfind("COLOR", 0) == 0) target = static_cast<unsigned>(sem[5] - '0');
            else return "pixel shader output semantic '" + sem + "' is not a colour";
            if (target > 3) return "pixel shader output " + sem + " is out of range";
            spvc_compiler_set_name(comp, list[i].id, ("fx_Target" + std::to_string(target)).c_str());
            spvc_compiler_set_decoration(comp, list[i].id, SpvDecorationLocation, target);
            if (target == 0) {
                io->hasTarget0 = true;
                io->target0Size = size;
            }
            out->outputs.push_back(sem);
        }
    }
    return {};
}

// Phase 4: the one constant block, named per stage, with its fields' offsets.
std::string ReflectConstants(spvc_compiler comp, spvc_resources res, ShaderStage stage, CompiledShader* out) {
    const char* blockType = stage == ShaderStage::Vertex ? "fx_VSGlobals" : "fx_PSGlobals";
    const char* blockVar = stage == ShaderStage::Vertex ? "fx_vs" : "fx_ps";
    const spvc_reflected_resource* list = nullptr;
    size_t n = 0;
    spvc_resources_get_resource_list_for_type(res, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &n);
    // Several buffers cannot be described by the single blockName and blockSize. With no buffer at
    // all the function succeeds and leaves the block fields untouched.
    if (n > 1) return "more than one constant buffer";
    if (n == 1) {
        spvc_compiler_set_name(comp, list[0].base_type_id, blockType);
        spvc_compiler_set_name(comp, list[0].id, blockVar);
        // Binding and set numbers belong to Vulkan. Without them the block is identified in the
        // GLSL by its name, which differs per stage so that both blocks can exist in one linked
        // program.
        spvc_compiler_unset_decoration(comp, list[0].id, SpvDecorationBinding);
        spvc_compiler_unset_decoration(comp, list[0].id, SpvDecorationDescriptorSet);
        out->blockName = blockType;
        size_t sz = 0;
        spvc_compiler_get_declared_struct_size(comp, spvc_compiler_get_type_handle(comp, list[0].base_type_id), &sz);
        out->blockSize = static_cast<unsigned>(sz);
        ReflectBlock(comp, list[0].base_type_id, "", 0, out->uniforms);
    }
    return {};
}

// Phase 5: samplers named fxs_; DX9 samplers are combined already, D3D10 pairs are combined here.
void BindSamplers(spvc_compiler comp, spvc_resources res, CompiledShader* out) {
    const spvc_reflected_resource* list = nullptr;
    size_t n = 0;
    spvc_resources_get_resource_list_for_type(res, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, &list, &n);
    for (size_t i = 0; i < n; ++i) {
        SamplerBinding b;
        // The source name is kept for matching against effect parameters, while the GLSL name
        // carries the prefix: "Diffuse" becomes "fxs_Diffuse".
        b.name = list[i].name ? list[i].name : "";
        b.glslName = "fxs_" + b.name;
        spvc_type t = spvc_compiler_get_type_handle(comp, list[i].type_id);
        switch (spvc_type_get_image_dimension(t)) {
            case SpvDim1D: b.dim = SamplerBinding::Dim::D1; break;
            case SpvDim3D: b.dim = SamplerBinding::Dim::D3; break;
            case SpvDimCube: b.dim = SamplerBinding::Dim::Cube; break;
            default: b.dim = SamplerBinding::Dim::D2; break;
        }
        spvc_compiler_set_name(comp, list[i].id, b.glslName.c_str());
        spvc_compiler_unset_decoration(comp, list[i].id, SpvDecorationBinding);
        spvc_compiler_unset_decoration(comp, list[i].id, SpvDecorationDescriptorSet);
        out->samplers.push_back(std::move(b));
    }
    // Pairs exist here only because Compile built them before asking for the resources. Texture
    // "Wood" read through sampler "Linear" becomes "fxs_Wood_Linear", with name set to "Linear";
    // using both names keeps one sampler on two textures apart.
    const spvc_combined_image_sampler* cis = nullptr;
    spvc_compiler_get_combined_image_samplers(comp, &cis, &n);
    for (size_t i = 0; i < n; ++i) {
        const char* img = spvc_compiler_get_name(comp, cis[i].image_id);
        const char* smp = spvc_compiler_get_name(comp, cis[i].sampler_id);
        SamplerBinding b;
        b.name = std::string(smp ? smp : "");
        b.glslName = std::string("fxs_") + (img ? img : "") + "_" + b.name;
        spvc_compiler_set_name(comp, cis[i].combined_id, b.glslName.c_str());
        spvc_compiler_unset_decoration(comp, cis[i].combined_id, SpvDecorationBinding);
        out->samplers.push_back(std::move(b));
    }
}

// Phase 6: the device's prelude after the version line, the shader's main renamed, and a new
// main that feeds it the device's inputs and hands its outputs on (position through the clip
// fix-up, varyings widened to vec4, COLOR0 through the alpha test). False when SPIRV-Cross
// wrote something other than GLSL 330.
bool WrapMain(const char* crossGlsl, ShaderStage stage, const StageInterface& io, std::string* result) {
    // The original main becomes an ordinary function, so the new main can set its inputs before
    // the call and treat its outputs afterwards.
    std::string glsl = ReplaceAll(crossGlsl, "void main()", "void fx_main()");
    const std::string version = "#version 330\n";
    if (glsl.rfind(version, 0) != 0) return false;
    // GLSL wants the version directive ahead of other code, so the old line is cut off, a
    // core-profile one is written, and the prelude goes between it and the shader.
    glsl = "#version 330 core\n" +
           std::string(stage == ShaderStage::Vertex ? d3d9::kVertexPrelude : d3d9::kPixelPrelude) +
           glsl.substr(version.size());
    std::string wrap = "\nvoid main()\n{\n";
    if (stage == ShaderStage::Vertex) {
        std::string decl;
        for (const Varying& v : io.outputs) {
            glsl = MakeGlobal(glsl, v.name, "out");
            if (v.name == "fx_Position") continue;
            // Both stages declare "fxo_" plus the semantic as vec4, so a vertex shader that writes
            // float2 still links with a pixel shader that reads float4. Declarations are appended
            // after the shader's text but before the wrapper that uses them.
            decl += "out vec4 fxo_" + v.semantic + ";\n";
        }
        wrap += "    fx_main();\n";
        bool position = false;
        for (const Varying& v : io.outputs) {
            if (v.name == "fx_Position") {
                wrap += "    gl_Position = orv_ToGLClip(" + Widen(v.name, v.size) + ");\n";
                position = true;
            } else {
                wrap += "    fxo_" + v.semantic + " = " + Widen(v.name, v.size) + ";\n";
            }
        }
        // An `out float4 : POSITION` parameter was mapped to gl_Position by glslang itself.
        if (!position) wrap += "    gl_Position = orv_ToGLClip(gl_Position);\n";
        glsl += decl;
    } else {
        std::string decl;
        for (const Varying& v : io.inputs) {
            glsl = MakeGlobal(glsl, v.name, "in");
            decl += "in vec4 fxo_" + v.semantic + ";\n";
            // The constructor cuts the vec4 back to the declared type: "vec2(fxo_TEXCOORD0)" takes
            // x and y. This has to happen before fx_main runs, as the shader reads the plain
            // global.
            wrap += "    " + v.name + " = " + v.type + "(fxo_" + v.semantic + ");\n";
        }
        if (io.vpos) {
            glsl = MakeGlobal(glsl, "fx_VPOS", "in");
            // Padding to vec4 lets the same expression serve a VPOS declared with one to four
            // components, since a GLSL constructor ignores surplus ones.
            wrap += "    fx_VPOS = " + io.vposType + "(vec4(orv_VPos(), 0.0, 0.0));\n";
        }
        if (io.vface) {
            glsl = MakeGlobal(glsl, "fx_VFACE", "in");
            wrap += "    fx_VFACE = " + io.vfaceType + "(orv_VFace());\n";
        }
        wrap += "    fx_main();\n";
        // Runs after fx_main because it reads the finished colour. Four components give their
        // alpha, a single one is itself the tested value, and two or three have no alpha and count
        // as 1.0. Without COLOR0 there is nothing to test.
        if (io.hasTarget0)
            wrap += std::string("    orv_AlphaTest(") +
                    (io.target0Size == 4 ? "fx_Target0.a" : io.target0Size == 1 ? "float(fx_Target0)" : "1.0") +
                    ");\n";
        glsl += decl;
    }
    wrap += "}\n";
    *result = glsl + wrap;
    return true;
}

// The phases in order: SPIR-V, then in SPIRV-Cross the renaming of inputs, outputs, constants
// and samplers, GLSL 330 out, and the wrapper main.
std::shared_ptr<const CompiledShader> Compile(const std::string& hlsl, const std::string& entry, ShaderStage stage,
                                              std::string* errors) {
    std::lock_guard<std::mutex> lock(CompileMutex());
    EnsureGlslang();
    // Prefixes the message with stage and entry point and returns null, so a failing phase ends
    // Compile in one statement. The `errors` pointer may be null.
    auto fail = [&](const std::string& what) -> std::shared_ptr<const CompiledShader> {
        if (errors)
            *errors = std::string(stage == ShaderStage::Vertex ? "vertex" : "pixel") + " shader " + entry + ":\n" + what;
        return nullptr;
    };
    std::string error;
    const std::vector<unsigned> spirv = HlslToSpirv(hlsl, entry, stage, &error);
    if (spirv.empty()) return fail(error);

    SpvcContext cx;
    spvc_parsed_ir ir = nullptr;
    spvc_compiler comp = nullptr;
    if (spvc_context_parse_spirv(cx.ctx, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS ||
        spvc_context_create_compiler(cx.ctx, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &comp) !=
            SPVC_SUCCESS)
        return fail("SPIR-V cross-compilation failed: " + cx.error);
    // Must come before compilation and before BindSamplers, which reads the list of pairs this
    // call creates for separate textures and samplers.
    spvc_compiler_build_combined_image_samplers(comp);
    spvc_resources res = nullptr;
    spvc_compiler_create_shader_resources(comp, &res);

    auto out = std::make_shared<CompiledShader>();
    out->stage = stage;
    StageInterface io;
    if (!(error = RenameInputs(comp, res, stage, out.get(), &io)).empty()) return fail(error);
    if (!(error = RenameOutputs(comp, res, stage, out.get(), &io)).empty()) return fail(error);
    if (!(error = ReflectConstants(comp, res, stage, out.get())).empty()) return fail(error);
    BindSamplers(comp, res, out.get());

    spvc_compiler_options opts = nullptr;
    spvc_compiler_create_compiler_options(comp, &opts);
    // The version has to agree with the "#version 330" line WrapMain looks for. Desktop output and
    // no 420pack extension keep an "es" suffix or an extension's binding syntax out of the text.
    spvc_compiler_options_set_uint(opts, SPVC_COMPILER_OPTION_GLSL_VERSION, 330);
    spvc_compiler_options_set_bool(opts, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    spvc_compiler_options_set_bool(opts, SPVC_COMPILER_OPTION_GLSL_ENABLE_420PACK_EXTENSION, SPVC_FALSE);
    spvc_compiler_install_compiler_options(comp, opts);
    const char* glslOut = nullptr;
    if (spvc_compiler_compile(comp, &glslOut) != SPVC_SUCCESS || !glslOut)
        return fail("SPIR-V cross-compilation failed: " + cx.error);
    // glslOut belongs to the context, which dies when this function returns, so WrapMain copies
    // the text into the result.
    if (!WrapMain(glslOut, stage, io, &out->glsl)) return fail("unexpected GLSL from SPIRV-Cross");
    return out;
}

}  // namespace

// Brings spellings of a semantic to one form: "texcoord" becomes "TEXCOORD0", "SV_Target1" becomes
// "COLOR1" and "SV_Position" becomes "POSITION0". The digit is added last, after the renames, so a
// renamed semantic without an index gets its 0 too. An empty string stays empty, which lets
// callers detect a missing semantic.
std::string NormalizeSemantic(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (s.empty()) return s;
    if (s == "SV_POSITION") s = "POSITION";
    if (s.rfind("SV_TARGET", 0) == 0) s = "COLOR" + s.substr(9);
    if (s == "POSITIONT") s = "POSITION";
    if (!std::isdigit(static_cast<unsigned char>(s.back()))) s += '0';
    return s;
}

// Expects a semantic already normalised, since the table holds upper-case names with an index.
// Unknown ones give -1, which RenameInputs turns into a compile error.
int AttributeLocation(const std::string& sem) {
    using namespace d3d9;
    static const std::map<std::string, int> table = {
        {"POSITION0", kAttribPosition}, {"NORMAL0", kAttribNormal},           {"COLOR0", kAttribColor0},
        {"COLOR1", kAttribColor1},      {"TANGENT0", kAttribTangent},         {"BINORMAL0", kAttribBinormal},
        {"BLENDWEIGHT0", kAttribBlendWeight}, {"BLENDINDICES0", kAttribBlendIndices},
        {"TEXCOORD0", kAttribTexCoord(0)}, {"TEXCOORD1", kAttribTexCoord(1)}, {"TEXCOORD2", kAttribTexCoord(2)},
        {"TEXCOORD3", kAttribTexCoord(3)}, {"TEXCOORD4", kAttribTexCoord(4)}, {"TEXCOORD5", kAttribTexCoord(5)},
        {"TEXCOORD6", kAttribTexCoord(6)}, {"TEXCOORD7", kAttribTexCoord(7)}};
    auto it = table.find(sem);
    return it == table.end() ? -1 : it->second;
}

// Compiles in the calling process on each call, without looking in the cache or adding to it.
std::shared_ptr<const CompiledShader> CompileHlslUncached(const std::string& hlsl, const std::string& entry,
                                                          ShaderStage stage, std::string* errors) {
    return Compile(hlsl, entry, stage, errors);
}

std::shared_ptr<const CompiledShader> CompileHlsl(const std::string& hlsl, const std::string& entry,
                                                  ShaderStage stage, std::string* errors) {
    // Failures are stored as well, with a null shader and their message, so a broken shader is not
    // compiled again and later callers still receive the error text.
    struct Entry {
        std::shared_ptr<const CompiledShader> shader;
        std::string errors;
    };
    static std::mutex m;
    static std::map<std::tuple<std::string, std::string, int>, Entry> cache;
    // The full source text is part of the key, so a changed effect never matches an old entry.
    auto key = std::make_tuple(hlsl, entry, static_cast<int>(stage));
    {
        // The lock covers the lookup alone and is released before the slow compile, so hits on
        // other shaders need not wait for it.
        std::lock_guard<std::mutex> lock(m);
        auto it = cache.find(key);
        if (it != cache.end()) {
            if (!it->second.shader && errors) *errors = it->second.errors;
            return it->second.shader;
        }
    }
    std::string err;
    // Effects come from scene files: compile where a crash of glslang cannot reach us.
    auto shader = CompileHlslIsolated(hlsl, entry, stage, &err);
    if (!shader && errors) *errors = err;
    // Two threads that miss on the same key may both compile. emplace keeps the entry that arrived
    // first, and each thread returns the result it made itself.
    std::lock_guard<std::mutex> lock(m);
    cache.emplace(std::move(key), Entry{shader, err});
    return shader;
}

}  // namespace orv::fx
