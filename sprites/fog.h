// Fog: large, half-transparent sprites that drift slowly in random directions, turn a
// little every frame, breathe in brightness and turn back when their centre reaches a
// side of the item rectangle.
#pragma once

#include "sprites/sprite_base.h"

class QS_FogConstructor : public QS_ParticleSystemCtrl {
public:
    static constexpr DWORD kVersion = 1;

    QS_FogConstructor();
    QS_FogConstructor(const QS_FogConstructor& o) : QS_ParticleSystemCtrl(o), DriftX(o.DriftX), DriftY(o.DriftY) {}

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_FogConstructor(*this); }

    void InitSprite(SpriteRecord& s) override;
    void UpdateSprite(SpriteRecord& s) override;

    // The largest drift along x and y, pixels per second.
    float DriftX = 40.0f;
    float DriftY = 40.0f;
};
