// The generator bases. QS_ParticleGenerator keeps two particle lists (the origins,
// which several effects use as their main particles, and the emitted particles), its
// own clock and the settings the shared emission uses. QS_TexParticleGenerator adds
// what every drawn effect needs: pictures, effect, colours, flips and a blend mode
// that composites the particles with the picture behind them through an off-screen
// target keyed by the generator's identity.
#pragma once

#include <functional>
#include <list>
#include <vector>

#include "core/params/compound_param.h"
#include "core/params/scaled_param.h"
#include "generators/generator_particle.h"
#include "platform/d3dx/effect/effect.h"
#include "scene/items/renderer.h"
#include "scene/items/scene_item.h"
#include "scene/links/file_link.h"
#include "scene/registry/guid_key.h"
#include "scene/resources/resource_types.h"

class QS_ParticlesObj;
class RenderTargetPair;

// What a stored scene may ask of one generator: origins read, and particles alive at
// once (each costs a quad every frame).
constexpr unsigned kMaxGeneratorOrigins = 65536;
constexpr size_t kMaxGeneratorParticles = 65536;

class QS_ParticleGenerator : public QS_ABObj_Constructor {
public:
    static constexpr DWORD kVersion = 3;

    QS_ParticleGenerator();
    QS_ParticleGenerator(const QS_ParticleGenerator& o);
    ~QS_ParticleGenerator() override = default;

    // "QS_ParticleGenerator" v3 and the scene-item block.
    void WriteBlock(IOF_WriteContext& context);
    void Read(IOF_ReadContext& context, unsigned version);

    QS_ABObj* CreateRenderObj() override;

    virtual void DrawParticles(QS_ABRender& renderer, QS_ParticlesObj& renderObj) = 0;
    // The clock, then both lists stepped; no emission, no quads.
    virtual void UpdateParticles(float t, QS_ParticlesObj& renderObj);
    virtual void AttachRenderObj(QS_ParticlesObj& renderObj) = 0;
    virtual bool HitTest(int x, int y) { return false; }
    virtual bool NeedsBackgroundCopy() { return false; }
    // Age, fade by 1 over the lifetime, and a random start velocity up to startSpeed.
    virtual void InitParticle(GeneratorParticle& particle, const GeneratorParticle& origin);

    // Particles from every origin, spread along its path since the last emission; t is
    // the generator's total scaled time.
    void EmitFromOrigins(float t);
    // The value of the item's current timeline, 1 without one.
    float TimelineValue() const;

    UINTSclaleTo<float> lifeTime;
    PerSecondCounter emissionRate;
    UINTSclaleTo<float> growth;
    UINTSclaleTo<float> startSpeed;
    MediaParamT<int> emitting{0};
    MediaSpeedParam speed{0.02f, 50};
    GeneratorParticleList origins;
    GeneratorParticleList particles;
};

class QS_TexParticleGenerator : public QS_ParticleGenerator {
public:
    static constexpr DWORD kVersion = 3;

    QS_TexParticleGenerator();
    QS_TexParticleGenerator(const QS_TexParticleGenerator& o) = default;

    // "QS_TexParticleGenerator" v3 and the base blocks; the links are registered with
    // the current document for saving.
    void WriteBlock(IOF_WriteContext& context);
    void Read(IOF_ReadContext& context, unsigned version);

    PreviewInfo& GetPreviewInfo(PreviewInfo& out) override;
    // Pictures and effect resolved through the current document.
    void AttachRenderObj(QS_ParticlesObj& renderObj) override;
    // Modes 1 and 2 read the frame behind the item.
    bool NeedsBackgroundCopy() override;

    // The target from the document by targetKey, made at the back buffer's size.
    void PrepareBlendTarget();
    // Layer 0 with the texture through the blend target, then the composite; without an
    // effect layer 0 straight into the scene.
    void DrawMaskedLayer(QS_ABRender& renderer, QS_ParticlesObj& renderObj, IDirect3DTexture9* texture);
    // Layers 0..lastLayer, each with its own picture, into the blend target; the caller
    // composites. Needs the effect.
    void DrawJoinedLayers(size_t lastLayer, QS_ABRender& renderer, QS_ParticlesObj& renderObj);
    // The blend target over the scene through the technique of the blend mode.
    void CompositeBlend(QS_ABRender& renderer);
    // The drawing of cores into one target and glows into the other ("BlendMask_Max"),
    // then both over the frame behind through "Main" ("Texture1" the frame, "Texture2"
    // the glows, "Texture3" the cores). Nothing without an effect or a blend target.
    void CompositeCoresAndGlows(QS_ABRender& renderer, const std::function<void()>& drawCores,
                                const std::function<void()>& drawGlows);
    // The current frame of picture i; null without one.
    IDirect3DTexture9* PictureFrame(size_t i) const;

    std::list<QS_ImageFileLink> images;
    QS_HLSLEffectFile effectFile;
    ColorWithAlpha primaryColor;
    ColorWithAlpha secondaryColor;
    MediaParamT<int> blendMode{0};
    MediaParamT<int> flipVertical{0};
    MediaParamT<int> flipHorizontal{0};
    int libraryFrameSets = 0;
    std::vector<TextureSet> textureSets;
    ComPtr<ID3DXEffect> effect;
    RenderTargetPair* blendTarget = nullptr;   // the document's
    GuidKey targetKey;
    QS_ParticlesObj* renderObj = nullptr;

protected:
    // Begins drawing into the blend target cleared to `clear`; false when there is none.
    bool BeginTarget(QS_ABRender& renderer, D3DCOLOR clear);
    void EndTarget(QS_ABRender& renderer);
};

// The named technique or texture of an effect, where the effect has it.
void SetTechnique(ID3DXEffect* effect, const char* name);
void SetTexture(ID3DXEffect* effect, const char* name, IDirect3DBaseTexture9* texture);

// A block newer than the reader knows would be read with the wrong layout: the load
// fails instead.
void RejectNewerBlock(unsigned version, unsigned newest, const char* className);

// Technique of blend modes 0 to 3; null for any other mode.
const char* BlendTechnique(int mode);
