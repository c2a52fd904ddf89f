// Sprite items of light: tall slanted shafts that drift sideways and pulse, small
// glints that wander and swell as they brighten, and flashes that light at random
// places with a random tilt, flicker briefly and stay dark for a random time.
#pragma once

#include "sprites/sprite_base.h"

class QS_GodRayConstructor : public QS_ParticleSystemCtrl {
public:
    static constexpr DWORD kVersion = 1;

    QS_GodRayConstructor() = default;
    QS_GodRayConstructor(const QS_GodRayConstructor& o) : QS_ParticleSystemCtrl(o), RayAngle(o.RayAngle) {}

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_GodRayConstructor(*this); }

    void InitSprite(SpriteRecord& s) override;
    void UpdateSprite(SpriteRecord& s) override;

    // Degrees; 90 is upright.
    MediaParamT<unsigned int> RayAngle{80u};
};

class QS_SparkleConstructor : public QS_ParticleSystemCtrl {
public:
    static constexpr DWORD kVersion = 1;

    QS_SparkleConstructor() { ViewFlag = true; }
    QS_SparkleConstructor(const QS_SparkleConstructor& o) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_SparkleConstructor(*this); }

    void InitSprite(SpriteRecord& s) override;
    void UpdateSprite(SpriteRecord& s) override;
};

class QS_LightingConstructor : public QS_ParticleSystemCtrl {
public:
    static constexpr DWORD kVersion = 2;

    QS_LightingConstructor();
    QS_LightingConstructor(const QS_LightingConstructor& o)
        : QS_ParticleSystemCtrl(o), MinDelay(o.MinDelay), MaxDelay(o.MaxDelay) {}

    void Write(IOF_WriteContext& context) override;
    // The item always plays on a random timeline.
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_LightingConstructor(*this); }

    void InitSprite(SpriteRecord& s) override;
    void UpdateSprite(SpriteRecord& s) override;
    // Flashes do not follow the timeline's value.
    DWORD ApplyTimelineAlpha(DWORD argb) override { return argb; }

    // Seconds of darkness before the next flash, drawn between the two delays.
    float NextDelay() const;

    // Hundredths of a second.
    MediaParamT<unsigned int> MinDelay{100u};
    MediaParamT<unsigned int> MaxDelay{500u};
};
