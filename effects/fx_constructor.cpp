/*
 * Keeps the state that shader effects share and turns it into effect constants and draw calls.
 * CreateRenderObj clones a settings object into a QS_BrushObj, which loads the effect and mask
 * from the current document; its Update then moves the phase through Animate, and its Draw calls
 * the subclass's DrawEffect. A subclass can finish with DrawRegion or DrawFullFrame once its own
 * constants are set. The identity ties item, clone and saved mask together, since the document
 * keeps the mask picture under it.
 */
#include "effects/fx_constructor.h"

#include <cmath>

#include "core/stream/io_context.h"
#include "core/util/math_util.h"
#include "scene/document/doc_res_manager.h"
#include "scene/render/render_target_pair.h"
#include "scene/surfaces/surfaces.h"

void SetEffectTexture(ID3DXEffect* effect, const char* name, IDirect3DBaseTexture9* texture) {
    if (!effect) return;
    // A null texture is passed on too: it unbinds the slot, so a picture set by another item of
    // the same effect does not linger.
    if (D3DXHANDLE h = effect->GetParameterByName(nullptr, name)) effect->SetTexture(h, texture);
}

void SetEffectFloat(ID3DXEffect* effect, const char* name, float v) {
    if (!effect) return;
    if (D3DXHANDLE h = effect->GetParameterByName(nullptr, name)) effect->SetFloat(h, v);
}

void SetEffectFloats(ID3DXEffect* effect, const char* name, const float* values, UINT count) {
    if (!effect) return;
    if (D3DXHANDLE h = effect->GetParameterByName(nullptr, name)) effect->SetFloatArray(h, values, count);
}

void SetEffectTechnique(ID3DXEffect* effect, const char* name) {
    if (!effect) return;
    if (D3DXHANDLE h = effect->GetTechniqueByName(name)) effect->SetTechnique(h);
}

// --- region grid ---------------------------------------------------------------------

void QS_RegionGrid::CreateVertexBuffer(UINT count) {
    if (vertexBuffer)
        CreateQuadVertexBuffer(*this, count, D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED);
    else
        MakeVertexBuffer(count, D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED);
    primitiveCount = 0;
    primitiveType = kPrimitiveTriangleList;
}

void QS_RegionGrid::Build(UINT c, UINT r) {
    columns = c;
    rows = r;
    indexBuffer = nullptr;
    capacity = 0;
    lockedIndices = nullptr;
    // A grid without cells has nothing to interpolate between and nothing to draw; the
    // 16-bit indices reach at most 65536 vertices.
    if (c == 0 || r == 0 || std::uint64_t(c + 1) * (r + 1) > 65536u) {
        // 255 x 255 cells need exactly 65536 vertices and pass; 256 x 255 need 65792 and end here
        // without buffers, so Drawable is false.
        vertexBuffer = nullptr;
        vertexCount = 0;
        primitiveCount = 0;
        return;
    }
    CreateVertexBuffer((c + 1) * (r + 1));
    GridIndexBuffer indices;
    BuildGridIndexBuffer(c + 1, r + 1, indices);
    indexBuffer = indices.indexBuffer;
    capacity = indices.triangles;
}

// --- settings object -------------------------------------------------------------------

QS_FX_Constructor::QS_FX_Constructor() {
    // A new item gets a key of its own for its mask. Copies keep the source's key, so a clone
    // finds the same picture in the document.
    GUID g{};
    CoCreateGuid(&g);
    identity = GuidKey(g, WString(), true);
}

// The mask and effect are shared with the source, not duplicated. A member left out of this list
// would start at its default in a clone, so a new field has to be added here and in operator=.
QS_FX_Constructor::QS_FX_Constructor(const QS_FX_Constructor& o)
    : QS_ABObj_Constructor(o),
      speed(o.speed),
      step(o.step),
      phase(o.phase),
      lastTime(o.lastTime),
      fullFrame(o.fullFrame),
      effectFile(o.effectFile),
      maskScale(o.maskScale),
      region(o.region),
      regionOption(o.regionOption),
      phaseOffset(o.phaseOffset),
      identity(o.identity),
      maskTexture(o.maskTexture),
      effect(o.effect),
      grid(o.grid) {}

// The base class's assignment is not called: name, depth, tag and keepId are taken one by one, and
// the rest of the base stays with the target.
QS_FX_Constructor& QS_FX_Constructor::operator=(const QS_FX_Constructor& o) {
    if (this == &o) return *this;
    // The scene-item part that an embedded effect carries (its owner keeps the timing).
    name = o.name;
    depth.Assign(o.depth.Get());
    tag = o.tag;
    keepId = o.keepId;
    speed = o.speed;
    maskScale = o.maskScale;
    phaseOffset = o.phaseOffset;
    fullFrame.Load(o.fullFrame.Get());
    effectFile.AssignValue(o.effectFile.Path(), o.effectFile.Stamp());
    for (int i = 0; i < 4; ++i) region.corners[i].Load(o.region.corners[i].Get());
    regionOption.Load(o.regionOption.Get());
    step = o.step;
    phase = o.phase;
    lastTime = o.lastTime;
    identity = o.identity;
    maskTexture = o.maskTexture;
    effect = o.effect;
    grid = o.grid;
    return *this;
}

void QS_FX_Constructor::Reset() {
    phase = 0.0f;
    lastTime = 0.0f;
}

// Time running backwards gives a zero step, so the phase stays put. A long gap is cut to 0.2: from
// t = 1 to t = 3 at speed 1 the phase moves by 0.2, yet lastTime becomes 3, so the lost time is
// not caught up later.
void QS_FX_Constructor::Animate(float t) {
    if (t < lastTime) lastTime = t;
    float dt = t - lastTime;
    if (dt > 0.2f) dt = 0.2f;
    step = dt * speed.Result();
    lastTime = t;
    phase += step;
}

float QS_FX_Constructor::TimelineValue() const {
    const KZI_Timing* timeline = timing.CurrentTimeline();
    return timeline ? timeline->GetValue() : 1.0f;
}

float QS_FX_Constructor::WaveShape(int type) const {
    const float p = phase, o = phaseOffset.Result();
    switch (type) {
        case 2: {
            // u is the fraction of a turn, folded at one half: 0 gives -1, 0.25 gives 0, 0.5 gives
            // 1, and 0.75 folds back to 0. Subtracting the floor brings a negative phase into the
            // same range.
            float u = p / 6.2831855f + o;
            u = u - std::floor(u);
            if (u > 0.5f) u = 1.0f - u;
            return (u - 0.25f) * 4.0f;
        }
        case 3:
            return std::sin(p + o);
        case 4:
            return float(PerlinNoise1D(3, double(p + o) * 50.0, 75.0, 0.5));
        default:
            return 0.0f;
    }
}

// Texture coordinates are the corner's place in the picture, so the region samples what lies
// behind it: (480, 270) in a 1920 x 1080 picture gives (0.25, 0.25). Nothing happens before Build
// or on a grid without cells.
void QS_FX_Constructor::UpdateGrid() {
    if (!grid.vertexBuffer) return;
    const DocViewInfo& info = GetDocViewInfo();
    const float w = float(info.pictureWidth), h = float(info.pictureHeight);
    DX_V::PT c[4];
    for (int k = 0; k < 4; ++k) {
        const D3DXVECTOR3& p = region.corners[k].Get();
        // Without a document there is no size to take fractions of.
        c[k] = {p.x, p.y, p.z, w > 0.0f ? p.x / w : 0.0f, h > 0.0f ? p.y / h : 0.0f};
    }
    grid.InterpolateVertices(c[0], c[1], c[2], c[3]);
}

void QS_FX_Constructor::LoadResources(ComPtr<IDirect3DTexture9>* maskHolder) {
    if (QS_DocResManager* doc = GetCurrentDocument())
        effect = doc->GetEffect(effectFile);
    else
        effect = nullptr;
    SetMaskTexture(maskHolder);
}

void QS_FX_Constructor::SetMaskTexture(ComPtr<IDirect3DTexture9>* holder) {
    // Handing back the item's own holder changes nothing; a null one clears the mask. The pointer
    // is copied, so a later change in the holder is not seen here.
    if (holder == &maskTexture) return;
    maskTexture = holder ? *holder : ComPtr<IDirect3DTexture9>();
}

void QS_FX_Constructor::ScaleConstant(QS_ABRender& renderer, float out[4]) const {
    const float h = float(renderer.ImageHeight());
    const float aspect = h > 0.0f ? float(renderer.ImageWidth()) / h : 1.0f;
    const float s = maskScale.Result();
    // A 1600 x 800 picture at mask scale 2 gives (1, 0.5, 1, 2); the last two are the inverses of
    // the first two.
    out[0] = aspect / s;
    out[1] = 1.0f / s;
    out[2] = s / aspect;
    out[3] = s;
}

void QS_FX_Constructor::SetCommonConstants(QS_ABRender& renderer) {
    ID3DXEffect* e = effect.Get();
    float scale[4];
    ScaleConstant(renderer, scale);
    SetEffectFloats(e, "Scale", scale, 4);
    SetEffectTexture(e, "Mask", GetMaskTexture()->Get());
    SetEffectTexture(e, "Background", renderer.BackgroundTexture().Get());
    SetEffectTechnique(e, fullFrame.Get() ? "MainFX" : "Main");
}

void QS_FX_Constructor::DrawFullFrame(QS_ABRender& renderer) {
    ID3DXEffect* e = effect.Get();
    if (!e) return;
    SetEffectTechnique(e, fullFrame.Get() ? "MainFX" : "Main");
    // All four components, as on the region: an effect that declares "Scale" as a
    // float4 would otherwise keep a z and w left by another item of the same effect.
    float scale[4];
    ScaleConstant(renderer, scale);
    SetEffectFloats(e, "Scale", scale, 4);
    SetEffectTexture(e, "Mask", GetMaskTexture()->Get());
    SetEffectTexture(e, "Background", renderer.BackgroundTexture().Get());
    renderer.DrawWithEffect(renderer.BackgroundQuad(), effect.GetAddressOf());
}

// Sets only the technique, so the other constants have to be in place already. A full-frame effect
// draws the background quad and ignores the grid.
void QS_FX_Constructor::DrawRegion(QS_ABRender& renderer) {
    ID3DXEffect* e = effect.Get();
    if (!e) return;
    if (fullFrame.Get()) {
        SetEffectTechnique(e, "MainFX");
        renderer.DrawWithEffect(renderer.BackgroundQuad(), effect.GetAddressOf());
        return;
    }
    SetEffectTechnique(e, "Main");
    if (grid.Drawable()) renderer.DrawIndexedWithEffect(grid, effect.GetAddressOf());
}

void QS_FX_Constructor::AddScreenRects(std::vector<ScreenRect>& rects) {
    const D3DXVECTOR3& a = region.corners[0].Get();
    const D3DXVECTOR3& b = region.corners[3].Get();
    rects.push_back({a.x, a.y, b.x - a.x, b.y - a.y});
}

QS_ABObj* QS_FX_Constructor::CreateRenderObj() {
    // The clone plays on its own phase, which leaves the settings object unchanged. The cast
    // requires a subclass's Clone to return a QS_FX_Constructor.
    return new QS_BrushObj(static_cast<QS_FX_Constructor*>(Clone()));
}

void QS_FX_Constructor::RenewIds() {
    // A duplicate that kept the old identity would share its mask entry with the source and
    // overwrite it on saving.
    maskTexture = nullptr;
    GUID g{};
    CoCreateGuid(&g);
    identity = GuidKey(g, WString(), true);
}

void QS_FX_Constructor::WriteBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_FX_Constructor", kVersion);
    // The document keeps the mask for the stored scene. An object without a mask (a
    // settings object read from a scene never loads one) leaves what the document holds,
    // and so does one whose mask is the document's own picture.
    if (QS_DocResManager* doc = GetCurrentDocument(); doc && maskTexture) {
        ComPtr<IDirect3DTexture9>& saved = doc->GetGuidTexture(identity);
        // The reference is to the document's own entry, so this replaces the stored picture. The
        // copy is 512 x 512 whatever the mask's size.
        if (saved.Get() != maskTexture.Get()) saved = CopyTexture(maskTexture, 512, 512, D3DFMT_A8R8G8B8);
    }
    context.WriteDword(speed.Get());
    context.WriteInt(fullFrame.Get());
    context.WriteGuid(identity.guid);
    context.WriteWideString(identity.name);
    context.WriteBool(identity.flag);
    WriteFileLink(context, effectFile);
    context.WriteDword(maskScale.Get());
    WriteMediaQuad(context, region);
    context.WriteInt(regionOption.Get());
    context.WriteDword(phaseOffset.Get());
    QS_ABObj_Constructor::WriteBlock(context);
}

// Version 1 ends after the effect link; 2 adds the mask scale, 3 the region and its option, 4 the
// phase offset. An older stream resets the offset to 0 but leaves a missing mask scale or region
// as it was.
void QS_FX_Constructor::Read(IOF_ReadContext& context, unsigned version) {
    speed.Ref() = context.ReadDword();
    fullFrame.Load(context.ReadInt());
    context.ReadGuid(identity.guid);   // a malformed text keeps the identity it had
    identity.name = context.ReadWideString();
    identity.flag = context.ReadBool();
    ReadFileLink(context, effectFile);
    if (version >= 2) SetRaw(maskScale, context.ReadDword());
    if (version >= 3) {
        ReadMediaQuad(context, region);
        regionOption.Load(context.ReadInt());
    }
    if (version >= 4)
        SetRaw(phaseOffset, context.ReadDword());
    else
        phaseOffset.Set(0u);
    ReadBaseBlock(context);
}

// --- run-time object ---------------------------------------------------------------------

QS_BrushObj::QS_BrushObj(QS_FX_Constructor* clone) : QS_ABObj(clone), effect_(clone) {
    if (QS_DocResManager* doc = GetCurrentDocument()) {
        effect_->LoadResources(&doc->GetGuidTexture(effect_->identity));
    } else {
        // An empty holder clears the mask that the clone took over from the settings object.
        ComPtr<IDirect3DTexture9> none;
        effect_->LoadResources(&none);
    }
}

void QS_BrushObj::Draw(QS_ABRender& renderer) { effect_->DrawEffect(renderer); }
