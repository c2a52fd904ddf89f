// Shader effects: scene items that redraw the picture behind them (or a region of
// it) through an HLSL effect. QS_FX_Constructor holds what every effect shares (its
// phase clock, effect link, mask picture and region grid); QS_BrushObj is the
// run-time object that owns a clone and forwards time and drawing to it.
#pragma once

#include "core/params/compound_param.h"
#include "core/params/scaled_param.h"
#include "platform/d3dx/effect/effect.h"
#include "scene/items/renderer.h"
#include "scene/items/scene_item.h"
#include "scene/light/picture_quad.h"
#include "scene/links/file_link.h"
#include "scene/registry/guid_key.h"
#include "scene/render/screen_quads.h"

// The effect's region as an indexed DX_V::PT grid of columns x rows cells.
class QS_RegionGrid : public RegionGrid {
public:
    QS_RegionGrid() {
        columns = 0;
        rows = 0;
    }

    // (columns + 1) x (rows + 1) vertices and 2 x columns x rows triangles. A grid
    // without cells gets no buffers and draws nothing.
    void Build(UINT columns, UINT rows);
    void CreateVertexBuffer(UINT count);
    bool Drawable() const { return vertexBuffer && indexBuffer && capacity > 0; }
};

class QS_FX_Constructor : public QS_ABObj_Constructor {
public:
    static constexpr DWORD kVersion = 4;

    QS_FX_Constructor();
    QS_FX_Constructor(const QS_FX_Constructor& o);
    // The embedded effects of the flame and underwater lights are assigned whole.
    QS_FX_Constructor& operator=(const QS_FX_Constructor& o);
    ~QS_FX_Constructor() override = default;

    // "QS_FX_Constructor" v4, the fields, then the QS_ABObj_Constructor block. The mask
    // is saved into the document under the identity first.
    void WriteBlock(IOF_WriteContext& context);
    void Read(IOF_ReadContext& context, unsigned version);

    void Reset() override;
    int GetKind() override { return 3; }
    void AddScreenRects(std::vector<ScreenRect>& rects) override;
    QS_ABObj* CreateRenderObj() override;
    void RenewIds() override;
    bool IsStandardItem() override { return false; }

    virtual void LoadResources(ComPtr<IDirect3DTexture9>* maskHolder);
    virtual void UpdateGrid();
    virtual ComPtr<IDirect3DTexture9>* GetMaskTexture() { return &maskTexture; }
    virtual void Animate(float t);
    virtual void DrawEffect(QS_ABRender& renderer) = 0;
    virtual bool NeedsBackgroundCopy() { return fullFrame.Get() != 0; }
    virtual void SetMaskTexture(ComPtr<IDirect3DTexture9>* holder);

    // 2 triangle, 3 sine, 4 noise; anything else 0.
    float WaveShape(int type) const;
    // "Scale": (aspect / s, 1 / s, s / aspect, s) with s the mask scale.
    void ScaleConstant(QS_ABRender& renderer, float out[4]) const;
    // "Scale", "Mask", "Background" and the technique, before the region is drawn.
    void SetCommonConstants(QS_ABRender& renderer);
    void DrawFullFrame(QS_ABRender& renderer);
    void DrawRegion(QS_ABRender& renderer);

    float Phase() const { return phase; }
    // The value of the item's current timeline; an item without one is fully on.
    float TimelineValue() const;

    MediaSpeedParam speed;
    float step = 0.0f;
    float phase = 0.0f;
    float lastTime = 0.0f;
    MediaParamT<int> fullFrame{0};
    QS_HLSLEffectFile effectFile;
    UINTSclaleTo<float> maskScale{0.02f, 0.0f, 50};
    MediaQuad region;
    MediaParamTB<int> regionOption{0};
    UINTSclaleTo<float> phaseOffset{6.2831855f / 100.0f, 0.0f, 0};
    GuidKey identity;
    ComPtr<IDirect3DTexture9> maskTexture;
    ComPtr<ID3DXEffect> effect;
    QS_RegionGrid grid;

protected:
    // A scaled raw value from the stream: stored and notified only when it differs.
    static void SetRaw(UINTSclaleTo<float>& param, DWORD raw) { param.Set(raw); }
    static void AssignScaled(UINTSclaleTo<float>& to, const UINTSclaleTo<float>& from) { to = from; }
};

class QS_BrushObj : public QS_ABObj {
public:
    // Takes the clone; its resources come from the current document, the mask from the
    // document's picture under the clone's identity.
    explicit QS_BrushObj(QS_FX_Constructor* clone);

    void Draw(QS_ABRender& renderer) override;
    int NeedsBackgroundCopy() override { return enabled && effect_->NeedsBackgroundCopy() ? 1 : 0; }
    void Update(float t) override { effect_->Animate(t); }
    void ForwardHook(int a, int) override { effect_->ReservedHook10(a); }
    void SyncToView() override {}
    int GetKind() override { return 4; }
    bool HitTest(const POINT&, int) override { return false; }

    QS_FX_Constructor* Effect() const { return effect_; }

private:
    QS_FX_Constructor* effect_;
};

// Effect constants by name; a missing effect or parameter is ignored.
void SetEffectTexture(ID3DXEffect* effect, const char* name, IDirect3DBaseTexture9* texture);
void SetEffectFloat(ID3DXEffect* effect, const char* name, float v);
// count floats (2 for a float2, 3 for a float3, 4 for a float4).
void SetEffectFloats(ID3DXEffect* effect, const char* name, const float* values, UINT count);
void SetEffectTechnique(ID3DXEffect* effect, const char* name);
