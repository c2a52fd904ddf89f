// The picture shifted along the effect's direction: steadily forward or backward, or
// back and forth by a triangle wave, a sine or noise.
#pragma once

#include "effects/direction_bases.h"

class QS_MoveFX : public QS_DirectionBased {
public:
    static constexpr DWORD kVersion = 3;
    static constexpr int kDefaultEffectId = 91;

    QS_MoveFX();
    QS_MoveFX(const QS_MoveFX& o) = default;

    void Write(IOF_WriteContext& context) override;
    // Version 1 moves as far back as forward; versions 1 and 2 number the oscillating
    // modes from 0, the current one from 3.
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_MoveFX(*this); }

    // The phase clock, then the shift of this frame.
    void Animate(float t) override;
    // "Direction" = the shift, then the whole picture.
    void DrawEffect(QS_ABRender& renderer) override;

    MediaParamT<int> motionMode{0};
    UINTSclaleTo<float> backwardStrength{0.0002f, 0.0f, 50};
    float shift[2] = {0.0f, 0.0f};
};
