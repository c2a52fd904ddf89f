// The renderer's draw services: each sets the transforms of the current render
// context and the device states its geometry needs, then draws.
#include <cstring>
#include <vector>

#include "platform/d3dx/effect/effect.h"
#include "scene/light/blend_shortcuts.h"
#include "scene/light/light_2d.h"
#include "scene/registry/current_device.h"
#include "scene/render/render_context.h"

namespace {

// View and projection from the current context; false without a device or context.
bool Begin(IDirect3DDevice9*& d, RenderContext*& context) {
    d = GetCurrentDevice();
    context = GetRenderContext();
    // Callers pass uninitialised pointers and may use them only after a true result; on false
    // either one can be null.
    if (!d || !context) return false;
    d->SetTransform(D3DTS_VIEW, &context->view);
    d->SetTransform(D3DTS_PROJECTION, &context->projection);
    return true;
}

// The world matrix goes through the context's ComposeWorld, so the context must already hold the
// values meant for this object when the draw is issued.
void SetComposedWorld(IDirect3DDevice9* d, const RenderContext& context, const D3DXMATRIX& object) {
    D3DXMATRIX world;
    context.ComposeWorld(&world, object);
    d->SetTransform(D3DTS_WORLD, &world);
}

ID3DXEffect* EffectOf(ID3DXEffect** holder) { return holder ? *holder : nullptr; }

// Every pass of the caller's technique around draw().
template <class Draw>
void RunPasses(ID3DXEffect* effect, Draw&& draw) {
    UINT passes = 0;
    // End is owed only after a successful Begin, and EndPass only after a successful BeginPass. A
    // pass that fails to begin is skipped and the remaining ones still run.
    if (FAILED(effect->Begin(&passes, 0))) return;
    for (UINT p = 0; p < passes; ++p) {
        if (FAILED(effect->BeginPass(p))) continue;
        draw();
        effect->EndPass();
    }
    effect->End();
}

// The stride is the size of V, so V's layout has to match its FVF code exactly. The index buffer
// is not bound here; indexed draws need a separate SetIndices.
template <class V>
void BindStream(IDirect3DDevice9* d, const QS_SimpleMesh<V>& mesh) {
    d->SetFVF(V::FVF);
    d->SetStreamSource(0, mesh.vertexBuffer.Get(), 0, sizeof(V));
}

template <class V>
void DrawIndexed(IDirect3DDevice9* d, const QS_IndexedMesh<V>& mesh, UINT startIndex, UINT primitives) {
    // The mesh's index buffer is only tested for presence: the draw reads whichever buffer was
    // last given to SetIndices.
    if (!mesh.vertexBuffer || !mesh.indexBuffer || primitives == 0) return;
    d->DrawIndexedPrimitive(D3DPRIMITIVETYPE(mesh.primitiveType), 0, 0, mesh.vertexCount, startIndex, primitives);
}

// The batch's index buffer followed by the same triangles, each with its last two
// indices swapped. Drawn under one cull mode, the second half keeps exactly the triangles
// that the opposite mode keeps, with the same coverage and interpolation: both faces
// of a copy are drawn without changing the cull mode in between, which a software
// rasteriser pays for at every draw. Null for anything but a triangle list.
IDirect3DIndexBuffer9* BothWindings(IDirect3DDevice9* d, MeshBatch& batch) {
    // The source buffer is the cache key. It is recorded before any step that can fail, so a
    // failed attempt is remembered as null and not repeated until the batch gets another index
    // buffer. New contents written into the same buffer are not noticed.
    if (batch.bothWindingsOf.Get() == batch.indexBuffer.Get()) return batch.bothWindings.Get();
    batch.bothWindings = nullptr;
    batch.bothWindingsOf = batch.indexBuffer;
    D3DINDEXBUFFER_DESC desc{};
    if (batch.primitiveType != kPrimitiveTriangleList || !batch.indexBuffer ||
        FAILED(batch.indexBuffer->GetDesc(&desc)))
        return nullptr;
    const UINT size = desc.Format == D3DFMT_INDEX32 ? 4 : 2;
    // The capacity counts triangles, not indices.
    const UINT indices = 3 * batch.capacity;
    // The source must really hold all the indices, and the doubled size must fit the 32-bit length
    // passed to CreateIndexBuffer. For 100 triangles of 16-bit indices that is 300 indices, 600
    // bytes read and 1200 bytes created.
    if (indices == 0 || std::size_t(indices) * size > desc.Size || std::size_t(indices) * size * 2 > 0xFFFFFFFFu)
        return nullptr;
    IDirect3DIndexBuffer9* made = nullptr;
    if (FAILED(d->CreateIndexBuffer(2 * indices * size, D3DUSAGE_WRITEONLY, desc.Format, D3DPOOL_MANAGED, &made,
                                    nullptr)) ||
        !made)
        return nullptr;
    // Attach takes over the reference that CreateIndexBuffer returned, so each early return below
    // releases the new buffer.
    ComPtr<IDirect3DIndexBuffer9> both = ComPtr<IDirect3DIndexBuffer9>::Attach(made);
    void* from = nullptr;
    void* to = nullptr;
    if (FAILED(batch.indexBuffer->Lock(0, indices * size, &from, D3DLOCK_READONLY))) return nullptr;
    const bool locked = SUCCEEDED(both->Lock(0, 0, &to, 0));
    if (locked) {
        auto* src = static_cast<const BYTE*>(from);
        auto* dst = static_cast<BYTE*>(to);
        std::memcpy(dst, src, std::size_t(indices) * size);
        BYTE* reversed = dst + std::size_t(indices) * size;
        // A triangle 0, 1, 2 becomes 0, 2, 1. Keeping the first index in place and swapping the
        // other two reverses the winding while the triangle keeps its three vertices.
        for (UINT t = 0; t < batch.capacity; ++t) {
            const BYTE* tri = src + std::size_t(3 * t) * size;
            BYTE* out = reversed + std::size_t(3 * t) * size;
            std::memcpy(out, tri, size);
            std::memcpy(out + size, tri + 2 * size, size);
            std::memcpy(out + 2 * size, tri + size, size);
        }
        both->Unlock();
    }
    // The source is unlocked whether or not the new buffer could be locked, so the failure return
    // has to come after this.
    batch.indexBuffer->Unlock();
    if (!locked) return nullptr;
    batch.bothWindings = both;
    // The raw pointer stays valid because the batch now holds a reference; the caller must not
    // release it.
    return made;
}

}  // namespace

// Puts stage 0 back to showing the texture's own colour and alpha, the state that draws not
// setting the stage themselves rely on. With SELECTARG1 the second argument is ignored; it is set
// so that a later switch to MODULATE finds the diffuse colour there.
void RestoreStageZero(IDirect3DDevice9* d) {
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
}

// There is no fixed-function fallback: without an effect the transforms, indices and stream are
// still set, but nothing is drawn.
void QS_2D_Light::DrawIndexedWithEffect(QS_IndexedMesh<DX_V::PT>& mesh, ID3DXEffect** holder) {
    IDirect3DDevice9* d;
    RenderContext* context;
    if (!Begin(d, context)) return;
    SetComposedWorld(d, *context, mesh.world);
    d->SetIndices(mesh.indexBuffer.Get());
    BindStream(d, mesh);
    if (ID3DXEffect* effect = EffectOf(holder)) RunPasses(effect, [&] { DrawIndexed(d, mesh, 0, mesh.capacity); });
}

void QS_2D_Light::DrawWithEffect(QS_SimpleMesh<DX_V::PT>& mesh, ID3DXEffect** holder) {
    IDirect3DDevice9* d;
    RenderContext* context;
    if (!Begin(d, context)) return;
    SetComposedWorld(d, *context, mesh.world);
    BindStream(d, mesh);
    ID3DXEffect* effect = EffectOf(holder);
    // DrawPrimitive is called directly here, so the checks that DrawIndexed makes for indexed
    // meshes are made by hand.
    if (!effect || !mesh.vertexBuffer || mesh.primitiveCount == 0) return;
    RunPasses(effect, [&] { d->DrawPrimitive(D3DPRIMITIVETYPE(mesh.primitiveType), 0, mesh.primitiveCount); });
}

// Draws count quads starting at quad number first, each quad being two triangles and six indices.
// An effect, when given, draws the range by its own passes; otherwise the texture is modulated
// with the vertex colour and alpha blended.
void QS_2D_Light::DrawQuadRange(QS_IndexedMesh<DX_V::PCT>& batch, ID3DXEffect** holder, int first, int count) {
    IDirect3DDevice9* d;
    RenderContext* context;
    if (!Begin(d, context) || first < 0 || count <= 0) return;
    SetComposedWorld(d, *context, batch.world);
    const UINT startIndex = 6u * UINT(first);
    UINT primitives = 2u * UINT(count);
    // Never past the batch's indices.
    if (2u * UINT(first) >= batch.capacity) return;
    // With first = 3, count = 2 and a capacity of 8 triangles, the start index is 18 and 4
    // triangles are asked for, but only 8 - 6 = 2 remain, so 2 are drawn. The return above keeps
    // this subtraction from wrapping below zero.
    primitives = std::min(primitives, batch.capacity - 2u * UINT(first));
    if (ID3DXEffect* effect = EffectOf(holder)) {
        d->SetIndices(batch.indexBuffer.Get());
        BindStream(d, batch);
        RunPasses(effect, [&] { DrawIndexed(d, batch, startIndex, primitives); });
        return;
    }
    // This path sets the blend factors itself but not the texture, which must be bound beforehand.
    // Blending is still on when it returns; only stage 0 is put back.
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetIndices(batch.indexBuffer.Get());
    BindStream(d, batch);
    DrawIndexed(d, batch, startIndex, primitives);
    // The modulating stage would otherwise reach the next draw (the fade overlay's alpha
    // would be squared).
    RestoreStageZero(d);
}

// Draws the whole batch, and only through an effect: unlike DrawQuadRange, it draws nothing when
// there is none.
void QS_2D_Light::DrawColoredWithEffect(QS_IndexedMesh<DX_V::PCT>& batch, ID3DXEffect** holder) {
    IDirect3DDevice9* d;
    RenderContext* context;
    if (!Begin(d, context)) return;
    SetComposedWorld(d, *context, batch.world);
    d->SetIndices(batch.indexBuffer.Get());
    BindStream(d, batch);
    if (ID3DXEffect* effect = EffectOf(holder)) RunPasses(effect, [&] { DrawIndexed(d, batch, 0, batch.capacity); });
}

void QS_2D_Light::DrawMeshBatches(MeshBatch& batch) {
    IDirect3DDevice9* d;
    RenderContext* context;
    if (!Begin(d, context)) return;
    if (batch.twoSided) d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetTexture(0, batch.texture.Get());
    d->SetIndices(batch.indexBuffer.Get());
    BindStream(d, batch);
    // One pass draws every instance with one facing. A two-sided batch runs it twice, so all
    // instances show their first facing before any shows its second, whereas DrawMeshInstances
    // finishes both faces of a copy before the next.
    auto pass = [&](bool opposite) {
        for (QS_Frame* instance : batch.instances) {
            if (!instance) continue;
            SetComposedWorld(d, *context, instance->world);
            // A nonzero flag word selects counter-clockwise culling in the first pass and
            // clockwise in the second; a zero one gets the reverse.
            const bool ccw = (instance->flags != 0) != opposite;
            d->SetRenderState(D3DRS_CULLMODE, ccw ? D3DCULL_CCW : D3DCULL_CW);
            DrawIndexed(d, batch, 0, batch.capacity);
        }
    };
    pass(false);
    if (batch.twoSided) pass(true);
    // Culling and blending end at fixed values rather than at those found on entry, so a caller
    // that needs blending has to enable it again.
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

void QS_2D_Light::DrawSpriteArray(SpriteArrayDrawable& sprites) {
    IDirect3DDevice9* d;
    RenderContext* context;
    if (!Begin(d, context)) return;
    QS_IndexedMesh<DX_V::PCT>& batch = sprites.SpriteBatch();
    context->SetWorld(batch.world);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    ComPtr<IDirect3DTexture9> overlay;
    // The ComPtr releases the reference this call hands out.
    sprites.GetOverlayTexture(&overlay);
    const int blend = sprites.BlendMode();
    // Additive blending applies to this first draw only when there is no overlay. With one, the
    // base sprites blend normally and mode 1 makes the overlay pass additive instead.
    d->SetRenderState(D3DRS_DESTBLEND, !overlay && blend != 0 ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
    d->SetTexture(0, sprites.CurrentFrameTexture());
    d->SetIndices(batch.indexBuffer.Get());
    BindStream(d, batch);
    const int count = sprites.SpriteCount();
    // Each sprite is two triangles: 5 sprites ask for 10, limited to what the batch can hold. A
    // zero or negative count gives 0, which DrawIndexed ignores.
    const UINT primitives = count > 0 ? std::min(2u * UINT(count), batch.capacity) : 0u;
    DrawIndexed(d, batch, 0, primitives);
    ComPtr<IDirect3DTexture9> second;
    sprites.GetOverlayTexture(&second);
    if (second) {
        // The overlay repeats the same geometry with its own colour untinted, while its alpha is
        // still multiplied by the vertex alpha because the alpha operation stays at MODULATE.
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d->SetTexture(0, second.Get());
        if (blend == 1) d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        DrawIndexed(d, batch, 0, primitives);
    }
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // An additive destination factor must not reach later draws that enable blending without
    // choosing factors, such as DrawMeshInstances.
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    RestoreStageZero(d);
}

void QS_2D_Light::DrawMeshInstances(MeshBatch& batch) {
    IDirect3DDevice9* d;
    RenderContext* context;
    if (!Begin(d, context)) return;
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTexture(0, batch.texture.Get());
    BindStream(d, batch);
    // Each copy: the faces counter-clockwise culling keeps, then those clockwise culling
    // keeps; with the reversed triangles both under counter-clockwise culling.
    IDirect3DIndexBuffer9* both = BothWindings(d, batch);
    d->SetIndices(both ? both : batch.indexBuffer.Get());
    if (both) {
        // Every copy in one call, both halves of each: GL draws a call's triangles in order
        // and its copies one after the other, so the frame is that of two draws per copy.
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        // Kept between calls so that its storage is reused; clearing it drops the previous batch's
        // matrices.
        thread_local std::vector<D3DMATRIX> worlds;
        worlds.clear();
        for (QS_Frame* child : batch.children) {
            if (!child) continue;
            D3DXMATRIX world;
            context->ComposeWorld(&world, child->world);
            worlds.push_back(world);
        }
        // This call bypasses DrawIndexed, so the vertex buffer is checked here. The count is
        // doubled because the buffer holds each triangle in both windings: 100 triangles become
        // 200 per copy.
        if (batch.vertexBuffer)
            d->DrawIndexedInstances(D3DPRIMITIVETYPE(batch.primitiveType), 0, 0, batch.vertexCount, 0,
                                    2 * batch.capacity, worlds.data(), UINT(worlds.size()));
    } else {
        for (QS_Frame* child : batch.children) {
            if (!child) continue;
            SetComposedWorld(d, *context, child->world);
            // The same order as the two halves of the doubled buffer, so both branches blend a
            // copy's faces alike. Swapping these two draws would make the result depend on whether
            // that buffer could be made.
            d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
            DrawIndexed(d, batch, 0, batch.capacity);
            d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
            DrawIndexed(d, batch, 0, batch.capacity);
        }
    }
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

void QS_2D_Light::DrawSpriteQuad(SpriteQuadObject& quad, int argument, int) {
    IDirect3DDevice9* d;
    RenderContext* context;
    if (!Begin(d, context)) return;
    // Must come before the buffers and texture are bound and drawn, since the object sets up its
    // vertices in this call. No world transform is set in this method itself, so the draw uses the
    // one then in force on the device.
    quad.Prepare(argument);
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_MIRROR);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    d->SetTexture(0, quad.texture.Get());
    d->SetIndices(quad.indexBuffer.Get());
    BindStream(d, quad);
    DrawIndexed(d, quad, 0, quad.capacity);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // Prepare may have turned on a texture transform, which would otherwise distort the texture
    // coordinates of later draws.
    d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

// Needs no render context and sets no transforms. A null quad or a missing vertex buffer is
// ignored.
void QS_2D_Light::DrawOverlayQuad(ColoredScreenQuad* quad) {
    IDirect3DDevice9* d = GetCurrentDevice();
    if (!quad || !d || !quad->vertexBuffer) return;
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // Blending and the stage operations are set here as well: a service drawn before
    // may have left others, and the overlay's opacity must stay its own.
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    d->SetFVF(DX_V::SC::FVF);
    d->SetStreamSource(0, quad->vertexBuffer.Get(), 0, sizeof(DX_V::SC));
    // Between fades the overlay is clear: drawn, it would leave every pixel as it is.
    if (!quad->Transparent() || !TransparentDrawChangesNothing(d))
        d->DrawPrimitive(D3DPRIMITIVETYPE(quad->primitiveType), 0, quad->primitiveCount);
    // Only the arguments need putting back, as both operations are already SELECTARG1. This runs
    // even when the draw was skipped, because the states above were set all the same.
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
}

void QS_2D_Light::DrawScreenQuad(TexturedScreenQuad& quad) {
    IDirect3DDevice9* d = GetCurrentDevice();
    if (!d || !quad.vertexBuffer) return;
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    // Alpha becomes the product of the stage's two alpha arguments, so 0.5 and 0.5 give 0.25.
    // Neither argument is chosen here; they come from the state already set.
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTexture(0, quad.texture.Get());
    d->SetFVF(DX_V::SCT::FVF);
    d->SetStreamSource(0, quad.vertexBuffer.Get(), 0, sizeof(DX_V::SCT));
    d->DrawPrimitive(D3DPRIMITIVETYPE(quad.primitiveType), 0, quad.primitiveCount);
    // Left at MODULATE, the alpha operation would carry over into later draws that set only the
    // arguments, such as DrawColoredQuad.
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
}

void DrawColoredQuad(ColoredQuad& quad) {
    IDirect3DDevice9* d = GetCurrentDevice();
    if (!d || !quad.vertexBuffer) return;
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // Only the arguments are switched to the vertex colour. The stage operations, blend factors
    // and transforms are taken as earlier calls left them, so the quad shows its plain colour only
    // while both operations are SELECTARG1.
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    d->SetFVF(DX_V::PC::FVF);
    d->SetStreamSource(0, quad.vertexBuffer.Get(), 0, sizeof(DX_V::PC));
    d->DrawPrimitive(D3DPRIMITIVETYPE(quad.primitiveType), 0, quad.primitiveCount);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
}
