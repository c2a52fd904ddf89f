/*
 * Turns one parsed state assignment into the Direct3D 9 call it stands for, with the state code,
 * index and value worked out. Table() maps an upper-case state name to a StateDef, which tells the
 * device call the state belongs to, its code and the words it accepts. ResolveState looks the name
 * up, checks context and index, then reads the value by the form the parser gave it: a parameter
 * name, NULL, numbers or words. The tables do not change once built, and no call leaves anything
 * behind for the next.
 */
#include "platform/d3dx/effect/effect_state.h"

#include <bit>
#include <cstring>
#include <map>
#include <string_view>

namespace orv::fx {

namespace {

using Values = std::map<std::string_view, DWORD>;

// Keys are upper case because ResolveState passes words through Upper before it searches. They are
// views of string literals, so they stay valid for the whole program. The numbers are the Direct3D
// 9 values themselves and go into the resolved state unchanged.
const Values kBool = {{"TRUE", 1}, {"FALSE", 0}};
const Values kZBuffer = {{"TRUE", 1}, {"FALSE", 0}, {"USEW", 2}};
const Values kFill = {{"POINT", 1}, {"WIREFRAME", 2}, {"SOLID", 3}};
const Values kShade = {{"FLAT", 1}, {"GOURAUD", 2}, {"PHONG", 3}};
const Values kCull = {{"NONE", 1}, {"CW", 2}, {"CCW", 3}};
const Values kBlend = {{"ZERO", 1},         {"ONE", 2},          {"SRCCOLOR", 3},       {"INVSRCCOLOR", 4},
                       {"SRCALPHA", 5},     {"INVSRCALPHA", 6},  {"DESTALPHA", 7},      {"INVDESTALPHA", 8},
                       {"DESTCOLOR", 9},    {"INVDESTCOLOR", 10}, {"SRCALPHASAT", 11},  {"BOTHSRCALPHA", 12},
                       {"BOTHINVSRCALPHA", 13}, {"BLENDFACTOR", 14}, {"INVBLENDFACTOR", 15}};
const Values kBlendOp = {{"ADD", 1}, {"SUBTRACT", 2}, {"REVSUBTRACT", 3}, {"MIN", 4}, {"MAX", 5}};
const Values kCmp = {{"NEVER", 1},   {"LESS", 2},     {"EQUAL", 3},        {"LESSEQUAL", 4},
                     {"GREATER", 5}, {"NOTEQUAL", 6}, {"GREATEREQUAL", 7}, {"ALWAYS", 8}};
const Values kStencilOp = {{"KEEP", 1},   {"ZERO", 2}, {"REPLACE", 3}, {"INCRSAT", 4},
                           {"DECRSAT", 5}, {"INVERT", 6}, {"INCR", 7},  {"DECR", 8}};
const Values kFog = {{"NONE", 0}, {"EXP", 1}, {"EXP2", 2}, {"LINEAR", 3}};
const Values kMcs = {{"MATERIAL", 0}, {"COLOR1", 1}, {"COLOR2", 2}};
// These are bit flags, which the loop in ResolveState joins with OR: Red | Green | Blue is 1 | 2 |
// 4 = 7.
const Values kColorWrite = {{"RED", 1}, {"GREEN", 2}, {"BLUE", 4}, {"ALPHA", 8}};
const Values kAddress = {{"WRAP", 1}, {"MIRROR", 2}, {"CLAMP", 3}, {"BORDER", 4}, {"MIRRORONCE", 5}};
// The values 4 and 5 have no word here; an effect can still write them as numbers, which do not go
// through this table.
const Values kFilter = {{"NONE", 0},        {"POINT", 1},        {"LINEAR", 2},
                        {"ANISOTROPIC", 3}, {"PYRAMIDALQUAD", 6}, {"GAUSSIANQUAD", 7}};
const Values kTexOp = {{"DISABLE", 1},
                       {"SELECTARG1", 2},
                       {"SELECTARG2", 3},
                       {"MODULATE", 4},
                       {"MODULATE2X", 5},
                       {"MODULATE4X", 6},
                       {"ADD", 7},
                       {"ADDSIGNED", 8},
                       {"ADDSIGNED2X", 9},
                       {"SUBTRACT", 10},
                       {"ADDSMOOTH", 11},
                       {"BLENDDIFFUSEALPHA", 12},
                       {"BLENDTEXTUREALPHA", 13},
                       {"BLENDFACTORALPHA", 14},
                       {"BLENDTEXTUREALPHAPM", 15},
                       {"BLENDCURRENTALPHA", 16},
                       {"PREMODULATE", 17},
                       {"MODULATEALPHA_ADDCOLOR", 18},
                       {"MODULATECOLOR_ADDALPHA", 19},
                       {"MODULATEINVALPHA_ADDCOLOR", 20},
                       {"MODULATEINVCOLOR_ADDALPHA", 21},
                       {"BUMPENVMAP", 22},
                       {"BUMPENVMAPLUMINANCE", 23},
                       {"DOTPRODUCT3", 24},
                       {"MULTIPLYADD", 25},
                       {"LERP", 26}};
// The last two are modifiers to be joined with a source: Texture | Complement gives 0x02 | 0x10 =
// 0x12.
const Values kTexArg = {{"DIFFUSE", 0}, {"CURRENT", 1}, {"TEXTURE", 2},     {"TFACTOR", 3},        {"SPECULAR", 4},
                        {"TEMP", 5},    {"CONSTANT", 6}, {"COMPLEMENT", 0x10}, {"ALPHAREPLICATE", 0x20}};
// The generation modes sit in the upper 16 bits, which leaves the lower 16 for a coordinate set. A
// plain set number such as TexCoordIndex[1] = 1 takes the numeric path and does not need this
// table.
const Values kTexCoordIndex = {{"PASSTHRU", 0},
                               {"CAMERASPACENORMAL", 0x10000},
                               {"CAMERASPACEPOSITION", 0x20000},
                               {"CAMERASPACEREFLECTIONVECTOR", 0x30000},
                               {"SPHEREMAP", 0x40000}};
// PROJECTED is a flag above the counts: Count3 | Projected is 3 | 256 = 259.
const Values kTexTransform = {{"DISABLE", 0}, {"COUNT1", 1}, {"COUNT2", 2},
                              {"COUNT3", 3},  {"COUNT4", 4}, {"PROJECTED", 256}};
// For states without words of their own. Table() points here and not to null, so ResolveState can
// search def.values without testing the pointer.
const Values kNone = {};

// ResolveState asks only whether a state is Float; Enum and Int take the same path and differ by
// their word table.
enum class V { Enum, Int, Float };

// type is the D3DRS, D3DSAMP, D3DTSS or D3DTS code, and 0 for Texture and SamplerBind, which have
// no code. values points to one of the tables above and is never null.
struct StateDef {
    ResolvedState::Kind kind;
    DWORD type;
    V valueKind;
    const Values* values;
};

// Changes only ASCII a to z ('a' is 97, and 97 - 32 = 65 is 'A'), so the result does not depend on
// the C locale.
std::string Upper(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return r;
}

const std::map<std::string, StateDef>& Table() {
    using K = ResolvedState::Kind;
    // Built on the first call and kept from then on. The entries hold the addresses of the word
    // tables, not copies. A name that is absent here is an unknown state to ResolveState;
    // VertexShader and PixelShader are absent because the parser takes them out of a pass's states
    // beforehand.
    static const std::map<std::string, StateDef> t = {
        {"ZENABLE", {K::Render, D3DRS_ZENABLE, V::Enum, &kZBuffer}},
        {"FILLMODE", {K::Render, D3DRS_FILLMODE, V::Enum, &kFill}},
        {"SHADEMODE", {K::Render, D3DRS_SHADEMODE, V::Enum, &kShade}},
        {"ZWRITEENABLE", {K::Render, D3DRS_ZWRITEENABLE, V::Enum, &kBool}},
        {"ALPHATESTENABLE", {K::Render, D3DRS_ALPHATESTENABLE, V::Enum, &kBool}},
        {"LASTPIXEL", {K::Render, D3DRS_LASTPIXEL, V::Enum, &kBool}},
        {"SRCBLEND", {K::Render, D3DRS_SRCBLEND, V::Enum, &kBlend}},
        {"DESTBLEND", {K::Render, D3DRS_DESTBLEND, V::Enum, &kBlend}},
        {"CULLMODE", {K::Render, D3DRS_CULLMODE, V::Enum, &kCull}},
        {"ZFUNC", {K::Render, D3DRS_ZFUNC, V::Enum, &kCmp}},
        {"ALPHAREF", {K::Render, D3DRS_ALPHAREF, V::Int, &kNone}},
        {"ALPHAFUNC", {K::Render, D3DRS_ALPHAFUNC, V::Enum, &kCmp}},
        {"DITHERENABLE", {K::Render, D3DRS_DITHERENABLE, V::Enum, &kBool}},
        {"ALPHABLENDENABLE", {K::Render, D3DRS_ALPHABLENDENABLE, V::Enum, &kBool}},
        {"FOGENABLE", {K::Render, D3DRS_FOGENABLE, V::Enum, &kBool}},
        {"SPECULARENABLE", {K::Render, D3DRS_SPECULARENABLE, V::Enum, &kBool}},
        {"FOGCOLOR", {K::Render, D3DRS_FOGCOLOR, V::Int, &kNone}},
        {"FOGTABLEMODE", {K::Render, D3DRS_FOGTABLEMODE, V::Enum, &kFog}},
        {"FOGSTART", {K::Render, D3DRS_FOGSTART, V::Float, &kNone}},
        {"FOGEND", {K::Render, D3DRS_FOGEND, V::Float, &kNone}},
        {"FOGDENSITY", {K::Render, D3DRS_FOGDENSITY, V::Float, &kNone}},
        {"RANGEFOGENABLE", {K::Render, D3DRS_RANGEFOGENABLE, V::Enum, &kBool}},
        {"STENCILENABLE", {K::Render, D3DRS_STENCILENABLE, V::Enum, &kBool}},
        {"STENCILFAIL", {K::Render, D3DRS_STENCILFAIL, V::Enum, &kStencilOp}},
        {"STENCILZFAIL", {K::Render, D3DRS_STENCILZFAIL, V::Enum, &kStencilOp}},
        {"STENCILPASS", {K::Render, D3DRS_STENCILPASS, V::Enum, &kStencilOp}},
        {"STENCILFUNC", {K::Render, D3DRS_STENCILFUNC, V::Enum, &kCmp}},
        {"STENCILREF", {K::Render, D3DRS_STENCILREF, V::Int, &kNone}},
        {"STENCILMASK", {K::Render, D3DRS_STENCILMASK, V::Int, &kNone}},
        {"STENCILWRITEMASK", {K::Render, D3DRS_STENCILWRITEMASK, V::Int, &kNone}},
        {"TEXTUREFACTOR", {K::Render, D3DRS_TEXTUREFACTOR, V::Int, &kNone}},
        {"CLIPPING", {K::Render, D3DRS_CLIPPING, V::Enum, &kBool}},
        {"LIGHTING", {K::Render, D3DRS_LIGHTING, V::Enum, &kBool}},
        {"AMBIENT", {K::Render, D3DRS_AMBIENT, V::Int, &kNone}},
        {"FOGVERTEXMODE", {K::Render, D3DRS_FOGVERTEXMODE, V::Enum, &kFog}},
        {"COLORVERTEX", {K::Render, D3DRS_COLORVERTEX, V::Enum, &kBool}},
        {"LOCALVIEWER", {K::Render, D3DRS_LOCALVIEWER, V::Enum, &kBool}},
        {"NORMALIZENORMALS", {K::Render, D3DRS_NORMALIZENORMALS, V::Enum, &kBool}},
        {"DIFFUSEMATERIALSOURCE", {K::Render, D3DRS_DIFFUSEMATERIALSOURCE, V::Enum, &kMcs}},
        {"SPECULARMATERIALSOURCE", {K::Render, D3DRS_SPECULARMATERIALSOURCE, V::Enum, &kMcs}},
        {"AMBIENTMATERIALSOURCE", {K::Render, D3DRS_AMBIENTMATERIALSOURCE, V::Enum, &kMcs}},
        {"EMISSIVEMATERIALSOURCE", {K::Render, D3DRS_EMISSIVEMATERIALSOURCE, V::Enum, &kMcs}},
        {"POINTSIZE", {K::Render, D3DRS_POINTSIZE, V::Float, &kNone}},
        {"POINTSIZE_MIN", {K::Render, D3DRS_POINTSIZE_MIN, V::Float, &kNone}},
        {"POINTSIZE_MAX", {K::Render, D3DRS_POINTSIZE_MAX, V::Float, &kNone}},
        {"POINTSPRITEENABLE", {K::Render, D3DRS_POINTSPRITEENABLE, V::Enum, &kBool}},
        {"POINTSCALEENABLE", {K::Render, D3DRS_POINTSCALEENABLE, V::Enum, &kBool}},
        {"MULTISAMPLEANTIALIAS", {K::Render, D3DRS_MULTISAMPLEANTIALIAS, V::Enum, &kBool}},
        {"MULTISAMPLEMASK", {K::Render, D3DRS_MULTISAMPLEMASK, V::Int, &kNone}},
        {"COLORWRITEENABLE", {K::Render, D3DRS_COLORWRITEENABLE, V::Enum, &kColorWrite}},
        {"BLENDOP", {K::Render, D3DRS_BLENDOP, V::Enum, &kBlendOp}},
        {"SCISSORTESTENABLE", {K::Render, D3DRS_SCISSORTESTENABLE, V::Enum, &kBool}},
        {"SLOPESCALEDEPTHBIAS", {K::Render, D3DRS_SLOPESCALEDEPTHBIAS, V::Float, &kNone}},
        {"DEPTHBIAS", {K::Render, D3DRS_DEPTHBIAS, V::Float, &kNone}},
        {"TWOSIDEDSTENCILMODE", {K::Render, D3DRS_TWOSIDEDSTENCILMODE, V::Enum, &kBool}},
        {"BLENDFACTOR", {K::Render, D3DRS_BLENDFACTOR, V::Int, &kNone}},
        {"SRGBWRITEENABLE", {K::Render, D3DRS_SRGBWRITEENABLE, V::Enum, &kBool}},
        {"SEPARATEALPHABLENDENABLE", {K::Render, D3DRS_SEPARATEALPHABLENDENABLE, V::Enum, &kBool}},
        {"SRCBLENDALPHA", {K::Render, D3DRS_SRCBLENDALPHA, V::Enum, &kBlend}},
        {"DESTBLENDALPHA", {K::Render, D3DRS_DESTBLENDALPHA, V::Enum, &kBlend}},
        {"BLENDOPALPHA", {K::Render, D3DRS_BLENDOPALPHA, V::Enum, &kBlendOp}},
        {"ADDRESSU", {K::Sampler, D3DSAMP_ADDRESSU, V::Enum, &kAddress}},
        {"ADDRESSV", {K::Sampler, D3DSAMP_ADDRESSV, V::Enum, &kAddress}},
        {"ADDRESSW", {K::Sampler, D3DSAMP_ADDRESSW, V::Enum, &kAddress}},
        {"BORDERCOLOR", {K::Sampler, D3DSAMP_BORDERCOLOR, V::Int, &kNone}},
        {"MAGFILTER", {K::Sampler, D3DSAMP_MAGFILTER, V::Enum, &kFilter}},
        {"MINFILTER", {K::Sampler, D3DSAMP_MINFILTER, V::Enum, &kFilter}},
        {"MIPFILTER", {K::Sampler, D3DSAMP_MIPFILTER, V::Enum, &kFilter}},
        {"MIPMAPLODBIAS", {K::Sampler, D3DSAMP_MIPMAPLODBIAS, V::Float, &kNone}},
        {"MAXMIPLEVEL", {K::Sampler, D3DSAMP_MAXMIPLEVEL, V::Int, &kNone}},
        {"MAXANISOTROPY", {K::Sampler, D3DSAMP_MAXANISOTROPY, V::Int, &kNone}},
        {"SRGBTEXTURE", {K::Sampler, D3DSAMP_SRGBTEXTURE, V::Enum, &kBool}},
        {"COLOROP", {K::Stage, D3DTSS_COLOROP, V::Enum, &kTexOp}},
        {"COLORARG0", {K::Stage, D3DTSS_COLORARG0, V::Enum, &kTexArg}},
        {"COLORARG1", {K::Stage, D3DTSS_COLORARG1, V::Enum, &kTexArg}},
        {"COLORARG2", {K::Stage, D3DTSS_COLORARG2, V::Enum, &kTexArg}},
        {"ALPHAOP", {K::Stage, D3DTSS_ALPHAOP, V::Enum, &kTexOp}},
        {"ALPHAARG0", {K::Stage, D3DTSS_ALPHAARG0, V::Enum, &kTexArg}},
        {"ALPHAARG1", {K::Stage, D3DTSS_ALPHAARG1, V::Enum, &kTexArg}},
        {"ALPHAARG2", {K::Stage, D3DTSS_ALPHAARG2, V::Enum, &kTexArg}},
        {"RESULTARG", {K::Stage, D3DTSS_RESULTARG, V::Enum, &kTexArg}},
        {"BUMPENVMAT00", {K::Stage, D3DTSS_BUMPENVMAT00, V::Float, &kNone}},
        {"BUMPENVMAT01", {K::Stage, D3DTSS_BUMPENVMAT01, V::Float, &kNone}},
        {"BUMPENVMAT10", {K::Stage, D3DTSS_BUMPENVMAT10, V::Float, &kNone}},
        {"BUMPENVMAT11", {K::Stage, D3DTSS_BUMPENVMAT11, V::Float, &kNone}},
        {"BUMPENVLSCALE", {K::Stage, D3DTSS_BUMPENVLSCALE, V::Float, &kNone}},
        {"BUMPENVLOFFSET", {K::Stage, D3DTSS_BUMPENVLOFFSET, V::Float, &kNone}},
        {"TEXCOORDINDEX", {K::Stage, D3DTSS_TEXCOORDINDEX, V::Enum, &kTexCoordIndex}},
        {"TEXTURETRANSFORMFLAGS", {K::Stage, D3DTSS_TEXTURETRANSFORMFLAGS, V::Enum, &kTexTransform}},
        {"CONSTANT", {K::Stage, D3DTSS_CONSTANT, V::Int, &kNone}},
        {"TEXTURE", {K::Texture, 0, V::Int, &kNone}},
        {"SAMPLER", {K::SamplerBind, 0, V::Int, &kNone}},
        {"WORLDTRANSFORM", {K::Transform, D3DTS_WORLD, V::Int, &kNone}},
        {"VIEWTRANSFORM", {K::Transform, D3DTS_VIEW, V::Int, &kNone}},
        {"PROJECTIONTRANSFORM", {K::Transform, D3DTS_PROJECTION, V::Int, &kNone}},
        {"TEXTURETRANSFORM", {K::Transform, D3DTS_TEXTURE0, V::Int, &kNone}},
    };
    return t;
}

}  // namespace

ResolvedState ResolveState(const StateAssignment& s, bool inSamplerBlock) {
    const std::string key = Upper(s.name);
    auto it = Table().find(key);
    if (it == Table().end()) throw FxError(s.line, "unknown state '" + s.name + "'");
    const StateDef& def = it->second;
    // A sampler block describes a single sampler, so render, stage and transform states have no
    // place in it, and neither has a Sampler binding. Passes skip this test and may set sampler
    // states directly, as in MinFilter[0] = Linear.
    if (inSamplerBlock && def.kind != ResolvedState::Kind::Sampler && def.kind != ResolvedState::Kind::Texture)
        throw FxError(s.line, "'" + s.name + "' is not a sampler state");
    ResolvedState r;
    r.kind = def.kind;
    r.type = def.type;
    // StateBlock in the parser has already held the index to 0..255, so the conversion does not
    // wrap a negative number.
    r.index = static_cast<DWORD>(s.index);
    r.isFloat = def.valueKind == V::Float;
    if (def.kind == ResolvedState::Kind::Transform) {
        // World matrices are numbered from 256: WorldTransform[3] becomes 259, the code that
        // D3DTS_WORLDMATRIX(3) gives.
        if (def.type == D3DTS_WORLD) r.type = 256 + r.index;
        else if (def.type == D3DTS_TEXTURE0) {
            // Direct3D 9 has eight texture matrices with the codes 16 to 23, so
            // TextureTransform[2] becomes 18 and index 8 is refused.
            if (r.index > 7) throw FxError(s.line, "texture transform index out of range");
            r.type = D3DTS_TEXTURE0 + r.index;
        }
    }
    // These kinds use the index as a stage or sampler number, and 15 is the highest one accepted.
    if ((def.kind == ResolvedState::Kind::Stage || def.kind == ResolvedState::Kind::Texture ||
         def.kind == ResolvedState::Kind::SamplerBind) && r.index > 15)
        throw FxError(s.line, "stage index out of range");
    const StateValue& v = s.value;
    // For these kinds the value is a texture, sampler or matrix parameter. A number cannot stand
    // for one, and a bare word is read as a parameter name and not as a constant.
    const bool objectState = def.kind == ResolvedState::Kind::Texture ||
                             def.kind == ResolvedState::Kind::SamplerBind ||
                             def.kind == ResolvedState::Kind::Transform;
    switch (v.kind) {
        // A state of any kind may take its value from a parameter. value stays 0 and param carries
        // the name; whether such a parameter exists is not checked here.
        case StateValue::Kind::Reference:
            r.param = v.reference;
            return r;
        case StateValue::Kind::Null:
            // Only a texture can be unset. The result then has an empty param, which tells NULL
            // apart from a named texture.
            if (def.kind != ResolvedState::Kind::Texture) throw FxError(s.line, "NULL for '" + s.name + "'");
            return r;
        // The parser moves shader assignments out of the states of a pass, so a compile expression
        // that arrives here belongs to a state that cannot hold a shader.
        case StateValue::Kind::Compile:
            throw FxError(s.line, "a shader is not a value of '" + s.name + "'");
        case StateValue::Kind::Numbers:
            if (objectState || v.numbers.empty()) throw FxError(s.line, "bad value for '" + s.name + "'");
            // The float test has to come before exactInt. FogStart = 10 is an exact integer too,
            // yet the device expects the bits of 10.0f, 0x41200000, and not the number 10. For
            // other states the exact integer is preferred, because 0xFF804020 read as a float
            // would round to 0xFF804000. What remains is cut toward zero: 2.7 gives 2, and -1
            // wraps to 0xFFFFFFFF.
            if (r.isFloat) r.value = std::bit_cast<DWORD>(v.numbers[0]);
            else if (v.exactInt) r.value = v.intValue;
            else r.value = static_cast<DWORD>(SaturateToInt(v.numbers[0], -2147483648LL, 4294967295LL));
            return r;
        case StateValue::Kind::Names: {
            if (objectState) {
                // `Texture[0] = Tex;` without brackets names the parameter too.
                if (v.names.size() != 1) throw FxError(s.line, "bad value for '" + s.name + "'");
                r.param = v.names[0];
                return r;
            }
            // The words are joined with OR so that flags can be combined; a single word is simply
            // its own value.
            DWORD value = 0;
            for (const std::string& n : v.names) {
                // Upper comes first so that both the prefix test and the lookup ignore case. The
                // cut is made at the first underscore only, which keeps the rest of the name
                // whole: D3DTOP_MODULATEALPHA_ADDCOLOR becomes MODULATEALPHA_ADDCOLOR, a key of
                // kTexOp. Without the D3D prefix an underscore is left alone.
                std::string u = Upper(n);
                // Accept the full constant names too: D3DBLEND_SRCALPHA, D3DTOP_MODULATE.
                if (u.rfind("D3D", 0) == 0 && u.find('_') != std::string::npos) u = u.substr(u.find('_') + 1);
                auto vi = def.values->find(u);
                if (vi == def.values->end() && def.values != &kBool && (u == "TRUE" || u == "FALSE"))
                    vi = kBool.find(u);
                if (vi == def.values->end()) throw FxError(s.line, "unknown value '" + n + "' for '" + s.name + "'");
                value |= vi->second;
            }
            r.value = value;
            return r;
        }
    }
    return r;
}

}  // namespace orv::fx
