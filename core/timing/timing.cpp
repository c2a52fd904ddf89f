/*
 * Drives four kinds of timeline, each turning elapsed time into a state and a 0..1 value, and
 * stores and reloads them. A caller advances a timeline with Update and then reads GetValue and
 * GetState, which advance nothing themselves. The random and manual kinds step the speed clock and
 * measure their phases by it, while the dependent kind works in the caller's t and reaches its
 * master through an installed lookup. Each Read takes its fields in the order its Write put them,
 * with the base block last, so the two have to change together.
 */
#include "core/timing/timing.h"

#include <cmath>

#include "core/stream/io_context.h"
#include "core/timing/smart_timing.h"
#include "core/timing/timing_master.h"

// These names have to match the strings the Write methods put in their block headers, since stored
// timelines are created by class name.
ORV_REGISTER_CLASS(KZI_Timing, KZI_ContinuesTimeLine);
ORV_REGISTER_CLASS(KZI_Timing, KZI_RandomTimeLine);
ORV_REGISTER_CLASS(KZI_Timing, KZI_ManualTimeLine);
ORV_REGISTER_CLASS(KZI_Timing, KZI_DependedTimeLine);

namespace {

// Fade-in, fade-out and the period are set and then notified once more.
void SetAndNotify(TimeParam& p, UINT raw) {
    p.Set(raw);
    p.NotifyChanged(nullptr);
}

// Seconds x 100 as an unsigned count of hundredths, 0 below zero.
unsigned int ToHundredths(float seconds) {
    // The fraction is cut off, not rounded: 0.5 gives 50 and 0.256 gives 25. The negated test
    // below also sends NaN to 0, and the upper limit is needed because converting a float too
    // large for the type is undefined.
    const float h = seconds * 100.0f;
    if (!(h > 0.0f)) return 0;
    if (h >= 4294967296.0f) return 0xFFFFFFFFu;
    return static_cast<unsigned int>(h);
}

// Depth of the master chain being followed (one thread reads timelines).
int g_masterChainDepth = 0;

// Counts one link of the chain for as long as the object lives, so a master's getter called within
// that scope sees the raised depth. A timeline that follows itself gets 64 nested steps; the 65th
// is refused and the calls unwind, each destructor taking its count back.
struct ChainStep {
    ChainStep() { ++g_masterChainDepth; }
    ~ChainStep() { --g_masterChainDepth; }
    bool Allowed() const { return g_masterChainDepth <= KZI_DependedTimeLine::kMaxMasterChain; }
};

TimingMasterLookup& MasterLookup() {
    // Built on first use, so a lookup can be installed even while other globals are still being
    // constructed.
    static TimingMasterLookup lookup;
    return lookup;
}

}  // namespace

void SetTimingMasterLookup(TimingMasterLookup lookup) { MasterLookup() = std::move(lookup); }

// Having no lookup installed gives the same null as an unknown identity, and FindMaster treats
// both as having no master.
KZI_SmartTiming* FindTimingMaster(const GUID& identity) {
    const auto& lookup = MasterLookup();
    return lookup ? lookup(identity) : nullptr;
}

// ---- KZI_Timing

void KZI_Timing::Write(IOF_WriteContext& context) { context.WriteBlockHeader("KZI_Timing", 1); }

void KZI_Timing::Read(IOF_ReadContext&, unsigned) {}

// Has to be the last step of a derived Read, because the derived Write ends with
// KZI_Timing::Write. Leaving it out would leave the base header in the stream for the next reader
// to trip over.
void KZI_Timing::ReadBaseBlock(IOF_ReadContext& context) {
    const DWORD version = context.ReadBlockHeader();
    KZI_Timing::Read(context, version);
}

float KZI_Timing::Update(float t) {
    speed_.Advance(t);
    return t;
}

void KZI_Timing::Reset() { speed_.ResetClock(); }

// ---- KZI_ContinuesTimeLine

void KZI_ContinuesTimeLine::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("KZI_ContinuesTimeLine", 1);
    KZI_Timing::Write(context);
}

void KZI_ContinuesTimeLine::Read(IOF_ReadContext& context, unsigned) { ReadBaseBlock(context); }

// ---- KZI_RandomTimeLine

void KZI_RandomTimeLine::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("KZI_RandomTimeLine", 1);
    context.WriteUInt(settings.rangeA.minimum.Get());
    context.WriteUInt(settings.rangeA.maximum.Get());
    context.WriteUInt(settings.rangeB.minimum.Get());
    context.WriteUInt(settings.rangeB.maximum.Get());
    context.WriteUInt(settings.fadeIn.Get());
    context.WriteUInt(settings.fadeOut.Get());
    KZI_Timing::Write(context);
}

void KZI_RandomTimeLine::Read(IOF_ReadContext& context, unsigned) {
    settings.rangeA.minimum.Load(context.ReadUInt());
    settings.rangeA.maximum.Load(context.ReadUInt());
    settings.rangeB.minimum.Load(context.ReadUInt());
    settings.rangeB.maximum.Load(context.ReadUInt());
    SetAndNotify(settings.fadeIn, context.ReadUInt());
    SetAndNotify(settings.fadeOut, context.ReadUInt());
    ReadBaseBlock(context);
}

// Runs the cycle off, fading in, on, fading out. Time overrun is not carried into the next phase:
// an off phase due to end at 1.0 but noticed at 1.03 starts a 0.5 s fade-in that ends at 1.53.
float KZI_RandomTimeLine::Update(float t) {
    speed_.Advance(t);
    const float total = speed_.Total();
    if (total > phaseEnd_) {
        // One transition per update; the new phase counts from now.
        switch (state_) {
            case kTimingOn:
                state_ = kTimingFadingOut;
                value_ = 1.0f;
                phaseEnd_ = total + settings.fadeOut.Seconds();
                // Comparing the sums rather than the fade time also catches a fade so short that
                // adding it to a large total changes nothing. The division is then skipped and
                // rate_ keeps the 0 it had from the phase before.
                if (phaseEnd_ != total) rate_ = 1.0f / (phaseEnd_ - total);
                break;
            case kTimingOff:
                state_ = kTimingFadingIn;
                value_ = 0.0f;
                phaseEnd_ = total + settings.fadeIn.Seconds();
                if (phaseEnd_ != total) rate_ = 1.0f / (phaseEnd_ - total);
                break;
            case kTimingFadingIn:
                state_ = kTimingOn;
                value_ = 1.0f;
                rate_ = 0.0f;
                phaseEnd_ = total + onDuration_;
                break;
            default:  // fading out
                state_ = kTimingOff;
                value_ = 0.0f;
                rate_ = 0.0f;
                phaseEnd_ = total + settings.rangeA.PickFraction();
                // The coming on time is drawn already at the start of the off phase, so
                // GetCycleLength can count it before the item turns on.
                onDuration_ = settings.rangeB.PickFraction();
                break;
        }
    } else if (state_ == kTimingFadingIn) {
        // The time left times the rate is the part of the fade still to go. With a 0.5 s fade the
        // rate is 2, so 0.2 s before the end a fade-in stands at 0.6 and a fade-out at 0.4.
        value_ = 1.0f - (phaseEnd_ - total) * rate_;
    } else if (state_ == kTimingFadingOut) {
        value_ = (phaseEnd_ - total) * rate_;
    }
    return total;
}

// With the phase end at 0 and the state off, the first update whose total exceeds 0 starts the
// fade-in, with no off time before it.
void KZI_RandomTimeLine::Reset() {
    KZI_Timing::Reset();
    phaseEnd_ = 0.0f;
    rate_ = 0.0f;
    state_ = kTimingOff;
    onDuration_ = settings.rangeB.PickFraction();
}

float KZI_RandomTimeLine::GetPhaseProgress() const {
    if (state_ != kTimingOn) return 0.0f;
    // An on phase of no length is over as soon as it starts.
    if (!(onDuration_ > 0.0f)) return 1.0f;
    // What remains of the on phase is turned into the part already done: 0.5 s left of 2 s gives
    // 0.75.
    return 1.0f - (phaseEnd_ - speed_.Total()) / onDuration_;
}

// The off time is not part of this length. Fades of 0.5 s each and an on time of 1 s give 2 s.
float KZI_RandomTimeLine::GetCycleLength() const {
    return settings.fadeOut.Seconds() + settings.fadeIn.Seconds() + onDuration_;
}

// Minimum and maximum are made equal, so later draws of the on time have no spread. The off range
// is left alone, and onDuration_ keeps its present value until the next draw.
void KZI_RandomTimeLine::ApplyDefaultDurations(const KZI_SmartTiming& timing) {
    settings.fadeIn.Set(ToHundredths(timing.defaultFadeIn));
    settings.fadeOut.Set(ToHundredths(timing.defaultFadeOut));
    settings.rangeB.maximum.Assign(ToHundredths(timing.defaultOn));
    settings.rangeB.minimum.Assign(settings.rangeB.maximum.Get());
}

// ---- KZI_ManualTimeLine

KZI_ManualTimeLine::KZI_ManualTimeLine() : period(1000) {
    // The base class starts as on with value 1, which would be wrong here, where time outside the
    // intervals counts as off.
    state_ = kTimingOff;
    value_ = 0.0f;
}

void KZI_ManualTimeLine::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("KZI_ManualTimeLine", 1);
    context.WriteUInt(period.Get());
    WriteManualIntervals(context, intervals);
    KZI_Timing::Write(context);
}

void KZI_ManualTimeLine::Read(IOF_ReadContext& context, unsigned) {
    SetAndNotify(period, context.ReadUInt());
    ReadManualIntervals(context, intervals);
    ReadBaseBlock(context);
}

// The position is carried from update to update and wrapped by the period: at 9.9 in a period of
// 10 s, a step of 0.3 leads to 0.2.
float KZI_ManualTimeLine::Update(float t) {
    speed_.Advance(t);
    const double p = period.Seconds();
    // A period of 0 has no positions to repeat; the remainder would be NaN for good.
    if (p > 0.0)
        position_ = static_cast<float>(std::fmod(static_cast<double>(position_) + speed_.Step(), p));
    else
        position_ = 0.0f;
    Evaluate();
    return position_;
}

void KZI_ManualTimeLine::Evaluate() {
    const float pos = position_;
    // The first interval whose end is not earlier than the position.
    auto it = intervals.lower_bound(ManualInterval{pos, pos, pos, pos});
    // For an interval from 5 to 7, position 1.5 is too early and the length is 0. At 2.5 the
    // interval is within the look-ahead, so its length of 2 is reported although the state is
    // still off.
    if (it == intervals.end() || it->start > pos + kLookAhead) {
        state_ = kTimingOff;
        value_ = 0.0f;
        length_ = 0.0f;
        return;
    }
    const ManualInterval& iv = *it;
    length_ = iv.end - iv.start;
    if (pos < iv.start || pos > iv.end) {
        state_ = kTimingOff;
        value_ = 0.0f;
    } else if (pos < iv.fadeInEnd) {
        state_ = kTimingFadingIn;
        // The divisor cannot be 0, because this branch needs a position at or after start and
        // before fadeInEnd. A fade-in from 2 to 4 gives 0.25 at 2.5.
        value_ = (pos - iv.start) / (iv.fadeInEnd - iv.start);
    } else if (pos < iv.fadeOutStart) {
        state_ = kTimingOn;
        value_ = 1.0f;
    } else {
        state_ = kTimingFadingOut;
        const float span = iv.end - iv.fadeOutStart;
        // A fade-out of no length is over: 0 rather than 0/0 at the very end.
        value_ = span > 0.0f ? 1.0f - (pos - iv.fadeOutStart) / span : 0.0f;
    }
}

// The intervals are not consulted here, so one that begins at 0 takes effect only with the next
// Update.
void KZI_ManualTimeLine::Reset() {
    KZI_Timing::Reset();
    state_ = kTimingOff;
    value_ = 0.0f;
    length_ = 0.0f;
    position_ = 0.0f;
}

// ---- KZI_DependedTimeLine

KZI_DependedTimeLine::KZI_DependedTimeLine()
    : masterId(GUID{}), mode(0), masterIdCtrl_(this, &KZI_DependedTimeLine::FindMaster, &masterId) {
    // The shared settings default to a range of 100 here; with 0 a triggered cycle starts at once
    // instead of after a delay.
    settings.rangeA.minimum.Assign(0);
    settings.rangeA.maximum.Assign(0);
}

void KZI_DependedTimeLine::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("KZI_DependedTimeLine", 2);
    context.WriteGuid(masterId.Get());
    context.WriteInt(mode.Get());
    context.WriteUInt(settings.rangeA.minimum.Get());
    context.WriteUInt(settings.rangeA.maximum.Get());
    context.WriteUInt(settings.rangeB.minimum.Get());
    context.WriteUInt(settings.rangeB.maximum.Get());
    context.WriteUInt(settings.fadeIn.Get());
    context.WriteUInt(settings.fadeOut.Get());
    KZI_Timing::Write(context);
}

void KZI_DependedTimeLine::Read(IOF_ReadContext& context, unsigned version) {
    context.ReadGuid(masterId.Ref());
    // A version 1 block holds only the master's GUID ahead of the base block, so such a timeline
    // simply follows its master.
    if (version >= 2) {
        mode.Load(context.ReadInt());
        settings.rangeA.minimum.Load(context.ReadUInt());
        settings.rangeA.maximum.Load(context.ReadUInt());
        settings.rangeB.minimum.Load(context.ReadUInt());
        settings.rangeB.maximum.Load(context.ReadUInt());
        SetAndNotify(settings.fadeIn, context.ReadUInt());
        SetAndNotify(settings.fadeOut, context.ReadUInt());
    } else {
        mode.Assign(0);
    }
    ReadBaseBlock(context);
}

void KZI_DependedTimeLine::FindMaster() {
    KZI_SmartTiming* timing = FindTimingMaster(masterId.Get());
    master_ = timing ? timing->WeakRef() : std::weak_ptr<const KZI_SmartTiming>();
    // Forgetting the old master's state means that a new master which is already on counts as just
    // having left off, and starts a cycle on the next update in mode 1.
    triggered_ = false;
    rememberedMasterState_ = kTimingOff;
}

// The current timeline is asked for on each call, so a switch of the master's kind is followed.
// The lock ends on return, so use the pointer at once and do not keep it.
const KZI_Timing* KZI_DependedTimeLine::MasterTimeline() const {
    const auto master = master_.lock();
    return master ? master->CurrentTimeline() : nullptr;
}

// Mode 0 needs no work here, as the getters ask the master directly. In mode 1, a trigger at t =
// 10 with no delay, 0.5 s fades and 1 s on sets the times 10, 10.5, 11.5 and 12.
float KZI_DependedTimeLine::Update(float t) {
    if (mode.Get() != 1) return t;
    last_ = t;
    const KZI_Timing* masterTimeline = MasterTimeline();
    if (!masterTimeline) return t;
    const int masterState = masterTimeline->GetState();
    if (!triggered_) {
        if (masterState != kTimingOff && rememberedMasterState_ == kTimingOff) {
            triggered_ = true;
            times_[0] = t + settings.rangeA.PickFraction();
            times_[1] = times_[0] + settings.fadeIn.Seconds();
            times_[2] = times_[1] + settings.rangeB.PickFraction();
            times_[3] = times_[2] + settings.fadeOut.Seconds();
        }
    } else if (t > times_[3]) {
        triggered_ = false;
    }
    // Recorded during a running cycle too, so a master that is still on when the cycle ends does
    // not start another; it has to go off first.
    rememberedMasterState_ = masterState;
    return t;
}

// Without a live master the value is 0 even in the middle of a triggered cycle. Testing from the
// latest time down keeps the divisions sound: a fade of no length has equal end times, so its
// branch is never reached.
float KZI_DependedTimeLine::GetValue() const {
    const KZI_Timing* masterTimeline = MasterTimeline();
    if (!masterTimeline) return 0.0f;
    if (mode.Get() == 0) {
        ChainStep step;
        return step.Allowed() ? masterTimeline->GetValue() : 0.0f;
    }
    const float n = last_;
    if (n > times_[3]) return 0.0f;
    if (n > times_[2]) return 1.0f - (n - times_[2]) / (times_[3] - times_[2]);
    if (n > times_[1]) return 1.0f;
    if (n > times_[0]) return (n - times_[0]) / (times_[1] - times_[0]);
    return 0.0f;
}

// Uses the same limits in the same order as GetValue, so state and value agree; change both
// together.
int KZI_DependedTimeLine::GetState() const {
    const KZI_Timing* masterTimeline = MasterTimeline();
    if (!masterTimeline) return kTimingOff;
    if (mode.Get() == 0) {
        ChainStep step;
        return step.Allowed() ? masterTimeline->GetState() : kTimingOff;
    }
    const float n = last_;
    if (n > times_[3]) return kTimingOff;
    if (n > times_[2]) return kTimingFadingOut;
    if (n > times_[1]) return kTimingOn;
    if (n > times_[0]) return kTimingFadingIn;
    return kTimingOff;
}
