// Fixed-function vertex and pixel processing as generated GLSL, keyed by the state that matters.
//
// Built: XYZ / XYZRHW / XYZW positions, normals, diffuse and specular colours, up to eight
// texture-coordinate sets of 1 to 4 floats with texture transforms (COUNTn, PROJECTED), camera-
// space positions as generated coordinates (D3DTSS_TCI_CAMERASPACEPOSITION), lighting (emissive +
// ambient with the material sources, and directional lights with diffuse, ambient and specular
// terms, Gouraud shaded), and per stage the operations DISABLE, SELECTARG1, SELECTARG2, MODULATE,
// ADD, BUMPENVMAP and BUMPENVMAPLUMINANCE over DIFFUSE, CURRENT, TEXTURE, TFACTOR and SPECULAR
// (with COMPLEMENT / ALPHAREPLICATE), alpha test and the specular add.
// Not built, and refused by the key builders with what is missing: point and spot lights, the
// other generated coordinates (normals, reflection vectors, sphere maps) and the other operations.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "platform/d3d9/state.h"

namespace orv::d3d9 {

struct VertexKey {
    std::uint8_t position = 0;   // 0 XYZ, 1 XYZRHW, 2 XYZW
    std::uint8_t normal = 0, diffuse = 0, specular = 0;
    std::uint8_t texCount = 0;
    std::uint8_t texSize[8] = {};
    std::uint8_t lighting = 0;
    std::uint8_t diffuseSource = 0, ambientSource = 0, emissiveSource = 0;   // 0 material, 1 COLOR0, 2 COLOR1
    std::uint8_t specularSource = 0;
    std::uint8_t lights = 0;          // bit n: directional light n is enabled (lighting on)
    std::uint8_t specularLight = 0;   // D3DRS_SPECULARENABLE: the lights' specular term is computed
    std::uint8_t localViewer = 0;     // D3DRS_LOCALVIEWER
    std::uint8_t normalize = 0;       // D3DRS_NORMALIZENORMALS
    std::uint8_t stageSet[kMaxStages] = {};
    std::uint8_t stageGen[kMaxStages] = {};   // high word of TEXCOORDINDEX >> 16 (0, or 2: camera-space position)
    std::uint16_t stageTransform[kMaxStages] = {};   // TEXTURETRANSFORMFLAGS
    // 1: the world-view-projection matrix comes per copy from kAttribInstanceMatrix. 16 bits,
    // so that the key has no padding (keys are compared and hashed as bytes).
    std::uint16_t instanced = 0;
};
static_assert(std::has_unique_object_representations_v<VertexKey>, "padding in VertexKey");

struct PixelStageKey {
    std::uint8_t colorOp = 0, colorArg1 = 0, colorArg2 = 0;
    std::uint8_t alphaOp = 0, alphaArg1 = 0, alphaArg2 = 0;
    std::uint8_t projectCount = 0;   // 0, or the component count whose last one divides (PROJECTED)
};

struct PixelKey {
    PixelStageKey stages[kMaxStages] = {};
    std::uint8_t stageCount = 0;
    std::uint8_t alphaTest = 0;   // 0 off, else the D3DCMPFUNC
    std::uint8_t specular = 0;
    std::uint8_t textured = 0;   // bit n: stage n has a texture; without one, TEXTURE reads opaque white
};

template <class Key>
bool KeyEquals(const Key& a, const Key& b) {
    return std::memcmp(&a, &b, sizeof(Key)) == 0;
}
template <class Key>
std::uint64_t KeyHash(const Key& k) {
    const auto* p = reinterpret_cast<const unsigned char*>(&k);
    std::uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < sizeof(Key); ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// Fill the key from the state. False, with what is missing in *why, for a combination
// that is not built.
bool BuildVertexKey(const DeviceState& state, VertexKey* key, std::string* why);
// textured: bit n set when stage n has a texture bound.
bool BuildPixelKey(const DeviceState& state, unsigned textured, PixelKey* key, std::string* why);

std::string VertexSource(const VertexKey& key);
std::string PixelSource(const PixelKey& key);

}  // namespace orv::d3d9
