/*
 * Loads, saves, animates and draws hand-painted particles for four brushes built on one base. Each
 * stored block holds the brush's own settings first and then the nested base block with the
 * particle list, so the write and read order must match field by field. Attaching sets the layer
 * count and, for glints and stars, adds the per-particle processes, which are not stored. From
 * then on each update advances the brush's clocks and rewrites the layer quads from the particle
 * list, the clocks and the timeline value, and drawing uses those layers.
 */
#include "generators/air_brushes.h"

#include <cmath>

#include "core/stream/io_context.h"
#include "core/util/math_util.h"
#include "generators/particles_obj.h"
#include "scene/document/doc_res_manager.h"
#include "scene/links/file_link.h"

// Only the four concrete brushes are registered. The base brush occurs just as a nested block
// inside theirs, so it needs no entry of its own.
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_CustomAirBrush);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_Bling);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_TwinklingStars);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_Aurora);

namespace {

constexpr float kTurn = 6.2831855f;
// A written particle entry: its position, the pair count and five pairs of attributes.
constexpr DWORD kPairsWritten = 5;

void AdvanceClock(MediaSpeedParam& clock, float t) { clock.Advance(t); }

}  // namespace

// --- the painted particles --------------------------------------------------------------

void QS_AirBrush::WriteBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_AirBrush", kVersion);
    context.WriteDword(brushSize.Get());
    context.WriteDword(DWORD(paintedParticles.size()));
    // Each entry takes 56 bytes: 12 for the position, 4 for the pair count and 40 for the pairs.
    // Attributes are interleaved as 0 and 5, 1 and 6, up to 4 and 9.
    for (const GeneratorParticle& p : paintedParticles) {
        context.WriteFloat(p.position.x);
        context.WriteFloat(p.position.y);
        context.WriteFloat(p.position.z);
        context.WriteDword(kPairsWritten);
        for (int i = 0; i < int(kPairsWritten); ++i) {
            context.WriteFloat(p[i]);
            context.WriteFloat(p[i + 5]);
        }
    }
    QS_TexParticleGenerator::WriteBlock(context);
}

// Reads three layouts: version 1 has positions only, version 2 adds a counted list of single
// attributes, and version 3 stores pairs. Particles are appended to the list, which is not cleared
// first.
void QS_AirBrush::Read(IOF_ReadContext& context, unsigned version) {
    RejectNewerBlock(version, kVersion, "QS_AirBrush");
    brushSize.Load(context.ReadDword());
    const DWORD n = context.ReadDword();
    // The second argument is the least an entry can take: 12 bytes of position, plus 4 for the
    // pair count from version 2 on. A count is checked before the loop that relies on it.
    context.CheckCount(n, version >= 2 ? 16 : 12);
    if (n > kMaxGeneratorParticles) ThrowSceneLoadFailure("too many painted particles");
    for (DWORD k = 0; k < n; ++k) {
        D3DXVECTOR3 at;
        at.x = context.ReadFloat();
        at.y = context.ReadFloat();
        at.z = context.ReadFloat();
        GeneratorParticle p(at);
        if (version >= 2) {
            const DWORD m = context.ReadDword();
            context.CheckCount(m, version >= 3 ? 8 : 4);
            for (DWORD i = 0; i < m; ++i) {
                const float first = context.ReadFloat();
                const float second = version >= 3 ? context.ReadFloat() : 0.0f;
                // A particle has ten attributes: pairs past the fifth are read and dropped.
                if (i >= kPairsWritten) continue;
                // Pair i fills attributes i and i + 5, the mirror of the write loop. Version 2 has
                // no second value, so the upper attribute is left alone here.
                p[int(i)] = first;
                if (version >= 3) p[int(i) + 5] = second;
            }
            if (version < 3) p[Spare9] = 0.0f;
        }
        paintedParticles.push_back(std::move(p));
    }
    // The parent's block follows with its own header and version, so it must be read last, after
    // every particle.
    QS_TexParticleGenerator::Read(context, context.ReadBlockHeader());
}

void QS_AirBrush::DrawParticles(QS_ABRender& renderer, QS_ParticlesObj& obj) {
    DrawMaskedLayer(renderer, obj, PictureFrame(0));
}

void QS_AirBrush::AttachRenderObj(QS_ParticlesObj& obj) {
    QS_TexParticleGenerator::AttachRenderObj(obj);
    obj.SetLayerCount(1);
    // The masked draw goes through the blend target when there is an effect.
    if (effect) PrepareBlendTarget();
}

// The base brush uses only the position and ignores the other four values. The quads are rebuilt
// at once because its update does nothing.
void QS_AirBrush::AddBrushParticle(const D3DXVECTOR3& position, float, float, float, float) {
    paintedParticles.emplace_back(position);
    RebuildQuads();
}

// Does nothing until a render object is attached, so it can be called while painting or loading.
// Quads are brushSize wide and brushSize times aspect high.
void QS_AirBrush::RebuildQuads() {
    if (!renderObj) return;
    renderObj->ResizeLayer(0, unsigned(paintedParticles.size()));
    if (!renderObj->LockLayer(0)) return;
    const float a = TimelineValue(), w = float(brushSize.Get());
    // Recorded only after the lock has succeeded: when locking fails the old value stays, and a
    // brush that compares it with the timeline tries again on a later update.
    rebuiltAt = a;
    unsigned i = 0;
    for (const GeneratorParticle& p : paintedParticles) renderObj->WriteRotatedParticleQuad(i++, p, w, w * aspect, a, primaryColor);
    renderObj->UnlockLayer(0);
}

// --- a brush with its own picture ------------------------------------------------------

void QS_CustomAirBrush::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_CustomAirBrush", kVersion);
    WriteImageFileLink(context, brushImage);
    context.WriteDword(animationSpeed.Get());
    QS_AirBrush::WriteBlock(context);
}

void QS_CustomAirBrush::Read(IOF_ReadContext& context, unsigned version) {
    RejectNewerBlock(version, kVersion, "QS_CustomAirBrush");
    ReadImageFileLink(context, brushImage);
    // Ref stores the raw value only, so Recompute must follow to bring the derived speed in line
    // with it.
    animationSpeed.Ref() = context.ReadDword();
    animationSpeed.Recompute();
    QS_AirBrush::Read(context, context.ReadBlockHeader());
}

void QS_CustomAirBrush::AttachRenderObj(QS_ParticlesObj& obj) {
    QS_AirBrush::AttachRenderObj(obj);
    LoadBrushImage();
}

// Without a current document the frames already held are kept. The aspect has to be copied before
// the rebuild, which uses it for the quad height.
void QS_CustomAirBrush::LoadBrushImage() {
    if (QS_DocResManager* doc = GetCurrentDocument()) brushFrames = doc->GetTextureSet(brushImage);
    aspect = brushFrames.aspect;
    RebuildQuads();
}

void QS_CustomAirBrush::UpdateParticles(float t, QS_ParticlesObj&) {
    // The quads carry the timeline's value: written again when it moves, so that the
    // brush fades in and out with its timeline instead of keeping the value of its attach.
    if (TimelineValue() != rebuiltAt) RebuildQuads();
    AdvanceClock(animationSpeed, t);
    const float total = animationSpeed.Total();
    TextureSet& set = brushFrames;
    // When the clock has fallen behind the last switch, the wait starts again from now; otherwise
    // the picture would stand still until the clock caught up.
    if (total - set.lastSwitch < 0.0f) set.lastSwitch = total;
    // The frames shown are those that both have a delay and a texture.
    const size_t count = set.frames.empty() ? set.delays.size() : std::min(set.delays.size(), set.frames.size());
    // With no texture list the delays alone give the count, so the index still moves. Zero has to
    // leave here, before the modulo below.
    if (count == 0) return;
    if (set.frameIndex < 0 || size_t(set.frameIndex) >= count) set.frameIndex = 0;
    // At most one frame is advanced per update and surplus time is dropped. With a delay of 0.1, a
    // last switch at 1.0 and a total of 1.35, the index moves by one and the next wait starts at
    // 1.35.
    if (set.delays[size_t(set.frameIndex)] < total - set.lastSwitch) {
        set.lastSwitch = total;
        set.frameIndex = int((size_t(set.frameIndex) + 1) % count);
    }
}

void QS_CustomAirBrush::DrawParticles(QS_ABRender& renderer, QS_ParticlesObj& obj) {
    DrawMaskedLayer(renderer, obj, brushFrames.CurrentFrame());
}

// --- glints ----------------------------------------------------------------------------

void QS_Bling::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_Bling", kVersion);
    // Shrink time is stored before grow time, and Read takes them in that order.
    context.WriteDword(glintSpeed.Get());
    context.WriteDword(shrinkTime.Get());
    context.WriteDword(growTime.Get());
    context.WriteDword(spinSpeed.Get());
    context.WriteDword(sizeFloor.Get());
    QS_AirBrush::WriteBlock(context);
}

void QS_Bling::Read(IOF_ReadContext& context, unsigned version) {
    RejectNewerBlock(version, kVersion, "QS_Bling");
    glintSpeed.Ref() = context.ReadDword();
    glintSpeed.Recompute();
    shrinkTime.Set(context.ReadDword());
    growTime.Set(context.ReadDword());
    if (version >= 2) {
        spinSpeed.Ref() = context.ReadDword();
        spinSpeed.Recompute();
        sizeFloor.Set(context.ReadDword());
    }
    QS_AirBrush::Read(context, context.ReadBlockHeader());
}

// Sets up one cycle in which life runs as a fraction of its length. Growing for 1 second and
// shrinking for 3 gives a length of 4, a life rate of 0.25, a growth window from 0 to 0.25 at rate
// 1 and a shrink window from 0.25 to 1 at rate -1/3. It adds processes without removing old ones.
float QS_Bling::StartGlint(GeneratorParticle& p) {
    const float G = growTime.Seconds(), S = shrinkTime.Seconds();
    p[Life] = 0.0f;
    p[Size] = 0.0f;
    const float L = G + S;
    // A phase of no length passes at once: the glint jumps to its full size or back to
    // nothing instead of dividing by zero; a cycle of no length restarts every step.
    const float inverseL = L > 0.0f ? 1.0f / L : 1e30f;
    const float g = L > 0.0f ? G / L : 0.0f, s = L > 0.0f ? S / L : 0.0f;
    p.AddProcess(new PLifeConst(inverseL));
    p.AddProcess(new PSteady(Size, 0.0f, g, G > 0.0f ? 1.0f / G : 0.0f));
    p.AddProcess(new PSteady(Size, g, g + s, S > 0.0f ? -1.0f / S : 0.0f));
    // With no growth phase nothing would raise the size, so it starts full. Growing for 0 and
    // shrinking for 2 seconds starts at 1 and falls at 0.5 per second.
    if (!(G > 0.0f) && L > 0.0f) p[Size] = 1.0f;
    return L;
}

// Moves a new glint to a random point of its cycle so that glints do not pulse together. A cycle
// of 4 and a fraction of 0.5 make ten steps of 0.2. The processes' results are ignored here.
void QS_Bling::PreRun(GeneratorParticle& p, float cycle) {
    const float a = RandomFraction() * cycle;
    for (int i = 0; i < 10; ++i)
        for (auto& process : p.processes) process->Process(a * 0.1f, p);
}

void QS_Bling::AddBrushParticle(const D3DXVECTOR3& position, float size, float, float angle, float) {
    GeneratorParticle p(position);
    const float L = StartGlint(p);
    // The painted size goes into Spare6 because Size holds the glint's momentary growth. The angle
    // arrives in turns: 0.25 is stored as about 1.57 radians.
    p[Spare6] = size;
    p[Spare9] = angle * kTurn;
    PreRun(p, L);
    paintedParticles.push_back(std::move(p));
}

// Goes past the air brush's own attach, since two layers are needed and the blend target is
// prepared in any case. Every glint then gets a new cycle at a new random phase, whatever Size and
// Life were stored.
void QS_Bling::AttachRenderObj(QS_ParticlesObj& obj) {
    QS_TexParticleGenerator::AttachRenderObj(obj);
    obj.SetLayerCount(2);
    PrepareBlendTarget();
    for (GeneratorParticle& p : paintedParticles) {
        const float L = StartGlint(p);
        PreRun(p, L);
    }
}

void QS_Bling::UpdateParticles(float t, QS_ParticlesObj& obj) {
    AdvanceClock(glintSpeed, t);
    const float dg = glintSpeed.Step();
    AdvanceClock(spinSpeed, t);
    const float T = spinSpeed.Total();
    for (GeneratorParticle& p : paintedParticles) {
        bool alive = true;
        // The process call stands before the && so that every process runs even after an earlier
        // one has reported its end.
        for (auto& process : p.processes) alive = process->Process(dg, p) && alive;
        if (!alive) {
            // The old processes must go first, or each restart would add three more. A restarted
            // glint is not run ahead, so it begins at the start of its cycle.
            p.ClearProcesses();
            StartGlint(p);
        }
    }
    // The glints have already advanced by now, so their phases keep running even when there are no
    // layers to write.
    if (obj.LayerCount() < 2) return;
    const unsigned n = unsigned(std::min(paintedParticles.size(), kMaxGeneratorParticles));
    obj.ResizeLayer(0, n);
    obj.ResizeLayer(1, n);
    const bool first = obj.LockLayer(0), second = obj.LockLayer(1);
    if (first && second) {
        const float k = sizeFloor.Result(), value = TimelineValue(), w = float(brushSize.Get());
        unsigned i = 0;
        for (const GeneratorParticle& p : paintedParticles) {
            D3DXMATRIX turn;
            // The glint's own angle plus the shared spin total: all turn at one rate and keep
            // their angles to each other.
            D3DXMatrixRotationZ(&turn, p[Spare9] + T);
            D3DXVECTOR3 X, Y;
            const D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0);
            D3DXVec3TransformCoord(&X, &x, &turn);
            D3DXVec3TransformCoord(&Y, &y, &turn);
            // The floor k is the share of the size left when a glint has shrunk away. With k 0.2,
            // Size 0.5, brush size 40 and painted size 1.5 the side is 0.6 * 40 * 1.5 = 36.
            const float side = ((1.0f - k) * p[Size] + k) * w * p[Spare6];
            const float f = value * p[Alpha];
            GeneratorQuad quad = QuadFromAxes(p.position, X, Y, side);
            // Both layers get the same quad and differ only in colour: secondary in layer 0,
            // primary in layer 1.
            SetQuadColor(quad, PackColor(secondaryColor, f));
            obj.SetQuad(0, i, quad);
            SetQuadColor(quad, PackColor(primaryColor, f));
            obj.SetQuad(1, i, quad);
            ++i;
        }
    }
    // Each layer is unlocked only if its own lock succeeded, which covers the case where just one
    // of the two did.
    if (first) obj.UnlockLayer(0);
    if (second) obj.UnlockLayer(1);
}

void QS_Bling::DrawParticles(QS_ABRender& renderer, QS_ParticlesObj& obj) {
    DrawJoinedLayers(1, renderer, obj);
    CompositeBlend(renderer);
}

// --- twinkling stars -------------------------------------------------------------------

QS_TwinklingStars::QS_TwinklingStars() {
    // The offset enters the derived speed only through Recompute. Read replaces just the raw
    // value, so the offset set here also applies to loaded stars.
    twinkleSpeed.SetOffset(1.0f);
    twinkleSpeed.Recompute();
}

void QS_TwinklingStars::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_TwinklingStars", kVersion);
    context.WriteDword(twinkleSpeed.Get());
    QS_AirBrush::WriteBlock(context);
}

void QS_TwinklingStars::Read(IOF_ReadContext& context, unsigned version) {
    RejectNewerBlock(version, kVersion, "QS_TwinklingStars");
    twinkleSpeed.Ref() = context.ReadDword();
    twinkleSpeed.Recompute();
    QS_AirBrush::Read(context, context.ReadBlockHeader());
}

void QS_TwinklingStars::AddBrushParticle(const D3DXVECTOR3& position, float size, float, float, float) {
    GeneratorParticle p(position);
    p[Size] = size;
    // Gives each star its own brightness, half plus a random half share: a fraction of 0.4 makes
    // 0.7.
    p[Alpha] = 0.5f + 0.5f * RandomFraction();
    p.AddProcess(new PTwinkle(Size, 0.0f, size, 0.0f));
    paintedParticles.push_back(std::move(p));
}

void QS_TwinklingStars::AttachRenderObj(QS_ParticlesObj& obj) {
    QS_AirBrush::AttachRenderObj(obj);
    // Stored stars have attributes but no processes, so the twinkle is added here with the stored
    // size as its base. It must be read before any step changes Size.
    for (GeneratorParticle& p : paintedParticles) p.AddProcess(new PTwinkle(Size, 0.0f, p[Size], 0.0f));
}

void QS_TwinklingStars::UpdateParticles(float t, QS_ParticlesObj&) {
    AdvanceClock(twinkleSpeed, t);
    const float d = twinkleSpeed.Step();
    for (GeneratorParticle& p : paintedParticles)
        for (auto& process : p.processes) process->Process(d, p);
    // Sizes may change with every step, so the quads are rewritten each update and not just when
    // the timeline value moves.
    RebuildQuads();
}

// --- aurora ----------------------------------------------------------------------------

void QS_Aurora::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_Aurora", kVersion);
    // Eleven values in the exact order Read takes them: height, then speed, amount and wavelength
    // for each of the three waves, and last the sway angle.
    for (DWORD v : {stripHeight.Get(), stretchSpeed.Get(), stretchAmount.Get(), stretchWavelength.Get(),
                    shimmerSpeed.Get(), shimmerAmount.Get(), shimmerWavelength.Get(), swaySpeed.Get(),
                    swayAmount.Get(), swayWavelength.Get(), swayAngle.Get()})
        context.WriteDword(v);
    QS_AirBrush::WriteBlock(context);
}

void QS_Aurora::Read(IOF_ReadContext& context, unsigned version) {
    RejectNewerBlock(version, kVersion, "QS_Aurora");
    stripHeight.Load(context.ReadDword());
    auto speed = [&](MediaSpeedParam& clock) {
        clock.Ref() = context.ReadDword();
        clock.Recompute();
    };
    speed(stretchSpeed);
    stretchAmount.Set(context.ReadDword());
    stretchWavelength.Set(context.ReadDword());
    speed(shimmerSpeed);
    shimmerAmount.Set(context.ReadDword());
    shimmerWavelength.Set(context.ReadDword());
    speed(swaySpeed);
    swayAmount.Set(context.ReadDword());
    swayWavelength.Set(context.ReadDword());
    swayAngle.Load(context.ReadDword());
    QS_AirBrush::Read(context, context.ReadBlockHeader());
}

void QS_Aurora::AddBrushParticle(const D3DXVECTOR3& position, float size, float alpha, float angle, float life) {
    GeneratorParticle p(position);
    p[Size] = size;
    p[Alpha] = alpha;
    p[Angle] = angle;
    // Life is no age here: it holds the strip's coordinate along the curtain, which sets its phase
    // in all three waves. No quads are written until the next update.
    p[Life] = life;
    paintedParticles.push_back(std::move(p));
}

void QS_Aurora::AttachRenderObj(QS_ParticlesObj& obj) {
    QS_TexParticleGenerator::AttachRenderObj(obj);
    obj.SetLayerCount(1);
    PrepareBlendTarget();
}

void QS_Aurora::UpdateParticles(float t, QS_ParticlesObj&) {
    AdvanceClock(stretchSpeed, t);
    AdvanceClock(shimmerSpeed, t);
    AdvanceClock(swaySpeed, t);
    RebuildQuads();
}

// Hides the base's non-virtual method of the same name, so a call made inside the base class would
// run the base version instead.
void QS_Aurora::RebuildQuads() {
    if (!renderObj) return;
    renderObj->ResizeLayer(0, unsigned(std::min(paintedParticles.size(), kMaxGeneratorParticles)));
    if (!renderObj->LockLayer(0)) return;
    // The angle is in degrees, and the cast to int lets the unsigned raw value carry negatives:
    // 0xFFFFFFA6 is -90 and points the sway along negative y.
    const float theta = float(int(swayAngle.Get())) * kMathPi / 180.0f;
    const D3DXVECTOR3 d(std::cos(theta), std::sin(theta), 0.0f);
    const float T1 = stretchSpeed.Total(), T2 = shimmerSpeed.Total(), T3 = swaySpeed.Total();
    const float A1 = stretchAmount.Result(), A2 = shimmerAmount.Result(), A3 = swayAmount.Result();
    const float W1 = stretchWavelength.Result(), W2 = shimmerWavelength.Result(), W3 = swayWavelength.Result();
    const float w = float(brushSize.Get()), h = float(stripHeight.Get());
    // The curtain fades in and out with its timeline, as every other item does.
    const float value = TimelineValue();
    unsigned i = 0;
    for (GeneratorParticle& strip : paintedParticles) {
        const float c = strip[Life];
        const D3DXVECTOR3 rest = strip.position;
        // Each wave is a sine of coordinate over wavelength plus its clock's total, so
        // neighbouring strips follow one another. With an amount of 20 a strip moves up to 20
        // units either way along d.
        strip.position += d * (A3 * std::sin(c / W3 + T3));
        // The width stays fixed while the height swings around its set value: a stretch amount of
        // 0.3 and a height of 200 give 140 to 260. The shimmer scales the opacity in the same
        // manner.
        renderObj->WriteRotatedParticleQuad(i++, strip, w, (1.0f + A1 * std::sin(c / W1 + T1)) * h,
                                            (1.0f + A2 * std::sin(c / W2 + T2)) * value, primaryColor);
        // The sway is applied to the stored particle just for the call above. Without putting the
        // position back, the offsets would add up from frame to frame and the strips would drift
        // away.
        strip.position = rest;
    }
    renderObj->UnlockLayer(0);
}

void QS_Aurora::DrawParticles(QS_ABRender& renderer, QS_ParticlesObj& obj) {
    DrawJoinedLayers(0, renderer, obj);
    CompositeBlend(renderer);
}
