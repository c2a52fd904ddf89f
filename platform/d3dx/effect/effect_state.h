// The state assignments of passes and sampler_state blocks, resolved to device
// state codes and values.
#pragma once

#include <string>

#include "platform/d3d9/d3d9_types.h"
#include "platform/d3dx/effect/fx_parser.h"

namespace orv::fx {

struct ResolvedState {
    enum class Kind {
        Render,       // SetRenderState(type, value)
        Sampler,      // SetSamplerState(index, type, value)
        Stage,        // SetTextureStageState(index, type, value)
        Texture,      // SetTexture(index, texture parameter `param`)
        SamplerBind,  // the sampler parameter `param` on stage `index` (its states and texture)
        Transform,    // SetTransform(type, matrix parameter `param`)
    };
    Kind kind = Kind::Render;
    DWORD index = 0;
    DWORD type = 0;
    DWORD value = 0;
    std::string param;     // when the value comes from a parameter
    bool isFloat = false;  // the state takes a float (stored as its bits)
};

// Resolves one assignment; `inSamplerBlock` for the states of a sampler_state
// (only sampler states and the texture are valid there). Throws FxError on an
// unknown state or value.
ResolvedState ResolveState(const StateAssignment& s, bool inSamplerBlock);

}  // namespace orv::fx
