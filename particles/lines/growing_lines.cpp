/*
 * Draws lines that cover a changing part of their path: one grows from its start and may retract,
 * the other slides a window along it. UpdateParticles first runs the static line's update, then
 * restarts the head particle when a new run begins, and finally gives BuildRibbon the stretch to
 * cover. WidthAt and AlphaAt shape the ribbon by distance; the growing line's versions read
 * grownLength, so it is set before the ribbon is built.
 */
#include "particles/lines/growing_lines.h"

#include <algorithm>
#include <cmath>

#include "core/stream/io_context.h"
#include "core/timing/timing.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, KZI_GrovingLine);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, KZI_SlidingLine);

// --- Growing line ----------------------------------------------------------------

KZI_GrovingLine::KZI_GrovingLine(const KZI_GrovingLine& o)
    : KZI_StaticLineCtrl(o),
      retractOnFadeOut(o.retractOnFadeOut),
      grownLength(o.grownLength),
      previousState(o.previousState) {
    tailWidthProfile.Assign(o.tailWidthProfile);
    tailAlphaProfile.Assign(o.tailAlphaProfile);
}

void KZI_GrovingLine::UpdateParticles(float t) {
    KZI_StaticLineCtrl::UpdateParticles(t);
    const KZI_Timing* timeline = timing.CurrentTimeline();
    const float cycle = timeline ? timeline->GetCycleLength() : 0.0f;
    const int state = timeline ? timeline->GetState() : kTimingOn;
    const float value = timeline ? timeline->GetValue() : 1.0f;
    // The head restarts only on the step that leaves the off state, not throughout the run.
    if (state != kTimingOff && previousState == kTimingOff) {
        RestartHead(cycle);
    } else if (state != kTimingOff && cycle == 0.0f) {
        // A timeline without cycles holds the head at the start of its life; dressing
        // it anew every frame would change its look (and the random sequence) each time.
        if (const ParticleHandle h = HeadParticle()) h->age = 0.0f;
    }
    // Stored after the comparison above; any earlier and the change from off would never be
    // noticed.
    previousState = state;
    const float L = PathLength();
    grownLength = value * L;
    // With a path of 200 and a value of 0.75, a retracting fade-out covers 50 to 200, so the start
    // withdraws. Otherwise 0 to 150 is covered and the line shrinks back towards its start.
    if (retractOnFadeOut.Get() != 0 && state == kTimingFadingOut)
        BuildRibbon(L - grownLength, L);
    else
        BuildRibbon(0.0f, grownLength);
}

float KZI_GrovingLine::WidthAt(float x) {
    const float L = PathLength();
    // Both distances are fractions of the whole path, not of the grown part: on a path of 200
    // grown to 100, x = 50 gives 0.25 for each. A path of no length gives 0 instead of dividing by
    // it.
    const float fromEnd = L > 0.0f ? x / L : 0.0f, fromTail = L > 0.0f ? (grownLength - x) / L : 0.0f;
    return width.width.Result() * ProfileLevel(width.profile, fromEnd) * ProfileLevel(tailWidthProfile, fromTail);
}

float KZI_GrovingLine::AlphaAt(float x) {
    const float L = PathLength();
    const float fromEnd = L > 0.0f ? x / L : 0.0f, fromTail = L > 0.0f ? (grownLength - x) / L : 0.0f;
    return ribbon.AlphaByte() * ProfileLevel(alphaProfile, fromEnd) * ProfileLevel(tailAlphaProfile, fromTail);
}

void KZI_GrovingLine::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("KZI_GrovingLine", kVersion);
    WriteFadeProfile(context, tailWidthProfile);
    WriteFadeProfile(context, tailAlphaProfile);
    context.WriteInt(retractOnFadeOut.Get());
    WriteStaticLineBlock(context);
}

void KZI_GrovingLine::Read(IOF_ReadContext& context, unsigned version) {
    ReadFadeProfile(context, tailWidthProfile);
    ReadFadeProfile(context, tailAlphaProfile);
    // Older blocks have no such field; reading it anyway would shift everything after it.
    if (version >= 2)
        retractOnFadeOut.Load(context.ReadInt());
    else
        retractOnFadeOut.Assign(0);
    ReadStaticLineBlock(context);
}

// --- Sliding line ----------------------------------------------------------------

KZI_SlidingLine::KZI_SlidingLine(const KZI_SlidingLine& o)
    : KZI_StaticLineCtrl(o),
      windowLength(o.windowLength),
      directionMode(o.directionMode),
      armed(o.armed),
      continuousTime_(o.continuousTime_) {}

void KZI_SlidingLine::StartSlide(float cycle) {
    // Mode 1 turns the path round at each slide; any other mode puts it back to forward if needed.
    // Resampling comes before PathLength is read below.
    if (directionMode.Get() == 1) {
        reversed = !reversed;
        Resample();
    } else if (reversed) {
        reversed = false;
        Resample();
    }
    const float W = float(windowLength.Get()), L = PathLength();
    // The head lives until the window's front reaches the end of the path. A window of 50 on a
    // path of 150 with a cycle of 4 seconds gives 4 * 150 / 200 = 3 seconds.
    RestartHead(W + L > 0.0f ? cycle * L / (W + L) : 0.0f);
}

void KZI_SlidingLine::UpdateParticles(float t) {
    KZI_StaticLineCtrl::UpdateParticles(t);
    const KZI_Timing* timeline = timing.CurrentTimeline();
    float progress = 0.0f;
    if (!timeline || timing.Kind() == 0) {
        // A continuous timeline is always "on" and has no phases: it would never start
        // a slide. It slides over and over, one slide every few seconds of the line's
        // own clock.
        if (continuousTime_ >= 0.0f) continuousTime_ += speed.Step();
        // A clock that is negative or NaN starts a slide at 0. One that has run over keeps its
        // remainder, so the slides stay evenly timed.
        if (!(continuousTime_ >= 0.0f) || continuousTime_ >= kContinuousSlideSeconds) {
            continuousTime_ = continuousTime_ >= kContinuousSlideSeconds
                                  ? std::fmod(continuousTime_, kContinuousSlideSeconds)
                                  : 0.0f;
            StartSlide(kContinuousSlideSeconds);
        }
        progress = continuousTime_ / kContinuousSlideSeconds;
    } else {
        const int state = timeline->GetState();
        // armed allows one slide per stay in the on state; leaving that state, checked below, arms
        // the next.
        if (armed && state == kTimingOn) {
            armed = false;
            StartSlide(timeline->GetCycleLength());
        }
        if (!armed && state != kTimingOn) armed = true;
        progress = timeline->GetPhaseProgress();
    }
    const float W = float(windowLength.Get()), L = PathLength();
    // The front travels the path plus the window so that the tail can leave too. With a window of
    // 50 and a path of 150, half way covers 50 to 100, and at the end both limits are at or past
    // 150.
    const float d = progress * (W + L);
    const float start = d - W >= 0.0f ? d - W : 0.0f;
    // Once the front has passed the end of the path, there is no place left for the head, so it is
    // hidden.
    if (d > L)
        if (const ParticleHandle h = HeadParticle()) h->alpha = 0.0f;
    BuildRibbon(start, d);
}

float KZI_SlidingLine::ProfileParameter(float x) const {
    const float W = float(windowLength.Get());
    // Falls from 1 at x = 0 to 0 at x equal to the window length; an empty window gives 1 instead
    // of a division by zero.
    return W > 0.0f ? 1.0f - x / W : 1.0f;
}

float KZI_SlidingLine::WidthAt(float x) {
    return width.width.Result() * ProfileLevel(width.profile, ProfileParameter(x));
}

float KZI_SlidingLine::AlphaAt(float x) {
    return ribbon.AlphaByte() * ProfileLevel(alphaProfile, ProfileParameter(x));
}

void KZI_SlidingLine::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("KZI_SlidingLine", kVersion);
    context.WriteUInt(windowLength.Get());
    context.WriteInt(directionMode.Get());
    WriteStaticLineBlock(context);
}

// The version is ignored: one layout is read, the two fields and then the static line's block.
void KZI_SlidingLine::Read(IOF_ReadContext& context, unsigned) {
    windowLength.Load(context.ReadUInt());
    directionMode.Load(context.ReadInt());
    ReadStaticLineBlock(context);
}
