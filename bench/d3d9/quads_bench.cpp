// Alpha-blended 16 x 16 textured quads at 1280 x 720 from one dynamic vertex buffer: through the
// device, and through plain GL doing the same work (same vertices, uploads, draws and blending)
// on a second context in the same process.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/gl_context.h"
#include "platform/d3d9/shader_interface.h"

namespace {

// Draws the same frame of blended quads through the Direct3D 9 interface and through direct GL
// calls, and times each. The free functions give both scenes identical vertices, indices, texels
// and projection; each scene builds its resources in its constructor and then only repeats Frame.
// Scenes keeps one Pair of them alive per size class, and BM_Quads runs the other scene's frame
// untimed before the timed one. Because both contexts are used in turn on one thread, a scene must
// have its own context current before it makes GL calls.
constexpr UINT kWidth = 1280, kHeight = 720;
constexpr UINT kQuadsPerDraw = 16384;   // 16-bit indices address 65536 vertices

// RawScene repeats this layout by hand as attribute offsets 0, 12 and 16, and kFvf describes it to
// the device. A change to the fields has to be made in all three places.
struct Vertex {   // D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, 24 bytes
    float x, y, z;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The quads of one frame: positions move with the frame so that every frame writes new data.
void FillQuads(Vertex* v, UINT quads, unsigned frame) {
    // The seed restarts at the same value in every call, so both scenes get the same quads for the
    // same frame number.
    unsigned seed = 12345;
    for (UINT q = 0; q < quads; ++q) {
        seed = seed * 1103515245u + 12345u;
        // The base x is 0 to 1263 and the frame adds 0 to 6, so a quad's right edge reaches 1285
        // at most and is clipped at the screen.
        const float x = float((seed >> 8) % (kWidth - 16) + frame % 7);
        const float y = float((seed >> 20) % (kHeight - 16));
        // Alpha is fixed at 0x80, about one half, so every quad really blends; the low 24 bits of
        // the seed give its colour.
        const D3DCOLOR c = 0x80000000u | (seed & 0x00FFFFFFu);
        // Corner order is bottom left, top left, bottom right, top right; QuadIndices relies on
        // it.
        v[0] = {x, y + 16, 0.5f, c, 0, 1};
        v[1] = {x, y, 0.5f, c, 0, 0};
        v[2] = {x + 16, y + 16, 0.5f, c, 1, 1};
        v[3] = {x + 16, y, 0.5f, c, 1, 0};
        v += 4;
    }
}

// Indices for one full draw, two triangles per quad sharing the edge between corners 1 and 2. Quad
// 1, for example, gives 4, 5, 6 and 6, 5, 7. Later draws reuse the same indices with a base vertex
// added.
std::vector<std::uint16_t> QuadIndices() {
    std::vector<std::uint16_t> idx(size_t(kQuadsPerDraw) * 6);
    for (UINT q = 0; q < kQuadsPerDraw; ++q) {
        // The last quad, 16383, has b = 65532 and a highest index of 65535, so the narrowing cast
        // loses nothing.
        const std::uint16_t b = std::uint16_t(4 * q);
        const std::uint16_t quad[6] = {b, std::uint16_t(b + 1), std::uint16_t(b + 2), std::uint16_t(b + 2),
                                       std::uint16_t(b + 1), std::uint16_t(b + 3)};
        std::memcpy(&idx[size_t(q) * 6], quad, sizeof quad);
    }
    return idx;
}

// Squares of 8 x 8 texels in ARGB: texel (0, 0) falls in a half-transparent blue square, texel (8,
// 0) in an opaque white one.
std::vector<std::uint32_t> Checker() {
    std::vector<std::uint32_t> t(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) t[size_t(y) * 64 + size_t(x)] = ((x / 8 + y / 8) & 1) ? 0xFFFFFFFF : 0x800000FF;
    return t;
}

// Row-major orthographic projection of the screen, as D3DXMatrixOrthoOffCenterLH(0, W, H, 0, 0, 1) gives it.
D3DMATRIX ScreenProjection() {
    D3DMATRIX m{};
    // Maps x = 0 to -1 and x = 1280 to 1, and y = 0 to 1 and y = 720 to -1. Vectors are rows here,
    // so the offsets sit in the fourth row.
    m._11 = 2.0f / kWidth;
    m._22 = -2.0f / kHeight;
    m._33 = 1;
    m._41 = -1;
    m._42 = 1;
    m._44 = 1;
    return m;
}

// The scene drawn through the device. If no device can be created the constructor stops early and
// ok() stays false; Frame dereferences the device and buffers unchecked, so call it only when ok()
// is true.
class DeviceScene {
public:
    explicit DeviceScene(UINT quads) : quads_(quads) {
        d3d_ = ComPtr<IDirect3D9>::Attach(Direct3DCreate9(D3D_SDK_VERSION));
        D3DPRESENT_PARAMETERS pp;
        pp.BackBufferWidth = kWidth;
        pp.BackBufferHeight = kHeight;
        d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                           device_.ReleaseAndGetAddressOf());
        if (!device_) return;
        IDirect3DDevice9* d = device_.Get();
        // The dynamic usage is what permits the discarding lock in Frame.
        d->CreateVertexBuffer(quads * 4 * sizeof(Vertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kFvf, D3DPOOL_DEFAULT,
                              vb_.ReleaseAndGetAddressOf(), nullptr);
        const std::vector<std::uint16_t> idx = QuadIndices();
        // Holds 16384 * 6 indices of 2 bytes, 196,608 bytes in all, whatever the number of quads,
        // since every draw starts again at index 0.
        d->CreateIndexBuffer(UINT(idx.size() * 2), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                             ib_.ReleaseAndGetAddressOf(), nullptr);
        void* p = nullptr;
        ib_->Lock(0, 0, &p, 0);
        std::memcpy(p, idx.data(), idx.size() * 2);
        ib_->Unlock();
        d->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture_.ReleaseAndGetAddressOf(), nullptr);
        D3DLOCKED_RECT lr;
        texture_->LockRect(0, &lr, nullptr, 0);
        const std::vector<std::uint32_t> texels = Checker();
        std::memcpy(lr.pBits, texels.data(), texels.size() * 4);
        texture_->UnlockRect(0);
        // The quad-batch states of the renderer.
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        // Texture times vertex colour, the same product the raw scene's fragment shader computes.
        // The alpha arguments keep their defaults, which at stage 0 are also texture and diffuse.
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        const D3DMATRIX proj = ScreenProjection();
        // World and view keep their default identity, so vertex positions are plain screen pixels.
        d->SetTransform(D3DTS_PROJECTION, &proj);
    }
    bool ok() const { return device_ && vb_ && ib_ && texture_; }

    void Frame(unsigned frame) {
        IDirect3DDevice9* d = device_.Get();
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF404040, 1.0f, 0);
        void* p = nullptr;
        // Discarding lets the driver hand out fresh memory instead of waiting for draws that still
        // use the old contents. Every vertex must therefore be written again, which FillQuads
        // does.
        vb_->Lock(0, 0, &p, D3DLOCK_DISCARD);
        FillQuads(static_cast<Vertex*>(p), quads_, frame);
        vb_->Unlock();
        d->SetTexture(0, texture_.Get());
        d->SetFVF(kFvf);
        d->SetStreamSource(0, vb_.Get(), 0, sizeof(Vertex));
        d->SetIndices(ib_.Get());
        // Splits the quads into draws the 16-bit indices can reach. 100,000 quads take seven
        // draws: six of 16384 and a last one of 1696. The base vertex, first * 4, moves the shared
        // indices to each batch.
        for (UINT first = 0; first < quads_; first += kQuadsPerDraw) {
            const UINT n = std::min(kQuadsPerDraw, quads_ - first);
            d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, INT(first * 4), 0, n * 4, 0, n * 2);
        }
        d->Present(nullptr, nullptr, nullptr, nullptr);
        // glFinish acts on the current context, so the device's must be current here. Waiting for
        // it makes the measured time include the rendering and not just the queuing of commands.
        d->MakeCurrent();
        glFinish();
    }

private:
    UINT quads_;
    // Members are destroyed in reverse order, so the texture and buffers are released before the
    // device, and the device before the IDirect3D9 object.
    ComPtr<IDirect3D9> d3d_;
    ComPtr<IDirect3DDevice9> device_;
    ComPtr<IDirect3DVertexBuffer9> vb_;
    ComPtr<IDirect3DIndexBuffer9> ib_;
    ComPtr<IDirect3DTexture9> texture_;
};

// The same frame written directly against GL.
class RawScene {
public:
    // Sets up all GL state once, and Frame relies on it staying bound. Without a context it
    // returns before the first GL call.
    explicit RawScene(UINT quads) : quads_(quads), vertices_(size_t(quads) * 4) {
        std::string error;
        context_ = orv::d3d9::CreateEglSurfacelessContext(&error);
        if (!context_) return;
        context_->MakeCurrent();
        // A surfaceless context has no window to draw into, so the frame goes to a texture
        // attached to this framebuffer.
        glGenFramebuffers(1, &fbo_);
        glGenTextures(1, &target_);
        glBindTexture(GL_TEXTURE_2D, target_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_, 0);
        glViewport(0, 0, kWidth, kHeight);

        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        const std::vector<std::uint32_t> texels = Checker();
        // On a little-endian machine an ARGB word lies in memory as B, G, R, A, which is the order
        // GL_BGRA with bytes reads.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

        // Turns Direct3D clip space into GL's. The fix uniform shifts by half a pixel, 1/1280 in x
        // where a whole pixel is 2/1280, because Direct3D 9 puts pixel centres on whole
        // coordinates. y is flipped so that the top row is stored first, and z goes from 0..w to
        // -w..w.
        const char* vs = R"(#version 330 core
layout(location = 0) in vec3 p;
layout(location = 2) in vec4 c;
layout(location = 4) in vec2 t;
uniform mat4 M;
uniform vec4 fix;
out vec4 color; out vec2 uv;
void main() {
    vec4 q = M * vec4(p, 1.0);
    q.x += fix.x * q.w; q.y -= fix.y * q.w; q.y = -q.y; q.z = 2.0 * q.z - q.w;
    gl_Position = q; color = c; uv = t;
})";
        const char* fs = R"(#version 330 core
in vec4 color; in vec2 uv;
uniform sampler2D s;
layout(location = 0) out vec4 o;
void main() { o = texture(s, uv) * color; })";
        program_ = glCreateProgram();
        for (auto [type, src] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
            GLuint sh = glCreateShader(type);
            glShaderSource(sh, 1, &src, nullptr);
            glCompileShader(sh);
            glAttachShader(program_, sh);
            // Only marks the shader for deletion; it lives on while it is attached to the program.
            glDeleteShader(sh);
        }
        glLinkProgram(program_);
        glUseProgram(program_);
        const D3DMATRIX proj = ScreenProjection();
        // No transpose is needed: a row-major matrix for row vectors has the same memory layout as
        // a column-major one for column vectors.
        glUniformMatrix4fv(glGetUniformLocation(program_, "M"), 1, GL_FALSE, &proj.m[0][0]);
        glUniform4f(glGetUniformLocation(program_, "fix"), 1.0f / kWidth, 1.0f / kHeight, 0, 0);
        glUniform1i(glGetUniformLocation(program_, "s"), 0);

        glGenVertexArrays(1, &vao_);
        // A core profile draws only with a vertex array bound. It also records the attribute
        // pointers and the index buffer, so Frame binds neither.
        glBindVertexArray(vao_);
        glGenBuffers(1, &vbo_);
        glGenBuffers(1, &ibo_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices_.size() * sizeof(Vertex)), nullptr, GL_DYNAMIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        glEnableVertexAttribArray(2);
        // GL_BGRA as the size swizzles a D3DCOLOR into RGBA order, and it requires normalized
        // unsigned bytes.
        glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(12));
        glEnableVertexAttribArray(4);
        glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(16));
        const std::vector<std::uint16_t> idx = QuadIndices();
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * 2), idx.data(), GL_STATIC_DRAW);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture_);
    }
    bool ok() const { return context_ != nullptr; }

    void Frame(unsigned frame) {
        context_->MakeCurrent();
        // 0.25 * 255 rounds to 64, or 0x40, the grey the device scene clears to.
        glClearColor(0.25f, 0.25f, 0.25f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        FillQuads(vertices_.data(), quads_, frame);
        // Respecifying the whole store is the GL counterpart of the discarding lock: the driver
        // can give new storage while older draws finish with the old.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices_.size() * sizeof(Vertex)), vertices_.data(), GL_DYNAMIC_DRAW);
        for (UINT first = 0; first < quads_; first += kQuadsPerDraw) {
            const UINT n = std::min(kQuadsPerDraw, quads_ - first);
            glDrawElementsBaseVertex(GL_TRIANGLES, GLsizei(n * 6), GL_UNSIGNED_SHORT, nullptr, GLint(first * 4));
        }
        glFlush();
        glFinish();
    }

private:
    UINT quads_;
    std::vector<Vertex> vertices_;
    std::unique_ptr<orv::d3d9::GlContext> context_;
    GLuint fbo_ = 0, target_ = 0, texture_ = 0, program_ = 0, vao_ = 0, vbo_ = 0, ibo_ = 0;
};

// Both scenes live side by side and their frames alternate, so that the two measurements see the
// same machine load and the same caches; each benchmark times only its own frames.
struct Pair {
    explicit Pair(UINT quads) : device(quads), raw(quads) {}
    DeviceScene device;
    RawScene raw;
    // Shared by both benchmarks of a size and never reset, so positions keep changing from one to
    // the next.
    unsigned frame = 0;
};

// Built on first use and kept until the program ends. The slot depends only on the threshold:
// 10,000 quads use slot 0 and 100,000 use slot 1. A further size would get whichever scene its
// slot already holds, with that scene's quad count.
Pair& Scenes(UINT quads) {
    static std::unique_ptr<Pair> pairs[2];
    std::unique_ptr<Pair>& p = pairs[quads > 10000 ? 1 : 0];
    if (!p) {
        p = std::make_unique<Pair>(quads);
        if (p->device.ok() && p->raw.ok()) {
            p->device.Frame(0);   // compiles the programs and warms llvmpipe
            p->raw.Frame(0);
        }
    }
    return *p;
}

// kDevice chooses the scene that is timed. Both must work even though one is measured, since the
// other is drawn in every iteration too.
template <bool kDevice>
void BM_Quads(benchmark::State& state) {
    Pair& p = Scenes(UINT(state.range(0)));
    if (!p.device.ok() || !p.raw.ok()) {
        state.SkipWithError("no headless GL 3.3 core context");
        return;
    }
    for (auto _ : state) {
        ++p.frame;
        // The untimed frame ends in glFinish, so none of its rendering spills into the timed part.
        state.PauseTiming();
        if (kDevice)
            p.raw.Frame(p.frame);
        else
            p.device.Frame(p.frame);
        state.ResumeTiming();
        if (kDevice)
            p.device.Frame(p.frame);
        else
            p.raw.Frame(p.frame);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RawGL(benchmark::State& state) { BM_Quads<false>(state); }
void BM_Device(benchmark::State& state) { BM_Quads<true>(state); }

// Real time is used because a software renderer such as llvmpipe draws on worker threads, which
// the calling thread's CPU time leaves out.
BENCHMARK(BM_RawGL)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Device)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
