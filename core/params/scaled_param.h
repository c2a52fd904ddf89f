// Unsigned settings exposed through a scale: raw x scale + offset, kept current by
// an observer of the raw value itself. Durations, speeds with their clocks, jitter
// factors, emission counters, fade profiles, oscillations and random ranges.
#pragma once

#include <cstdint>

#include "core/params/media_controls.h"
#include "core/params/media_param.h"

class IOF_ReadContext;
class IOF_WriteContext;

// Float to a 32-bit integer, truncating, with the x86 answer (INT32_MIN) for values
// that do not fit, so huge or NaN inputs are defined here.
inline std::int32_t TruncateToInt32(float f) {
    if (f >= -2147483648.0f && f < 2147483648.0f) return static_cast<std::int32_t>(f);
    return INT32_MIN;
}

template <class T>
struct ScaledResult {
    static T From(float f) { return static_cast<T>(f); }
};
// The byte result is always an alpha: it saturates to 0..255 so that a transparency
// above 100 % stays fully transparent instead of wrapping round to nearly opaque.
template <>
struct ScaledResult<unsigned char> {
    static unsigned char From(float f) {
        if (!(f > 0.0f)) return 0;  // also NaN
        if (f >= 255.0f) return 255;
        return static_cast<unsigned char>(static_cast<int>(f));
    }
};

template <class T>
class UINTSclaleTo : public MediaParamT<unsigned int>, public MediaControlT<MediaParamT<unsigned int>> {
public:
    UINTSclaleTo() : MediaParamT<unsigned int>(0u) { Attach(this); }
    UINTSclaleTo(float scale, float offset, unsigned int rawDefault) : MediaParamT<unsigned int>(0u) {
        Attach(this);
        scale_ = scale;
        offset_ = offset;
        Recompute();
        if (rawDefault != 0) Set(rawDefault);
    }
    UINTSclaleTo(const UINTSclaleTo& o) : MediaParamT<unsigned int>(0u), scale_(o.scale_), offset_(o.offset_) {
        Attach(this);
        Ref() = o.Get();
        NotifyChanged(nullptr);
    }
    // Scale, offset and raw value copied, then notified: the result is recomputed and
    // this parameter's observers hear of it.
    UINTSclaleTo& operator=(const UINTSclaleTo& o) {
        if (this != &o) {
            scale_ = o.scale_;
            offset_ = o.offset_;
            Ref() = o.Get();
            NotifyChanged(nullptr);
        }
        return *this;
    }

    void OnChanged(MediaControl*) override {
        result_ = ScaledResult<T>::From(static_cast<float>(Get()) * scale_ + offset_);
    }

    // Changing scale or offset recomputes nothing; call Recompute afterwards.
    void SetScale(float scale) { scale_ = scale; }
    void SetOffset(float offset) { offset_ = offset; }
    void Recompute() { OnChanged(nullptr); }

    T Result() const { return result_; }
    float Scale() const { return scale_; }
    float Offset() const { return offset_; }

    using MediaParam::NotifyChanged;
    using MediaParam::RemoveControl;

private:
    T result_{};
    float scale_ = 1.0f;
    float offset_ = 0.0f;
};

// The same conversion under another name (one sprite class uses it).
template <class R>
class MediaFloat : public UINTSclaleTo<float> {
public:
    MediaFloat() = default;
    MediaFloat(float scale, float offset, unsigned int rawDefault) : UINTSclaleTo<float>(scale, offset, rawDefault) {}
};

// Hundredths of a second exposed in seconds.
class TimeParam : public UINTSclaleTo<float> {
public:
    TimeParam() : UINTSclaleTo<float>(0.01f, 0.0f, 0) {}
    explicit TimeParam(unsigned int hundredths) : UINTSclaleTo<float>(0.01f, 0.0f, hundredths) {}
    float Seconds() const { return Result(); }
};

// A speed factor with its own clock. Advance(t) is the time step every animated
// object uses: dt = t - last (0 when time went back), at most 0.2 s, times the factor.
class MediaSpeedParam : public UINTSclaleTo<float> {
public:
    static constexpr float kMaxStep = 0.2f;

    MediaSpeedParam() : UINTSclaleTo<float>(1.0f, 0.0f, 1) {}
    MediaSpeedParam(float scale, unsigned int rawDefault) : UINTSclaleTo<float>(scale, 0.0f, rawDefault) {}
    MediaSpeedParam(const MediaSpeedParam& o)
        : UINTSclaleTo<float>(o), step_(o.step_), total_(o.total_), last_(o.last_) {}
    MediaSpeedParam& operator=(const MediaSpeedParam& o) {
        UINTSclaleTo<float>::operator=(o);
        step_ = o.step_;
        total_ = o.total_;
        last_ = o.last_;
        return *this;
    }

    float Advance(float t) {
        if (t < last_) last_ = t;
        float step = t - last_;
        if (step > kMaxStep) step = kMaxStep;
        step_ = step * Result();
        last_ = t;
        total_ += step_;
        return t;
    }
    void ResetClock() {
        total_ = 0.0f;
        last_ = 0.0f;
    }

    float Factor() const { return Result(); }
    float Step() const { return step_; }
    float Total() const { return total_; }
    float LastTime() const { return last_; }

private:
    float step_ = 0.0f;   // scaled step of the last Advance
    float total_ = 0.0f;  // scaled time so far
    float last_ = 0.0f;   // last absolute time given
};

// 1 - p/100.
class KZI_JitterMediaPrm : public UINTSclaleTo<float> {
public:
    KZI_JitterMediaPrm() : UINTSclaleTo<float>(-0.01f, 1.0f, 0) {}
};

// A value with a jitter percentage; Draw() gives value x (j + (1 - j) u), u = rand/32767.
class KZI_JitterParam : public UINTSclaleTo<float> {
public:
    KZI_JitterParam() : UINTSclaleTo<float>(1.0f, 0.0f, 0), jitter(-0.01f, 1.0f, 0) {}
    float Draw() const;

    UINTSclaleTo<float> jitter;
};

// Events per second and the time of the last emission.
class PerSecondCounter : public UINTSclaleTo<float> {
public:
    PerSecondCounter() : UINTSclaleTo<float>(1.0f, 0.0f, 0) {}
    PerSecondCounter(const PerSecondCounter& o) : UINTSclaleTo<float>(o), last_(o.last_) {}

    // Integer part of rate x (now - last); the last time moves only when it is not 0.
    int Count(float now);

    float Rate() const { return Result(); }
    float LastTime() const { return last_; }
    void SetLastTime(float t) { last_ = t; }

protected:
    float last_ = 0.0f;
};

// Draws the count: n = 2 x integer part of rate x (now - last), count = rand() % (n + 1).
class PerSecondCounterRnd : public PerSecondCounter {
public:
    int Count(float now);
};

// Four fractions shaping a span: fade-in end, fade-out start, start level, end level.
class FadeProfile {
public:
    FadeProfile()
        : fadeInEnd(0.01f, 0.0f, 0), fadeOutStart(0.01f, 0.0f, 100), startLevel(0.01f, 0.0f, 0), endLevel(0.01f, 0.0f, 0) {}

    // The level at fraction t (0..1) of the span.
    float Level(float t) const;
    // Each raw value set from the other (notified only where it differs).
    void Assign(const FadeProfile& other);

    UINTSclaleTo<float> fadeInEnd;
    UINTSclaleTo<float> fadeOutStart;
    UINTSclaleTo<float> startLevel;
    UINTSclaleTo<float> endLevel;
};
void ReadFadeProfile(IOF_ReadContext& context, FadeProfile& profile);
void WriteFadeProfile(IOF_WriteContext& context, const FadeProfile& profile);

// Oscillation of a particle channel: mode 0 none, 1 harmonic, 2 noise.
class OscillationSettings {
public:
    OscillationSettings() : mode(0), frequency(0.1f, 0.0f, 50), amplitude(0.005f, 0.0f, 100) {}

    MediaParamT<int> mode;
    UINTSclaleTo<float> frequency;
    UINTSclaleTo<float> amplitude;
};
// Stored order: amplitude, frequency, mode.
void ReadOscillationSettings(IOF_ReadContext& context, OscillationSettings& settings);
void WriteOscillationSettings(IOF_WriteContext& context, const OscillationSettings& settings);

// A range in hundredths of a second; the owner sets the defaults.
class RandomRange {
public:
    RandomRange() : minimum(0u), maximum(0u) {}
    RandomRange(unsigned int min, unsigned int max) : minimum(min), maximum(max) {}

    // Seconds: (rand() % (max - min + 1) + min) / 100 when min < max (one draw),
    // else min / 100 (no draw).
    float PickFraction() const;

    MediaParamT<unsigned int> minimum;
    MediaParamT<unsigned int> maximum;
};
