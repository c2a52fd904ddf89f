// The flame background: the picture with a procedural fire over its lower part (an
// embedded fire effect drawn on the light's flame quad), and optionally a heat haze
// that redraws the whole finished frame through a scrolling distortion.
#pragma once

#include "backgrounds/heat_haze_quad.h"
#include "effects/fire_fx.h"
#include "scene/light/light_2d.h"

class QS_FlameLight : public QS_2D_Light {
public:
    static constexpr DWORD kVersion = 2;
    static constexpr int kPatternId = 7;
    static constexpr int kNoiseId = 8;

    QS_FlameLight();

    void Write(IOF_WriteContext& context) override;
    bool Read(IOF_ReadContext& context, unsigned version);

    void RestoreDeviceObjects() override;
    void SetRenderStates() override;
    void EndFrame(bool keep) override;
    void BeginFrame(bool keep) override;
    void UpdateCamera(float t) override;
    bool AddScreenRects(std::vector<ScreenRect>& rects) override;
    bool NeedsBackgroundCopy() override;
    void OnImageChanged() override;

    // False once the device objects were made without a heat-haze effect: the frame is
    // then drawn straight to the screen. The stored setting keeps its value.
    bool HeatHazeAvailable() const { return hazeAvailable_; }

    MediaParamT<int> flameOn{1};
    MediaParamT<int> heatHazeOn{1};
    MediaParamT<unsigned int> flameHeight{0};
    QS_FireFX fire;
    HeatHazeQuad heatHaze;
    QS_SimpleMesh<DX_V::PT> flameQuad;

private:
    // The flame quad over the lower 65 % of the picture, moved down by the flame height.
    void PlaceFlameQuad(float width, float height);

    bool hazeAvailable_ = true;
};
