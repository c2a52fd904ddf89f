// Timelines: the passing of time turned into a state (on, off, fading in, fading
// out) and a value 0..1. Stored polymorphically, created by class name through
// GetClassRegistry<KZI_Timing>().
#pragma once

#include <memory>
#include <set>

#include "core/params/compound_param.h"
#include "core/params/media_controls.h"
#include "core/params/scaled_param.h"
#include "core/stream/class_registry.h"
#include "platform/win/guid.h"

class KZI_SmartTiming;
class IOF_ReadContext;
class IOF_WriteContext;

enum TimingState : int {
    kTimingOn = 0,
    kTimingOff = 1,
    kTimingFadingIn = 2,
    kTimingFadingOut = 3,
};

class KZI_Timing : public QS_IOF_Item {
public:
    KZI_Timing() = default;
    KZI_Timing(const KZI_Timing&) = delete;
    KZI_Timing& operator=(const KZI_Timing&) = delete;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);

    virtual void ResolveReferences() {}
    // Advances the speed clock; returns t.
    virtual float Update(float t);
    virtual void Reset();
    virtual float GetValue() const { return value_; }
    virtual float GetPhaseProgress() const { return 0.0f; }
    virtual float GetCycleLength() const { return 0.0f; }
    virtual int GetState() const { return state_; }
    virtual void ReservedTimingHook(int, int) {}
    virtual void SetPeriod(unsigned int) {}
    virtual void ApplyDefaultDurations(const KZI_SmartTiming&) {}

    const MediaSpeedParam& Speed() const { return speed_; }

protected:
    // The base block that ends every timeline's block: name (ignored), version, no fields.
    void ReadBaseBlock(IOF_ReadContext& context);

    // The speed first: its clock, at its end, then shares cache lines with the state,
    // the value and the derived classes' own phase fields.
    MediaSpeedParam speed_;  // never stored; stays 1.0
    int state_ = kTimingOn;
    float value_ = 1.0f;
};

// Always on, value 1.
class KZI_ContinuesTimeLine : public KZI_Timing {
public:
    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
};

// Off time (range A), on time (range B) and the two fades, in hundredths of a second.
struct RandomTimeSettings {
    RandomTimeSettings() : rangeA(100, 100), rangeB(100, 100), fadeIn(50), fadeOut(50) {}

    RandomRange rangeA;
    RandomRange rangeB;
    TimeParam fadeIn;
    TimeParam fadeOut;
};

class KZI_RandomTimeLine : public KZI_Timing {
public:
    KZI_RandomTimeLine() { Reset(); }

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);

    float Update(float t) override;
    void Reset() override;
    float GetPhaseProgress() const override;
    float GetCycleLength() const override;
    void ApplyDefaultDurations(const KZI_SmartTiming& timing) override;

    float PhaseEnd() const { return phaseEnd_; }
    float OnDuration() const { return onDuration_; }

private:
    float phaseEnd_ = 0.0f;    // in the clock's total time
    float rate_ = 0.0f;        // 1 / fade duration; 0 outside fades
    float onDuration_ = 0.0f;  // seconds

public:
    RandomTimeSettings settings;
};

// One hand-placed interval, seconds within the period.
struct ManualInterval {
    float start = 0, end = 0, fadeInEnd = 0, fadeOutStart = 0;
};
// One interval comes before another when it ends before the other starts; intervals
// that overlap or touch compare equal, so the set keeps the first of them.
struct ManualIntervalOrder {
    bool operator()(const ManualInterval& a, const ManualInterval& b) const { return a.end < b.start; }
};
using ManualIntervalSet = std::set<ManualInterval, ManualIntervalOrder>;

class KZI_ManualTimeLine : public KZI_Timing {
public:
    // An interval that begins this close ahead of the position is already current.
    static constexpr float kLookAhead = 3.0f;

    KZI_ManualTimeLine();

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);

    float Update(float t) override;
    void Reset() override;
    float GetCycleLength() const override { return length_; }
    void SetPeriod(unsigned int hundredths) override { period.Set(hundredths); }

    float Position() const { return position_; }

private:
    void Evaluate();

    float length_ = 0.0f;
    float position_ = 0.0f;

public:
    TimeParam period;
    ManualIntervalSet intervals;
};

// Follows the timeline of another item (mode 0), or runs a fade-in / on / fade-out
// cycle each time the other item's timeline leaves the off state (mode 1).
class KZI_DependedTimeLine : public KZI_Timing {
public:
    // Following masters that follow masters: a chain longer than this (a loop in the
    // scene's references, or a hostile one) ends as "no master" instead of in a stack overflow.
    static constexpr int kMaxMasterChain = 64;

    KZI_DependedTimeLine();

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);

    void ResolveReferences() override { FindMaster(); }
    float Update(float t) override;
    float GetValue() const override;
    int GetState() const override;

    // Looks the master identity up through the installed lookup (timing_master.h);
    // clears the trigger.
    void FindMaster();
    bool HasMaster() const { return !master_.expired(); }

    MediaParamT<GUID> masterId;
    MediaParamT<int> mode;  // 0 follow the master, 1 triggered copy
    RandomTimeSettings settings;

    float TriggerTime(int i) const { return times_[i]; }
    bool Triggered() const { return triggered_; }

private:
    // The master's current timeline, or null when there is no live master.
    const KZI_Timing* MasterTimeline() const;

    bool triggered_ = false;
    float times_[4] = {0, 0, 0, 0};  // t0 start, t1 fade-in end, t2 on end, t3 fade-out end
    float last_ = 0.0f;
    // Weak: the master belongs to another item and may go first.
    std::weak_ptr<const KZI_SmartTiming> master_;
    int rememberedMasterState_ = kTimingOff;
    SmartCalbackCtrl<KZI_DependedTimeLine> masterIdCtrl_;
};
