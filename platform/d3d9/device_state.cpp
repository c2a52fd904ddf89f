// The device: targets, scenes and the state setters and getters, which only record and mark
// what the next draw must send to GL.
#include "platform/d3d9/device.h"

#include <cstring>

#include "platform/d3d9/device_local.h"

namespace orv::d3d9 {

// ---- targets ----------------------------------------------------------------------------------

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surfaceIface) {
    // Index 0 must have a surface, while the other slots accept null to unbind them. A surface
    // that cannot be a color target is refused, and no state has changed by then.
    if (index >= kMaxRenderTargets) return D3DERR_INVALIDCALL;
    Surface* s = AsSurface(surfaceIface);
    if ((surfaceIface && (!s || !s->IsColorTarget())) || (index == 0 && !s)) return D3DERR_INVALIDCALL;
    renderTargets_[index] = s;
    targetsDirty_ = true;
    renderStateDirty_ |= kRsBlend;
    if (index == 0) {
        // A new target 0 brings a viewport and scissor rectangle covering all of it.
        state_.viewport = D3DVIEWPORT9{0, 0, s->desc().Width, s->desc().Height, 0, 1};
        // For a 640x480 surface this gives a viewport and a scissor rectangle of 640 by 480 at the
        // origin. It happens even when the same surface is set again, so a caller's own viewport
        // must be set after the target.
        state_.scissor = RECT{0, 0, LONG(s->desc().Width), LONG(s->desc().Height)};
        viewportDirty_ = true;
        renderStateDirty_ |= kRsScissor;
        // Uniform groups are marked by stepping a counter, where GL state groups use bits. The
        // clip group goes with the viewport, as in SetViewport.
        ++generation_[kGroupClip];
    }
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
    if (index >= kMaxRenderTargets || !surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // An empty slot is reported as D3DERR_NOTFOUND with a null pointer, whereas GetTexture and the
    // shader getters return D3D_OK with null.
    if (!renderTargets_[index]) return D3DERR_NOTFOUND;
    return HandOut<IDirect3DSurface9>(renderTargets_[index].Get(), surface);
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* surfaceIface) {
    Surface* s = AsSurface(surfaceIface);
    // Null is allowed and unbinds the depth buffer. The depth and stencil groups are both marked
    // below because one surface serves both.
    if (surfaceIface && (!s || s->kind() != Surface::Kind::DepthStencil)) return D3DERR_INVALIDCALL;
    depthStencil_ = s;
    targetsDirty_ = true;
    renderStateDirty_ |= kRsDepth | kRsStencil;
    return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (!depthStencil_) return D3DERR_NOTFOUND;
    return HandOut<IDirect3DSurface9>(depthStencil_.Get(), surface);
}

HRESULT Device::BeginScene() {
    // Scenes do not nest: a second BeginScene fails until EndScene has cleared the flag. No GL
    // work is tied to the pair here.
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT Device::EndScene() {
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

// ---- state ------------------------------------------------------------------------------------

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    if (!matrix) return D3DERR_INVALIDCALL;
    // The same matrix again (callers set view and projection before every draw) uploads nothing.
    auto set = [&](D3DMATRIX& slot) {
        // The comparison is by bytes, so 0.0 and -0.0 count as different; that costs one extra
        // upload and nothing else. The lambda returns false when nothing changed, and the cases
        // below then leave before marking anything.
        if (std::memcmp(&slot, matrix, sizeof slot) == 0) return false;
        slot = *matrix;
        return true;
    };
    switch (state) {
        case D3DTS_WORLD: if (!set(state_.world)) return D3D_OK; break;
        case D3DTS_VIEW:
            if (!set(state_.view)) return D3D_OK;
            ++generation_[kGroupMaterial];   // the lights' directions are sent in camera space
            break;
        case D3DTS_PROJECTION: if (!set(state_.projection)) return D3D_OK; break;
        default:
            if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) {
                // Texture matrices skip the comparison and are marked on each call. They return
                // here because they are no part of the world-view-projection product marked below.
                state_.textureMatrices[state - D3DTS_TEXTURE0] = *matrix;
                ++generation_[kGroupTexture];
                return D3D_OK;
            }
            // Further world matrices belong to vertex blending, which the player does not use.
            return state > D3DTS_WORLD && state < D3DTS_WORLDMATRIX(256) ? D3D_OK : D3DERR_INVALIDCALL;
    }
    // World, view and projection all feed the combined matrix, so a change to one of them makes it
    // stale.
    wvpDirty_ = true;
    ++generation_[kGroupTransform];
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    if (!matrix) return D3DERR_INVALIDCALL;
    switch (state) {
        case D3DTS_WORLD: *matrix = state_.world; return D3D_OK;
        case D3DTS_VIEW: *matrix = state_.view; return D3D_OK;
        case D3DTS_PROJECTION: *matrix = state_.projection; return D3D_OK;
        // Further world matrices, which SetTransform accepts and ignores, have no stored value to
        // give back and fail here.
        default:
            if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) {
                *matrix = state_.textureMatrices[state - D3DTS_TEXTURE0];
                return D3D_OK;
            }
            return D3DERR_INVALIDCALL;
    }
}

HRESULT Device::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    if (!matrix) return D3DERR_INVALIDCALL;
    D3DMATRIX current;
    const HRESULT hr = GetTransform(state, &current);
    if (FAILED(hr)) return hr;
    D3DMATRIX product;
    // The new matrix goes on the left. With Direct3D's row vectors it is applied first: if the
    // current world matrix moves x by 5 and the new one scales by 2, a point at x = 1 goes to 2
    // and then to 7.
    Multiply(*matrix, current, &product);
    // Storing through SetTransform gives the product the same comparison and marking as a matrix
    // set directly.
    return SetTransform(state, &product);
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* vp) {
    // The viewport is checked against target 0, so one must be bound first, and an empty viewport
    // is refused.
    if (!vp || vp->Width == 0 || vp->Height == 0 || !renderTargets_[0]) return D3DERR_INVALIDCALL;
    const D3DSURFACE_DESC& rt = renderTargets_[0]->desc();
    // The viewport must fit wholly in the target; it is not clipped. On a 640-wide target, X = 600
    // with Width = 64 reaches 664 and fails.
    if (vp->X + vp->Width > rt.Width || vp->Y + vp->Height > rt.Height) return D3DERR_INVALIDCALL;
    state_.viewport = *vp;
    viewportDirty_ = true;
    ++generation_[kGroupClip];
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* vp) {
    if (!vp) return D3DERR_INVALIDCALL;
    *vp = state_.viewport;
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL9* material) {
    if (!material) return D3DERR_INVALIDCALL;
    state_.material = *material;
    // Material, lights and ambient color share one counter, so a change to one of them marks the
    // whole group.
    ++generation_[kGroupMaterial];
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL9* material) {
    if (!material) return D3DERR_INVALIDCALL;
    *material = state_.material;
    return D3D_OK;
}

HRESULT Device::SetLight(DWORD index, const D3DLIGHT9* light) {
    if (!light || index >= kMaxLights) return D3DERR_INVALIDCALL;
    // A change of type changes the program (only directional lights are built).
    if (state_.lights[index].Type != light->Type) programDirty_ = true;
    state_.lights[index] = *light;
    // The light's values go out as uniforms, so a new color or direction marks the group without a
    // new program.
    ++generation_[kGroupMaterial];
    return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT9* light) {
    if (!light || index >= kMaxLights) return D3DERR_INVALIDCALL;
    *light = state_.lights[index];
    return D3D_OK;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable) {
    if (index >= kMaxLights) return D3DERR_INVALIDCALL;
    state_.lightEnabled[index] = enable != 0;
    // The set of enabled lights is part of what the program is chosen by, so the program has to be
    // looked up again. This is marked even when the value stays the same.
    programDirty_ = true;
    return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD index, BOOL* enable) {
    if (!enable || index >= kMaxLights) return D3DERR_INVALIDCALL;
    *enable = state_.lightEnabled[index] ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    // The state number is used directly as an array index, so the range check has to come first.
    if (DWORD(state) >= D3DRS_MAX) return D3DERR_INVALIDCALL;
    DWORD& slot = state_.renderStates[state];
    // Setting a value again marks nothing, which keeps repeated state calls cheap.
    if (slot == value) return D3D_OK;
    slot = value;
    // Each state is sorted by what it affects: a group of GL calls, the choice of program, the
    // uniforms, or both of the last two. A new state that affects drawing needs a case here, since
    // the default just stores it.
    switch (state) {
        case D3DRS_ZENABLE: case D3DRS_ZWRITEENABLE: case D3DRS_ZFUNC: renderStateDirty_ |= kRsDepth; break;
        case D3DRS_ALPHABLENDENABLE: case D3DRS_SRCBLEND: case D3DRS_DESTBLEND: case D3DRS_BLENDOP:
        case D3DRS_SEPARATEALPHABLENDENABLE: case D3DRS_SRCBLENDALPHA: case D3DRS_DESTBLENDALPHA:
        case D3DRS_BLENDOPALPHA: case D3DRS_BLENDFACTOR:
            renderStateDirty_ |= kRsBlend;
            break;
        case D3DRS_CULLMODE: renderStateDirty_ |= kRsCull; break;
        case D3DRS_FILLMODE: renderStateDirty_ |= kRsFill; break;
        // The masks of the four render targets share one bit, so changing one sends the whole
        // group again.
        case D3DRS_COLORWRITEENABLE: case D3DRS_COLORWRITEENABLE1: case D3DRS_COLORWRITEENABLE2:
        case D3DRS_COLORWRITEENABLE3:
            renderStateDirty_ |= kRsColorMask;
            break;
        case D3DRS_STENCILENABLE: case D3DRS_STENCILFAIL: case D3DRS_STENCILZFAIL: case D3DRS_STENCILPASS:
        case D3DRS_STENCILFUNC: case D3DRS_STENCILREF: case D3DRS_STENCILMASK: case D3DRS_STENCILWRITEMASK:
            renderStateDirty_ |= kRsStencil;
            break;
        case D3DRS_SCISSORTESTENABLE: renderStateDirty_ |= kRsScissor; break;
        // Enabling the test or changing its function alters the program and its uniforms, while
        // the reference value below is just a number and needs no new program.
        case D3DRS_ALPHATESTENABLE: case D3DRS_ALPHAFUNC:
            programDirty_ = true;
            ++generation_[kGroupAlphaTest];
            break;
        case D3DRS_ALPHAREF: ++generation_[kGroupAlphaTest]; break;
        case D3DRS_TEXTUREFACTOR: ++generation_[kGroupFactor]; break;
        case D3DRS_AMBIENT: ++generation_[kGroupMaterial]; break;
        // These choose how lighting, fog, clipping and shading are computed, so they are answered
        // with a different program and not with new uniform values.
        case D3DRS_LIGHTING: case D3DRS_COLORVERTEX: case D3DRS_DIFFUSEMATERIALSOURCE:
        case D3DRS_SPECULARMATERIALSOURCE: case D3DRS_AMBIENTMATERIALSOURCE: case D3DRS_EMISSIVEMATERIALSOURCE:
        case D3DRS_SPECULARENABLE: case D3DRS_FOGENABLE: case D3DRS_CLIPPLANEENABLE: case D3DRS_LOCALVIEWER:
        case D3DRS_NORMALIZENORMALS: case D3DRS_SHADEMODE:
            programDirty_ = true;
            break;
        default: break;
    }
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (!value || DWORD(state) >= D3DRS_MAX) return D3DERR_INVALIDCALL;
    *value = state_.renderStates[state];
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* textureIface) {
    // The caller's stage number is turned into an index into textures_; a negative slot means the
    // stage is not one the device has.
    const int slot = SamplerSlot(stage);
    Texture* t = AsTexture(textureIface);
    if (slot < 0 || (textureIface && !t)) return D3DERR_INVALIDCALL;
    if (textures_[slot].Get() == t) return D3D_OK;
    // The fixed-function stages read white where no texture is bound: a change between none
    // and some texture changes the program.
    if (slot < int(kMaxStages) && !textures_[slot] != !t) programDirty_ = true;
    textures_[slot] = t;
    // One bit per slot, so slot 3 sets 8 and the next draw can rebind just the slots that changed.
    textureDirty_ |= 1u << slot;
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
    const int slot = SamplerSlot(stage);
    if (slot < 0 || !texture) return D3DERR_INVALIDCALL;
    // With no texture bound this succeeds and gives a null pointer, since HandOut accepts a null
    // object.
    return HandOut<IDirect3DBaseTexture9>(textures_[slot].Get(), texture);
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (stage >= kMaxStages || DWORD(type) >= D3DTSS_MAX) return D3DERR_INVALIDCALL;
    // The stored value is compared before marking, so a repeated stage setting does not force a
    // new program.
    DWORD& slot = state_.stageStates[stage][type];
    if (slot == value) return D3D_OK;
    slot = value;
    switch (type) {
        // These describe how a stage combines its inputs and finds its coordinates, which is built
        // into the program. The bump values below are numbers the program reads, so they step a
        // counter instead.
        case D3DTSS_COLOROP: case D3DTSS_COLORARG1: case D3DTSS_COLORARG2: case D3DTSS_ALPHAOP:
        case D3DTSS_ALPHAARG1: case D3DTSS_ALPHAARG2: case D3DTSS_TEXCOORDINDEX:
        case D3DTSS_TEXTURETRANSFORMFLAGS: case D3DTSS_COLORARG0: case D3DTSS_ALPHAARG0: case D3DTSS_RESULTARG:
            programDirty_ = true;
            break;
        case D3DTSS_BUMPENVMAT00: case D3DTSS_BUMPENVMAT01: case D3DTSS_BUMPENVMAT10: case D3DTSS_BUMPENVMAT11:
        case D3DTSS_BUMPENVLSCALE: case D3DTSS_BUMPENVLOFFSET:
            ++generation_[kGroupBump];
            break;
        default: break;
    }
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (!value || stage >= kMaxStages || DWORD(type) >= D3DTSS_MAX) return D3DERR_INVALIDCALL;
    *value = state_.stageStates[stage][type];
    return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    const int slot = SamplerSlot(sampler);
    if (slot < 0 || DWORD(type) >= D3DSAMP_MAX) return D3DERR_INVALIDCALL;
    DWORD& s = state_.samplerStates[slot][type];
    if (s == value) return D3D_OK;
    s = value;
    // Sampler settings have their own bits, apart from textureDirty_, so a filter change does not
    // mark the texture binding. Slots are numbered as in SetTexture.
    samplerDirty_ |= 1u << slot;
    return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    const int slot = SamplerSlot(sampler);
    if (!value || slot < 0 || DWORD(type) >= D3DSAMP_MAX) return D3DERR_INVALIDCALL;
    *value = state_.samplerStates[slot][type];
    return D3D_OK;
}

HRESULT Device::SetScissorRect(const RECT* rect) {
    if (!rect) return D3DERR_INVALIDCALL;
    // The rectangle is stored as given, without clipping it to the target. Setting a new render
    // target 0 replaces it.
    state_.scissor = *rect;
    renderStateDirty_ |= kRsScissor;
    return D3D_OK;
}

HRESULT Device::GetScissorRect(RECT* rect) {
    if (!rect) return D3DERR_INVALIDCALL;
    *rect = state_.scissor;
    return D3D_OK;
}

HRESULT Device::SetFVF(DWORD fvf) {
    if (state_.fvf != fvf) {
        state_.fvf = fvf;
        // The layout is decoded once per change and kept, so fvfLayout_ must be updated wherever
        // state_.fvf is.
        fvfLayout_ = DecodeFvf(fvf);
        programDirty_ = true;
    }
    return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* fvf) {
    if (!fvf) return D3DERR_INVALIDCALL;
    *fvf = state_.fvf;
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* vbIface, UINT offsetBytes, UINT stride) {
    // The cast fails for a buffer that is not this implementation's own type, and such a buffer is
    // refused before any state changes.
    auto* vb = vbIface ? dynamic_cast<VertexBuffer*>(vbIface) : nullptr;
    if (vbIface && !vb) return D3DERR_INVALIDCALL;
    // Stream 0 is the one that can carry data. Clearing another stream is harmless and succeeds,
    // while binding a buffer to one is reported and fails, leaving stream 0 as it was.
    if (stream != 0) {
        if (!vb) return D3D_OK;
        ReportOnce("vertex streams other than 0 are not built");
        return D3DERR_INVALIDCALL;
    }
    // Buffer, offset and stride are replaced together and no dirty flag is raised. A null buffer
    // still stores the offset and stride passed with it.
    stream_ = vb;
    streamOffset_ = offsetBytes;
    streamStride_ = stride;
    return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** vb, UINT* offsetBytes, UINT* stride) {
    if (!vb || !offsetBytes || !stride) return D3DERR_INVALIDCALL;
    // The other streams can hold nothing, so they read as unbound: a null buffer with offset and
    // stride 0.
    if (stream != 0) {
        *vb = nullptr;
        *offsetBytes = *stride = 0;
        return D3D_OK;
    }
    *offsetBytes = streamOffset_;
    *stride = streamStride_;
    return HandOut<IDirect3DVertexBuffer9>(stream_.Get(), vb);
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* ibIface) {
    // As with vertex buffers, null unbinds and a foreign object is refused with the old binding
    // kept.
    auto* ib = ibIface ? dynamic_cast<IndexBuffer*>(ibIface) : nullptr;
    if (ibIface && !ib) return D3DERR_INVALIDCALL;
    indices_ = ib;
    return D3D_OK;
}

// The null check on ib is left to HandOut. A bound buffer comes back with an added reference that
// the caller must release.
HRESULT Device::GetIndices(IDirect3DIndexBuffer9** ib) { return HandOut<IDirect3DIndexBuffer9>(indices_.Get(), ib); }

HRESULT Device::SetVertexShader(IDirect3DVertexShader9* shader) {
    auto* s = shader ? dynamic_cast<VertexShaderObject*>(shader) : nullptr;
    if (shader && !s) return D3DERR_INVALIDCALL;
    // Null goes back to the fixed-function vertex stage. The program is marked just when the
    // shader really changes, as the pair of shaders decides which program is used.
    if (vertexShader_.Get() != s) {
        vertexShader_ = s;
        programDirty_ = true;
    }
    return D3D_OK;
}

HRESULT Device::GetVertexShader(IDirect3DVertexShader9** shader) {
    return HandOut<IDirect3DVertexShader9>(vertexShader_.Get(), shader);
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9* shader) {
    auto* s = shader ? dynamic_cast<PixelShaderObject*>(shader) : nullptr;
    if (shader && !s) return D3DERR_INVALIDCALL;
    // The pixel side follows the same rule on its own, so a vertex shader can be paired with
    // fixed-function pixel stages and the other way round.
    if (pixelShader_.Get() != s) {
        pixelShader_ = s;
        programDirty_ = true;
    }
    return D3D_OK;
}

HRESULT Device::GetPixelShader(IDirect3DPixelShader9** shader) {
    // With no shader set the result is D3D_OK and null, which callers can read as the
    // fixed-function stages being in use.
    return HandOut<IDirect3DPixelShader9>(pixelShader_.Get(), shader);
}

}  // namespace orv::d3d9
