// The flame light's heat haze: a quad over the picture that draws the finished frame
// through a scrolling bump-map distortion (library effect 63, "BumpmapDistortLow2").
#pragma once

#include "core/params/scaled_param.h"
#include "platform/d3dx/effect/effect.h"
#include "scene/links/file_link.h"
#include "scene/render/meshes.h"

class HeatHazeQuad : public QS_SimpleMesh<DX_V::PT> {
public:
    static constexpr int kDefaultBumpId = 62;
    static constexpr int kDefaultEffectId = 63;

    HeatHazeQuad();

    // The vertex buffer with the placeholder quad, the bump texture and the effect; true
    // when an effect was obtained.
    bool RestoreDeviceObjects();
    // Positions over a picture of width x height; aspect = height / width.
    void SetPictureSize(float width, float height);
    // The scroll clock at t and the effect's constants; nothing without an effect.
    void Update(float t);
    // One pass loop over the quad with `texture` as "Background"; nothing without an effect.
    void Draw(IDirect3DTexture9* texture);

    float Aspect() const { return aspect_; }
    // The scrolled distance so far (the "Offset" is (total, -total)).
    float Total() const { return speed.Total(); }

    QS_ImageFileLink bumpImage{kDefaultBumpId, u"Parvenna.dll"};
    QS_HLSLEffectFile effectFile{kDefaultEffectId, u"Parvenna.dll"};
    MediaSpeedParam speed{0.001f, 50};               // 0.05 per second
    UINTSclaleTo<float> strength{0.002f, 0.0f, 25};  // 0.05
    UINTSclaleTo<float> bumpScale{-0.009f, 1.0f, 88};  // 0.208
    ComPtr<ID3DXEffect> effect;
    ComPtr<IDirect3DTexture9> bumpTexture;

private:
    float aspect_ = 1.0f;
};
