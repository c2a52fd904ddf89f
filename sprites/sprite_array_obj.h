// The run-time object of the ordinary sprite items: the records and their quads, the
// picture's frames (timed by the animation clock) and an overlay texture, drawn by the
// renderer's sprite-array service.
#pragma once

#include "scene/items/renderer.h"
#include "scene/light/draw_types.h"
#include "scene/resources/resource_types.h"
#include "sprites/sprite_base.h"
#include "sprites/sprite_geometry.h"

// The texture frames of a picture beside the sprite geometry.
template <class Geometry>
class AnimatedTexture : public Geometry {
public:
    FrameSet TextureFrames;
    int CurrentFrame = 0;
    float LastFrameSwitch = 0.0f;
};

class QS_SpriteArrayObj : public AnimatedTexture<ParticleGeomArray>, public QS_ABObj, public SpriteArrayDrawable {
public:
    explicit QS_SpriteArrayObj(QS_BaseSpriteProp* clone);
    ~QS_SpriteArrayObj() override;

    void Update(float t) override;
    // A picture that gave no texture draws nothing (rather than untextured squares).
    void Draw(QS_ABRender& renderer) override {
        if (CurrentFrameTexture()) renderer.DrawSpriteArray(*this);
    }
    void Restart() override;
    void ForwardHook(int, int) override {}
    void SyncToView() override { Constructor->SyncPixelRect(); }
    bool HitTest(const POINT& point, int) override { return Constructor->HitTest(float(point.x), float(point.y)); }
    void AddScreenRects(std::vector<ScreenRect>& rects) override;
    // exporter: a GeometryExport; final: a bool, true for the last frame.
    void ExportGeometry(void* exporter, void* final) override;

    // What the renderer reads.
    QS_IndexedMesh<DX_V::PCT>& SpriteBatch() override { return *this; }
    IDirect3DTexture9* CurrentFrameTexture() override;
    int SpriteCount() override { return int(std::min(Constructor->SpriteCount(), QuadCapacity())); }
    int BlendMode() override { return Constructor->BlendMode.Get(); }
    void GetOverlayTexture(ComPtr<IDirect3DTexture9>* out) override { *out = OverlayTexture; }

    ComPtr<IDirect3DTexture9> OverlayTexture;
};
