// Effect compile time (first in the process, uncached, cached creation) and the
// cost of running a pass with parameter changes against the same draw without
// the effect layer.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx_math.h"
#include "platform/d3dx/effect/effect.h"
#include "platform/d3dx/effect/fx_parser.h"
#include "platform/d3dx/effect/hlsl_compiler.h"
#include "platform/d3dx/effect/hlsl_isolated.h"

namespace {

// A typical particle effect: matrix, colour, texture, two blend techniques.
const std::string kEffect = R"(
float4x4 WorldViewProj : WORLDVIEWPROJECTION;
float4 Tint = {1, 1, 1, 1};
float Time : TIME;
float2 Scale = {1, 1};
texture Texture0;
sampler2D TexSampler = sampler_state { Texture = <Texture0>; MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp; };
struct VO { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
VO VS(float4 p : POSITION, float4 c : COLOR0, float2 uv : TEXCOORD0)
{
    VO o;
    o.pos = mul(p, WorldViewProj);
    o.col = c * Tint;
    o.uv = uv * Scale + float2(sin(Time), cos(Time)) * 0.01;
    return o;
}
float4 PS(float4 c : COLOR0, float2 uv : TEXCOORD0) : COLOR { return tex2D(TexSampler, uv) * c; }
technique BlendNormal
{
    pass P0 { AlphaBlendEnable = TRUE; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
              VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); }
}
technique BlendSum
{
    pass P0 { AlphaBlendEnable = TRUE; SrcBlend = SrcAlpha; DestBlend = One;
              VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); }
}
)";

// The tag is joined to the source before parsing, so each call pays for the string copy, the front
// end and both shader stages. Both stages compile the same generated HLSL and differ only in entry
// point and stage.
void CompileAll(const std::string& tag) {
    orv::fx::ParsedEffect e = orv::fx::ParseEffect(kEffect + tag);
    std::string err;
    auto vs = orv::fx::CompileHlslUncached(e.hlsl, "VS", orv::fx::ShaderStage::Vertex, &err);
    auto ps = orv::fx::CompileHlslUncached(e.hlsl, "PS", orv::fx::ShaderStage::Pixel, &err);
    // Keeps the results observable, so the optimiser cannot drop work whose outcome nobody reads.
    benchmark::DoNotOptimize(vs);
    benchmark::DoNotOptimize(ps);
}

// First compile in the process: glslang builds its HLSL built-ins.
void BM_CompileFirstInProcess(benchmark::State& state) {
    for (auto _ : state) CompileAll("");
}
// Exactly one iteration, because a second would already find glslang warm and dilute the figure.
// Benchmarks run in registration order by default, so this one has to stay registered ahead of the
// others that compile.
BENCHMARK(BM_CompileFirstInProcess)->Iterations(1)->Unit(benchmark::kMillisecond);

// Front end, glslang and SPIRV-Cross for both stages, glslang warm, no cache.
void BM_CompileWarmUncached(benchmark::State& state) {
    for (auto _ : state) CompileAll("");
}
// The library picks the iteration count here. The figure relies on the benchmark above having run
// first; filtered to run alone, its first iteration would carry the glslang start-up cost.
BENCHMARK(BM_CompileWarmUncached)->Unit(benchmark::kMillisecond);

// The program has grown to about this size when a scene's effects compile.
constexpr size_t kProgramBytes = size_t(300) << 20;

// Returns 314,572,800 bytes and stores to one byte in every 4096, 76,800 stores in all, so the
// memory is really backed by pages and not just reserved. The caller must keep the vector alive
// for as long as the process should count as grown.
std::vector<char> GrownProgram() {
    std::vector<char> pages(kProgramBytes);
    for (size_t i = 0; i < pages.size(); i += 4096) pages[i] = char(i);
    return pages;
}

// Parses once outside the timed loop, so only the two isolated compiles are measured. Whether they
// fork this process or go through the helper depends on what the caller did beforehand.
void CompileBothIsolated(benchmark::State& state) {
    orv::fx::ParsedEffect e = orv::fx::ParseEffect(kEffect);
    std::string err;
    for (auto _ : state) {
        benchmark::DoNotOptimize(orv::fx::CompileHlslIsolated(e.hlsl, "VS", orv::fx::ShaderStage::Vertex, &err));
        benchmark::DoNotOptimize(orv::fx::CompileHlslIsolated(e.hlsl, "PS", orv::fx::ShaderStage::Pixel, &err));
    }
}

// The same in a child process, as a cache miss of CompileHlsl does: first a fork of the
// grown program per stage (no helper started yet, the baseline), then a child of the
// helper that was started before the program grew.
void BM_CompileWarmIsolatedForkingProgram(benchmark::State& state) {
    // Not read again, but it must live until the loop ends: the cost of a fork rises with the
    // pages the parent has mapped.
    const std::vector<char> program = GrownProgram();
    CompileBothIsolated(state);
}
// Has to run before the helper benchmark below, which starts the helper; after that the fork
// baseline could no longer be measured in this process.
BENCHMARK(BM_CompileWarmIsolatedForkingProgram)->Unit(benchmark::kMillisecond);

void BM_CompileWarmIsolatedInHelper(benchmark::State& state) {
    // The helper must start before GrownProgram allocates. Started afterwards, it would inherit
    // the 300 MB and its own children would cost as much as in the baseline.
    if (!orv::fx::StartShaderCompileHelper()) return state.SkipWithError("no compile helper");
    const std::vector<char> program = GrownProgram();
    CompileBothIsolated(state);
}
BENCHMARK(BM_CompileWarmIsolatedInHelper)->Unit(benchmark::kMillisecond);

// The parsing share of the uncached compile on its own, without glslang or SPIRV-Cross, hence
// reported in microseconds.
void BM_FrontEnd(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(orv::fx::ParseEffect(kEffect));
}
BENCHMARK(BM_FrontEnd)->Unit(benchmark::kMicrosecond);

// A device and a small texture for one benchmark run. The constructor returns at the first failure
// and leaves ok false, so callers must test ok before using dev or tex. Members are released in
// reverse order: texture, device, then the Direct3D object.
struct Scene {
    ComPtr<IDirect3D9> d3d;
    ComPtr<IDirect3DDevice9> dev;
    ComPtr<IDirect3DTexture9> tex;
    bool ok = false;
    Scene() {
        d3d = ComPtr<IDirect3D9>::Attach(Direct3DCreate9(D3D_SDK_VERSION));
        if (!d3d) return;
        D3DPRESENT_PARAMETERS pp;
        pp.BackBufferWidth = 256;
        pp.BackBufferHeight = 256;
        pp.BackBufferFormat = D3DFMT_A8R8G8B8;
        if (FAILED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                     &pp, dev.ReleaseAndGetAddressOf())))
            return;
        // The texels are never written, since the draws only need something to bind and sample.
        if (FAILED(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, tex.ReleaseAndGetAddressOf(),
                                      nullptr)))
            return;
        ok = true;
    }
};

// The field order and sizes must match the FVF used by the draws, XYZ, DIFFUSE, TEX1: 12 + 4 + 8 =
// 24 bytes, which is also the stride passed to DrawPrimitiveUP.
struct Vertex {
    float x, y, z;
    D3DCOLOR c;
    float u, v;
};
// Strip order: top left, top right, bottom left, bottom right, so the two triangles share the
// diagonal between the middle two. Under the identity matrix these are clip coordinates, and the
// quad covers 128 by 128 pixels in the middle of the 256 by 256 target.
const Vertex kQuad[4] = {{-0.5f, 0.5f, 0.5f, 0xFFFFFFFF, 0, 0},
                         {0.5f, 0.5f, 0.5f, 0xFFFFFFFF, 1, 0},
                         {-0.5f, -0.5f, 0.5f, 0xFFFFFFFF, 0, 1},
                         {0.5f, -0.5f, 0.5f, 0xFFFFFFFF, 1, 1}};

// The result code is not passed on; the draw benchmarks recognise failure by a null pointer. The
// length is given explicitly from the string.
ComPtr<ID3DXEffect> CreateEffect(IDirect3DDevice9* dev) {
    ComPtr<ID3DXEffect> e;
    D3DXCreateEffect(dev, kEffect.data(), static_cast<UINT>(kEffect.size()), nullptr, nullptr, 0, nullptr,
                     e.ReleaseAndGetAddressOf(), nullptr);
    return e;
}

// D3DXCreateEffect of an effect already compiled in this process.
void BM_CreateEffectCached(benchmark::State& state) {
    Scene s;
    if (!s.ok) return state.SkipWithError("no device");
    // Does the real compile before timing starts, so the loop meets an effect this process has
    // already compiled. Each timed iteration also includes releasing the temporary effect it
    // created.
    ComPtr<ID3DXEffect> keep = CreateEffect(s.dev.Get());
    for (auto _ : state) benchmark::DoNotOptimize(CreateEffect(s.dev.Get()));
}
BENCHMARK(BM_CreateEffectCached)->Unit(benchmark::kMicrosecond);

// The bare draw: new constants and the texture, nothing else changes.
void BM_DrawBare(benchmark::State& state) {
    Scene s;
    if (!s.ok) return state.SkipWithError("no device");
    ComPtr<ID3DXEffect> e = CreateEffect(s.dev.Get());
    if (!e) return state.SkipWithError("no effect");
    UINT n = 0;
    // With this flag Begin saves nothing and End restores nothing. Without it, End would put the
    // old state back and the shader could not be fetched from the device below.
    e->Begin(&n, D3DXFX_DONOTSAVESTATE);
    e->BeginPass(0);  // leaves its shaders and states on the device
    e->EndPass();
    e->End();
    IDirect3DVertexShader9* vs = nullptr;
    s.dev->GetVertexShader(&vs);
    // GetVertexShader adds a reference, and hold takes it over to release it on every exit path.
    // It is declared after s, so the shader goes before the device does.
    ComPtr<IDirect3DVertexShader9> hold = ComPtr<IDirect3DVertexShader9>::Attach(vs);
    if (!vs) return state.SkipWithError("no vertex shader");
    // Follows the order of the globals in kEffect: elements 0 to 15 are the identity matrix, 16 to
    // 19 Tint, 20 Time, 21 and 22 Scale. The remaining elements are zero.
    float block[32] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0.5f, 0.25f, 1, 0, 1, 1, 0};
    s.dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    for (auto _ : state) {
        // Moves Time by the same step as the effect benchmarks, so the constants differ on every
        // upload.
        block[20] += 0.01f;
        vs->SetUniformBlock("fx_VSGlobals", block, sizeof block);
        s.dev->SetTexture(0, s.tex.Get());
        s.dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, kQuad, sizeof(Vertex));
    }
    // Outside the timed loop, so presenting is not part of the cost per draw.
    s.dev->Present(nullptr, nullptr, nullptr, nullptr);
}
BENCHMARK(BM_DrawBare)->Unit(benchmark::kMicrosecond);

// The same draw with what the pass does set by hand: its states, shaders,
// constants, texture and sampler states, put back afterwards as End does.
void BM_DrawWithoutEffect(benchmark::State& state) {
    Scene s;
    if (!s.ok) return state.SkipWithError("no device");
    ComPtr<ID3DXEffect> e = CreateEffect(s.dev.Get());
    if (!e) return state.SkipWithError("no effect");
    UINT n = 0;
    e->Begin(&n, D3DXFX_DONOTSAVESTATE);
    e->BeginPass(0);  // leaves its shaders and states on the device
    e->EndPass();
    e->End();
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    s.dev->GetVertexShader(&vs);
    s.dev->GetPixelShader(&ps);
    ComPtr<IDirect3DVertexShader9> holdVs = ComPtr<IDirect3DVertexShader9>::Attach(vs);
    ComPtr<IDirect3DPixelShader9> holdPs = ComPtr<IDirect3DPixelShader9>::Attach(ps);
    if (!vs || !ps) return state.SkipWithError("no shaders");
    // Undoes what the pass left behind, so the first iteration starts from the same unbound,
    // unblended state as later ones. The shaders stay valid because holdVs and holdPs own
    // references.
    s.dev->SetVertexShader(nullptr);
    s.dev->SetPixelShader(nullptr);
    s.dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    float block[32] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0.5f, 0.25f, 1, 0, 1, 1, 0};
    s.dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    for (auto _ : state) {
        block[20] += 0.01f;
        // These three states are the ones BlendNormal sets in its pass; the four sampler states
        // further down come from the sampler_state block of TexSampler.
        s.dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        s.dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        s.dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        s.dev->SetVertexShader(vs);
        s.dev->SetPixelShader(ps);
        vs->SetUniformBlock("fx_VSGlobals", block, sizeof block);
        s.dev->SetTexture(0, s.tex.Get());
        s.dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        s.dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        s.dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        s.dev->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        s.dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, kQuad, sizeof(Vertex));
        // Puts back the Direct3D 9 defaults as constants instead of reading the old values first,
        // so no query cost is included. It also makes the sets at the top of the next iteration
        // real changes rather than repeats.
        s.dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        s.dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        s.dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
        s.dev->SetVertexShader(nullptr);
        s.dev->SetPixelShader(nullptr);
        s.dev->SetTexture(0, nullptr);
        s.dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        s.dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        s.dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        s.dev->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    }
    s.dev->Present(nullptr, nullptr, nullptr, nullptr);
}
BENCHMARK(BM_DrawWithoutEffect)->Unit(benchmark::kMicrosecond);

// Four parameter changes, then Begin, BeginPass, the draw, EndPass, End.
void BM_DrawWithEffectPass(benchmark::State& state) {
    Scene s;
    if (!s.ok) return state.SkipWithError("no device");
    ComPtr<ID3DXEffect> e = CreateEffect(s.dev.Get());
    if (!e) return state.SkipWithError("no effect");
    // Handles are looked up once before the loop, which keeps the searches by name and semantic
    // out of the timing.
    D3DXHANDLE wvp = e->GetParameterBySemantic(nullptr, "WORLDVIEWPROJECTION");
    D3DXHANDLE tint = e->GetParameterByName(nullptr, "Tint");
    D3DXHANDLE time = e->GetParameterByName(nullptr, "Time");
    D3DXHANDLE tex = e->GetParameterByName(nullptr, "Texture0");
    // Fixes the technique to the one whose blend states BM_DrawWithoutEffect sets by hand;
    // BlendSum would use a different destination blend.
    e->SetTechnique("BlendNormal");
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    const D3DXVECTOR4 color(1, 0.5f, 0.25f, 1);
    float t = 0;
    s.dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    for (auto _ : state) {
        // Parameters are set before BeginPass so that the pass applies them; a change made inside
        // an active pass would need CommitChanges. Only Time gets a new value each round, starting
        // at 0.01, while the matrix, colour and texture are sent again unchanged.
        e->SetMatrix(wvp, &m);
        e->SetVector(tint, &color);
        e->SetFloat(time, t += 0.01f);
        e->SetTexture(tex, s.tex.Get());
        UINT n = 0;
        // Flags of 0 make Begin save the device state and End restore it, the counterpart of the
        // manual restore in BM_DrawWithoutEffect. The technique has a single pass, so pass 0 is
        // all there is to run.
        e->Begin(&n, 0);
        e->BeginPass(0);
        s.dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, kQuad, sizeof(Vertex));
        e->EndPass();
        e->End();
    }
    s.dev->Present(nullptr, nullptr, nullptr, nullptr);
}
BENCHMARK(BM_DrawWithEffectPass)->Unit(benchmark::kMicrosecond);

// The effect layer alone: the four changes and the pass, with no draw for the
// driver to validate.
void BM_EffectPassNoDraw(benchmark::State& state) {
    Scene s;
    if (!s.ok) return state.SkipWithError("no device");
    ComPtr<ID3DXEffect> e = CreateEffect(s.dev.Get());
    if (!e) return state.SkipWithError("no effect");
    D3DXHANDLE wvp = e->GetParameterBySemantic(nullptr, "WORLDVIEWPROJECTION");
    D3DXHANDLE tint = e->GetParameterByName(nullptr, "Tint");
    D3DXHANDLE time = e->GetParameterByName(nullptr, "Time");
    D3DXHANDLE tex = e->GetParameterByName(nullptr, "Texture0");
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    const D3DXVECTOR4 color(1, 0.5f, 0.25f, 1);
    float t = 0;
    // Same calls as the loop in BM_DrawWithEffectPass minus DrawPrimitiveUP, so the gap between
    // the two figures is what the draw adds. Nothing is drawn, so no vertex format or Present is
    // needed.
    for (auto _ : state) {
        e->SetMatrix(wvp, &m);
        e->SetVector(tint, &color);
        e->SetFloat(time, t += 0.01f);
        e->SetTexture(tex, s.tex.Get());
        UINT n = 0;
        e->Begin(&n, 0);
        e->BeginPass(0);
        e->EndPass();
        e->End();
    }
}
BENCHMARK(BM_EffectPassNoDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
