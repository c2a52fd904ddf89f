/*
 * Draws a given texture over a picture-sized quad through an effect that distorts it with a
 * scrolling bump map. RestoreDeviceObjects makes the quad and fetches the bump map and effect;
 * SetPictureSize needs that quad and so has to follow it. Update hands the effect its constants,
 * including the aspect from SetPictureSize, and Draw then runs the passes.
 */
#include "backgrounds/heat_haze_quad.h"

#include "effects/fx_constructor.h"
#include "scene/document/doc_res_manager.h"
#include "scene/registry/current_device.h"

HeatHazeQuad::HeatHazeQuad() {
    primitiveType = kPrimitiveTriangleStrip;
    // Nothing is drawable until RestoreDeviceObjects has a buffer.
    primitiveCount = 0;
}

bool HeatHazeQuad::RestoreDeviceObjects() {
    if (SUCCEEDED(MakeVertexBuffer(4, D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED))) {
        primitiveType = kPrimitiveTriangleStrip;
        primitiveCount = 2;
        if (DX_V::PT* v = LockVertices()) {
            v[0] = {0, 600, 0, 0, 1};
            v[1] = {0, 0, 0, 0, 0};
            v[2] = {800, 600, 0, 1, 1};
            v[3] = {800, 0, 0, 1, 0};
            UnlockVertices();
        }
    }
    // Both are dropped first, so without a document none from an earlier restore remains.
    bumpTexture = nullptr;
    effect = nullptr;
    if (QS_DocResManager* doc = GetCurrentDocument()) {
        bumpTexture = doc->GetTextureSet(bumpImage).CurrentFrame();
        effect = doc->GetEffect(effectFile);
    }
    return static_cast<bool>(effect);
}

void HeatHazeQuad::SetPictureSize(float width, float height) {
    // A picture without a size keeps the square aspect rather than a division by zero.
    aspect_ = width > 0.0f && height > 0.0f ? height / width : 1.0f;
    if (!vertexBuffer) return;
    if (DX_V::PT* v = LockVertices()) {
        const float positions[4][2] = {{0, height}, {0, 0}, {width, height}, {width, 0}};
        // Only positions change; the texture coordinates written at restore stay valid for every
        // size.
        for (int i = 0; i < 4; ++i) v[i].x = positions[i][0], v[i].y = positions[i][1], v[i].z = 0.0f;
        UnlockVertices();
    }
}

void HeatHazeQuad::Update(float t) {
    if (!effect) return;
    speed.Advance(t);
    const float total = speed.Total();
    SetEffectFloat(effect.Get(), "stenght", strength.Result() * 0.05f);
    const float offset[2] = {total, -total};
    SetEffectFloats(effect.Get(), "Offset", offset, 2);
    // An 800 x 600 picture has an aspect of 0.75, so a scale of 0.208 becomes 0.156 vertically and
    // the bumps keep their proportions.
    const float scale[2] = {bumpScale.Result(), bumpScale.Result() * aspect_};
    SetEffectFloats(effect.Get(), "bump_scale", scale, 2);
}

void HeatHazeQuad::Draw(IDirect3DTexture9* texture) {
    ID3DXEffect* e = effect.Get();
    IDirect3DDevice9* d = GetCurrentDevice();
    if (!e || !d || !vertexBuffer) return;
    SetEffectTexture(e, "Background", texture);
    SetEffectTexture(e, "Bumpmap", bumpTexture.Get());
    SetEffectTechnique(e, "BumpmapDistortLow2");
    UINT passes = 0;
    if (FAILED(e->Begin(&passes, 0))) return;
    for (UINT p = 0; p < passes; ++p) {
        // EndPass may only follow a BeginPass that succeeded, while End is still owed after the
        // loop.
        if (FAILED(e->BeginPass(p))) continue;
        d->SetFVF(DX_V::PT::FVF);
        d->SetStreamSource(0, vertexBuffer.Get(), 0, sizeof(DX_V::PT));
        d->DrawPrimitive(D3DPRIMITIVETYPE(primitiveType), 0, primitiveCount);
        e->EndPass();
    }
    e->End();
}
