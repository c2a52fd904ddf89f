// Effects from RT_RCDATA resources of a module (the program or a resource library).
#pragma once

#include "platform/d3dx/effect/effect.h"
#include "platform/resources/resources.h"

// Compiles the RT_RCDATA resource `resource` of `module`. Without an include
// handler, `#include "name"` names another RT_RCDATA resource of the same module.
HRESULT D3DXCreateEffectFromResource(IDirect3DDevice9* device, HMODULE module, const ResourceId& resource,
                                     const D3DXMACRO* defines, ID3DXInclude* include, DWORD flags,
                                     ID3DXEffectPool* pool, ID3DXEffect** effect, ID3DXBuffer** errors);
