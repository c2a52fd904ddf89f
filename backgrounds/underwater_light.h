// The underwater background: the whole frame is drawn off-screen and then to the
// screen through an embedded underwater effect, so that the slide wobbles as if seen
// under water. Everything it stores is the embedded effect.
#pragma once

#include "effects/water_effects.h"
#include "scene/light/light_2d.h"

class FakeUndervater : public QS_2D_Light {
public:
    static constexpr DWORD kVersion = 2;

    void Write(IOF_WriteContext& context) override;
    bool Read(IOF_ReadContext& context, unsigned version);

    void RestoreDeviceObjects() override;
    void EndFrame(bool keep) override;
    void UpdateCamera(float t) override;
    bool AddScreenRects(std::vector<ScreenRect>& rects) override;
    bool NeedsBackgroundCopy() override { return true; }

    QS_UnderwaterFX effect;
};
