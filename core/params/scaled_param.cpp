/*
 * Turns scaled settings into random draws, event counts and fade levels, and streams their raw
 * integers. Result() is a cached float that is recomputed when Set notifies the parameter, so the
 * scaled fields are read through Set and written from Get(). Both counters measure elapsed time
 * from last_, which moves only on a nonzero count.
 */
#include "core/params/scaled_param.h"

#include "core/stream/io_context.h"
#include "platform/win/crt_rand.h"

float KZI_JitterParam::Draw() const {
    // A raw jitter of 30 gives j = 0.7, so the value is multiplied by 0.7 to 1.0.
    const float j = jitter.Result();
    const float u = static_cast<float>(crt_rand()) / 32767.0f;
    return Result() * (j + (1.0f - j) * u);
}

int PerSecondCounter::Count(float now) {
    const int count = TruncateToInt32(Rate() * (now - last_));
    // Keeping last_ on a zero count lets short steps add up: at rate 10, 0.05 s gives 0, then 0.12
    // s gives 1.
    if (count != 0) last_ = now;
    return count;
}

int PerSecondCounterRnd::Count(float now) {
    // Doubling centres the draw on the plain count: 2 events give n = 4, a result of 0 to 4.
    const std::int64_t n = 2 * static_cast<std::int64_t>(TruncateToInt32(Rate() * (now - last_)));
    if (n == 0) return 0;
    last_ = now;
    // n is even, so n + 1 is never 0.
    return static_cast<int>(static_cast<std::int64_t>(crt_rand()) % (n + 1));
}

float FadeProfile::Level(float t) const {
    const float a = fadeInEnd.Result();
    const float b = fadeOutStart.Result();
    // For t in 0..1 neither division meets zero: t < a needs a > 0, t > b needs b < 1.
    if (t < a) {
        const float c = startLevel.Result();
        return c + (1.0f - c) * t / a;
    }
    if (t > b) {
        const float d = endLevel.Result();
        return d + (1.0f - d) * (1.0f - t) / (1.0f - b);
    }
    return 1.0f;
}

void FadeProfile::Assign(const FadeProfile& other) {
    fadeInEnd.Set(other.fadeInEnd.Get());
    fadeOutStart.Set(other.fadeOutStart.Get());
    startLevel.Set(other.startLevel.Get());
    endLevel.Set(other.endLevel.Get());
}

void ReadFadeProfile(IOF_ReadContext& context, FadeProfile& profile) {
    profile.fadeInEnd.Set(context.ReadUInt());
    profile.fadeOutStart.Set(context.ReadUInt());
    profile.startLevel.Set(context.ReadUInt());
    profile.endLevel.Set(context.ReadUInt());
}

void WriteFadeProfile(IOF_WriteContext& context, const FadeProfile& profile) {
    context.WriteUInt(profile.fadeInEnd.Get());
    context.WriteUInt(profile.fadeOutStart.Get());
    context.WriteUInt(profile.startLevel.Get());
    context.WriteUInt(profile.endLevel.Get());
}

void ReadOscillationSettings(IOF_ReadContext& context, OscillationSettings& settings) {
    settings.amplitude.Set(context.ReadUInt());
    settings.frequency.Set(context.ReadUInt());
    // Load notifies nobody, so the undo baseline of mode stays where it was.
    settings.mode.Load(context.ReadInt());
}

void WriteOscillationSettings(IOF_WriteContext& context, const OscillationSettings& settings) {
    context.WriteUInt(settings.amplitude.Get());
    context.WriteUInt(settings.frequency.Get());
    context.WriteInt(settings.mode.Get());
}

float RandomRange::PickFraction() const {
    const unsigned int lo = minimum.Get();
    const unsigned int hi = maximum.Get();
    unsigned int r = lo;
    if (lo < hi) {
        // 64-bit size: 0..0xFFFFFFFF spans 2^32 values.
        const std::uint64_t size = static_cast<std::uint64_t>(hi) - lo + 1;
        r = static_cast<unsigned int>(static_cast<std::uint64_t>(crt_rand()) % size + lo);
    }
    return static_cast<float>(r) * 0.01f;
}
