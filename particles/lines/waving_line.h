// A ribbon from a fixed point A towards a point B that waves sideways like a cord:
// the further from A, the larger the swing, a slow main wave and a faster second one.
// The ribbon is always as long as the straight distance from A to B, so its free end
// pulls back as the line bends; a head particle rides on the free end.
#pragma once

#include "core/params/media_param.h"
#include "core/params/scaled_param.h"
#include "particles/lines/ribbon.h"
#include "particles/particle_system_ctrl.h"

// The two end points of a straight line effect.
class QS_StraightLine : public KZI_ParticleSystemCtrl {
public:
    static constexpr DWORD kVersion = 1;

    QS_StraightLine* Clone() const override = 0;

    void WriteStraightBlock(IOF_WriteContext& context);
    void ReadStraightBlock(IOF_ReadContext& context);

    MediaParamT<D3DXVECTOR3> pointA{D3DXVECTOR3(0, 0, 0)};   // pixels
    MediaParamT<D3DXVECTOR3> pointB{D3DXVECTOR3(0, 0, 0)};
};

class KZI_WavingLine : public QS_StraightLine {
public:
    static constexpr DWORD kVersion = 1;

    KZI_WavingLine() = default;
    KZI_WavingLine(const KZI_WavingLine& o);

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    KZI_WavingLine* Clone() const override { return new KZI_WavingLine(*this); }
    // The controller's pre-roll with a continuous timeline; the head is kept otherwise
    // (it lives as long as the line).
    void Reset() override;
    int NeedsBackgroundCopy() override;
    // Two layers (ribbon, head), the ribbon's look, the line's frame, the head at B.
    void AttachMech(KZI_ParticleSystemMech* mech) override;
    // The ribbon along the wave into layer 0, the head at its free end into layer 1.
    void UpdateParticles(float t) override;
    // The ribbon from layer 0, then the head from layer 1 when it is shown.
    void DrawParticles(QS_ABRender& renderer, int* backgroundCopies) override;
    ParticleList EmitParticles(float) override { return {}; }

    // Length, direction and perpendicular from A and B.
    void UpdateFrame();
    // The point and the unit tangent of the wave at step k of n, at the line's time.
    D3DXVECTOR3 PointAt(int k) const;
    D3DXVECTOR3 DirectionAt(int k) const;
    // The first particle of the list; empty when there is none.
    ParticleHandle HeadParticle() const { return particles.empty() ? ParticleHandle() : particles.front(); }

    RibbonWidth width;
    RibbonLook ribbon;
    MediaParamT<unsigned int> amplitude{0u};           // pixels at the free end
    UINTSclaleTo<float> secondWave{0.01f, 0.0f, 0};    // relative to the amplitude
    MediaParamT<int> showHead{0};
    KZI_MediaFloat headSideOffset;
    KZI_MediaFloat headForwardOffset;
    int steps = 100;
    float length = 0.0f;
    D3DXVECTOR3 direction{0, 0, 0};
    D3DXVECTOR3 perpendicular{0, 0, 0};

private:
    // Width in pixels and alpha 0..1 at the fraction s of the line's length.
    float WidthAtFraction(float s) const;
    float AlphaAtFraction(float s) const;
};
