/*
 * Runs an item's clock and picks the timeline that can scale it. The kind, held as the object's
 * own integer value, selects one of several timelines; NotifyChanged makes the selected one
 * current, creating it on first use and caching it by kind, and Tick then advances it and the
 * local time. Timing is stored either as a block of its own or, in older items, as a
 * QS_TimeLineControl record that ApplyLegacyRecord turns into a timeline. Code that changes the
 * kind must do so before calling NotifyChanged or SetTimeLine, as both look the kind up.
 */
#include "core/timing/smart_timing.h"

#include "core/stream/io_context.h"

namespace {

// Indexed by kind, so the order has to follow the kind constants, and each name must be the one
// its class is registered under.
const char* const kTimeLineClassNames[kTimelineKindCount] = {
    "KZI_ContinuesTimeLine",
    "KZI_RandomTimeLine",
    "KZI_ManualTimeLine",
    "KZI_DependedTimeLine",
};

// A kind read from the stream can be anything; only 0..3 index the tables.
bool IsValidKind(int kind) { return kind >= 0 && kind < kTimelineKindCount; }

void SetAndNotify(TimeParam& p, UINT raw) {
    // The value is stored first, so whatever NotifyChanged triggers already sees it.
    p.Set(raw);
    p.NotifyChanged(nullptr);
}

// Hands the caller a new timeline to own, or null for a kind outside the four.
KZI_Timing* NewTimeLineOfKind(int kind) {
    switch (kind) {
        case kTimelineContinuous: return new KZI_ContinuesTimeLine;
        case kTimelineRandom: return new KZI_RandomTimeLine;
        case kTimelineManual: return new KZI_ManualTimeLine;
        case kTimelineDepended: return new KZI_DependedTimeLine;
        default: return nullptr;
    }
}

}  // namespace

const char* TimeLineClassNameForKind(int kind) { return IsValidKind(kind) ? kTimeLineClassNames[kind] : nullptr; }

void ReadManualIntervals(IOF_ReadContext& context, ManualIntervalSet& intervals) {
    // Each interval is four 4-byte floats, hence 16. Intervals are added to those already in the
    // set.
    context.ReadCounted(16, [&] {
        ManualInterval iv;
        iv.start = context.ReadFloat();
        iv.end = context.ReadFloat();
        iv.fadeInEnd = context.ReadFloat();
        iv.fadeOutStart = context.ReadFloat();
        intervals.insert(iv);  // an overlapping interval is dropped
    });
}

void WriteManualIntervals(IOF_WriteContext& context, const ManualIntervalSet& intervals) {
    context.WriteDword(static_cast<DWORD>(intervals.size()));
    // The field order is the one ReadManualIntervals expects: both outer edges first, then the two
    // fade points.
    for (const ManualInterval& iv : intervals) {
        context.WriteFloat(iv.start);
        context.WriteFloat(iv.end);
        context.WriteFloat(iv.fadeInEnd);
        context.WriteFloat(iv.fadeOutStart);
    }
}

// ---- KZI_SmartTiming

KZI_SmartTiming::KZI_SmartTiming()
    : MediaParamT<int>(kTimelineContinuous),
      timeMode(0),
      lifetime_(this, [](const KZI_SmartTiming*) {}) {
    timeMode.Assign(0);
    // Creates the timeline for the initial continuous kind, so a new object has one before its
    // first Tick. In a constructor this call runs this class's version, even when a derived object
    // is being built.
    NotifyChanged(nullptr);
}

KZI_SmartTiming::KZI_SmartTiming(const KZI_SmartTiming& o)
    : QS_IOF_Item(),
      MediaParamT<int>(o),
      current_(o.current_),
      flags(o.flags),
      lastTickTime(o.lastTickTime),
      localTime(o.localTime),
      timeMode(o.timeMode),
      defaultFadeIn(o.defaultFadeIn),
      defaultOn(o.defaultOn),
      defaultFadeOut(o.defaultFadeOut),
      lifetime_(this, [](const KZI_SmartTiming*) {}) {
    for (int i = 0; i < kTimelineKindCount; ++i) cache_[i] = o.cache_[i];
}

KZI_SmartTiming::~KZI_SmartTiming() {
    // Reset while the timelines still exist. The empty deleter given in the constructors means
    // that this deletes nothing.
    lifetime_.reset();
    for (auto& cached : cache_) cached.Release();
    current_.Release();
}

KZI_Timing* KZI_SmartTiming::CachedTimeline(int kind) const {
    // Only looks the timeline up: a kind not used so far gives null, and nothing is created.
    return IsValidKind(kind) ? cache_[kind].get() : nullptr;
}

void KZI_SmartTiming::NotifyChanged(MediaControl* source) {
    const int kind = Get();
    if (IsValidKind(kind)) {
        // Switching from continuous to random and back finds the first continuous timeline again,
        // with the settings it had. A kind out of range skips all this and leaves the current
        // timeline in place.
        current_ = cache_[kind];
        if (!current_) {
            KZI_Timing* created = CreateTimeLineByName(W(kTimeLineClassNames[kind]));
            if (!created) created = NewTimeLineOfKind(kind);  // a block made before the registrars ran
            QS_SafePtr<KZI_Timing> handle(created);
            current_ = handle;
            cache_[kind] = handle;
            // Defaults go only to a timeline just created; one taken from the cache keeps its own
            // durations.
            if (created) created->ApplyDefaultDurations(*this);
        }
    }
    // The base is told last, so anything it notifies finds the new timeline already current.
    MediaParamT<int>::NotifyChanged(source);
}

void KZI_SmartTiming::SetTimeLine(KZI_Timing* timeline) {
    current_ = QS_SafePtr<KZI_Timing>(timeline);
    // The timeline is cached under the kind held now, so the kind has to be set before this call.
    const int kind = Get();
    if (IsValidKind(kind)) cache_[kind] = current_;
}

float KZI_SmartTiming::Tick(float t) {
    // With the last tick at 100, t = 110 and a timeline value of 0.5, scaled mode adds 5 to the
    // local time instead of 10. lastTickTime takes the unscaled t, so scaling does not build up in
    // later differences.
    float dt = t - lastTickTime;
    lastTickTime = t;
    if (KZI_Timing* timeline = current_.get()) {
        // Updated before GetValue is asked, so the scale belongs to time t. The update happens
        // even when no scaling applies.
        timeline->Update(t);
        if (!(flags & kFlagNoTimeScale) && timeMode.Get() == kTimeModeScaled) dt *= timeline->GetValue();
    }
    localTime += dt;
    return localTime;
}

void KZI_SmartTiming::Write(IOF_WriteContext& context) {
    // Read does not take this header; its caller has to consume it and pass the version on.
    context.WriteBlockHeader("KZI_SmartTiming", 1);
    context.WriteInt(Get());
    context.WriteInt(timeMode.Get());
    context.WriteDword(flags);
    if (KZI_Timing* timeline = current_.get()) {
        timeline->Write(context);
    } else {
        KZI_ContinuesTimeLine fallback;  // keeps the block readable
        fallback.Write(context);
    }
}

void KZI_SmartTiming::Read(IOF_ReadContext& context, unsigned) {
    Ref() = context.ReadInt();
    timeMode.Load(context.ReadInt());
    flags = context.ReadDword();
    // This call takes the timeline's own block header and throws for an unregistered class; by
    // then the kind, mode and flags have already been replaced.
    if (KZI_Timing* timeline = context.ReadPolymorphicObject<KZI_Timing>()) {
        current_ = QS_SafePtr<KZI_Timing>(timeline);
        timeline->Reset();
    }
}

void KZI_SmartTiming::ReadLegacyTiming(IOF_ReadContext& context, unsigned itemVersion) {
    // Items below version 2 hold no timing record, so nothing is read and the item gets the
    // continuous timeline.
    if (itemVersion < 2) {
        Ref() = kTimelineContinuous;
        NotifyChanged(nullptr);
        return;
    }
    QS_TimeLineControl record;
    // The record carries a version separate from the item's, and that one decides whether a period
    // follows.
    const DWORD recordVersion = context.ReadBlockHeader();
    record.Read(context, recordVersion);
    ApplyLegacyRecord(record);
}

void KZI_SmartTiming::ApplyLegacyRecord(const QS_TimeLineControl& record) {
    // Set ahead of the switch because SetTimeLine caches each new timeline under this kind.
    Ref() = record.mode.Get();
    switch (record.mode.Get()) {
        case kTimelineContinuous:
            SetTimeLine(new KZI_ContinuesTimeLine);
            break;
        case kTimelineRandom: {
            auto* random = new KZI_RandomTimeLine;
            SetTimeLine(random);
            // The record's off times become range A and its on times range B, so an offMin of 100
            // ends up as rangeA.minimum.
            random->settings.rangeA.minimum.Assign(record.offMin.Get());
            random->settings.rangeA.maximum.Assign(record.offMax.Get());
            random->settings.rangeB.minimum.Assign(record.onMin.Get());
            random->settings.rangeB.maximum.Assign(record.onMax.Get());
            random->settings.fadeIn = record.fadeIn;
            random->settings.fadeOut = record.fadeOut;
            break;
        }
        case kTimelineManual: {
            auto* manual = new KZI_ManualTimeLine;
            SetTimeLine(manual);
            // The pointer is still usable after SetTimeLine, since current_ now holds the
            // timeline.
            manual->intervals = record.intervals;
            manual->period = record.period;
            break;
        }
        default:
            break;  // no timeline of that kind: the current one stays
    }
    timeMode.Assign(record.timeMode.Get());
}

// ---- QS_TimeLineControl

QS_TimeLineControl::QS_TimeLineControl()
    : mode(0), timeMode(0), offMin(100u), offMax(100u), onMin(100u), onMax(100u), fadeIn(50), fadeOut(50), period(1000) {}

void QS_TimeLineControl::Write(IOF_WriteContext& context) {
    // Version 2 is the form with the period at the end; adding or moving a field calls for a new
    // version and a matching branch in Read.
    context.WriteBlockHeader("QS_TimeLineControl", 2);
    context.WriteInt(mode.Get());
    context.WriteInt(timeMode.Get());
    context.WriteUInt(offMin.Get());
    context.WriteUInt(offMax.Get());
    context.WriteUInt(onMin.Get());
    context.WriteUInt(onMax.Get());
    context.WriteUInt(fadeIn.Get());
    context.WriteUInt(fadeOut.Get());
    WriteManualIntervals(context, intervals);
    context.WriteUInt(period.Get());
}

void QS_TimeLineControl::Read(IOF_ReadContext& context, unsigned version) {
    mode.Load(context.ReadInt());
    timeMode.Load(context.ReadInt());
    offMin.Load(context.ReadUInt());
    offMax.Load(context.ReadUInt());
    onMin.Load(context.ReadUInt());
    onMax.Load(context.ReadUInt());
    SetAndNotify(fadeIn, context.ReadUInt());
    SetAndNotify(fadeOut, context.ReadUInt());
    ReadManualIntervals(context, intervals);
    // A version 1 record ends after the intervals; a freshly built one then keeps the
    // constructor's period of 1000. Reading on would take bytes of whatever follows.
    if (version >= 2) SetAndNotify(period, context.ReadUInt());
}
