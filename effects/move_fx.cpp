/*
 * Shifts the whole picture along the inherited direction. Animate turns the motion mode, the two
 * strengths and the timeline value into one offset, and DrawEffect only passes that stored offset
 * on, so drawing again without Animate repeats the last shift.
 */
#include "effects/move_fx.h"

#include "core/stream/io_context.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_MoveFX);

QS_MoveFX::QS_MoveFX() {
    strength.SetScale(0.0002f);
    strength.SetOffset(0.0f);
    strength.Set(50);
    strength.Recompute();
    effectFile = QS_HLSLEffectFile(kDefaultEffectId, u"Parvenna.dll");
    speed.SetScale(0.02f);
    speed.SetOffset(0.0f);
    speed.Set(50);
    speed.Recompute();
    timing.flags |= 0x1;
    tag = 1;
}

void QS_MoveFX::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_MoveFX", kVersion);
    context.WriteInt(motionMode.Get());
    context.WriteDword(backwardStrength.Get());
    QS_DirectionBased::WriteBlock(context);
}

void QS_MoveFX::Read(IOF_ReadContext& context, unsigned version) {
    motionMode.Load(context.ReadInt());
    if (version >= 2) SetRaw(backwardStrength, context.ReadDword());
    context.ReadBlockHeader();
    QS_DirectionBased::Read(context);
    // This has to follow the base read, which fills strength. The mode is renumbered below, so a
    // stored 0 becomes 3.
    if (version < 2) backwardStrength = strength;
    // In unsigned arithmetic, so that no stored mode overflows.
    if (version < 3) motionMode.Load(int(unsigned(motionMode.Get()) + 3u));
}

void QS_MoveFX::Animate(float t) {
    QS_FX_Constructor::Animate(t);
    const float h = strength.Result(), l = backwardStrength.Result();
    // Forward 0.01 and backward 0.004 swing between 0.01 and -0.004 as the wave goes from 1 to -1.
    // Steady backward motion uses the forward strength, not backwardStrength.
    const int mode = motionMode.Get();
    float e;
    if (mode == 0)
        e = h;
    else if (mode < 2)
        e = -h;
    else
        e = WaveShape(mode) * (h + l) / 2.0f + (h - l) / 2.0f;
    const float v = TimelineValue();
    shift[0] = -(v * direction.x * e);
    shift[1] = -(v * direction.y * e);
}

void QS_MoveFX::DrawEffect(QS_ABRender& renderer) {
    ID3DXEffect* e = effect.Get();
    if (!e) return;
    SetEffectFloats(e, "Direction", shift, 2);
    DrawFullFrame(renderer);
}
