// The timing block of every scene item: which kind of timeline drives it, the
// current timeline and one cached timeline per kind, the time mode and flags, and
// the two times of the item's per-frame tick. Plus the legacy timing record that
// scene-item blocks of versions 2 and 3 carry.
#pragma once

#include <memory>

#include "core/params/media_param.h"
#include "core/params/safe_ptr.h"
#include "core/timing/timing.h"

enum TimelineKind : int {
    kTimelineContinuous = 0,
    kTimelineRandom = 1,
    kTimelineManual = 2,
    kTimelineDepended = 3,
    kTimelineKindCount = 4,
};

// The class name of each timeline kind; null outside 0..3.
const char* TimeLineClassNameForKind(int kind);

class QS_TimeLineControl;

// The kind is the value of the MediaParamT<int> base; a notified change of it
// switches the current timeline to the kind's cached one (created when absent).
class KZI_SmartTiming : public QS_IOF_Item, public MediaParamT<int> {
public:
    static constexpr DWORD kFlagNoTimeScale = 0x20;  // time mode 2 does not scale the local time
    static constexpr int kTimeModeScaled = 2;

    KZI_SmartTiming();
    // Shares the current and cached timelines with the source (a settings object and
    // its clone drive one timeline).
    KZI_SmartTiming(const KZI_SmartTiming& o);
    KZI_SmartTiming& operator=(const KZI_SmartTiming&) = delete;
    ~KZI_SmartTiming() override;

    void Write(IOF_WriteContext& context) override;
    // The block after its class name and version word.
    void Read(IOF_ReadContext& context, unsigned version);
    // The timing of a scene-item block older than version 4: versions below 2 are
    // continuous, versions 2 and 3 carry a QS_TimeLineControl record here.
    void ReadLegacyTiming(IOF_ReadContext& context, unsigned itemVersion);
    void ApplyLegacyRecord(const QS_TimeLineControl& record);

    void NotifyChanged(MediaControl* source) override;

    // Makes the timeline current and the cached one of the current kind (taking ownership).
    void SetTimeLine(KZI_Timing* timeline);

    int Kind() const { return Get(); }
    KZI_Timing* CurrentTimeline() const { return current_.get(); }
    KZI_Timing* CachedTimeline(int kind) const;
    const QS_SafePtr<KZI_Timing>& CurrentHandle() const { return current_; }

    // The item's per-frame step: dt = t - last tick, the current timeline advanced to t,
    // dt scaled by its value in time mode 2 unless kFlagNoTimeScale is set; returns the
    // new local time.
    float Tick(float t);
    // Asks the cache for the current timeline ahead of a Tick; a loop over many items
    // calls it a few items early.
    void PrefetchTimeline() const {
        // A tick reads the object's head, the speed clock at its end, then the state,
        // the value and the phase fields behind it: about the first 150 bytes.
        const char* p = reinterpret_cast<const char*>(current_.get());
        __builtin_prefetch(p);
        __builtin_prefetch(p + 64);
        __builtin_prefetch(p + 128);
    }
    // A weak reference that expires when this block is destroyed.
    std::weak_ptr<const KZI_SmartTiming> WeakRef() const { return lifetime_; }

private:
    QS_SafePtr<KZI_Timing> current_;

public:
    // What the per-frame tick reads comes first.
    DWORD flags = 0;
    float lastTickTime = 0.0f;
    float localTime = 0.0f;
    MediaParamT<int> timeMode;
    float defaultFadeIn = 0.5f;
    float defaultOn = 1.0f;
    float defaultFadeOut = 0.5f;

private:
    QS_SafePtr<KZI_Timing> cache_[kTimelineKindCount];
    std::shared_ptr<const KZI_SmartTiming> lifetime_;
};

// The legacy timing record: read from old data only.
class QS_TimeLineControl : public QS_IOF_Item {
public:
    QS_TimeLineControl();

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);

    MediaParamT<int> mode;  // 0 continuous, 1 random, 2 manual
    MediaParamT<int> timeMode;
    MediaParamT<unsigned int> offMin, offMax, onMin, onMax;
    TimeParam fadeIn, fadeOut;
    ManualIntervalSet intervals;
    TimeParam period;
};

// Reads intervals as a count and records, inserting them into the ordered set.
void ReadManualIntervals(IOF_ReadContext& context, ManualIntervalSet& intervals);
void WriteManualIntervals(IOF_WriteContext& context, const ManualIntervalSet& intervals);
