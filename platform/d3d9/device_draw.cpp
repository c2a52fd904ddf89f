// The device: Clear and the draws, and the state, program and uniforms they send to GL first.
#include "platform/d3d9/device.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/d3d9/device_local.h"
#include "platform/d3d9/shader_interface.h"

namespace orv::d3d9 {
namespace {

// Maps one Direct3D blend factor to GL's. D3DBLEND_BOTHSRCALPHA and D3DBLEND_BOTHINVSRCALPHA have
// no case here: each stands for a pair of factors, so ApplyRenderStates splits them first; unsplit
// they would fall to GL_ONE.
GLenum GlBlend(DWORD b) {
    switch (b) {
        case D3DBLEND_ZERO: return GL_ZERO;
        case D3DBLEND_ONE: return GL_ONE;
        case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
        case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
        case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
        case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
        case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
        case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
        case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
        case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
        case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
        case D3DBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
        case D3DBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
        default: return GL_ONE;
    }
}

// Any value but the four named, D3DBLENDOP_ADD among them, becomes GL_FUNC_ADD.
GLenum GlBlendOp(DWORD op) {
    switch (op) {
        case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
        case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
        case D3DBLENDOP_MIN: return GL_MIN;
        case D3DBLENDOP_MAX: return GL_MAX;
        default: return GL_FUNC_ADD;
    }
}

// Serves the depth and stencil tests. The alpha test does not pass through here: UploadUniforms
// hands the shader the Direct3D number itself. D3DCMP_ALWAYS and unknown values share the default,
// so an unknown function rejects nothing.
GLenum GlCompare(DWORD f) {
    switch (f) {
        case D3DCMP_NEVER: return GL_NEVER;
        case D3DCMP_LESS: return GL_LESS;
        case D3DCMP_EQUAL: return GL_EQUAL;
        case D3DCMP_LESSEQUAL: return GL_LEQUAL;
        case D3DCMP_GREATER: return GL_GREATER;
        case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
        case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
        default: return GL_ALWAYS;
    }
}

// The names cross over: Direct3D's plain INCR and DECR wrap round, which GL calls _WRAP, while its
// SAT forms clamp, which is GL's plain GL_INCR and GL_DECR.
GLenum GlStencilOp(DWORD op) {
    switch (op) {
        case D3DSTENCILOP_ZERO: return GL_ZERO;
        case D3DSTENCILOP_REPLACE: return GL_REPLACE;
        case D3DSTENCILOP_INCRSAT: return GL_INCR;
        case D3DSTENCILOP_DECRSAT: return GL_DECR;
        case D3DSTENCILOP_INVERT: return GL_INVERT;
        case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
        case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
        default: return GL_KEEP;
    }
}

GLenum GlAddress(DWORD a) {
    switch (a) {
        case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
        case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
        case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
        case D3DTADDRESS_MIRRORONCE:
            // The true mode needs GL 4.4 or the extension. Mirrored repeat gives the same picture
            // for coordinates from -1 to 1 and differs only beyond, where it goes on repeating
            // instead of holding the edge.
            return epoxy_gl_version() >= 44 || epoxy_has_gl_extension("GL_ARB_texture_mirror_clamp_to_edge")
                       ? GL_MIRROR_CLAMP_TO_EDGE
                       : GL_MIRRORED_REPEAT;
        default: return GL_REPEAT;
    }
}

// Turns a primitive count into the number of vertices, or of indices for the indexed draws: 4
// triangles take 12 as a list but 6 as a strip or fan. A count of 0 still gives 1 or 2 for strips
// and fans, so callers test for it themselves. On false the outputs are left unset.
bool PrimitiveMode(D3DPRIMITIVETYPE type, UINT primitives, GLenum* mode, UINT* vertices) {
    switch (type) {
        case D3DPT_POINTLIST: *mode = GL_POINTS, *vertices = primitives; return true;
        case D3DPT_LINELIST: *mode = GL_LINES, *vertices = primitives * 2; return true;
        case D3DPT_LINESTRIP: *mode = GL_LINE_STRIP, *vertices = primitives + 1; return true;
        case D3DPT_TRIANGLELIST: *mode = GL_TRIANGLES, *vertices = primitives * 3; return true;
        case D3DPT_TRIANGLESTRIP: *mode = GL_TRIANGLE_STRIP, *vertices = primitives + 2; return true;
        case D3DPT_TRIANGLEFAN: *mode = GL_TRIANGLE_FAN, *vertices = primitives + 2; return true;
        default: return false;
    }
}

// The generated fixed-function stage for a key: found in its hash bucket, or
// compiled from the key's source and kept. Null (with the compiler's log) when
// the source does not compile.
template <class Cache, class Key, class MakeSource>
ShaderStage* FindOrGenerateStage(Cache& cache, const Key& key, GLenum type, std::uint64_t& nextId,
                                 MakeSource makeSource, std::string* log) {
    auto& bucket = cache[KeyHash(key)];
    // Different keys can share a hash, so the whole key is compared before a stage is reused.
    for (auto& g : bucket)
        if (KeyEquals(g.key, key)) return g.stage.get();
    // The number is taken before compiling, so a stage that fails uses one up. ResolveProgram
    // passes the same counter for vertex and pixel stages, and a pair of these ids is what names a
    // linked program.
    auto stage = std::make_unique<ShaderStage>(type, nextId++);
    // A failed stage is not kept, so asking again for the same key compiles it again.
    if (!stage->Compile(makeSource())) {
        *log = stage->log();
        return nullptr;
    }
    // The stage lives on the heap, so this pointer stays good when the bucket grows and moves its
    // entries.
    ShaderStage* found = stage.get();
    bucket.push_back({key, std::move(stage)});
    return found;
}

// The inverse transpose of m's 3 x 3 part, laid out so that the shader's M * n is Direct3D's
// n * (M^-1)^T. A singular matrix gives zero normals.
void NormalMatrix(const D3DMATRIX& m, float out[9]) {
    const float a = m._11, b = m._12, c = m._13, d = m._21, e = m._22, f = m._23, g = m._31, h = m._32, i = m._33;
    // The cofactors of the first row, B with its minus sign already in it; the determinant is the
    // expansion along that row.
    const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const float det = a * A + b * B + c * C;
    // Only an exact zero is caught; a nearly singular matrix goes on and gives very large values.
    if (det == 0.0f) {
        std::fill(out, out + 9, 0.0f);
        return;
    }
    const float k = 1.0f / det;
    // Inverse = adjugate / det; its transpose is the cofactor matrix / det, stored row by row.
    const float cof[9] = {A, B, C, -(b * i - c * h), a * i - c * g, -(a * h - b * g), b * f - c * e, -(a * f - c * d),
                          a * e - b * d};
    // For a scale of (2, 1, 1) the cofactors on the diagonal are 1, 2, 2 and det is 2, so the
    // result is 0.5, 1, 1: normals shrink along the axis the model is stretched on.
    for (int n = 0; n < 9; ++n) out[n] = cof[n] * k;
}

// The direction towards a directional light in camera space, normalised (zero for no direction).
void LightToward(const D3DVECTOR& dir, const D3DMATRIX& view, float out[3]) {
    float v[3];
    // The minus sign turns the way the light travels into the way towards it: (0, 0, 1) under an
    // identity view gives (0, 0, -1). Only the upper three rows of the view are used, since a
    // direction is not moved by the camera's position.
    for (int j = 0; j < 3; ++j) v[j] = -(dir.x * view.m[0][j] + dir.y * view.m[1][j] + dir.z * view.m[2][j]);
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int j = 0; j < 3; ++j) out[j] = len > 0.0f ? v[j] / len : 0.0f;
}

}  // namespace

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    // Tested before the lost check, so clearing depth or stencil without such a surface fails on a
    // lost device too.
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depthStencil_) return D3DERR_INVALIDCALL;
    if (lost_) return D3D_OK;
    const GlCall gl(this, "IDirect3DDevice9::Clear");
    if (!debug_.stateCache) ForgetAppliedState();
    // The depth surface is never the window's: a clear of both clears it on its own.
    const bool toWindow = TargetWindow(false);
    // Must come before any use of GlY below, which reads the windowBound_ set here.
    ApplyTargets(toWindow);
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        float c[4];
        ColorFloats(color, c);
        // glClear obeys the write masks, so the colour, depth and stencil masks are each opened
        // for what is cleared. The draws' own masks are put back through the dirty bits set at the
        // end.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // An X8 target's alpha counts as 1 in Direct3D, so the texture behind it is filled with 1
        // whatever the colour says.
        if (renderTargets_[0]->desc().Format == D3DFMT_X8R8G8B8) c[3] = 1.0f;
        glClearColor(c[0], c[1], c[2], c[3]);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        glDepthMask(GL_TRUE);
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_STENCIL) {
        glStencilMask(0xFF);
        // Stencil values are kept to 8 bits here, as is the reference value in ApplyRenderStates.
        glClearStencil(GLint(stencil & 0xFF));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // Without any of the three flags no GL mask was touched, so there is nothing to mark dirty.
    if (!mask) return D3D_OK;
    // Clear covers the viewport (and the scissor rectangle when the test is on).
    const D3DVIEWPORT9& vp = state_.viewport;
    // Right and bottom lie one past the end: X = 10 and Width = 100 cover 10 to 110.
    RECT area{LONG(vp.X), LONG(vp.Y), LONG(vp.X + vp.Width), LONG(vp.Y + vp.Height)};
    if (state_.renderStates[D3DRS_SCISSORTESTENABLE]) {
        area.left = std::max(area.left, state_.scissor.left);
        area.top = std::max(area.top, state_.scissor.top);
        area.right = std::min(area.right, state_.scissor.right);
        area.bottom = std::min(area.bottom, state_.scissor.bottom);
    }
    // glClear is limited by the scissor rectangle but not by the viewport, so the test is on for
    // each clear, whatever the application's state.
    glEnable(GL_SCISSOR_TEST);
    // With the window as target, colour goes to framebuffer 0, and depth and stencil go to the
    // device's own surface through a scratch framebuffer. Otherwise one glClear on the bound
    // framebuffer does all.
    const GLbitfield windowMask = toWindow ? mask & GL_COLOR_BUFFER_BIT : 0;
    const GLbitfield fboMask = toWindow ? mask & ~GL_COLOR_BUFFER_BIT : mask;
    if (fboMask && toWindow) {
        glBindFramebuffer(GL_FRAMEBUFFER, CopyFbo(1));
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  depthStencil_->glRenderbuffer());
        // Only depth and stencil are cleared through this framebuffer, so its colour buffers are
        // switched off.
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    }
    // Clips one rectangle to the area and clears it in one or both framebuffers. With an area of 0
    // to 100 each way, a rectangle from (50, 50) to (200, 200) clears 50 to 100.
    auto clearRect = [&](LONG l, LONG t, LONG r, LONG b) {
        l = std::max(l, area.left), t = std::max(t, area.top), r = std::min(r, area.right), b = std::min(b, area.bottom);
        // An empty or inverted rectangle must stop here: glScissor refuses a negative size and
        // would leave the previous rectangle in force for the clear.
        if (l >= r || t >= b) return;
        if (fboMask) {
            // The device's own surfaces keep their top row at 0, so the rows go in unturned even
            // while windowBound_ is set; only the window's clear below uses GlY.
            glScissor(l, t, r - l, b - t);
            glClear(fboMask);
        }
        if (windowMask) {
            if (fboMask) glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            glScissor(l, GlY(t, b), r - l, b - t);
            glClear(windowMask);
            // Back to the scratch framebuffer, ready for the depth and stencil of the next
            // rectangle.
            if (fboMask) glBindFramebuffer(GL_DRAW_FRAMEBUFFER, copyFbo_[1]);
        }
    };
    // A null list means the whole area, even when count is not 0.
    if (count == 0 || !rects)
        clearRect(area.left, area.top, area.right, area.bottom);
    else
        for (DWORD i = 0; i < count; ++i) clearRect(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
    // Lets go of the depth surface and makes the window the draw framebuffer again. ApplyTargets
    // has already recorded the window as bound and would not bind it a second time.
    if (fboMask && toWindow) {
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    }
    // The masks and the scissor now hold the clear's values, not those in state_, so the next draw
    // must send them again.
    renderStateDirty_ |= kRsColorMask | kRsDepth | kRsStencil | kRsScissor;
    MarkTargetsDrawn();
    return D3D_OK;
}

// ---- drawing ----------------------------------------------------------------------------------

bool Device::TargetWindow(bool usesDepthStencil) {
    // Decides whether output can go straight to the window, and is not a plain query: when the
    // answer is no it may move the back buffer out of the window. Once the back buffer is no
    // longer there, the answer is no at once.
    if (!backBuffer_->InWindow()) return false;
    bool onlyBackBuffer = renderTargets_[0] == backBuffer_;
    for (unsigned i = 1; i < kMaxRenderTargets; ++i) onlyBackBuffer = onlyBackBuffer && !renderTargets_[i];
    // Window drawing needs the back buffer as the only target and no depth or stencil, because the
    // device's depth surface cannot be attached to framebuffer 0.
    if (onlyBackBuffer && !usesDepthStencil) return true;
    // ApplyTargets attaches targets as textures, so a back buffer in any slot must be in its
    // texture first. One that is not a target now stays in the window.
    for (auto& rt : renderTargets_)
        if (rt == backBuffer_) MoveBackBufferToTexture();
    return false;
}

// Gives the lower y that GL wants for a rectangle counted from the top. In a window 600 high, rows
// 0 to 100 become y = 500; in the device's own targets y stays 0. Depends on windowBound_, so call
// it after ApplyTargets.
GLint Device::GlY(LONG top, LONG bottom) const {
    return windowBound_ ? GLint(LONG(params_.BackBufferHeight) - bottom) : GLint(top);
}

// Binds the framebuffer for the coming clear or draw and brings its attachments up to date.
// fboBindingDirty_ says that the binding must be made again, targetsDirty_ that the attachments of
// drawFbo_ no longer match renderTargets_.
void Device::ApplyTargets(bool toWindow) {
    if (toWindow != windowBound_) {
        windowBound_ = toWindow;
        // Everything worked out with windowBound_ goes stale on a switch: the viewport and scissor
        // through GlY, and the target size uniform in the clip group.
        fboBindingDirty_ = viewportDirty_ = true;
        renderStateDirty_ |= kRsScissor;
        ++generation_[kGroupClip];
        // The window's rows count from the bottom: GL turns clip space over for it, so that
        // facing and which pixels an edge covers stay as in the device's own targets.
        glClipControl(toWindow ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    }
    // Leaves before targetsDirty_ is looked at, so a change of targets made meanwhile is kept for
    // the next use of drawFbo_.
    if (toWindow) {
        if (fboBindingDirty_) glBindFramebuffer(GL_FRAMEBUFFER, 0);
        fboBindingDirty_ = false;
        return;
    }
    // Changed attachments also need the bind, since the attach calls below work on whichever
    // framebuffer is bound.
    if (fboBindingDirty_ || targetsDirty_) glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
    fboBindingDirty_ = false;
    if (!targetsDirty_) return;
    targetsDirty_ = false;
    GLenum buffers[kMaxRenderTargets];
    GLsizei count = 0;
    for (unsigned i = 0; i < kMaxRenderTargets; ++i) {
        Surface* s = renderTargets_[i].Get();
        // An empty slot attaches texture 0, which detaches what an earlier set of targets left
        // there.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, s ? s->glTexture() : 0,
                               s ? s->glLevel() : 0);
        buffers[i] = s ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
        // The count runs to the last target in use, with gaps as GL_NONE: targets 0 and 2 give
        // three entries, the middle one GL_NONE, so shader output 2 still reaches target 2.
        if (s) count = GLsizei(i + 1);
    }
    glDrawBuffers(count, buffers);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              depthStencil_ ? depthStencil_->glRenderbuffer() : 0);
    // An incomplete set is only reported; the function returns nothing that would stop the draw.
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) ReportOnce("render target combination is incomplete for GL (status " +
                                                      std::to_string(status) + ")");
}

// Sends the groups of state whose bit is set in renderStateDirty_. Runs after ApplyTargets, which
// may set the scissor bit and decides what GlY returns.
void Device::ApplyRenderStates() {
    const auto& rs = state_.renderStates;
    const unsigned dirty = renderStateDirty_;
    renderStateDirty_ = 0;
    if (dirty & kRsBlend) {
        // With blending off the factors are not sent, so turning it on must set kRsBlend for them
        // to reach GL.
        if (!rs[D3DRS_ALPHABLENDENABLE]) {
            glDisable(GL_BLEND);
        } else {
            glEnable(GL_BLEND);
            // Splits the two combined source factors into the pair they stand for; the destination
            // factor given by the application is then ignored.
            auto pair = [](DWORD src, DWORD dst, DWORD* s, DWORD* d) {
                *s = src, *d = dst;
                if (src == D3DBLEND_BOTHSRCALPHA) *s = D3DBLEND_SRCALPHA, *d = D3DBLEND_INVSRCALPHA;
                if (src == D3DBLEND_BOTHINVSRCALPHA) *s = D3DBLEND_INVSRCALPHA, *d = D3DBLEND_SRCALPHA;
            };
            DWORD src, dst, srcA, dstA;
            pair(rs[D3DRS_SRCBLEND], rs[D3DRS_DESTBLEND], &src, &dst);
            const bool separate = rs[D3DRS_SEPARATEALPHABLENDENABLE] != 0;
            if (separate)
                pair(rs[D3DRS_SRCBLENDALPHA], rs[D3DRS_DESTBLENDALPHA], &srcA, &dstA);
            else
                srcA = src, dstA = dst;
            // An X8 target has no alpha: Direct3D reads its destination alpha as 1. Mapping the
            // factors keeps the colour mask whole, which GL draws faster than a masked write.
            if (renderTargets_[0] && renderTargets_[0]->desc().Format == D3DFMT_X8R8G8B8) {
                // Depends on the format of target 0, so a change of that target must set kRsBlend
                // even when no blend state changed.
                for (DWORD* f : {&src, &dst, &srcA, &dstA}) {
                    if (*f == D3DBLEND_DESTALPHA) *f = D3DBLEND_ONE;
                    // With destination alpha at 1, both 1 - Ad and min(As, 1 - Ad) come to 0.
                    if (*f == D3DBLEND_INVDESTALPHA || *f == D3DBLEND_SRCALPHASAT) *f = D3DBLEND_ZERO;
                }
            }
            glBlendFuncSeparate(GlBlend(src), GlBlend(dst), GlBlend(srcA), GlBlend(dstA));
            // Without separate alpha blending, alpha follows the colour operation, as its factors
            // do above.
            glBlendEquationSeparate(GlBlendOp(rs[D3DRS_BLENDOP]),
                                    GlBlendOp(separate ? rs[D3DRS_BLENDOPALPHA] : rs[D3DRS_BLENDOP]));
            float c[4];
            ColorFloats(rs[D3DRS_BLENDFACTOR], c);
            glBlendColor(c[0], c[1], c[2], c[3]);
        }
    }
    if (dirty & kRsDepth) {
        // Without a depth surface the test is off whatever D3DRS_ZENABLE says, so binding or
        // removing one must set kRsDepth.
        if (depthStencil_ && rs[D3DRS_ZENABLE]) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GlCompare(rs[D3DRS_ZFUNC]));
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        // Sent with the test off as well, because Clear leaves the mask open. GL writes no depth
        // while the test is disabled.
        glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    }
    if (dirty & kRsCull) {
        // Direct3D names the winding to drop, GL the side: clockwise triangles are the front faces
        // here.
        switch (rs[D3DRS_CULLMODE]) {
            case D3DCULL_CW: glEnable(GL_CULL_FACE), glCullFace(GL_FRONT); break;
            case D3DCULL_CCW: glEnable(GL_CULL_FACE), glCullFace(GL_BACK); break;
            default: glDisable(GL_CULL_FACE); break;
        }
    }
    if (dirty & kRsFill) {
        const DWORD f = rs[D3DRS_FILLMODE];
        glPolygonMode(GL_FRONT_AND_BACK, f == D3DFILL_POINT ? GL_POINT : f == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
    }
    if (dirty & kRsColorMask) {
        // A table, because the first render state's number does not run on into the other three.
        static const D3DRENDERSTATETYPE masks[kMaxRenderTargets] = {D3DRS_COLORWRITEENABLE, D3DRS_COLORWRITEENABLE1,
                                                                   D3DRS_COLORWRITEENABLE2, D3DRS_COLORWRITEENABLE3};
        for (unsigned i = 0; i < kMaxRenderTargets; ++i) {
            const DWORD m = rs[masks[i]];
            // Bits 1, 2, 4 and 8 are red, green, blue and alpha: a mask of 7 writes the colour and
            // keeps the target's alpha.
            glColorMaski(i, (m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
        }
    }
    if (dirty & kRsStencil) {
        if (depthStencil_ && rs[D3DRS_STENCILENABLE]) {
            glEnable(GL_STENCIL_TEST);
            glStencilFunc(GlCompare(rs[D3DRS_STENCILFUNC]), GLint(rs[D3DRS_STENCILREF] & 0xFF),
                          rs[D3DRS_STENCILMASK]);
            glStencilOp(GlStencilOp(rs[D3DRS_STENCILFAIL]), GlStencilOp(rs[D3DRS_STENCILZFAIL]),
                        GlStencilOp(rs[D3DRS_STENCILPASS]));
        } else {
            glDisable(GL_STENCIL_TEST);
        }
        // Outside the branch because Clear sets this mask to 0xFF, and a later clear or draw must
        // not inherit it from GL.
        glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
    }
    if (dirty & kRsScissor) {
        if (rs[D3DRS_SCISSORTESTENABLE]) {
            const RECT& r = state_.scissor;
            glEnable(GL_SCISSOR_TEST);
            // A rectangle with right below left gets size 0, which draws nothing; a negative size
            // would be a GL error and leave the old rectangle in place.
            glScissor(r.left, GlY(r.top, r.bottom), std::max<LONG>(0, r.right - r.left),
                      std::max<LONG>(0, r.bottom - r.top));
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
    }
}

// Brings the GL sampler objects up to date for the slots whose bit is set in samplerDirty_.
// Filtering and addressing live in these objects and not in the textures, so one texture can be
// read differently in two slots.
void Device::ApplySamplers() {
    for (unsigned slot = 0; slot < kSamplerSlots; ++slot) {
        if (!(samplerDirty_ & (1u << slot))) continue;
        const auto& ss = state_.samplerStates[slot];
        const GLuint s = samplers_[slot];
        // The comparison takes in the filters numbered above D3DTEXF_LINEAR too, anisotropic among
        // them, and treats them as linear.
        const bool minLinear = ss[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
        GLenum minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
        // With no mip filter the plain GL_LINEAR or GL_NEAREST stays, and GL then reads the base
        // level only.
        if (ss[D3DSAMP_MIPFILTER] == D3DTEXF_POINT)
            minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        else if (ss[D3DSAMP_MIPFILTER] >= D3DTEXF_LINEAR)
            minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
        glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, ss[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
        glSamplerParameteri(s, GL_TEXTURE_WRAP_S, GLint(GlAddress(ss[D3DSAMP_ADDRESSU])));
        glSamplerParameteri(s, GL_TEXTURE_WRAP_T, GLint(GlAddress(ss[D3DSAMP_ADDRESSV])));
        glSamplerParameteri(s, GL_TEXTURE_WRAP_R, GLint(GlAddress(ss[D3DSAMP_ADDRESSW])));
        float border[4];
        ColorFloats(ss[D3DSAMP_BORDERCOLOR], border);
        glSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, border);
        // The state holds the bits of a float in a DWORD; a numeric conversion would turn a bias
        // of 1.0 into 1065353216.
        glSamplerParameterf(s, GL_TEXTURE_LOD_BIAS, std::bit_cast<float>(ss[D3DSAMP_MIPMAPLODBIAS]));
        // Direct3D's maximum level is the most detailed one allowed, so it is GL's minimum LOD: 2
        // keeps levels 0 and 1 from being used.
        glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, float(ss[D3DSAMP_MAXMIPLEVEL]));
    }
    samplerDirty_ = 0;
}

bool Device::ResolveProgram() {
    // The flags are set for failure first, and each early return leaves them so. The dirty flag is
    // cleared as well, so a state that cannot be built is tried once and its draws are refused
    // until something sets programDirty_ again.
    programDirty_ = false;
    programUnusable_ = true;
    program_ = nullptr;
    std::string why;
    // These three states are reported and the draw goes on; the failures further down refuse it.
    if (state_.renderStates[D3DRS_FOGENABLE]) ReportOnce("fog is not built; drawing without it");
    if (state_.renderStates[D3DRS_CLIPPLANEENABLE]) ReportOnce("user clip planes are not built; drawing without them");
    if (state_.renderStates[D3DRS_SHADEMODE] == D3DSHADE_FLAT) ReportOnce("flat shading is not built; drawing Gouraud shaded");

    // Each half comes from the application's shader if one is set, or else from a stage generated
    // for the fixed-function state, so the two kinds can be mixed.
    ShaderStage* vs = nullptr;
    if (vertexShader_) {
        vs = &vertexShader_->stage();
    } else {
        VertexKey key;
        if (!BuildVertexKey(state_, &key, &why)) {
            ReportOnce("fixed-function vertex processing not built for this state: " + why + "; draw skipped");
            return false;
        }
        // Part of the key, so plain and instanced forms are separate stages. It matters to
        // generated stages only; an application's vertex shader is used as it is.
        key.instanced = instancing_ ? 1 : 0;
        std::string log;
        vs = FindOrGenerateStage(generatedVertex_, key, GL_VERTEX_SHADER, nextShaderId_, [&] { return VertexSource(key); },
                                 &log);
        if (!vs) {
            ReportOnce("generated vertex stage does not compile: " + log);
            return false;
        }
    }
    ShaderStage* ps = nullptr;
    if (pixelShader_) {
        ps = &pixelShader_->stage();
    } else {
        PixelKey key;
        // One bit for each stage with a texture bound: textures in stages 0 and 2 give 5. Binding
        // or removing a texture can therefore call for another program.
        unsigned textured = 0;
        for (unsigned i = 0; i < kMaxStages; ++i)
            if (textures_[i]) textured |= 1u << i;
        if (!BuildPixelKey(state_, textured, &key, &why)) {
            ReportOnce("fixed-function texture stages not built for this state: " + why + "; draw skipped");
            return false;
        }
        std::string log;
        ps = FindOrGenerateStage(generatedPixel_, key, GL_FRAGMENT_SHADER, nextShaderId_, [&] { return PixelSource(key); },
                                 &log);
        if (!ps) {
            ReportOnce("generated pixel stage does not compile: " + log);
            return false;
        }
    }
    // Looking up a new pair creates an empty slot, which the link below fills.
    auto& slot = programs_[{vs->id(), ps->id()}];
    if (!slot) {
        slot = std::make_unique<Program>();
        // A failed link stays in the map with linked unset, so the same pair is neither linked nor
        // reported again; the test further down turns it away each time.
        if (!slot->Link(vs->shader(), ps->shader()))
            ReportOnce("shaders do not link (vertex " + std::to_string(vs->id()) + ", pixel " +
                       std::to_string(ps->id()) + "): " + slot->log);
        // Set only for the application's shaders, whose constants UploadUniforms sends from the
        // stage. Generated stages get theirs through the locations in loc.
        slot->custom[0] = vertexShader_ ? vs : nullptr;
        slot->custom[1] = pixelShader_ ? ps : nullptr;
        appliedProgram_ = 0;   // Link made it current
    }
    if (!slot->linked) return false;
    program_ = slot.get();
    programUnusable_ = false;
    return true;
}

// Sends the uniforms that p has not yet seen. Each group has a generation counter in the device
// and the last one sent in the program, so a program that was out of use while state changed
// catches up on its next draw. p must be the current program, as glUniform writes to that one. A
// negative location means the program does not read that uniform.
void Device::UploadUniforms(Program& p) {
    const GLint* loc = p.loc;
    if (p.seen[kGroupClip] != generation_[kGroupClip]) {
        p.seen[kGroupClip] = generation_[kGroupClip];
        const D3DVIEWPORT9& vp = state_.viewport;
        const D3DSURFACE_DESC& rt = renderTargets_[0]->desc();
        const float w = float(vp.Width), h = float(vp.Height);
        // The w pixels of the viewport span 2 units of clip space, so 1 / w is half a pixel: 1 /
        // 640 for a viewport 640 wide.
        if (loc[kLocClipFixup] >= 0) glUniform4f(loc[kLocClipFixup], 1.0f / w, 1.0f / h, -1.0f, 0.0f);
        // gl_FragCoord counts the window's rows from the bottom whatever the clip control.
        if (loc[kLocTargetSize] >= 0)
            glUniform4f(loc[kLocTargetSize], float(rt.Width), float(rt.Height), windowBound_ ? 1.0f : -1.0f, 0.0f);
        // 2 / w turns a distance in pixels into clip units: at 640 wide, 320 pixels make 1 unit.
        if (loc[kLocViewportRHW] >= 0)
            glUniform4f(loc[kLocViewportRHW], float(vp.X), float(vp.Y), 2.0f / w, 2.0f / h);
    }
    if (p.seen[kGroupTransform] != generation_[kGroupTransform]) {
        p.seen[kGroupTransform] = generation_[kGroupTransform];
        if (loc[kLocWorldViewProj] >= 0) {
            // The product is kept in the device and shared by the programs: after a change the
            // first one that reads it does the multiplication. DrawIndexedInstances must multiply
            // in this same order.
            if (wvpDirty_) {
                D3DMATRIX wv, wvp;
                Multiply(state_.world, state_.view, &wv);
                Multiply(wv, state_.projection, &wvp);
                std::memcpy(worldViewProj_, &wvp.m[0][0], sizeof worldViewProj_);
                wvpDirty_ = false;
            }
            // Row-major rows land in GL's columns, so the shader computes M * v for Direct3D's v * M.
            glUniformMatrix4fv(loc[kLocWorldViewProj], 1, GL_FALSE, worldViewProj_);
        }
        // Worked out only for programs that read one of the two. A location missing for both also
        // tells WorldOnlyInProduct that copies can be drawn together.
        if (loc[kLocWorldView] >= 0 || loc[kLocNormalMatrix] >= 0) {
            D3DMATRIX wv;
            Multiply(state_.world, state_.view, &wv);
            if (loc[kLocWorldView] >= 0) glUniformMatrix4fv(loc[kLocWorldView], 1, GL_FALSE, &wv.m[0][0]);
            if (loc[kLocNormalMatrix] >= 0) {
                float normal[9];
                NormalMatrix(wv, normal);
                glUniformMatrix3fv(loc[kLocNormalMatrix], 1, GL_FALSE, normal);
            }
        }
    }
    if (p.seen[kGroupTexture] != generation_[kGroupTexture]) {
        p.seen[kGroupTexture] = generation_[kGroupTexture];
        // All stages go in one call, which relies on the matrices lying one after another in
        // state_.
        if (loc[kLocTexMatrix] >= 0)
            glUniformMatrix4fv(loc[kLocTexMatrix], kMaxStages, GL_FALSE, &state_.textureMatrices[0].m[0][0]);
    }
    if (p.seen[kGroupFactor] != generation_[kGroupFactor]) {
        p.seen[kGroupFactor] = generation_[kGroupFactor];
        float c[4];
        ColorFloats(state_.renderStates[D3DRS_TEXTUREFACTOR], c);
        if (loc[kLocTFactor] >= 0) glUniform4fv(loc[kLocTFactor], 1, c);
    }
    if (p.seen[kGroupAlphaTest] != generation_[kGroupAlphaTest]) {
        p.seen[kGroupAlphaTest] = generation_[kGroupAlphaTest];
        const auto& rs = state_.renderStates;
        // A test that is off is sent as D3DCMP_ALWAYS, so the shader needs no separate switch.
        const float func = rs[D3DRS_ALPHATESTENABLE] ? float(rs[D3DRS_ALPHAFUNC]) : float(D3DCMP_ALWAYS);
        // Only the low byte of the reference counts, scaled to the 0 to 1 range of shader colours:
        // 128 becomes about 0.502.
        if (loc[kLocAlphaTest] >= 0) glUniform2f(loc[kLocAlphaTest], func, float(rs[D3DRS_ALPHAREF] & 0xFF) / 255.0f);
    }
    // This group holds more than the material: the ambient colour and the lights as well. Light
    // directions are sent in camera space, so a new view matrix must advance this generation along
    // with the transform one.
    if (p.seen[kGroupMaterial] != generation_[kGroupMaterial]) {
        p.seen[kGroupMaterial] = generation_[kGroupMaterial];
        const D3DMATERIAL9& m = state_.material;
        if (loc[kLocMatDiffuse] >= 0) glUniform4fv(loc[kLocMatDiffuse], 1, &m.Diffuse.r);
        if (loc[kLocMatAmbient] >= 0) glUniform4fv(loc[kLocMatAmbient], 1, &m.Ambient.r);
        if (loc[kLocMatEmissive] >= 0) glUniform4fv(loc[kLocMatEmissive], 1, &m.Emissive.r);
        float a[4];
        ColorFloats(state_.renderStates[D3DRS_AMBIENT], a);
        if (loc[kLocAmbientLight] >= 0) glUniform4fv(loc[kLocAmbientLight], 1, a);
        // The specular power travels in the fourth component, so the material's specular alpha is
        // not sent.
        if (loc[kLocMatSpecular] >= 0)
            glUniform4f(loc[kLocMatSpecular], m.Specular.r, m.Specular.g, m.Specular.b, m.Power);
        // Each array on its own: the compiler drops whichever a program does not read.
        if (loc[kLocLightToward] >= 0 || loc[kLocLightDiffuse] >= 0 || loc[kLocLightSpecular] >= 0 ||
            loc[kLocLightAmbient] >= 0) {
            float toward[kMaxLights * 3], diffuse[kMaxLights * 4], specular[kMaxLights * 4], ambient[kMaxLights * 4];
            for (unsigned i = 0; i < kMaxLights; ++i) {
                const D3DLIGHT9& l = state_.lights[i];
                LightToward(l.Direction, state_.view, &toward[i * 3]);
                // 16 bytes are the four floats of one colour, r to a.
                std::memcpy(&diffuse[i * 4], &l.Diffuse.r, 16);
                std::memcpy(&specular[i * 4], &l.Specular.r, 16);
                std::memcpy(&ambient[i * 4], &l.Ambient.r, 16);
            }
            if (loc[kLocLightToward] >= 0) glUniform3fv(loc[kLocLightToward], kMaxLights, toward);
            if (loc[kLocLightDiffuse] >= 0) glUniform4fv(loc[kLocLightDiffuse], kMaxLights, diffuse);
            if (loc[kLocLightSpecular] >= 0) glUniform4fv(loc[kLocLightSpecular], kMaxLights, specular);
            if (loc[kLocLightAmbient] >= 0) glUniform4fv(loc[kLocLightAmbient], kMaxLights, ambient);
        }
    }
    if (p.seen[kGroupBump] != generation_[kGroupBump]) {
        p.seen[kGroupBump] = generation_[kGroupBump];
        // The bump values are floats kept as bits in the DWORD stage states, hence the bit casts.
        if (loc[kLocBumpEnvMat] >= 0 || loc[kLocBumpEnvLum] >= 0) {
            float mat[kMaxStages * 4], lum[kMaxStages * 2];
            for (unsigned i = 0; i < kMaxStages; ++i) {
                const auto& ts = state_.stageStates[i];
                mat[i * 4 + 0] = std::bit_cast<float>(ts[D3DTSS_BUMPENVMAT00]);
                mat[i * 4 + 1] = std::bit_cast<float>(ts[D3DTSS_BUMPENVMAT01]);
                mat[i * 4 + 2] = std::bit_cast<float>(ts[D3DTSS_BUMPENVMAT10]);
                mat[i * 4 + 3] = std::bit_cast<float>(ts[D3DTSS_BUMPENVMAT11]);
                lum[i * 2 + 0] = std::bit_cast<float>(ts[D3DTSS_BUMPENVLSCALE]);
                lum[i * 2 + 1] = std::bit_cast<float>(ts[D3DTSS_BUMPENVLOFFSET]);
            }
            if (loc[kLocBumpEnvMat] >= 0) glUniform4fv(loc[kLocBumpEnvMat], kMaxStages, mat);
            if (loc[kLocBumpEnvLum] >= 0) glUniform2fv(loc[kLocBumpEnvLum], kMaxStages, lum);
        }
    }
    for (int i = 0; i < 2; ++i) {
        ShaderStage* s = p.custom[i];
        if (!s) continue;
        // The stage's constants belong to the shader but are stored in GL per program, so each
        // program remembers the generation it last received. With the state cache off the upload
        // starts from 0 each time.
        if (p.customSeen[i] != s->generation() || !debug_.stateCache) {
            p.Upload(*s, debug_.stateCache ? p.customSeen[i] : 0);
            p.customSeen[i] = s->generation();
        }
        // A block's buffer belongs to the stage and is shared by the programs that use it, while
        // the binding point is the program's own, found by name.
        for (ShaderStage::Block& b : s->blocks()) {
            if (!debug_.stateCache) b.dirty = true;
            auto it = p.blockBindings.find(b.name);
            // The block has no binding in this program. It is skipped with its dirty flag still
            // set, so the next program that does use it uploads the data.
            if (it == p.blockBindings.end()) continue;
            if (!b.ubo) glGenBuffers(1, &b.ubo);
            if (b.dirty) {
                glBindBuffer(GL_UNIFORM_BUFFER, b.ubo);
                glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(b.data.size()), b.data.data(), GL_DYNAMIC_DRAW);
                b.dirty = false;
            }
            const GLuint binding = it->second;
            // New data went into the same buffer object, so an unchanged binding needs no call.
            // Binding points beyond the table are not remembered and are bound each time.
            if (binding < boundUniformBlocks_.size()) {
                if (boundUniformBlocks_[binding] == b.ubo) continue;
                boundUniformBlocks_[binding] = b.ubo;
            }
            glBindBufferBase(GL_UNIFORM_BUFFER, binding, b.ubo);
        }
    }
}

// Brings GL in line with the device state before a draw; on false nothing may be drawn. The order
// matters: targets come first because they can dirty the viewport, the scissor and the clip
// uniforms, and the program must be current before its uniforms are sent.
bool Device::PrepareDraw(bool instanced) {
    if (!debug_.stateCache) ForgetAppliedState();
    if (instancing_ != instanced) {
        instancing_ = instanced;
        programDirty_ = true;
    }
    const auto& rs = state_.renderStates;
    // Depth counts as used only with a surface bound and a depth or stencil test on, so a 2D draw
    // with both off can still go straight to the window.
    ApplyTargets(TargetWindow(depthStencil_ && (rs[D3DRS_ZENABLE] != D3DZB_FALSE || rs[D3DRS_STENCILENABLE])));
    if (viewportDirty_) {
        const D3DVIEWPORT9& vp = state_.viewport;
        glViewport(GLint(vp.X), GlY(LONG(vp.Y), LONG(vp.Y + vp.Height)), GLsizei(vp.Width), GLsizei(vp.Height));
        glDepthRange(vp.MinZ, vp.MaxZ);
        viewportDirty_ = false;
    }
    if (renderStateDirty_) ApplyRenderStates();
    // The result is not needed here: the flags it leaves behind also answer for later draws that
    // do not resolve again.
    if (programDirty_) ResolveProgram();
    if (programUnusable_ || !program_) return false;
    if (appliedProgram_ != program_->program) {
        glUseProgram(program_->program);
        appliedProgram_ = program_->program;
    }
    UploadUniforms(*program_);
    if (textureDirty_) {
        for (unsigned slot = 0; slot < kSamplerSlots; ++slot) {
            if (!(textureDirty_ & (1u << slot))) continue;
            // Asked for first: a texture that let its storage go is refilled on the scratch unit.
            const GLuint name = textures_[slot] ? textures_[slot]->glTexture() : 0;
            // Selected only after the name was fetched, since fetching it can change the active
            // unit. An empty slot binds 0 and so drops the old texture.
            glActiveTexture(GL_TEXTURE0 + slot);
            glBindTexture(GL_TEXTURE_2D, name);
        }
        textureDirty_ = 0;
    }
    // Done on each draw for the bound textures, not just for those newly bound above.
    for (auto& t : textures_)
        if (t) t->MarkDrawn();
    if (samplerDirty_) ApplySamplers();
    return true;
}

// Points the vertex attributes at a buffer for the current vertex format. The four values compared
// are all that the pointers depend on, so a repeated draw from the same source costs no GL calls.
void Device::ApplyInput(GLuint buffer, UINT offset, UINT stride) {
    const DWORD fvf = state_.fvf;
    if (buffer == appliedBuffer_ && offset == appliedOffset_ && stride == appliedStride_ && fvf == appliedFvf_) return;
    appliedBuffer_ = buffer, appliedOffset_ = offset, appliedStride_ = stride, appliedFvf_ = fvf;
    // glVertexAttribPointer records the buffer bound at that moment, so the bind comes before the
    // attributes are set.
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    bool enabled[16] = {};
    auto attrib = [&](unsigned location, GLint components, GLenum type, GLboolean normalized, int at) {
        glEnableVertexAttribArray(location);
        // With a buffer bound, the pointer argument is a byte offset into it: a stream offset of
        // 32 and a normal at 12 give 44.
        glVertexAttribPointer(location, components, type, normalized, GLsizei(stride),
                              reinterpret_cast<const void*>(size_t(offset) + size_t(at)));
        enabled[location] = true;
    };
    const FvfLayout& layout = fvfLayout_;
    if (layout.position >= 0) attrib(kAttribPosition, GLint(layout.positionFloats), GL_FLOAT, GL_FALSE, layout.position);
    if (layout.normal >= 0) attrib(kAttribNormal, 3, GL_FLOAT, GL_FALSE, layout.normal);
    // D3DCOLOR is B, G, R, A in memory; GL_BGRA reads it as (r, g, b, a).
    if (layout.diffuse >= 0) attrib(kAttribColor0, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, layout.diffuse);
    if (layout.specular >= 0) attrib(kAttribColor1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, layout.specular);
    for (UINT i = 0; i < layout.texCount; ++i)
        attrib(kAttribTexCoord(i), GLint(layout.texFloats[i]), GL_FLOAT, GL_FALSE, layout.texOffset[i]);
    // Switches off what an earlier format used and this one lacks; otherwise GL would go on
    // reading those attributes from the old buffer.
    for (unsigned l = 0; l < 16; ++l)
        if (!enabled[l]) glDisableVertexAttribArray(l);
}

// GL_ELEMENT_ARRAY_BUFFER must be bound through here, or appliedIndexBuffer_ no longer tells what
// GL has and a needed bind is skipped.
void Device::BindIndexBuffer(GLuint buffer) {
    if (appliedIndexBuffer_ != buffer) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
        appliedIndexBuffer_ = buffer;
    }
}

void Device::MarkTargetsDrawn() {
    for (auto& rt : renderTargets_)
        if (rt) rt->GpuChanged();
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    GLenum mode;
    UINT vertices;
    // Bad arguments fail before the test for an empty draw or a lost device, so they are reported
    // in those cases too.
    if (!PrimitiveMode(type, primitiveCount, &mode, &vertices) || !stream_) return D3DERR_INVALIDCALL;
    if (!fvfLayout_.valid) return D3DERR_INVALIDCALL;
    if (primitiveCount == 0 || lost_) return D3D_OK;
    // A stream stride of 0 falls back to the size of the vertex format. The check that follows
    // wants only the last vertex's own format to fit: 3 vertices of 24 bytes at stride 32 end at 2
    // * 32 + 24 = 88. The empty draw has returned by now, so vertices - 1 cannot wrap.
    const UINT stride = streamStride_ ? streamStride_ : fvfLayout_.stride;
    // GL reads the whole format of the last vertex, whatever the stride.
    if (stride == 0 || size_t(streamOffset_) + (size_t(startVertex) + vertices - 1) * stride + fvfLayout_.stride >
                           stream_->buffer().size())
        return D3DERR_INVALIDCALL;
    const GlCall gl(this, "IDirect3DDevice9::DrawPrimitive");
    if (!PrepareDraw()) return D3DERR_INVALIDCALL;
    ApplyInput(stream_->buffer().name(), streamOffset_, stride);
    glDrawArrays(mode, GLint(startVertex), GLsizei(vertices));
    MarkTargetsDrawn();
    return D3D_OK;
}

// The checks shared by the indexed draws. D3D_OK means draw, with all outputs set; S_FALSE means
// valid but nothing to draw, with stride left unset; anything else is the error to return.
HRESULT Device::CheckIndexedDraw(D3DPRIMITIVETYPE type, UINT startIndex, UINT primitiveCount, GLenum* mode,
                                 UINT* indexCount, UINT* stride) {
    if (!PrimitiveMode(type, primitiveCount, mode, indexCount) || !stream_ || !indices_ || !fvfLayout_.valid)
        return D3DERR_INVALIDCALL;
    if (primitiveCount == 0 || lost_) return S_FALSE;
    // Start index 6 with 12 indices of 2 bytes needs 36 bytes in the index buffer.
    if ((size_t(startIndex) + *indexCount) * indices_->IndexSize() > indices_->buffer().size())
        return D3DERR_INVALIDCALL;
    *stride = streamStride_ ? streamStride_ : fvfLayout_.stride;
    return *stride == 0 ? D3DERR_INVALIDCALL : D3D_OK;
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT, UINT, UINT startIndex,
                                     UINT primitiveCount) {
    GLenum mode;
    UINT count, stride;
    const HRESULT checked = CheckIndexedDraw(type, startIndex, primitiveCount, &mode, &count, &stride);
    // S_FALSE counts as success for FAILED, so the result is compared with D3D_OK; the caller gets
    // D3D_OK for an empty draw.
    if (checked != D3D_OK) return checked == S_FALSE ? D3D_OK : checked;
    const GlCall gl(this, "IDirect3DDevice9::DrawIndexedPrimitive");
    if (!PrepareDraw()) return D3DERR_INVALIDCALL;
    ApplyInput(stream_->buffer().name(), streamOffset_, stride);
    BindIndexBuffer(indices_->buffer().name());
    const UINT indexSize = indices_->IndexSize();
    // The start index becomes a byte offset into the bound index buffer, 6 becoming 12 for 16-bit
    // indices. GL adds baseVertexIndex to each index after reading it.
    glDrawElementsBaseVertex(mode, GLsizei(count), indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(size_t(startIndex) * indexSize), baseVertexIndex);
    MarkTargetsDrawn();
    return D3D_OK;
}

bool Device::WorldOnlyInProduct() {
    // Tells whether the world matrix reaches the shader only inside the world-view-projection
    // product, so that copies differ by that one matrix. An application's shader gets no such
    // promise. The answer comes from the plain program, which is resolved here if need be.
    if (vertexShader_) return false;
    // The plain program's uniforms say what its vertex stage reads: the compiler drops the
    // world-view and normal matrices where neither lighting nor camera-space coordinates use them.
    if (instancing_) {
        // The instanced stage has its own key, so the plain one must be selected before its
        // uniforms are looked at; PrepareDraw(true) switches back.
        instancing_ = false;
        programDirty_ = true;
    }
    if (programDirty_) ResolveProgram();
    if (programUnusable_ || !program_) return false;
    return program_->loc[kLocWorldView] < 0 && program_->loc[kLocNormalMatrix] < 0;
}

// Draws the same indexed mesh once for each matrix in worlds, in one GL call where the program
// allows it and otherwise one draw at a time. When it succeeds, the world transform is left at the
// last matrix either way, so callers cannot tell the two paths apart.
HRESULT Device::DrawIndexedInstances(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                     UINT numVertices, UINT startIndex, UINT primitiveCount, const D3DMATRIX* worlds,
                                     UINT count) {
    if (count > 0 && !worlds) return D3DERR_INVALIDCALL;
    if (count == 0) return D3D_OK;
    GLenum mode;
    UINT indexCount, stride;
    const HRESULT checked = CheckIndexedDraw(type, startIndex, primitiveCount, &mode, &indexCount, &stride);
    // S_FALSE passes on purpose: with nothing to draw, the loop below still sets the world
    // transforms.
    if (FAILED(checked)) return checked;
    const GlCall gl(this, "IDirect3DDevice9::DrawIndexedInstances");
    if (checked == S_FALSE || count == 1 || !WorldOnlyInProduct()) {
        for (UINT i = 0; i < count; ++i) {
            SetTransform(D3DTS_WORLD, &worlds[i]);
            const HRESULT hr =
                DrawIndexedPrimitive(type, baseVertexIndex, minVertexIndex, numVertices, startIndex, primitiveCount);
            // Copies before the failing one stay drawn, and the world transform stays at the
            // failing copy's matrix.
            if (FAILED(hr)) return hr;
        }
        return D3D_OK;
    }
    if (!PrepareDraw(true)) {
        SetTransform(D3DTS_WORLD, &worlds[count - 1]);
        return D3DERR_INVALIDCALL;
    }
    // Before the matrix attributes are set up: it can disable the locations that the vertex format
    // does not use, and theirs are among these.
    ApplyInput(stream_->buffer().name(), streamOffset_, stride);
    BindIndexBuffer(indices_->buffer().name());
    // Each copy's matrix is the product the uniform would hold (UploadUniforms), computed alike,
    // so that the copies land on the same pixels.
    instanceData_.resize(size_t(count) * 16);
    for (UINT i = 0; i < count; ++i) {
        D3DMATRIX wv, wvp;
        Multiply(worlds[i], state_.view, &wv);
        Multiply(wv, state_.projection, &wvp);
        std::memcpy(&instanceData_[size_t(i) * 16], &wvp.m[0][0], 16 * sizeof(float));
    }
    if (!instanceMatrices_) glGenBuffers(1, &instanceMatrices_);
    // Binding another array buffer does not disturb the pointers made by ApplyInput, so what it
    // remembers still holds.
    glBindBuffer(GL_ARRAY_BUFFER, instanceMatrices_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceData_.size() * sizeof(float)), instanceData_.data(),
                 GL_STREAM_DRAW);
    // Row r of a Direct3D matrix is column r of the shader's, as glUniformMatrix4fv has it.
    for (unsigned c = 0; c < 4; ++c) {
        glEnableVertexAttribArray(kAttribInstanceMatrix + c);
        // One matrix takes 64 bytes, with row c starting at c * 16.
        glVertexAttribPointer(kAttribInstanceMatrix + c, 4, GL_FLOAT, GL_FALSE, 16 * sizeof(float),
                              reinterpret_cast<const void*>(size_t(c) * 4 * sizeof(float)));
        // A divisor of 1 moves on to the next matrix once per copy instead of once per vertex.
        glVertexAttribDivisor(kAttribInstanceMatrix + c, 1);
    }
    const UINT indexSize = indices_->IndexSize();
    glDrawElementsInstancedBaseVertex(mode, GLsizei(indexCount), indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                      reinterpret_cast<const void*>(size_t(startIndex) * indexSize), GLsizei(count),
                                      baseVertexIndex);
    // The plain draws' inputs never use these locations; they stay off between instanced draws.
    for (unsigned c = 0; c < 4; ++c) {
        glVertexAttribDivisor(kAttribInstanceMatrix + c, 0);
        glDisableVertexAttribArray(kAttribInstanceMatrix + c);
    }
    SetTransform(D3DTS_WORLD, &worlds[count - 1]);
    MarkTargetsDrawn();
    return D3D_OK;
}

// Copies the caller's vertices into the device's own buffer and points the attributes at it. The
// callers have already checked that the stride holds the whole vertex format.
HRESULT Device::DrawUserVertices(D3DPRIMITIVETYPE, UINT vertexCount, const void* vertices, UINT stride) {
    glBindBuffer(GL_ARRAY_BUFFER, upVertices_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(vertexCount) * stride), vertices, GL_STREAM_DRAW);
    // The attribute pointers name the buffer, not its store: those of the last draw from user
    // vertices of this format and stride read the new store.
    ApplyInput(upVertices_, 0, stride);
    return D3D_OK;
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) {
    GLenum mode;
    UINT count;
    if (!PrimitiveMode(type, primitiveCount, &mode, &count) || !vertices || stride == 0 || !fvfLayout_.valid ||
        stride < fvfLayout_.stride)
        return D3DERR_INVALIDCALL;
    // Direct3D unsets stream 0 after a draw from user memory, so DrawPrimitive fails until a
    // stream is set again. This applies to an empty draw and on a lost device too, but not when
    // the arguments are refused.
    stream_ = nullptr;
    streamOffset_ = streamStride_ = 0;
    if (primitiveCount == 0 || lost_) return D3D_OK;
    const GlCall gl(this, "IDirect3DDevice9::DrawPrimitiveUP");
    if (!PrepareDraw()) return D3DERR_INVALIDCALL;
    DrawUserVertices(type, count, vertices, stride);
    glDrawArrays(mode, 0, GLsizei(count));
    MarkTargetsDrawn();
    return D3D_OK;
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                       UINT primitiveCount, const void* indexData, D3DFORMAT indexFormat,
                                       const void* vertices, UINT stride) {
    GLenum mode;
    UINT count;
    if (!PrimitiveMode(type, primitiveCount, &mode, &count) || !vertices || !indexData || stride == 0 ||
        !fvfLayout_.valid || stride < fvfLayout_.stride ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    stream_ = nullptr;
    streamOffset_ = streamStride_ = 0;
    // The index buffer is unset along with the stream, again as Direct3D has it.
    indices_ = nullptr;
    if (primitiveCount == 0 || lost_) return D3D_OK;
    const UINT indexSize = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
    // Indices must stay inside the vertices handed in.
    const UINT limit = minVertexIndex + numVertices;
    // With minVertexIndex 2 and numVertices 10 the limit is 12. The upload below starts at vertex
    // 0, so an index under minVertexIndex still names an uploaded vertex and only the upper end is
    // tested.
    for (UINT i = 0; i < count; ++i) {
        UINT v;
        if (indexSize == 4) {
            std::uint32_t x;
            // Copied out byte by byte because the caller's index data need not be aligned.
            std::memcpy(&x, static_cast<const std::uint8_t*>(indexData) + size_t(i) * 4, 4);
            v = x;
        } else {
            std::uint16_t x;
            std::memcpy(&x, static_cast<const std::uint8_t*>(indexData) + size_t(i) * 2, 2);
            v = x;
        }
        if (v >= limit) return D3DERR_INVALIDCALL;
    }
    const GlCall gl(this, "IDirect3DDevice9::DrawIndexedPrimitiveUP");
    if (!PrepareDraw()) return D3DERR_INVALIDCALL;
    // Uploads limit vertices from vertex 0 on, not just the numVertices in use, so the caller's
    // indices work unchanged and without a base vertex.
    DrawUserVertices(type, limit, vertices, stride);
    // Bound first, because the glBufferData after it fills whichever index buffer is bound.
    BindIndexBuffer(upIndices_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(size_t(count) * indexSize), indexData, GL_STREAM_DRAW);
    // The null pointer is offset 0 in upIndices_, not client memory.
    glDrawElements(mode, GLsizei(count), indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr);
    MarkTargetsDrawn();
    return D3D_OK;
}

}  // namespace orv::d3d9
