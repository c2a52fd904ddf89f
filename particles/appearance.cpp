/*
 * Holds the look of one particle layer and turns its particles into coloured, textured quads.
 * Settings come in through Read, the copy constructor or Assign; LoadTextures and LoadEffects then
 * fetch the run-time resources from the current document. Tick moves the clocks and picture
 * frames, PrepareParticle gives a particle its random values and routines, BuildQuads writes the
 * vertices, and Draw puts the glow and then the particles on the screen. A copy takes over the
 * settings but not the frame sets, effect object or glow surface, so it needs both loaders before
 * it can draw.
 */
#include "particles/appearance.h"

#include <algorithm>
#include <cmath>

#include "core/stream/io_context.h"
#include "core/util/math_util.h"
#include "particles/particle_system_mech.h"
#include "particles/routines.h"
#include "platform/d3dx/d3dx_defs.h"
#include "platform/win/crt_rand.h"
#include "scene/render/render_target_pair.h"
#include "scene/document/doc_res_manager.h"
#include "scene/items/renderer.h"
#include "scene/light/picture_quad.h"
#include "scene/render/render_context.h"

const char16_t kSharedLibraryName[] = u"Parvenna.dll";

namespace {

constexpr float kRadiansPerDegree = kMathPi / 180.0f;

// A profile's four fractions, read once for a whole layer.
struct ProfileValues {
    explicit ProfileValues(const FadeProfile& p)
        : fadeInEnd(p.fadeInEnd.Result()),
          fadeOutStart(p.fadeOutStart.Result()),
          startLevel(p.startLevel.Result()),
          endLevel(p.endLevel.Result()) {}
    // FadeProfile::Level, term for term; a level that is no number (a profile ending
    // at 1 met past the end of an unlimited life) shows nothing.
    float Level(float t) const {
        // With a fade-in end of 0.2 and a start level of 0.5, t = 0.1 gives 0.5 + 0.5 * 0.1 / 0.2
        // = 0.75. With a fade-out start of 0.8 and an end level of 0, t = 0.9 gives 0.1 / 0.2 =
        // 0.5. Between the two the level is 1. Where the ranges overlap the fade-in wins, and the
        // strict comparison keeps a fade-in end of 0 from being a divisor at age 0.
        float level = 1.0f;
        if (t < fadeInEnd)
            level = startLevel + (1.0f - startLevel) * t / fadeInEnd;
        else if (t > fadeOutStart)
            level = endLevel + (1.0f - endLevel) * (1.0f - t) / (1.0f - fadeOutStart);
        return std::isfinite(level) ? level : 0.0f;
    }
    float fadeInEnd, fadeOutStart, startLevel, endLevel;
};

// A colour byte through the packing rule (divided by 255, clamped to 0..1, times 255
// plus 0.5, truncated) is the byte itself; only the alpha needs the rule.
DWORD PackedColor(COLORREF c, float alpha) {
    const float v = alpha / 255.0f;
    // The alpha comes in on the 0 to 255 scale: 127.5 gives v = 0.5 and the byte 128. The negated
    // test also sends a value that is no number to 0, which a plain v <= 0 would let through to
    // the conversion.
    const DWORD a = v >= 1.0f ? 255u : !(v > 0.0f) ? 0u : DWORD(v * 255.0f + 0.5f);
    // COLORREF keeps red in the lowest byte and Direct3D keeps blue there, so the two change
    // places: 0x00112233 with alpha 255 becomes 0xFF332211.
    return a << 24 | (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu);
}

// The life span a particle's profiles are read over: its life routine's limit, or 1
// (the age itself is the fraction) without one. A span that is not above 0 means the
// profile does not apply.
float ProfileSpan(const Particle& p) {
    const ParticleLifeRoutine* life = p.Life();
    return life ? life->LifeLimit() : 1.0f;
}

float AtAge(const Particle& p, float span, bool fixed, float own, float variation, int channel,
            const ProfileValues& profile) {
    if (fixed) return own;
    const float base = (1.0f - variation * own) * p.multipliers[channel];
    // This test comes before the division by the span, and its negated form also catches a span
    // that is no number.
    if (!(span > 0.0f)) return base;
    return base * profile.Level(p.age / span);
}

// v x M for a point v = (x, y, 0) of the quad's plane.
D3DXVECTOR3 TransformPoint(float x, float y, const D3DXMATRIX& m) {
    // The point is a row vector, as in D3DX, so the translation stands in the fourth row; the
    // third row drops out because z is 0.
    D3DXVECTOR3 r(x * m._11 + y * m._21 + m._41, x * m._12 + y * m._22 + m._42, x * m._13 + y * m._23 + m._43);
    const float w = x * m._14 + y * m._24 + m._44;
    // Rotations and translations leave w at 1, so the division is done for projective matrices
    // only.
    if (w != 1.0f) r /= w;
    return r;
}

}  // namespace

ParticleAppearance::ParticleAppearance() { SetOffsetWaveScales(); }

ParticleAppearance::ParticleAppearance(const ParticleAppearance& o)
    : name(o.name),
      textureSet(o.textureSet),
      effect(o.effect),
      clock(o.clock),
      reversePlayback(o.reversePlayback),
      verticalMirror(o.verticalMirror),
      horizontalMirror(o.horizontalMirror),
      baseSize(o.baseSize),
      sizeVariation(o.sizeVariation),
      alphaVariation(o.alphaVariation),
      spinDirection(o.spinDirection),
      spin(o.spin),
      spinVariation(o.spinVariation),
      blendMode(o.blendMode),
      orientation(o.orientation),
      startAngle(o.startAngle),
      angleSpread(o.angleSpread),
      glowMode(o.glowMode),
      glowBlurAmount(o.glowBlurAmount),
      glowColor(o.glowColor),
      glowBrightness(o.glowBrightness),
      blurPasses(o.blurPasses),
      oscillationA(o.oscillationA),
      oscillationB(o.oscillationB),
      flags(o.flags),
      gravityDirection(o.gravityDirection),
      gravity(o.gravity),
      drag(o.drag),
      oscillationC(o.oscillationC),
      oscillationD(o.oscillationD) {
    color.colorMode.Load(o.color.colorMode.Get());
    color.randomFraction.Load(o.color.randomFraction.Get());
    color.colors.Assign(o.color.colors.Get());
    color.transparency.Set(o.color.transparency.Get());
    sizeProfile.Assign(o.sizeProfile);
    alphaProfile.Assign(o.alphaProfile);
}

void ParticleAppearance::SetOffsetWaveScales() {
    // The waves along and across the path take their amplitude at scale 1. Recompute follows the
    // change of scale so that the scaled amplitude matches it.
    for (OscillationSettings* o : {&oscillationC, &oscillationD}) {
        o->amplitude.SetScale(1.0f);
        o->amplitude.Recompute();
    }
}

void ParticleAppearance::Assign(const ParticleAppearance& o) {
    name.Set(o.name.Get());
    textureSet.Set(o.textureSet.Get());
    // The effect is replaced and its change announced only when the key differs, so assigning
    // equal settings does not announce a new effect.
    if (!(effect.Key() == o.effect.Key())) {
        effect = o.effect;
        effect.NotifyChanged(nullptr);
    }
    clock.Set(o.clock.Get());
    reversePlayback.Set(o.reversePlayback.Get());
    verticalMirror.Set(o.verticalMirror.Get());
    horizontalMirror.Set(o.horizontalMirror.Get());
    color.colorMode.Set(o.color.colorMode.Get());
    color.randomFraction.Set(o.color.randomFraction.Get());
    color.colors.Set(o.color.colors.Get());
    color.transparency.Set(o.color.transparency.Get());
    baseSize.Set(o.baseSize.Get());
    sizeProfile.Assign(o.sizeProfile);
    sizeVariation.Set(o.sizeVariation.Get());
    alphaProfile.Assign(o.alphaProfile);
    alphaVariation.Set(o.alphaVariation.Get());
    spinDirection.Set(o.spinDirection.Get());
    spin.Set(o.spin.Get());
    spinVariation.Set(o.spinVariation.Get());
    blendMode.Set(o.blendMode.Get());
    orientation.Set(o.orientation.Get());
    startAngle.Set(o.startAngle.Get());
    angleSpread.Set(o.angleSpread.Get());
    glowMode.Set(o.glowMode.Get());
    glowBlurAmount.Set(o.glowBlurAmount.Get());
    // The glow surface holds its own blur amount, which would otherwise stay at the old value.
    // There is no surface until LoadEffects has run.
    if (glowBlur) glowBlur->amount.Set(o.glowBlurAmount.Get());
    glowColor.Set(o.glowColor.Get());
    glowBrightness.Set(o.glowBrightness.Get());
    blurPasses.Set(o.blurPasses.Get());
    for (auto [to, from] : {std::pair{&oscillationA, &o.oscillationA}, std::pair{&oscillationB, &o.oscillationB},
                            std::pair{&oscillationC, &o.oscillationC}, std::pair{&oscillationD, &o.oscillationD}}) {
        to->mode.Set(from->mode.Get());
        to->frequency.Set(from->frequency.Get());
        to->amplitude.Set(from->amplitude.Get());
    }
    flags = o.flags;
    gravityDirection.Set(o.gravityDirection.Get());
    gravity.Set(o.gravity.Get());
    drag.Set(o.drag.Get());
}

// --- Stored block ----------------------------------------------------------------

void ParticleAppearance::Read(IOF_ReadContext& context, int version) {
    QS_NamedFileLinkData& set = textureSet.Ref();
    set.links.clear();   // the stored links become the list
    if (version >= 7) {
        ReadNamedFileLinkData(context, set);
    } else {
        // Before version 7 only the list of pictures was stored, so the set's path and stamp are
        // taken from the first one. An empty list leaves both as they were.
        ReadImageLinkList(context, set.links);
        if (!set.links.empty()) {
            set.path = set.links.front().Path();
            set.stamp = set.links.front().Stamp();
        }
    }
    ReadFileLink(context, effect);
    clock.Ref() = context.ReadUInt();
    clock.Recompute();
    reversePlayback.Load(context.ReadInt());
    verticalMirror.Load(context.ReadInt());
    horizontalMirror.Load(context.ReadInt());
    baseSize.Load(context.ReadUInt());
    if (version >= 11) {
        ReadColorListSettings(context, color);
    } else {
        std::vector<COLORREF>& list = color.colors.Ref();
        const COLORREF first = context.ReadDword();
        // Before version 11 there was a single colour. It replaces the first entry, and further
        // entries already in the list stay.
        if (list.empty())
            list.push_back(first);
        else
            list[0] = first;
        color.transparency.Set(context.ReadUInt());
    }
    if (version >= 2) {
        sizeProfile.fadeInEnd.Set(context.ReadUInt());
        sizeProfile.fadeOutStart.Set(context.ReadUInt());
        alphaProfile.fadeInEnd.Set(context.ReadUInt());
        alphaProfile.fadeOutStart.Set(context.ReadUInt());
        sizeVariation.Set(context.ReadUInt());
        alphaVariation.Set(context.ReadUInt());
        spinDirection.Load(context.ReadInt());
        spin.Ref() = context.ReadUInt();
        spin.Recompute();
        spinVariation.Ref() = context.ReadUInt();
        spinVariation.Recompute();
        blendMode.Load(context.ReadInt());
    }
    if (version >= 3) {
        sizeProfile.startLevel.Set(context.ReadUInt());
        sizeProfile.endLevel.Set(context.ReadUInt());
        alphaProfile.startLevel.Set(context.ReadUInt());
        // Stored scenes carry the start level a second time where the end level would
        // be; the end level stays 0, and they were made to fade out to it.
        alphaProfile.startLevel.Set(context.ReadUInt());
    }
    if (version >= 4) {
        orientation.Load(context.ReadInt());
        startAngle.Load(context.ReadUInt());
        angleSpread.Load(context.ReadUInt());
    } else {
        // Without a stored orientation the spin decides: a spin other than 0 selects 2, the value
        // BuildQuads spins for. The spin must therefore have been read before this point.
        orientation.Load(spin.Get() != 0 ? 2 : 0);
        startAngle.Load(0);
        angleSpread.Load(0);
    }
    if (version >= 5) {
        glowMode.Load(context.ReadInt());
        glowBlurAmount.Load(context.ReadUInt());
        glowColor.Load(context.ReadDword());
        glowBrightness.Set(context.ReadUInt());
        blurPasses.Load(context.ReadInt());
    }
    if (version >= 6) {
        // The stored blur link is read only to bring the stream to the next field. It is dropped
        // afterwards, because LoadEffects builds the link from the fixed resource name.
        QS_HLSLEffectFile blur;
        ReadFileLink(context, blur);
    }
    if (version >= 8) {
        ReadOscillationSettings(context, oscillationA);
        ReadOscillationSettings(context, oscillationB);
    }
    if (version >= 9) {
        flags = context.ReadDword();
        gravityDirection.Load(context.ReadInt());
        gravity.Set(context.ReadUInt());
        drag.Set(context.ReadUInt());
    }
    if (version >= 10) {
        ReadOscillationSettings(context, oscillationC);
        ReadOscillationSettings(context, oscillationD);
    }
}

// Writes the layout that Read expects from version 11 on, in the same order, so a change here
// needs its counterpart there. The version itself is not written here, and the name is part of
// neither method.
void ParticleAppearance::Write(IOF_WriteContext& context) {
    WriteNamedFileLinkData(context, textureSet.Ref());
    WriteFileLink(context, effect);
    context.WriteUInt(clock.Get());
    context.WriteInt(reversePlayback.Get());
    context.WriteInt(verticalMirror.Get());
    context.WriteInt(horizontalMirror.Get());
    context.WriteUInt(baseSize.Get());
    WriteColorListSettings(context, color);
    context.WriteUInt(sizeProfile.fadeInEnd.Get());
    context.WriteUInt(sizeProfile.fadeOutStart.Get());
    context.WriteUInt(alphaProfile.fadeInEnd.Get());
    context.WriteUInt(alphaProfile.fadeOutStart.Get());
    context.WriteUInt(sizeVariation.Get());
    context.WriteUInt(alphaVariation.Get());
    context.WriteInt(spinDirection.Get());
    context.WriteUInt(spin.Get());
    context.WriteUInt(spinVariation.Get());
    context.WriteInt(blendMode.Get());
    context.WriteUInt(sizeProfile.startLevel.Get());
    context.WriteUInt(sizeProfile.endLevel.Get());
    context.WriteUInt(alphaProfile.startLevel.Get());
    context.WriteUInt(alphaProfile.startLevel.Get());   // the stored layout's second start level
    context.WriteInt(orientation.Get());
    context.WriteUInt(startAngle.Get());
    context.WriteUInt(angleSpread.Get());
    context.WriteInt(glowMode.Get());
    context.WriteUInt(glowBlurAmount.Get());
    context.WriteDword(glowColor.Get());
    context.WriteUInt(glowBrightness.Get());
    context.WriteInt(blurPasses.Get());
    // The link is built anew from the constants, since the appearance keeps none from loading. It
    // holds the place that Read skips over.
    QS_HLSLEffectFile blur(kBlurEffectResource, kSharedLibraryName);
    WriteFileLink(context, blur);
    WriteOscillationSettings(context, oscillationA);
    WriteOscillationSettings(context, oscillationB);
    context.WriteDword(flags);
    context.WriteInt(gravityDirection.Get());
    context.WriteUInt(gravity.Get());
    context.WriteUInt(drag.Get());
    WriteOscillationSettings(context, oscillationC);
    WriteOscillationSettings(context, oscillationD);
}

// --- Resources and clocks ---------------------------------------------------------

void ParticleAppearance::LoadTextures() {
    // The old sets go first, so without a document the appearance has no pictures and Draw stops
    // after the glow.
    frameSets.clear();
    QS_DocResManager* doc = GetCurrentDocument();
    if (!doc) return;
    // The filter is handed over when the pictures are fetched, so a change of the flag shows only
    // after another LoadTextures.
    const DWORD filter = (flags & kFlagFiltered) ? D3DX_DEFAULT : D3DX_FILTER_NONE;
    // The sets keep the order of the links; CurrentTexture and BuildQuads use the first of them.
    for (const QS_ImageFileLink& link : textureSet.Get().links) frameSets.push_back(doc->GetFrameSet(link, filter));
}

void ParticleAppearance::LoadEffects() {
    effectObject = nullptr;
    QS_DocResManager* doc = GetCurrentDocument();
    if (!doc) return;
    effectObject = doc->GetEffect(effect);
    // The surface is made once and kept through later calls, which only refresh its amount, size
    // and effect.
    if (!glowBlur) glowBlur = std::make_unique<KZI_BlurSurface>();
    glowBlur->amount.Load(glowBlurAmount.Get());
    SizeGlowToScreen();
    glowBlur->effect = doc->GetEffect(QS_HLSLEffectFile(kBlurEffectResource, kSharedLibraryName));
}

void ParticleAppearance::SizeGlowToScreen() {
    if (!glowBlur) return;
    // The screen is back buffer 0 of the current device. The render context's view is
    // no measure of it before the scene's first frame has placed the picture.
    D3DSURFACE_DESC back;
    GetBackBufferDesc(&back);
    const UINT width = back.Width, height = back.Height;
    glowBlur->fullWidth = width;
    glowBlur->fullHeight = height;
    // With a width or height of 0 no targets are made; DrawGlow sees the zero and tries again.
    if (width && height) glowBlur->ResizeTargets();
}

void ParticleAppearance::Tick(float t) {
    clock.Advance(t);
    spin.Advance(t);
    // The sets get the clock's running total, not the step t, so the clock has to be advanced
    // before this loop.
    for (FrameSet& set : frameSets) {
        if (reversePlayback.Get() != 0)
            set.AdvanceFrameBackward(clock.Total());
        else
            set.AdvanceFrame(clock.Total());
    }
}

IDirect3DTexture9* ParticleAppearance::CurrentTexture() const {
    return frameSets.empty() ? nullptr : frameSets[0].CurrentFrame();
}

// A column or row count of 0 counts as 1, because PrepareParticle divides by both and takes
// remainders with them.
DWORD ParticleAppearance::Columns() const { return std::max<DWORD>(textureSet.Get().columns, 1); }
DWORD ParticleAppearance::Rows() const { return std::max<DWORD>(textureSet.Get().rows, 1); }

// --- Particles -------------------------------------------------------------------

void ParticleAppearance::PrepareParticle(Particle& p, const RoutineHandle& life) {
    const DWORD c = Columns(), r = Rows();
    // The first two values are the size of an atlas cell and the last two its offset. With 4
    // columns a cell is 0.25 wide, and a random number of 6 picks column 2 with offset 0.5.
    // BuildQuads only reads the cell, so it does not change it during the particle's life.
    p.atlasCell[0] = 1.0f / float(c);
    p.atlasCell[1] = 1.0f / float(r);
    p.atlasCell[2] = float(DWORD(crt_rand()) % c) / float(c);
    p.atlasCell[3] = float(DWORD(crt_rand()) % r) / float(r);
    if (life) p.SetLifeRoutine(life);
    p.AddRoutine(RoutineHandle(new IPR_Color(&color, RandomFraction())), true);
    const float j = spinVariation.Result();
    // The setting is the lower end of the spin factor, not its spread: with j = 0.25 a fraction of
    // 0.5 gives 0.625, and with j = 1 the factor is the same for all particles.
    const float s = RandomFraction() * (1.0f - j) + j;
    // These random fractions are the own values that AtAge weighs with the variation, or returns
    // unchanged when size or alpha is fixed.
    p.size = RandomFraction();
    p.alpha = RandomFraction();
    switch (spinDirection.Get()) {
        case 0: p.spin = s; break;
        case 1: p.spin = -s; break;
        case 2: p.spin = (crt_rand() % 2 == 0) ? s : -s; break;
        default: p.spin = 0.0f; break;
    }
    const float spread = float(angleSpread.Get());
    // The angle lies within the spread on either side of the start angle: a start of 30, a spread
    // of 10 and a fraction of 0.25 give 30 + 5 - 10 = 25 degrees.
    const float degrees = float(startAngle.Get()) + RandomFraction() * 2.0f * spread - spread;
    D3DXMatrixRotationZ(&p.transform, -degrees * kRadiansPerDegree);
    AddOscillationToParticle(oscillationA, kChannelAlpha, p);
    AddOscillationToParticle(oscillationB, kChannelSize, p);
    if (flags & kFlagOffsetWaves) {
        AddOscillationToParticleNoOffset(oscillationC, kChannelAlong, p);
        AddOscillationToParticleNoOffset(oscillationD, kChannelSideways, p);
    }
    // The drag belongs to this flag too: without it a particle gets neither gravity nor air
    // resistance. A direction other than 1 or 2 adds no pull but still lets the drag work, and a
    // drag of 0 adds no routine.
    if (flags & kFlagGravity) {
        const float g = gravity.Result();
        if (gravityDirection.Get() == 1) p.constantAcceleration = D3DXVECTOR3(0, g, 0);
        if (gravityDirection.Get() == 2) p.constantAcceleration = D3DXVECTOR3(0, -g, 0);
        const float k = drag.Result();
        if (k > 0.0f) p.AddRoutine(RoutineHandle(new IPR_AirResist(k)), false);
    }
}

// Does for one particle what BuildQuads does for a whole layer, so the two have to use the same
// flags, variation and channel. The profile is read anew on each call, which is why the loop in
// BuildQuads does not call this method.
float ParticleAppearance::SizeAtAge(const Particle& p) const {
    return AtAge(p, ProfileSpan(p), (flags & kFlagFixedSize) != 0, p.size, sizeVariation.Result(), kChannelSize,
                 ProfileValues(sizeProfile));
}

float ParticleAppearance::AlphaAtAge(const Particle& p) const {
    return AtAge(p, ProfileSpan(p), (flags & kFlagFixedAlpha) != 0, p.alpha, alphaVariation.Result(), kChannelAlpha,
                 ProfileValues(alphaProfile));
}

void ParticleAppearance::BuildQuads(const ParticleList& particles, KZI_ParticleSystemMech& mech,
                                    unsigned int base, BYTE layer) {
    static const FrameSet kNoFrames;
    const FrameSet& frames = frameSets.empty() ? kNoFrames : frameSets[0];
    // The frame set's aspect is height over width: a base of 64 with an aspect of 0.5 makes a quad
    // of 64 by 32.
    const float w = float(base), h = float(base) * frames.aspect;
    // The layer's texture coordinates are those ResizeLayer writes (the frame set's
    // scales, mirrored as set), mapped into each particle's atlas cell; whole vertices
    // are written here, under one lock.
    const UINT n = mech.ReserveLayer(layer, UINT(std::min<size_t>(particles.size(), kMaxQuadsPerBatch)));
    float uL = 0.0f, uR = frames.uScale, vT = 0.0f, vB = frames.vScale;
    // The mirroring is done before the coordinates are mapped into a cell, so a particle shows its
    // own cell mirrored and not a neighbouring one.
    if (horizontalMirror.Get() != 0) std::swap(uL, uR);
    if (verticalMirror.Get() != 0) std::swap(vT, vB);
    // The order of these four entries must match the corners further down: left before right and,
    // within each side, the corner at plus hy before the one at minus hy.
    const float us[4] = {uL, uL, uR, uR}, vs[4] = {vB, vT, vB, vT};
    // The space has to be reserved before the lock. Without a lock nothing is written for this
    // frame.
    DX_V::PCT* v = mech.LockLayer(layer);
    if (!v) return;
    const float spinTotal = spin.Total();
    // A spin setting of 0 leaves out the matrix product for the whole layer.
    const bool spinning = orientation.Get() == 2 && spin.Get() != 0;
    const bool alongVelocity = orientation.Get() == 1;
    const bool fixedSize = (flags & kFlagFixedSize) != 0, fixedAlpha = (flags & kFlagFixedAlpha) != 0;
    const float alphaByte = float(color.transparency.Result());
    const ProfileValues sizes(sizeProfile), alphas(alphaProfile);
    const float sizeVar = sizeVariation.Result(), alphaVar = alphaVariation.Result();
    UINT q = 0;
    // The count reserved may be smaller than the list, so the loop also stops at n and the
    // particles beyond it are not drawn.
    for (auto it = particles.begin(); it != particles.end() && q < n; ++it, ++q, v += 4) {
        PrefetchAhead(it, particles.end());
        const Particle& p = **it;
        const float span = ProfileSpan(p);
        const float s = AtAge(p, span, fixedSize, p.size, sizeVar, kChannelSize, sizes);
        // The particle's own transform is only pointed to. A turn goes into a local matrix, so it
        // does not build up from frame to frame.
        const D3DXMATRIX* M = &p.transform;
        D3DXMATRIX turned;
        if (spinning) {
            // The angle comes from the layer's total spin and not from the particle's age: with a
            // total of 3 radians a newly born particle of spin 0.5 already stands 1.5 radians
            // further than its start angle.
            const float a = p.spin * spinTotal;
            if (a != 0.0f) {
                D3DXMATRIX R;
                D3DXMatrixRotationZ(&R, a);
                D3DXMatrixMultiply(&turned, M, &R);
                M = &turned;
            }
        } else if (alongVelocity) {
            D3DXMATRIX R;
            MatrixRotationBetween(&R, p.velocity, D3DXVECTOR3(1, 0, 0));
            // The start angle is applied first and the turn taken from the velocity second, so the
            // angle acts as an offset to the direction of flight.
            D3DXMatrixMultiply(&turned, M, &R);
            M = &turned;
        }
        // X and Y are the full width and height of the quad after the turn. With w = 64 and s =
        // 0.5, X is 32 long, and the corners lie 16 to either side of the drawn point.
        const D3DXVECTOR3 X = TransformPoint(w * s, 0.0f, *M), Y = TransformPoint(0.0f, h * s, *M);
        const D3DXVECTOR3 c = p.DrawnPoint();
        const D3DXVECTOR3 hx = X * 0.5f, hy = Y * 0.5f;
        const D3DXVECTOR3 corners[4] = {c - hx + hy, c - hx - hy, c + hx + hy, c + hx - hy};
        for (int i = 0; i < 4; ++i) {
            v[i].x = corners[i].x;
            v[i].y = corners[i].y;
            v[i].z = corners[i].z;
            // For a cell 0.25 wide at offset 0.5 and a texture scale of 1, u runs from 0.5 to
            // 0.75.
            v[i].u = us[i] * p.atlasCell[0] + p.atlasCell[2];
            v[i].v = vs[i] * p.atlasCell[1] + p.atlasCell[3];
        }
        const float alpha = AtAge(p, span, fixedAlpha, p.alpha, alphaVar, kChannelAlpha, alphas);
        // The layer's alpha is on the 0 to 255 scale and the particle's is a fraction: 200 with
        // 0.5 gives the byte 100.
        const DWORD packed = PackedColor(p.color, alphaByte * alpha);
        v[0].color = v[1].color = v[2].color = v[3].color = packed;
    }
    mech.UnlockLayer(layer);
}

// --- Drawing ---------------------------------------------------------------------

void ParticleAppearance::DrawGlow(KZI_ParticleSystemMech& mech, BYTE layer, QS_ABRender& renderer) {
    // The particles are drawn into the glow surface, blurred there and laid over the scene as one
    // screen-sized quad. Modes other than 1 and 2 have no glow.
    const int mode = glowMode.Get();
    ID3DXEffect* e = effectObject.Get();
    if ((mode != 1 && mode != 2) || !e || !glowBlur) return;
    // A system attached without a device has no glow targets yet: it gets them now.
    if (!glowBlur->fullWidth || !glowBlur->fullHeight) SizeGlowToScreen();
    e->SetTexture("Texture0", CurrentTexture());
    glowBlur->Begin(renderer);
    // The source pass draws with this appearance's own blend technique, not whatever
    // technique the shared effect object was left with.
    mech.DrawLayer(renderer, e, BlendTechnique(), layer);
    // The pass count comes from stored settings and is held between 0 and kMaxBlurPasses, so a
    // negative or huge value cannot drive the blur loop.
    const ComPtr<IDirect3DTexture9> blurred = glowBlur->End(renderer, std::clamp(blurPasses.Get(), 0, kMaxBlurPasses));
    // The same texture slot now carries the blurred picture in place of the particle picture, so
    // this must come after the source pass; Draw sets the particle picture again before its own
    // pass.
    e->SetTexture("Texture0", blurred.Get());
    const COLORREF g = glowColor.Get();
    // Red is the lowest byte of a COLORREF: 0x000080FF becomes 1.0, about 0.5 and 0.
    const float rgb[3] = {float(g & 0xFF) / 255.0f, float((g >> 8) & 0xFF) / 255.0f, float((g >> 16) & 0xFF) / 255.0f};
    e->SetFloatArray("GlowColor", rgb, 3);
    e->SetFloat("GlowBrightness", glowBrightness.Result());
    if (mode == 1) {
        e->SetTechnique("DrawGlowNormal");
    } else {
        // Only this mode gets the frame behind the particles as a texture of its own.
        e->SetTexture("Background", renderer.BackgroundTexture().Get());
        e->SetTechnique("DrawGlowScreen");
    }
    renderer.DrawWithEffect(renderer.BackgroundQuad(), &e);
}

void ParticleAppearance::Draw(KZI_ParticleSystemMech& mech, BYTE layer, QS_ABRender& renderer) {
    // The glow goes first so that the particles lie on top of it. It also leaves its own texture
    // and technique on the shared effect object, which is why both are given again below.
    DrawGlow(mech, layer, renderer);
    if (!effectObject || frameSets.empty()) return;
    effectObject->SetTexture("Texture0", CurrentTexture());
    mech.DrawLayer(renderer, effectObject.Get(), BlendTechnique(), layer);
}
