/*
 * Turns an RT_RCDATA resource into an effect by finding its bytes and handing them to
 * D3DXCreateEffect. ResourceBytes does the lookup for the main resource and, through
 * ModuleInclude, for the names in #include lines when the caller brings no handler.
 */
#include "platform/d3dx/effect/effect_resource.h"

#include <string>

namespace {

// Writes data and size only on success; a resource that is missing or cannot be loaded or locked
// leaves them as they were.
bool ResourceBytes(HMODULE module, const ResourceId& name, const void** data, UINT* size) {
    HRSRC info = FindResource(module, name, RT_RCDATA);
    if (!info) return false;
    HGLOBAL loaded = LoadResource(module, info);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return false;
    *data = bytes;
    *size = SizeofResource(module, info);
    return true;
}

// Includes from the same module; the bytes stay owned by the module.
class ModuleInclude final : public ID3DXInclude {
public:
    explicit ModuleInclude(HMODULE module) : module_(module) {}
    HRESULT Open(D3DXINCLUDE_TYPE, const char* name, const void*, const void** data, UINT* bytes) override {
        if (!name || !data || !bytes) return E_INVALIDARG;
        return ResourceBytes(module_, ResourceId(name), data, bytes) ? S_OK : E_FAIL;
    }
    HRESULT Close(const void*) override { return S_OK; }

private:
    HMODULE module_;
};

}  // namespace

HRESULT D3DXCreateEffectFromResource(IDirect3DDevice9* device, HMODULE module, const ResourceId& resource,
                                     const D3DXMACRO* defines, ID3DXInclude* include, DWORD flags,
                                     ID3DXEffectPool* pool, ID3DXEffect** effect, ID3DXBuffer** errors) {
    // Cleared ahead of the first failure return, so the caller finds null and no stale pointer
    // after D3DERR_INVALIDCALL.
    if (errors) *errors = nullptr;
    if (effect) *effect = nullptr;
    const void* data = nullptr;
    UINT size = 0;
    if (!module || !ResourceBytes(module, resource, &data, &size)) return D3DERR_INVALIDCALL;
    ModuleInclude fromModule(module);
    return D3DXCreateEffect(device, data, size, defines, include ? include : &fromModule, flags, pool, effect,
                            errors);
}
