// The run-time objects of the sprite items that draw through their own effect: the
// shader sprite object, which lets its settings set the effect up and then draws the
// quads with it, and the glowing object, which draws the sprites into a glow target,
// lays the glow over the picture behind and draws the sprites on top.
#pragma once

#include "scene/items/renderer.h"
#include "scene/registry/guid_key.h"
#include "scene/render/render_target_pair.h"
#include "sprites/sprite_geometry.h"

class QS_BaseFXCtrl;
class QS_GlowEffectCtrl;

class QS_FXObj : public ParticleGeomArray, public QS_ABObj {
public:
    explicit QS_FXObj(QS_BaseFXCtrl* clone);
    ~QS_FXObj() override;

    void Update(float t) override;
    void Draw(QS_ABRender& renderer) override;
    void ForwardHook(int, int) override {}
    void SyncToView() override {}
    // exporter: a GeometryExport; final: a bool, true for the last frame.
    void ExportGeometry(void* exporter, void* final) override;

private:
    QS_BaseFXCtrl* fx_;
};

class QS_GlowingObj : public ParticleGeomArray, public QS_ABObj {
public:
    // The glow target's side; the whole document is drawn into it (see Draw).
    static constexpr UINT kGlowSide = 512;

    explicit QS_GlowingObj(QS_GlowEffectCtrl* clone);
    ~QS_GlowingObj() override;

    void Update(float t) override;
    void Draw(QS_ABRender& renderer) override;
    int NeedsBackgroundCopy() override { return 1; }
    void ForwardHook(int, int) override {}
    void SyncToView() override {}

    GuidKey GlowKey;
    RenderTargetPair* GlowTarget = nullptr;   // the document's, not owned

private:
    QS_GlowEffectCtrl* glow_;
};
