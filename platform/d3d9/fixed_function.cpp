/*
 * Turns the fixed-function part of a Direct3D 9 device state into GLSL 3.30 source. The key
 * builders first reduce the state to small keys and refuse, with a reason, what the generator
 * cannot express; the source writers then work from a key alone and do not check it again. Vertex
 * and pixel shader meet in the fxo_ varyings, which carry two colours and one coordinate per
 * stage, and the pixel shader passes a running colour, cur, from stage to stage. Matrices, light
 * colours and bump factors stay uniforms, so changing them needs no new source.
 */
#include "platform/d3d9/fixed_function.h"

#include <cstdio>

#include "platform/d3d9/fvf_layout.h"
#include "platform/d3d9/shader_interface.h"

namespace orv::d3d9 {
namespace {

// Indexed by the operation number less one, so the order must follow D3DTOPS: D3DTOP_DISABLE is 1
// and D3DTOP_LERP is 26. Numbers outside that range give null, and OpText prints them as plain
// numbers.
const char* OpName(DWORD op) {
    static const char* const names[] = {
        "DISABLE", "SELECTARG1", "SELECTARG2", "MODULATE", "MODULATE2X", "MODULATE4X", "ADD", "ADDSIGNED",
        "ADDSIGNED2X", "SUBTRACT", "ADDSMOOTH", "BLENDDIFFUSEALPHA", "BLENDTEXTUREALPHA", "BLENDFACTORALPHA",
        "BLENDTEXTUREALPHAPM", "BLENDCURRENTALPHA", "PREMODULATE", "MODULATEALPHA_ADDCOLOR", "MODULATECOLOR_ADDALPHA",
        "MODULATEINVALPHA_ADDCOLOR", "MODULATEINVCOLOR_ADDALPHA", "BUMPENVMAP", "BUMPENVMAPLUMINANCE", "DOTPRODUCT3",
        "MULTIPLYADD", "LERP"};
    return op >= 1 && op <= 26 ? names[op - 1] : nullptr;
}

// Must stay in step with the cases of OpExpr: an operation accepted here but not written there
// would come out as a constant zero. Bump operations are kept apart because they are valid for
// colour and not for alpha.
bool OpBuilt(DWORD op) {
    return op == D3DTOP_SELECTARG1 || op == D3DTOP_SELECTARG2 || op == D3DTOP_MODULATE || op == D3DTOP_ADD;
}

bool IsBumpOp(DWORD op) { return op == D3DTOP_BUMPENVMAP || op == D3DTOP_BUMPENVMAPLUMINANCE; }

// Refuses modifier bits it does not know and sources such as D3DTA_TEMP and D3DTA_CONSTANT. What
// passes fits in the key's 8-bit fields: texture with complement, for example, is 0x12.
bool ArgBuilt(DWORD arg) {
    const DWORD a = arg & D3DTA_SELECTMASK;
    if ((arg & ~(D3DTA_SELECTMASK | D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE)) != 0) return false;
    return a == D3DTA_DIFFUSE || a == D3DTA_CURRENT || a == D3DTA_TEXTURE || a == D3DTA_TFACTOR || a == D3DTA_SPECULAR;
}

std::string OpText(DWORD op) {
    const char* n = OpName(op);
    return n ? std::string("D3DTOP_") + n : "operation " + std::to_string(op);
}

std::string Hex(DWORD v) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", unsigned(v));
    return text;
}

// Answers true for both arguments of D3DTOP_DISABLE as well, so callers test for a disabled alpha
// operation first.
bool UsesArg(DWORD op, int which) {
    if (IsBumpOp(op)) return false;   // reads its own texture only
    if (op == D3DTOP_SELECTARG1) return which == 1;
    if (op == D3DTOP_SELECTARG2) return which == 2;
    return true;
}

// Returns 0 for the material, 1 for the first vertex colour and 2 for the second, the codes that
// VertexSource reads back. A state that names a colour the vertices lack falls back to the
// material: D3DMCS_COLOR2 without a specular colour gives 0.
std::uint8_t MaterialSource(const DeviceState& s, D3DRENDERSTATETYPE rs, bool diffuse, bool specular) {
    if (!s.renderStates[D3DRS_COLORVERTEX]) return 0;
    const DWORD src = s.renderStates[rs];
    if (src == D3DMCS_COLOR1 && diffuse) return 1;
    if (src == D3DMCS_COLOR2 && specular) return 2;
    return 0;
}

}  // namespace

// On false, why holds the reason and the key may be half filled, so it must not be used. The key
// starts from its defaults and instanced is not assigned here, so a caller that wants instancing
// has to set it afterwards.
bool BuildVertexKey(const DeviceState& s, VertexKey* key, std::string* why) {
    *key = VertexKey{};
    const DWORD fvf = s.fvf;
    const FvfLayout layout = DecodeFvf(fvf);
    if (!layout.valid) {
        *why = "FVF 0x" + Hex(fvf) + " (more than 8 texture-coordinate sets or an unknown position type)";
        return false;
    }
    switch (fvf & D3DFVF_POSITION_MASK) {
        case D3DFVF_XYZ: key->position = 0; break;
        case D3DFVF_XYZRHW: key->position = 1; break;
        case D3DFVF_XYZW: key->position = 2; break;
        default: *why = "FVF position type (blend weights or no position)"; return false;
    }
    // A negative offset in the layout means the vertices do not carry that element.
    key->normal = layout.normal >= 0;
    key->diffuse = layout.diffuse >= 0;
    key->specular = layout.specular >= 0;
    key->texCount = std::uint8_t(layout.texCount);
    for (unsigned i = 0; i < layout.texCount; ++i) key->texSize[i] = std::uint8_t(layout.texFloats[i]);
    // Pre-transformed vertices are never lit.
    key->lighting = key->position != 1 && s.renderStates[D3DRS_LIGHTING] != 0;
    if (key->lighting) {
        // Builds one bit per enabled light: lights 0 and 2 give 1 | 4 = 5. Disabled lights are
        // skipped before the type test, so a point light that is switched off does no harm.
        for (unsigned i = 0; i < kMaxLights; ++i) {
            if (!s.lightEnabled[i]) continue;
            if (s.lights[i].Type != D3DLIGHT_DIRECTIONAL) {
                *why = std::string(s.lights[i].Type == D3DLIGHT_SPOT ? "spot" : "point") + " light " +
                       std::to_string(i) + " (enabled lights must be directional)";
                return false;
            }
            key->lights |= std::uint8_t(1u << i);
        }
        key->diffuseSource = MaterialSource(s, D3DRS_DIFFUSEMATERIALSOURCE, key->diffuse, key->specular);
        key->ambientSource = MaterialSource(s, D3DRS_AMBIENTMATERIALSOURCE, key->diffuse, key->specular);
        key->emissiveSource = MaterialSource(s, D3DRS_EMISSIVEMATERIALSOURCE, key->diffuse, key->specular);
        // Without lights these settings cannot change the shader. Leaving them at their defaults
        // lets states that differ just here share one key.
        if (key->lights) {
            key->specularSource = MaterialSource(s, D3DRS_SPECULARMATERIALSOURCE, key->diffuse, key->specular);
            key->specularLight = s.renderStates[D3DRS_SPECULARENABLE] != 0;
            key->localViewer = s.renderStates[D3DRS_LOCALVIEWER] != 0;
            key->normalize = s.renderStates[D3DRS_NORMALIZENORMALS] != 0;
        }
    }
    for (unsigned i = 0; i < kMaxStages; ++i) {
        const DWORD tci = s.stageStates[i][D3DTSS_TEXCOORDINDEX];
        const DWORD ttf = s.stageStates[i][D3DTSS_TEXTURETRANSFORMFLAGS];
        // The low bits of the index choose the vertex's coordinate set and the upper 16 bits the
        // generation mode. 0x20001 thus splits into set 1 and mode 2, the camera-space position.
        key->stageSet[i] = std::uint8_t(tci & 0x7);
        key->stageGen[i] = std::uint8_t(tci >> 16);
        // Keeps the count in the low byte and the projected flag, 0x100, above it. Two coordinates
        // with projection make 0x102, which is why the field needs 16 bits.
        key->stageTransform[i] = std::uint16_t(ttf & 0x1FF);
        // A generation mode that is not supported counts as an error just where the stage's colour
        // operation is on, so leftover settings on disabled stages are tolerated.
        if (key->stageGen[i] != 0 && key->stageGen[i] != (D3DTSS_TCI_CAMERASPACEPOSITION >> 16) &&
            s.stageStates[i][D3DTSS_COLOROP] != D3DTOP_DISABLE) {
            *why = "generated texture coordinates (D3DTSS_TCI mode " + std::to_string(tci >> 16) + ") on stage " +
                   std::to_string(i);
            return false;
        }
        if ((ttf & 0xFF) > 4) {
            *why = "texture transform flags " + std::to_string(ttf) + " on stage " + std::to_string(i);
            return false;
        }
    }
    return true;
}

// Bit i of textured says that stage i has a texture. As in BuildVertexKey, a false result leaves a
// partial key and a reason in why.
bool BuildPixelKey(const DeviceState& s, unsigned textured, PixelKey* key, std::string* why) {
    *key = PixelKey{};
    unsigned n = 0;
    for (; n < kMaxStages; ++n) {
        const auto& ts = s.stageStates[n];
        const DWORD cop = ts[D3DTSS_COLOROP];
        // The first disabled colour operation ends the cascade, so later stages are neither
        // checked nor stored, whatever they contain.
        if (cop == D3DTOP_DISABLE) break;
        DWORD aop = ts[D3DTSS_ALPHAOP];
        const std::string stage = " on stage " + std::to_string(n);
        if (!OpBuilt(cop) && !IsBumpOp(cop)) {
            *why = "colour operation " + OpText(cop) + stage;
            return false;
        }
        if (aop != D3DTOP_DISABLE && !OpBuilt(aop)) {
            *why = "alpha operation " + OpText(aop) + stage;
            return false;
        }
        // Both arrays use the order colour 1, colour 2, alpha 1, alpha 2, and the key fields below
        // rely on it.
        const DWORD args[4] = {ts[D3DTSS_COLORARG1], ts[D3DTSS_COLORARG2], ts[D3DTSS_ALPHAARG1], ts[D3DTSS_ALPHAARG2]};
        const bool used[4] = {UsesArg(cop, 1), UsesArg(cop, 2), aop != D3DTOP_DISABLE && UsesArg(aop, 1),
                              aop != D3DTOP_DISABLE && UsesArg(aop, 2)};
        // Arguments that the operation does not read are not checked, so a stale value in one of
        // them cannot cause a refusal. They are stored as 0 below, which keeps such values from
        // splitting equal shaders into different keys.
        for (int a = 0; a < 4; ++a)
            if (used[a] && !ArgBuilt(args[a])) {
                *why = "texture argument " + std::to_string(args[a]) + stage;
                return false;
            }
        PixelStageKey& k = key->stages[n];
        k.colorOp = std::uint8_t(cop);
        k.colorArg1 = used[0] ? std::uint8_t(args[0]) : 0;
        k.colorArg2 = used[1] ? std::uint8_t(args[1]) : 0;
        k.alphaOp = std::uint8_t(aop);
        k.alphaArg1 = used[2] ? std::uint8_t(args[2]) : 0;
        k.alphaArg2 = used[3] ? std::uint8_t(args[3]) : 0;
        const DWORD ttf = ts[D3DTSS_TEXTURETRANSFORMFLAGS];
        // Projection needs at least two coordinates, since the last one is the divisor. With a
        // count of 0 or 1 the flag has no effect here.
        if ((ttf & D3DTTFF_PROJECTED) && (ttf & 0xFF) >= 2) k.projectCount = std::uint8_t(ttf & 0xFF);
    }
    key->stageCount = std::uint8_t(n);
    // Drops bits of stages past the end of the cascade. With two stages the mask is (1 << 2) - 1 =
    // 3, so a textured value of 6 becomes 2.
    key->textured = std::uint8_t(textured & ((1u << n) - 1));
    // A test that passes everything is stored like no test at all. The comparison functions start
    // at 1, which leaves 0 free to mean off.
    if (s.renderStates[D3DRS_ALPHATESTENABLE] && s.renderStates[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS)
        key->alphaTest = std::uint8_t(s.renderStates[D3DRS_ALPHAFUNC]);
    key->specular = s.renderStates[D3DRS_SPECULARENABLE] != 0;
    return true;
}

std::string VertexSource(const VertexKey& k) {
    // GLSL wants the version directive ahead of other code, so the prelude can be added just after
    // it.
    std::string src = "#version 330 core\n";
    src += kVertexPrelude;
    src += "layout(location = 0) in vec4 a_Position;\n";
    if (k.normal) src += "layout(location = 1) in vec3 a_Normal;\n";
    if (k.diffuse) src += "layout(location = 2) in vec4 a_Color0;\n";
    if (k.specular) src += "layout(location = 3) in vec4 a_Color1;\n";
    // Declared as vec4 whatever the set's size; OpenGL fills absent components with 0, 0, 1. The
    // padding Direct3D expects is different and is written further down from texSize.
    for (unsigned i = 0; i < k.texCount; ++i)
        src += "layout(location = " + std::to_string(kAttribTexCoord(i)) + ") in vec4 a_TexCoord" + std::to_string(i) +
               ";\n";
    // A mat4 attribute takes four locations in a row, starting at this one.
    if (k.instanced)
        src += "layout(location = " + std::to_string(kAttribInstanceMatrix) + ") in mat4 a_InstanceWorldViewProj;\n";
    // Switches just the clip-space transform; camera-space positions and normals come from the
    // uniforms in both cases.
    const std::string wvp = k.instanced ? "a_InstanceWorldViewProj" : "orv_WorldViewProj";
    src += "uniform mat4 orv_WorldViewProj;\n"
           "uniform mat4 orv_WorldView;\n"      // camera space, for lights and generated coordinates
           "uniform mat3 orv_NormalMatrix;\n"   // inverse transpose of the world-view matrix's 3 x 3 part
           "uniform vec4 orv_ViewportRHW;\n"   // x, y of the viewport, 2 / width, 2 / height
           "uniform mat4 orv_TexMatrix[8];\n"
           "uniform vec4 orv_MatDiffuse, orv_MatAmbient, orv_MatEmissive, orv_AmbientLight;\n"
           "uniform vec4 orv_MatSpecular;\n"   // rgb, and the power in w
           // Per light: the direction towards the light in camera space, normalised, and its colours.
           "uniform vec3 orv_LightToward[8];\n"
           "uniform vec4 orv_LightDiffuse[8], orv_LightSpecular[8], orv_LightAmbient[8];\n";
    for (unsigned v = 0; v < kVaryingCount; ++v) src += std::string("out vec4 ") + kVaryingNames[v] + ";\n";
    src += "void main() {\n  vec4 p;\n";
    // For an 800 pixel wide viewport at x = 0 the scale is 2 / 800 = 0.0025, so x = 400 gives 400
    // * 0.0025 - 1 = 0, the centre. Multiplying the whole vector by w is undone by the later
    // divide, but keeps interpolation perspective-correct.
    if (k.position == 1) {
        // Screen pixels to Direct3D clip space; rhw 0 is taken as 1.
        src += "  float w = a_Position.w == 0.0 ? 1.0 : 1.0 / a_Position.w;\n"
               "  p = vec4((a_Position.x - orv_ViewportRHW.x) * orv_ViewportRHW.z - 1.0,\n"
               "           1.0 - (a_Position.y - orv_ViewportRHW.y) * orv_ViewportRHW.w, a_Position.z, 1.0) * w;\n";
    } else if (k.position == 2) {
        src += "  p = " + wvp + " * a_Position;\n";
    } else {
        src += "  p = " + wvp + " * vec4(a_Position.xyz, 1.0);\n";
    }
    src += "  gl_Position = orv_ToGLClip(p);\n";
    // Camera-space position: pre-transformed vertices have none, and keep their screen position.
    if (k.position == 1)
        src += "  vec3 cameraPos = a_Position.xyz;\n";
    else if (k.position == 2)
        src += "  vec4 cameraPos4 = orv_WorldView * a_Position;\n  vec3 cameraPos = cameraPos4.xyz / cameraPos4.w;\n";
    else
        src += "  vec3 cameraPos = (orv_WorldView * vec4(a_Position.xyz, 1.0)).xyz;\n";
    // Vertices without colours count as white in the first colour and as black in the second, so
    // modulating by the one or adding the other changes nothing.
    const char* color0 = k.diffuse ? "a_Color0" : "vec4(1.0)";
    const char* color1 = k.specular ? "a_Color1" : "vec4(0.0)";
    if (k.lighting) {
        // Decodes the numbers set by MaterialSource into the GLSL name of a vertex colour or a
        // material uniform.
        auto source = [&](std::uint8_t s, const char* material) -> std::string {
            return s == 1 ? color0 : s == 2 ? color1 : material;
        };
        src += "  vec4 diffuseSrc = " + source(k.diffuseSource, "orv_MatDiffuse") + ";\n";
        src += "  vec3 ambientSum = orv_AmbientLight.rgb;\n"
               "  vec3 diffuseSum = vec3(0.0);\n"
               "  vec3 specularSum = vec3(0.0);\n";
        if (k.lights) {
            // Without normals in the vertices the lights add nothing but their ambient part.
            src += k.normal ? "  vec3 n = orv_NormalMatrix * a_Normal;\n" : "  vec3 n = vec3(0.0);\n";
            if (k.normalize) src += "  n = length(n) > 0.0 ? normalize(n) : n;\n";
            // Towards the viewer: from the vertex to the camera, or along the view axis.
            src += k.localViewer ? "  vec3 toEye = length(cameraPos) > 0.0 ? -normalize(cameraPos) : vec3(0.0, 0.0, -1.0);\n"
                                 : "  vec3 toEye = vec3(0.0, 0.0, -1.0);\n";
            // The generated block for a light has its own braces, so toLight and nl can be
            // declared again for the next one.
            for (unsigned i = 0; i < kMaxLights; ++i) {
                if (!(k.lights & (1u << i))) continue;
                const std::string l = std::to_string(i);
                src += "  {\n    vec3 toLight = orv_LightToward[" + l + "];\n"
                       "    float nl = dot(n, toLight);\n"
                       "    ambientSum += orv_LightAmbient[" + l + "].rgb;\n"
                       "    diffuseSum += orv_LightDiffuse[" + l + "].rgb * max(nl, 0.0);\n";
                // The highlight uses the half vector between eye and light and is left out for
                // surfaces facing away from the light. The test on nh also keeps pow from a zero
                // or negative base, for which GLSL can leave the result undefined.
                if (k.specularLight)
                    src += "    if (nl > 0.0) {\n"
                           "      float nh = dot(n, normalize(toEye + toLight));\n"
                           "      if (nh > 0.0) specularSum += orv_LightSpecular[" + l + "].rgb * pow(nh, orv_MatSpecular.w);\n"
                           "    }\n";
                src += "  }\n";
            }
        }
        // With no emission, an ambient sum of 0.2 on ambient material 0.5 and a diffuse sum of 0.5
        // on diffuse material 0.8 give 0.1 + 0.4 = 0.5. Alpha comes from the diffuse source alone
        // and is not affected by light.
        src += "  vec3 lit = " + source(k.emissiveSource, "orv_MatEmissive") + ".rgb + ambientSum * " +
               source(k.ambientSource, "orv_MatAmbient") + ".rgb + diffuseSum * diffuseSrc.rgb;\n";
        src += "  fxo_COLOR0 = vec4(clamp(lit, 0.0, 1.0), diffuseSrc.a);\n";
        if (k.lights && k.specularLight)
            src += "  fxo_COLOR1 = vec4(clamp(specularSum * " +
                   source(k.specularSource, "orv_MatSpecular") + ".rgb, 0.0, 1.0), 0.0);\n";
        else
            src += "  fxo_COLOR1 = vec4(0.0);\n";
    } else {
        src += std::string("  fxo_COLOR0 = ") + color0 + ";\n  fxo_COLOR1 = " + color1 + ";\n";
    }
    // Coordinates are written for the full set of stages, because the vertex key does not record
    // where the pixel cascade ends.
    for (unsigned i = 0; i < kMaxStages; ++i) {
        const std::string out = "fxo_TEXCOORD" + std::to_string(i);
        const unsigned set = k.stageSet[i];
        std::string padded;
        if (k.stageGen[i] == (D3DTSS_TCI_CAMERASPACEPOSITION >> 16)) {
            padded = "vec4(cameraPos, 1.0)";
        } else if (set >= k.texCount) {
            src += "  " + out + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
            // Leaves out the texture matrix: a stage whose set is not in the vertices keeps the
            // constant coordinate.
            continue;
        } else {
            // A set of n floats is extended with a 1 and then zeros, so a 2D transform keeps its
            // translation in the third row, as Direct3D 9 has it.
            const std::string in = "a_TexCoord" + std::to_string(set);
            switch (k.texSize[set]) {
                case 1: padded = "vec4(" + in + ".x, 1.0, 0.0, 0.0)"; break;
                case 2: padded = "vec4(" + in + ".xy, 1.0, 0.0)"; break;
                case 3: padded = "vec4(" + in + ".xyz, 1.0)"; break;
                default: padded = in; break;
            }
        }
        // A count of 0 means the transform is off, even if the projected flag is set.
        if ((k.stageTransform[i] & 0xFF) != 0)
            src += "  " + out + " = orv_TexMatrix[" + std::to_string(i) + "] * " + padded + ";\n";
        else
            src += "  " + out + " = " + padded + ";\n";
    }
    src += "  fxo_FOG = vec4(1.0);\n}\n";
    return src;
}

namespace {

// Replication is applied before the complement, so stage 1's texture with both flags becomes
// (vec4(1.0) - vec4(t1.a)). The name t1 exists just when StageReadsTexture is true for that stage.
std::string ArgExpr(unsigned stage, std::uint8_t arg, bool alpha) {
    std::string v;
    switch (arg & D3DTA_SELECTMASK) {
        case D3DTA_DIFFUSE: v = "fxo_COLOR0"; break;
        case D3DTA_CURRENT: v = "cur"; break;
        case D3DTA_TEXTURE: v = "t" + std::to_string(stage); break;
        case D3DTA_TFACTOR: v = "orv_TFactor"; break;
        case D3DTA_SPECULAR: v = "fxo_COLOR1"; break;
        default: v = "vec4(0.0)"; break;
    }
    if (arg & D3DTA_ALPHAREPLICATE) v = "vec4(" + v + ".a)";
    if (arg & D3DTA_COMPLEMENT) v = "(vec4(1.0) - " + v + ")";
    (void)alpha;
    return v;
}

// Returns the bare expression, neither clamped nor in brackets, so callers must bracket it before
// taking .rgb or .a.
std::string OpExpr(std::uint8_t op, const std::string& a1, const std::string& a2) {
    switch (op) {
        case D3DTOP_SELECTARG1: return a1;
        case D3DTOP_SELECTARG2: return a2;
        case D3DTOP_MODULATE: return a1 + " * " + a2;
        case D3DTOP_ADD: return a1 + " + " + a2;
        default: return "vec4(0.0)";
    }
}

// Decides whether PixelSource declares a variable for the stage's texel. It has to agree with what
// ArgExpr refers to, or the shader would name an undeclared variable.
bool StageReadsTexture(const PixelStageKey& s) {
    if (IsBumpOp(s.colorOp)) return true;
    auto tex = [](std::uint8_t a) { return (a & D3DTA_SELECTMASK) == D3DTA_TEXTURE; };
    const bool c1 = UsesArg(s.colorOp, 1) && tex(s.colorArg1), c2 = UsesArg(s.colorOp, 2) && tex(s.colorArg2);
    const bool alphaOn = s.alphaOp != D3DTOP_DISABLE;
    const bool a1 = alphaOn && UsesArg(s.alphaOp, 1) && tex(s.alphaArg1);
    const bool a2 = alphaOn && UsesArg(s.alphaOp, 2) && tex(s.alphaArg2);
    return c1 || c2 || a1 || a2;
}

}  // namespace

std::string PixelSource(const PixelKey& k) {
    std::string src = "#version 330 core\n";
    src += kPixelPrelude;
    src += "in vec4 fxo_COLOR0;\nin vec4 fxo_COLOR1;\n";
    // Inputs and samplers are declared just for stages that both read a texture and have one;
    // other sampler names are absent from the program.
    for (unsigned i = 0; i < k.stageCount; ++i)
        if (StageReadsTexture(k.stages[i]) && (k.textured & (1u << i)))
            src += "in vec4 fxo_TEXCOORD" + std::to_string(i) + ";\nuniform sampler2D orv_Sampler" + std::to_string(i) +
                   ";\n";
    src += "uniform vec4 orv_TFactor;\n"
           // Per stage: the bump matrix (00, 01, 10, 11) and the luminance scale and offset.
           "uniform vec4 orv_BumpEnvMat[8];\n"
           "uniform vec2 orv_BumpEnvLum[8];\n"
           "layout(location = 0) out vec4 orv_Out;\n"
           "void main() {\n"
           "  vec4 cur = fxo_COLOR0;\n";
    // What a bump-mapping stage hands to the stage after it.
    bool perturbed = false, luminance = false;
    for (unsigned i = 0; i < k.stageCount; ++i) {
        const PixelStageKey& s = k.stages[i];
        const std::string n = std::to_string(i);
        const bool bump = IsBumpOp(s.colorOp);
        // Takes over what the previous stage left and clears it, so a bump effect reaches one
        // stage and no further: a bump at stage 0 shifts the lookup of stage 1, not that of stage
        // 2.
        const bool offsetHere = perturbed, luminanceHere = luminance;
        perturbed = luminance = false;
        if (StageReadsTexture(s) && !(k.textured & (1u << i))) {
            // A stage without a texture reads opaque white, so untextured geometry keeps its
            // colour; a bump map without a texture bends nothing.
            src += "  vec4 t" + n + (bump ? " = vec4(0.0, 0.0, 0.0, 1.0);\n" : " = vec4(1.0);\n");
        } else if (StageReadsTexture(s)) {
            const std::string tc = "fxo_TEXCOORD" + n;
            std::string coord = tc + ".xy";
            // Divides by the last counted component: a count of 3 picks index 2 of "xyzw" and
            // gives xy / z, a count of 4 gives xy / w.
            if (s.projectCount >= 2) coord += " / " + tc + "." + "xyzw"[s.projectCount - 1];
            // The previous stage's bump offset moves the coordinates after the projective divide.
            if (offsetHere) coord = "(" + coord + ") + bumpOffset" + std::to_string(i - 1);
            src += "  vec4 t" + n + " = texture(orv_Sampler" + n + ", " + coord + ");\n";
            if (luminanceHere) src += "  t" + n + ".rgb *= bumpLuminance" + std::to_string(i - 1) + ";\n";
        }
        // The offset is du * m00 + dv * m10 and du * m01 + dv * m11. A texel of (0.5, 0) with
        // matrix values 0.1, 0, 0, 0.1 moves the next lookup by (0.05, 0).
        if (bump) {
            // du and dv in red and green (signed for V8U8 and V16U16), luminance in blue; the
            // stage's colour passes the current one on unchanged.
            src += "  vec2 bumpOffset" + n + " = vec2(dot(t" + n + ".rg, orv_BumpEnvMat[" + n + "].xz), dot(t" + n +
                   ".rg, orv_BumpEnvMat[" + n + "].yw));\n";
            perturbed = true;
            if (s.colorOp == D3DTOP_BUMPENVMAPLUMINANCE) {
                src += "  float bumpLuminance" + n + " = clamp(t" + n + ".b * orv_BumpEnvLum[" + n + "].x + orv_BumpEnvLum[" + n +
                       "].y, 0.0, 1.0);\n";
                luminance = true;
            }
            // A bump stage may still combine alpha, which is why this comes before the continue
            // that skips the colour part.
            if (s.alphaOp != D3DTOP_DISABLE) {
                const std::string alpha =
                    OpExpr(s.alphaOp, ArgExpr(i, s.alphaArg1, true), ArgExpr(i, s.alphaArg2, true));
                src += "  cur.a = clamp((" + alpha + ").a, 0.0, 1.0);\n";
            }
            continue;
        }
        const std::string color = OpExpr(s.colorOp, ArgExpr(i, s.colorArg1, false), ArgExpr(i, s.colorArg2, false));
        // With the alpha operation disabled, the alpha of the earlier stages is carried on.
        if (s.alphaOp == D3DTOP_DISABLE) {
            src += "  cur = vec4(clamp((" + color + ").rgb, 0.0, 1.0), cur.a);\n";
        } else {
            const std::string alpha = OpExpr(s.alphaOp, ArgExpr(i, s.alphaArg1, true), ArgExpr(i, s.alphaArg2, true));
            // Clamping happens at each stage and not once at the end: 0.75 + 0.5 is held at 1.0,
            // so a following modulate by 0.5 gives 0.5 instead of 0.625.
            src += "  cur = clamp(vec4((" + color + ").rgb, (" + alpha + ").a), 0.0, 1.0);\n";
        }
    }
    // The second colour is added after the last stage and leaves alpha alone, so it has no
    // influence on the alpha test that follows.
    if (k.specular) src += "  cur.rgb = clamp(cur.rgb + fxo_COLOR1.rgb, 0.0, 1.0);\n";
    if (k.alphaTest) src += "  orv_AlphaTest(cur.a);\n";
    src += "  orv_Out = cur;\n}\n";
    return src;
}

}  // namespace orv::d3d9
