// The look of a system's particles: pictures (possibly an atlas, possibly several
// frames), the effect that draws them and how (normal or additive, optional glow), size
// and alpha over life, colour over life, start rotation, spin and orientation, gravity
// and drag, and four oscillations. It dresses new particles, writes one quad per
// particle into a render layer and draws that layer.
#pragma once

#include <memory>
#include <vector>

#include "core/params/compound_param.h"
#include "core/params/media_param.h"
#include "core/params/scaled_param.h"
#include "core/util/kzi_string.h"
#include "particles/particle.h"
#include "scene/links/file_link.h"
#include "scene/resources/resource_types.h"
#include "scene/surfaces/surfaces.h"

class IOF_ReadContext;
class IOF_WriteContext;
class KZI_ParticleSystemMech;
class QS_ABRender;

class ParticleAppearance {
public:
    static constexpr int kVersion = 11;

    // flags
    static constexpr DWORD kFlagGravity = 1u << 0;        // gravity and drag on
    static constexpr DWORD kFlagFiltered = 1u << 1;       // pictures scaled with the default filter
    static constexpr DWORD kFlagFixedSize = 1u << 2;      // particle size is the size factor
    static constexpr DWORD kFlagFixedAlpha = 1u << 3;     // particle alpha is the alpha factor
    static constexpr DWORD kFlagOffsetWaves = 1u << 4;    // oscillations C and D on
    // More blur pass pairs than this add nothing visible and would stall the frame.
    static constexpr int kMaxBlurPasses = 16;

    ParticleAppearance();
    // Every setting; the copy loads its own pictures and effect when attached.
    ParticleAppearance(const ParticleAppearance& o);
    ParticleAppearance& operator=(const ParticleAppearance&) = delete;

    // Every setting of the other, notifying each parameter's observers.
    void Assign(const ParticleAppearance& o);

    // The block after the owner's version and name.
    void Read(IOF_ReadContext& context, int version);
    void Write(IOF_WriteContext& context);

    void LoadTextures();
    void LoadEffects();
    // The clocks to t, then every frame set to the appearance clock's total time.
    void Tick(float t);
    // Atlas cell, life, colour, size, alpha and spin factors, start rotation,
    // oscillations, gravity and drag (rand() draws in that order).
    void PrepareParticle(Particle& p, const RoutineHandle& life);
    float SizeAtAge(const Particle& p) const;
    float AlphaAtAge(const Particle& p) const;
    // One quad per particle (at most one layer's reach) into the mech's layer.
    void BuildQuads(const ParticleList& particles, KZI_ParticleSystemMech& mech, unsigned int baseSize, BYTE layer);
    // The glow pass of glow modes 1 and 2.
    void DrawGlow(KZI_ParticleSystemMech& mech, BYTE layer, QS_ABRender& renderer);
    // The glow, then the layer with the blend technique.
    void Draw(KZI_ParticleSystemMech& mech, BYTE layer, QS_ABRender& renderer);

    // "BlendNormal" or "BlendSum".
    const char* BlendTechnique() const { return blendMode.Get() == 1 ? "BlendSum" : "BlendNormal"; }
    // The first frame set, or null when none is loaded.
    const FrameSet* FirstFrameSet() const { return frameSets.empty() ? nullptr : &frameSets[0]; }
    // The current frame of the first frame set, or null.
    IDirect3DTexture9* CurrentTexture() const;
    // The atlas grid; 0 counts as 1.
    DWORD Columns() const;
    DWORD Rows() const;

    MediaParamT<kzi_string> name;
    QS_NamedFileLink textureSet;
    QS_HLSLEffectFile effect;
    MediaSpeedParam clock{0.01f, 1};
    MediaParamT<int> reversePlayback{0};
    MediaParamT<int> verticalMirror{0};
    MediaParamT<int> horizontalMirror{0};
    ColorListSettings color;
    MediaParamT<unsigned int> baseSize{0u};   // quad width, pixels
    FadeProfile sizeProfile;
    UINTSclaleTo<float> sizeVariation{0.01f, 0.0f, 0};
    FadeProfile alphaProfile;
    UINTSclaleTo<float> alphaVariation{0.01f, 0.0f, 0};
    MediaParamT<int> spinDirection{0};   // 0 positive, 1 negative, 2 random
    MediaSpeedParam spin{0.05f, 0};      // total x a particle's spin factor = angle, radians
    KZI_JitterMediaPrm spinVariation;
    MediaParamT<int> blendMode{0};
    MediaParamT<int> orientation{0};     // 0 fixed, 1 along the velocity, 2 spinning
    MediaParamT<unsigned int> startAngle{0u};    // degrees
    MediaParamT<unsigned int> angleSpread{0u};   // degrees
    MediaParamT<int> glowMode{0};        // 0 none, 1 glow, 2 screen glow over a background copy
    MediaParamT<unsigned int> glowBlurAmount{50u};   // the glow blur surface's amount
    // Made by LoadEffects, so that only an appearance that draws holds device targets and
    // registers with the document as losable; settings objects read from a scene never do.
    std::unique_ptr<KZI_BlurSurface> glowBlur;
    SmartCOLORREF glowColor{0x00FFFFu};
    UINTSclaleTo<float> glowBrightness{0.02f, 0.0f, 100};
    MediaParamT<int> blurPasses{2};
    OscillationSettings oscillationA;    // alpha channel
    OscillationSettings oscillationB;    // size channel
    DWORD flags = 0;
    MediaParamT<int> gravityDirection{0};   // 1 down, 2 up
    UINTSclaleTo<float> gravity{5.0f, 0.0f, 0};
    UINTSclaleTo<float> drag{0.01f, 0.0f, 0};
    OscillationSettings oscillationC;    // along the direction, units
    OscillationSettings oscillationD;    // sideways, units

    std::vector<FrameSet> frameSets;
    ComPtr<ID3DXEffect> effectObject;

private:
    void SetOffsetWaveScales();
    // The glow's full size from the screen; targets made when it is not empty.
    void SizeGlowToScreen();
};

// The library resource of the blur the glow uses.
constexpr int kBlurEffectResource = 202;
extern const char16_t kSharedLibraryName[];   // "Parvenna.dll"
