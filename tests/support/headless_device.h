// The headless device that drawing tests run on (EGL surfaceless, no X server).
#pragma once

#include <gtest/gtest.h>

#include "platform/d3d9/d3d9.h"

// Creates a width x height device with an A8R8G8B8 back buffer (and a D24S8 depth
// buffer when asked). No EGL device is a failure here, never a skip: these tests
// exist to draw.
inline ::testing::AssertionResult CreateHeadlessDevice(UINT width, UINT height, ComPtr<IDirect3D9>* d3d,
                                                       ComPtr<IDirect3DDevice9>* device, bool depth = false,
                                                       D3DPRESENT_PARAMETERS* params = nullptr) {
    *d3d = ComPtr<IDirect3D9>::Attach(Direct3DCreate9(D3D_SDK_VERSION));
    if (!*d3d) return ::testing::AssertionFailure() << "no Direct3D object";
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    if (depth) {
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    }
    if (params) *params = pp;
    const HRESULT hr = (*d3d)->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                                            D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, device->ReleaseAndGetAddressOf());
    if (hr != D3D_OK || !*device)
        return ::testing::AssertionFailure() << "no headless OpenGL 3.3 core device (EGL surfaceless)";
    return ::testing::AssertionSuccess();
}
