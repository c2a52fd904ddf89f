// Sprite items of creatures that swim across the item rectangle: fish turn back only
// once wholly outside on the left or right and glance off the top and bottom; ghosts
// move the same way, fade with the item's timeline and find new places whenever it
// comes back from off; birds keep their speeds near the maximum.
#pragma once

#include "sprites/sprite_base.h"

class QS_FishConstructor : public QS_ParticleSystemCtrl {
public:
    static constexpr DWORD kVersion = 1;

    QS_FishConstructor() = default;
    QS_FishConstructor(const QS_FishConstructor& o)
        : QS_ParticleSystemCtrl(o), MaxSpeedX(o.MaxSpeedX), MaxSpeedY(o.MaxSpeedY) {}

    void Write(IOF_WriteContext& context) override { WriteBlock(context); }
    // "QS_FishConstructor" v1: the two speeds, then the sprite block.
    void WriteBlock(IOF_WriteContext& context);
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_FishConstructor(*this); }

    bool EndsExportRun(int*) override { return ExportFlag; }
    void InitSprite(SpriteRecord& s) override { InitFish(s); }
    void UpdateSprite(SpriteRecord& s) override { SwimFish(s); }

    void InitFish(SpriteRecord& s);
    void SwimFish(SpriteRecord& s);

    // Pixels per second.
    float MaxSpeedX = 80.0f;
    float MaxSpeedY = 50.0f;
};

class QS_GhostConstructor : public QS_FishConstructor {
public:
    static constexpr DWORD kVersion = 2;

    QS_GhostConstructor();
    QS_GhostConstructor(const QS_GhostConstructor& o) : QS_FishConstructor(o), WasOff(o.WasOff) {}

    void Write(IOF_WriteContext& context) override;
    // Blocks written before ghosts had their own timeline get one that fades without pause.
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_GhostConstructor(*this); }

    void InitSprite(SpriteRecord& s) override;
    void UpdateSprite(SpriteRecord& s) override;

    // The item's timeline was off at an earlier update (one flag for the whole item).
    bool WasOff = false;
};

class QS_BirdConstructor : public QS_FishConstructor {
public:
    static constexpr DWORD kVersion = 1;

    QS_BirdConstructor() = default;
    QS_BirdConstructor(const QS_BirdConstructor& o) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_BirdConstructor(*this); }

    void UpdateSprite(SpriteRecord& s) override;
};
