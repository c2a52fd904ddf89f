// One picture animated with the generator machinery: its frames played in a fixed
// quad, copies of it wandering at random inside a region, or one copy walking back and
// forth along a path.
#pragma once

#include "generators/generator_kinds.h"

// Plays the frames of picture 0: forwards, or backwards from frame 0 to the last.
void StepPictureFrames(TextureSet& set, float total, bool backwards);

// Picture 0 on texture stage 0, then layer 0 with the generator's effect as it stands.
void DrawFirstPictureLayer(QS_TexParticleGenerator& generator, QS_ABRender& renderer, QS_ParticlesObj& renderObj);

class QS_StaticAnimation : public QS_SingleRectGN {
public:
    static constexpr DWORD kVersion = 1;
    static constexpr int kEffectId = 116;   // of the shared library

    QS_StaticAnimation();
    QS_StaticAnimation(const QS_StaticAnimation&) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_StaticAnimation(*this); }

    void UpdateParticles(float t, QS_ParticlesObj& renderObj) override;
    void DrawParticles(QS_ABRender& renderer, QS_ParticlesObj& renderObj) override;

    MediaSpeedParam frameClock{0.01f, 1};
    MediaParamT<int> playBackwards{0};
};

class QS_BrownAnimation : public QS_ParticleRctRgnGenerator {
public:
    static constexpr DWORD kVersion = 2;

    QS_BrownAnimation();
    QS_BrownAnimation(const QS_BrownAnimation& o);

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_BrownAnimation(*this); }

    void UpdateParticles(float t, QS_ParticlesObj& renderObj) override;
    void DrawParticles(QS_ABRender& renderer, QS_ParticlesObj& renderObj) override;
    void AttachRenderObj(QS_ParticlesObj& renderObj) override;

    MediaParamT<unsigned int> walkerCount{0u};
    UINTSclaleTo<float> walkerScale{0.01f, 0.0f, 0};
    UINTSclaleTo<float> walkSpeed{0.04f, 0.0f, 0};
    MediaSpeedParam frameClock{0.01f, 100};
    UINTSclaleTo<float> retargetTime{0.08f, 0.25f, 0};
    UINTSclaleTo<float> steerTime{0.02f, 0.02f, 0};
    // The walkers' processes point here, at this object's own settings.
    BrownianSettings walkerSettings;
};

class QS_PathAnimtion : public QS_PathGenerator {
public:
    static constexpr DWORD kVersion = 2;

    QS_PathAnimtion() = default;
    QS_PathAnimtion(const QS_PathAnimtion&) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_PathAnimtion(*this); }

    void UpdateParticles(float t, QS_ParticlesObj& renderObj) override;
    void DrawParticles(QS_ABRender& renderer, QS_ParticlesObj& renderObj) override;
    void AttachRenderObj(QS_ParticlesObj& renderObj) override;
    // Moves the sprite by the move clock's last step along the path, turning at its ends.
    void AdvanceAlongPath();

    MediaSpeedParam moveClock{3.0f, 1};
    MediaSpeedParam frameClock{0.01f, 100};
    UINTSclaleTo<float> spriteScale{0.01f, 0.0f, 0};
    MediaParamT<int> orientationMode{0};
    MediaParamT<int> mirrorVertical{0};
    MediaParamT<int> mirrorHorizontal{0};
    D3DXVECTOR3 previousSpritePosition{0, 0, 0};
    D3DXVECTOR3 spritePosition{0, 0, 0};
    float segmentDistance = 0.0f;
    int segmentStart = 0;
    bool backward = false;
};
