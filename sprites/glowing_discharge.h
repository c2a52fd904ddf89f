// An electric bolt between two points drawn as a chain of sprites, one per segment,
// through the glowing object: every 0.1 s of item time a new jagged path is made and
// each segment glides from the previous path towards it. Segments show a random half
// of the picture; only the first and last reach the picture's end bands.
#pragma once

#include <vector>

#include "sprites/fx_sprite_base.h"

class QS_DischargeFXConstructor : public QS_GlowEffectCtrl {
public:
    static constexpr DWORD kVersion = 1;
    // Seconds of item time between two paths.
    static constexpr float kRegenInterval = 0.1f;

    struct BoltSegment {
        D3DXVECTOR3 Center{0.0f, 0.0f, 0.0f};
        D3DXVECTOR3 Direction{0.0f, 0.0f, 0.0f};
        D3DXVECTOR3 Normal{0.0f, 0.0f, 0.0f};
        float Length = 0.0f;
    };

    QS_DischargeFXConstructor();
    QS_DischargeFXConstructor(const QS_DischargeFXConstructor& o);

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_DischargeFXConstructor(*this); }

    void Reset() override;
    void InitSprite(SpriteRecord& s) override;
    void UpdateSprite(SpriteRecord& s) override;
    // The library picture chosen by ImageChoice; an item not read from a scene runs
    // across the document from near its top left to near its bottom right.
    void LoadEffect() override;
    void PrepareGlowFrame() override;

    // Fills the segments already in the list with a new path from StartPoint to EndPoint.
    void BuildBolt(std::vector<BoltSegment>& bolt);
    // The segments a bolt has: the count, bounded by what the sprite array draws.
    size_t SegmentCount();

    MediaParamT<D3DXVECTOR3> StartPoint{D3DXVECTOR3(0.0f, 0.0f, 0.0f)};
    MediaParamT<D3DXVECTOR3> EndPoint{D3DXVECTOR3(0.0f, 0.0f, 0.0f)};
    // Sideways deviation of each segment.
    UINTSclaleTo<float> Jitter{0.01f, 0.0f, 50u};
    // Library picture 95 when not 0, else 98.
    MediaParamT<int> ImageChoice{1};
    // Seconds between texture-half flips of a segment.
    UINTSclaleTo<float> FlipInterval{-0.001f, 0.1f, 100u};
    // The glide from the previous to the new path, per second.
    UINTSclaleTo<float> BlendSpeed{0.1f, 0.0f, 50u};
    std::vector<BoltSegment> CurrentBolt;
    std::vector<BoltSegment> NextBolt;
    unsigned int SegmentIndex = 0;
    float LastRegen = 0.0f;
};
