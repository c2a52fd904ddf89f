// The contract between the device and GLSL shaders handed to CreateVertexShaderGLSL /
// CreatePixelShaderGLSL (the effects runtime writes such shaders).
//
// Vertex shaders
// - `#version 330 core` first, then kVertexPrelude, then the shader.
// - Inputs at fixed locations per semantic (kAttrib*). The device feeds them from the FVF:
//   D3DFVF_XYZ gives vec3 at POSITION (w = 1), D3DFVF_XYZRHW a vec4 (x, y, z, rhw in pixels),
//   DIFFUSE / SPECULAR arrive as normalised vec4 in (r, g, b, a) order, TEXn at TEXCOORDn.
//   Unfed inputs read (0, 0, 0, 1), COLOR0 reads (1, 1, 1, 1).
// - Outputs: every varying is `out vec4 fxo_<SEMANTIC>` (kVaryingNames); the fixed-function
//   vertex stage writes all of them, the fixed-function pixel stage reads them.
// - The Direct3D clip-space position goes through orv_ToGLClip:
//       gl_Position = orv_ToGLClip(d3dClipPosition);
//   It adds the half-pixel offset that puts pixel centres where Direct3D 9 has them, mirrors y
//   for the Direct3D-oriented targets and maps z from [0, w] to [-w, w].
//
// Pixel shaders
// - `#version 330 core`, kPixelPrelude, inputs `in vec4 fxo_<SEMANTIC>`, one output at location 0
//   (`layout(location = 0) out vec4 <any name>;`).
// - orv_VPos() gives the pixel position as Direct3D 9's VPOS (integer pixel, y down) and
//   orv_VFace() +1 on front faces (clockwise as seen) and -1 on back faces.
// - Alpha testing is not done by GL: call orv_AlphaTest(alpha) before writing the output to honour
//   D3DRS_ALPHATESTENABLE / ALPHAFUNC / ALPHAREF (it discards the fragment).
//
// Uniforms
// - Set through IOrvShader's methods by name. Names starting with `orv_` belong to the device.
//   GLSL shares uniforms of one name between the two stages of a program; give each stage's
//   own uniforms distinct names.
// - Samplers: SetSamplerStage(name, stage) binds the sampler to the device's texture and sampler
//   states of that stage (stage n = texture unit n; vertex stages D3DVERTEXTEXTURESAMPLERn use
//   units 16 + n).
// - Uniform blocks: SetUniformBlock(blockName, bytes) fills a std140 block; each block of a program
//   gets its own binding point.
#pragma once

#include "platform/win/types.h"

namespace orv::d3d9 {

enum AttribLocation : unsigned {
    kAttribPosition = 0,
    kAttribNormal = 1,
    kAttribColor0 = 2,
    kAttribColor1 = 3,
    kAttribTexCoord0 = 4,   // TEXCOORD0..7 at 4..11
    kAttribTangent = 12,
    kAttribBinormal = 13,
    kAttribBlendWeight = 14,
    kAttribBlendIndices = 15,
    // The generated vertex stage of DrawIndexedInstances reads each copy's world-view-projection
    // matrix here, a column per location (12..15); it has no tangents or blend inputs.
    kAttribInstanceMatrix = 12,
};
constexpr unsigned kAttribTexCoord(unsigned n) { return kAttribTexCoord0 + n; }
constexpr unsigned kMaxTexCoords = 8;

// The varyings, each a vec4, in this order.
constexpr const char* kVaryingNames[] = {
    "fxo_COLOR0",    "fxo_COLOR1",    "fxo_TEXCOORD0", "fxo_TEXCOORD1", "fxo_TEXCOORD2", "fxo_TEXCOORD3",
    "fxo_TEXCOORD4", "fxo_TEXCOORD5", "fxo_TEXCOORD6", "fxo_TEXCOORD7", "fxo_FOG",
};
constexpr unsigned kVaryingCount = sizeof(kVaryingNames) / sizeof(kVaryingNames[0]);

constexpr unsigned kPixelSamplerStages = 16;
constexpr unsigned kVertexSamplerUnit0 = 16;   // texture unit of D3DVERTEXTEXTURESAMPLER0

// orv_ClipFixup: x = 1 / viewport width, y = 1 / viewport height, z = -1 for the Direct3D-oriented
// targets (every target of this device), w unused.
constexpr const char kVertexPrelude[] = R"GLSL(
uniform vec4 orv_ClipFixup;
vec4 orv_ToGLClip(vec4 p) {
    p.x += orv_ClipFixup.x * p.w;
    p.y -= orv_ClipFixup.y * p.w;
    p.y *= orv_ClipFixup.z;
    p.z = 2.0 * p.z - p.w;
    return p;
}
)GLSL";

// orv_TargetSize: x, y = render target size in pixels, z = -1 as in orv_ClipFixup.
// orv_AlphaTestState: x = D3DCMPFUNC (8 = always, also when the test is off), y = reference in 0..1.
constexpr const char kPixelPrelude[] = R"GLSL(
uniform vec4 orv_TargetSize;
uniform vec2 orv_AlphaTestState;
vec2 orv_VPos() {
    float y = orv_TargetSize.z < 0.0 ? gl_FragCoord.y : orv_TargetSize.y - gl_FragCoord.y;
    return vec2(gl_FragCoord.x, y) - 0.5;
}
float orv_VFace() { return gl_FrontFacing ? 1.0 : -1.0; }
void orv_AlphaTest(float a) {
    int f = int(orv_AlphaTestState.x + 0.5);
    float r = orv_AlphaTestState.y;
    a = floor(clamp(a, 0.0, 1.0) * 255.0 + 0.5);
    r = floor(r * 255.0 + 0.5);
    bool pass = f == 8 || (f == 2 && a < r) || (f == 3 && a == r) || (f == 4 && a <= r) ||
                (f == 5 && a > r) || (f == 6 && a != r) || (f == 7 && a >= r);
    if (!pass) discard;
}
)GLSL";

}  // namespace orv::d3d9
