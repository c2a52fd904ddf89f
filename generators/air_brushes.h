// Air brushes: particles painted onto the picture in the authoring tool and stored
// with the scene. They stay where they were painted; what moves is their look: a
// picture's frames, glints growing and shrinking, stars flashing, aurora strips waving.
#pragma once

#include "generators/particle_generator.h"

class QS_AirBrush : public QS_TexParticleGenerator {
public:
    static constexpr DWORD kVersion = 3;

    QS_AirBrush() = default;
    QS_AirBrush(const QS_AirBrush&) = default;

    void WriteBlock(IOF_WriteContext& context);
    // The "QS_AirBrush" block after its header.
    void Read(IOF_ReadContext& context, unsigned version);

    bool IsStandardItem() override { return false; }
    void UpdateParticles(float, QS_ParticlesObj&) override {}
    void DrawParticles(QS_ABRender& renderer, QS_ParticlesObj& renderObj) override;
    void AttachRenderObj(QS_ParticlesObj& renderObj) override;
    // Paints one particle; what the four values mean is each brush's own.
    virtual void AddBrushParticle(const D3DXVECTOR3& position, float size, float alpha, float angle, float life);
    // Every painted particle as a turned quad of layer 0, faded by the timeline of now.
    void RebuildQuads();

    MediaParamT<unsigned int> brushSize{0u};
    float aspect = 1.0f;   // quad height / width
    float rebuiltAt = -1.0f;   // the timeline value the quads were written with
    GeneratorParticleList paintedParticles;
};

class QS_CustomAirBrush : public QS_AirBrush {
public:
    static constexpr DWORD kVersion = 1;

    QS_CustomAirBrush() = default;
    QS_CustomAirBrush(const QS_CustomAirBrush&) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_CustomAirBrush(*this); }

    void UpdateParticles(float t, QS_ParticlesObj& renderObj) override;
    void DrawParticles(QS_ABRender& renderer, QS_ParticlesObj& renderObj) override;
    void AttachRenderObj(QS_ParticlesObj& renderObj) override;
    void LoadBrushImage();

    QS_ImageFileLink brushImage;
    MediaSpeedParam animationSpeed{0.01f, 1};
    TextureSet brushFrames;
};

// Glints that grow from nothing, shrink back and start again, each at its own phase,
// all turning together; drawn twice with two pictures and colours, joined.
class QS_Bling : public QS_AirBrush {
public:
    static constexpr DWORD kVersion = 2;

    QS_Bling() = default;
    QS_Bling(const QS_Bling&) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_Bling(*this); }

    void AddBrushParticle(const D3DXVECTOR3& position, float size, float alpha, float angle, float life) override;
    void AttachRenderObj(QS_ParticlesObj& renderObj) override;
    void UpdateParticles(float t, QS_ParticlesObj& renderObj) override;
    void DrawParticles(QS_ABRender& renderer, QS_ParticlesObj& renderObj) override;
    // A fresh grow-and-shrink cycle; its length in seconds.
    float StartGlint(GeneratorParticle& particle);

    MediaSpeedParam glintSpeed{0.02f, 1};
    TimeParam growTime;
    TimeParam shrinkTime;
    MediaSpeedParam spinSpeed{0.02f, 1};
    UINTSclaleTo<float> sizeFloor{0.01f, 0.0f, 0};

private:
    void PreRun(GeneratorParticle& particle, float cycle);
};

// Stars that keep their size and now and then flash up.
class QS_TwinklingStars : public QS_AirBrush {
public:
    static constexpr DWORD kVersion = 1;

    QS_TwinklingStars();
    QS_TwinklingStars(const QS_TwinklingStars&) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_TwinklingStars(*this); }

    void AddBrushParticle(const D3DXVECTOR3& position, float size, float alpha, float angle, float life) override;
    void AttachRenderObj(QS_ParticlesObj& renderObj) override;
    void UpdateParticles(float t, QS_ParticlesObj& renderObj) override;

    MediaSpeedParam twinkleSpeed{0.01f, 1};   // plus 1: raw 0 is real time
};

// Curtains of light: painted strips stretched, shimmered and swayed by three sine
// waves running along the strips' coordinate.
class QS_Aurora : public QS_AirBrush {
public:
    static constexpr DWORD kVersion = 1;

    QS_Aurora() = default;
    QS_Aurora(const QS_Aurora&) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_Aurora(*this); }

    void AddBrushParticle(const D3DXVECTOR3& position, float size, float alpha, float angle, float life) override;
    void AttachRenderObj(QS_ParticlesObj& renderObj) override;
    void UpdateParticles(float t, QS_ParticlesObj& renderObj) override;
    void DrawParticles(QS_ABRender& renderer, QS_ParticlesObj& renderObj) override;
    void RebuildQuads();

    MediaParamT<unsigned int> stripHeight{0u};
    MediaSpeedParam stretchSpeed{0.03f, 1};
    UINTSclaleTo<float> stretchAmount{0.01f, 0.0f, 0};
    UINTSclaleTo<float> stretchWavelength{1.0f, 1.0f, 0};
    MediaSpeedParam shimmerSpeed{0.03f, 1};
    UINTSclaleTo<float> shimmerAmount{0.01f, 0.0f, 0};
    UINTSclaleTo<float> shimmerWavelength{1.0f, 1.0f, 0};
    MediaSpeedParam swaySpeed{0.03f, 1};
    UINTSclaleTo<float> swayAmount{1.0f, 0.0f, 0};
    UINTSclaleTo<float> swayWavelength{1.0f, 1.0f, 0};
    MediaParamT<unsigned int> swayAngle{0u};
};
