/*
 * Draws an explosion as one sprite whose size and opacity follow the timeline, with a shader that
 * is fed colours, noise offsets and phases. UpdateSprite places and sizes the sprite and advances
 * the noise drift; SetupEffect turns settings, clock and timeline into the shader's constants. The
 * noise has a current and a next offset: when a new whole second begins, the next becomes the
 * current one and Reseed draws another. The draws come from the shared generator or, for a
 * repeatable run, from a private state started by Seed.
 */
#include "sprites/explosion.h"

#include <algorithm>
#include <cmath>

#include "core/stream/io_context.h"
#include "core/timing/timing.h"
#include "platform/win/crt_rand.h"
#include "sprites/sprite_geometry.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_ExplosionConstructor);

namespace {

// One step of the runtime's generator on a state of our own (crt_rand's recurrence).
int NextRand(unsigned int& state) {
    state = state * 214013u + 2531011u;
    // Fifteen bits, 0 to 32767: a state of 0 steps to 2531011, whose upper half gives 38.
    return int((state >> 16) & 0x7FFF);
}

}  // namespace

QS_ExplosionConstructor::QS_ExplosionConstructor() {
    Size.Set(250u);
    ViewSpeed.Set(100u);
}

QS_ExplosionConstructor::QS_ExplosionConstructor(const QS_ExplosionConstructor& o)
    : QS_StatBaseFXCtrl(o),
      NoiseParamX(o.NoiseParamX),
      NoiseParamY(o.NoiseParamY),
      NoiseParamZ(o.NoiseParamZ),
      NoiseDirection(o.NoiseDirection),
      NoiseSpeed(o.NoiseSpeed),
      Seed(o.Seed),
      FreeRandom(o.FreeRandom),
      Color2(o.Color2),
      GradientTexture(o.GradientTexture),
      NoiseTexture(o.NoiseTexture),
      NoiseOffset(o.NoiseOffset),
      NextNoiseOffset(o.NextNoiseOffset),
      LastWholeSecond(o.LastWholeSecond),
      ReseedCount(o.ReseedCount),
      SequenceState(o.SequenceState) {}

void QS_ExplosionConstructor::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_ExplosionConstructor", kVersion);
    context.WriteDword(NoiseParamX.Get());
    context.WriteDword(NoiseParamY.Get());
    context.WriteDword(NoiseParamZ.Get());
    context.WriteDword(NoiseDirection.Get());
    context.WriteDword(NoiseSpeed.Get());
    context.WriteDword(Seed.Get());
    context.WriteInt(FreeRandom.Get());
    context.WriteDword(Color2.Get());
    QS_StatBaseFXCtrl::WriteBlock(context);
}

void QS_ExplosionConstructor::Read(IOF_ReadContext& context, unsigned version) {
    NoiseParamX.Set(context.ReadDword());
    NoiseParamY.Set(context.ReadDword());
    NoiseParamZ.Set(context.ReadDword());
    NoiseDirection.Load(context.ReadDword());
    NoiseDirection.UpdateVectors();
    NoiseSpeed.Load(context.ReadDword());
    NoiseSpeed.Recompute();
    DWORD legacy[5] = {0, 0, 0, 0, 0};
    // Blocks below version 2 hold five timing values between the speed and the seed. They have to
    // be read here to reach the seed, though they are used only after the base block.
    if (version < 2)
        for (DWORD& v : legacy) v = context.ReadDword();
    Seed.Load(context.ReadDword());
    FreeRandom.Load(context.ReadInt());
    Color2.Load(context.ReadDword());
    QS_StatBaseFXCtrl::Read(context);
    // Runs after the base block is read, so the timeline made here is the one that stays. Old
    // values of 300 and 200 for the off time become (300 + 200) / 10 = 50.
    if (version < 2) {
        // Milliseconds of the old block's own timing, as a random timeline in hundredths.
        auto* random = new KZI_RandomTimeLine;
        const unsigned int off = (legacy[3] + legacy[4]) / 10u, on = legacy[1] / 10u;
        random->settings.rangeA.minimum.Assign(off);
        random->settings.rangeA.maximum.Assign(off);
        random->settings.rangeB.minimum.Assign(on);
        random->settings.rangeB.maximum.Assign(on);
        random->settings.fadeIn.Set(legacy[0] / 10u);
        random->settings.fadeOut.Set(legacy[2] / 10u);
        timing.Ref() = 1;
        timing.SetTimeLine(random);
    }
}

void QS_ExplosionConstructor::Reset() {
    NoiseOffset = NextNoiseOffset = D3DXVECTOR2(0.0f, 0.0f);
    // A count of 1 makes the next seeded Reseed start again from Seed. LastWholeSecond is left
    // alone, as ViewTotal is not reset here either.
    ReseedCount = 1;
    NoiseSpeed.ResetClock();
}

void QS_ExplosionConstructor::Reseed() {
    if (FreeRandom.Get() != 0) {
        const float x = float(crt_rand()) / 32767.0f;
        const float y = float(crt_rand()) / 32767.0f;
        NextNoiseOffset = D3DXVECTOR2(x, y);
        return;
    }
    // The ReseedCount-th pair after seeding: the first pair from the seed, every later
    // one from where the previous reseed stopped. The shared generator is left where
    // seeding and drawing that many pairs would leave it.
    if (ReseedCount <= 1) SequenceState = Seed.Get();
    // Separate statements fix the order, x first; as arguments of one constructor call the two
    // draws could run in either order.
    const float x = float(NextRand(SequenceState)) / 32767.0f;
    const float y = float(NextRand(SequenceState)) / 32767.0f;
    NextNoiseOffset = D3DXVECTOR2(x, y);
    crt_srand(SequenceState);
    ReseedCount += 1;
}

void QS_ExplosionConstructor::UpdateSprite(SpriteRecord& s) {
    NoiseSpeed.Advance(ViewTotal);
    const KZI_Timing* timeline = timing.CurrentTimeline();
    const int state = timeline ? timeline->GetState() : kTimingOn;
    const float v = timeline ? timeline->GetValue() : 1.0f;
    // Repeated on every update while off, so that seeded draws begin again from Seed once the
    // explosion returns.
    if (state == kTimingOff) {
        NoiseOffset = NextNoiseOffset = D3DXVECTOR2(0.0f, 0.0f);
        ReseedCount = 1;
        NoiseSpeed.ResetClock();
    }
    s.Position = Center.Get();
    float k = 1.0f;
    if (state == kTimingFadingIn) {
        // Opaque from v = 0.2 on, while the size grows over the whole fade from a quarter to full:
        // at v = 0.2, k is 0.4 and Size 250 gives a half extent of 50.
        s.Alpha = std::min(v * 5.0f, 1.0f);
        s.VertexColor = ComposeColor(s.Alpha);
        k = v * 3.0f * 0.25f + 0.25f;
    }
    const float half = float(Size.Get() >> 1) * k;
    s.HalfWidth = s.HalfHeight = state == kTimingOff ? 0.0f : half;
}

void QS_ExplosionConstructor::LoadEffect() {
    QS_StatBaseFXCtrl::LoadEffect();
    HoldTexture(GradientTexture, CurrentFrameOf(Image));
    HoldTexture(NoiseTexture, CurrentFrameOf(OverlayImage));
    // Fills the next offset at once, so there is a pair to work with before the first whole second
    // has passed.
    Reseed();
}

bool QS_ExplosionConstructor::SetupEffect(QS_ABRender&, ParticleGeomArray&) {
    auto rgb = [](COLORREF c, float out[3]) {
        // A COLORREF keeps red in its lowest byte.
        out[0] = float(c & 0xFF) / 255.0f;
        out[1] = float((c >> 8) & 0xFF) / 255.0f;
        out[2] = float((c >> 16) & 0xFF) / 255.0f;
    };
    float color1[3], color2[3];
    rgb(Color.Get(), color1);
    rgb(Color2.Get(), color2);
    const float noiseParams[3] = {NoiseParamX.Result(), NoiseParamY.Result(), NoiseParamZ.Result()};

    const float whole = std::floor(ViewTotal);
    const float frac = ViewTotal - whole;
    // As frac falls back to 0 the pair moves on by one, so the second offset of the old second is
    // the first of the new one. A jump over several seconds still makes a single Reseed.
    if (whole > LastWholeSecond) {
        NoiseOffset = NextNoiseOffset;
        Reseed();
        LastWholeSecond = whole;
    }
    const float t = NoiseSpeed.Total();
    const D3DXVECTOR4& d = NoiseDirection.Direction();
    const float sx = -d.x * t, sy = -d.y * t;
    const float noiseShift[4] = {NoiseOffset.x + sx, NoiseOffset.y + sy, NextNoiseOffset.x + sx,
                                 NextNoiseOffset.y + sy};

    const KZI_Timing* timeline = timing.CurrentTimeline();
    const int state = timeline ? timeline->GetState() : kTimingOn;
    const float v = timeline ? timeline->GetValue() : 1.0f;
    // With v = 0.25, fading out gives a phase3 of 0.75 and fading in a phase1 of 1.5; outside
    // their own fades both are 0.
    const float phase3 = state == kTimingFadingOut ? 1.0f - v : 0.0f;
    const float phase1 = state == kTimingFadingIn ? (1.0f - v) * 2.0f : 0.0f;
    const float time[2] = {frac, 1.0f - frac};
    const float phase3rd[2] = {phase3, 1.0f - phase3};

    ID3DXEffect* e = Effect.Get();
    SetSpriteEffectTechnique(e, "Main");
    SetSpriteEffectTexture(e, "GradientTex", GradientTexture.Get());
    SetSpriteEffectTexture(e, "NoiseTex", NoiseTexture.Get());
    SetSpriteEffectFloats(e, "color1", color1, 3);
    SetSpriteEffectFloats(e, "color2", color2, 3);
    SetSpriteEffectFloats(e, "noise_shift", noiseShift, 4);
    SetSpriteEffectFloats(e, "noise_params", noiseParams, 3);
    SetSpriteEffectFloats(e, "time", time, 2);
    SetSpriteEffectFloats(e, "phase_3rd", phase3rd, 2);
    SetSpriteEffectFloat(e, "phase_1st", phase1);
    return true;
}
