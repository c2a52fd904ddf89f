/*
 * Implements routines that each change one particle per Apply call, and the factories that attach
 * oscillations. Most work from p.age, which a life routine advances and which may count seconds or
 * distance; the noise keeps its own clock instead. Ramps and oscillations multiply a channel
 * factor rather than set it, so several can act on one channel.
 */
#include "particles/routines.h"

#include <algorithm>
#include <cmath>

#include "platform/win/crt_rand.h"

namespace {

// With n samples the last segment starts at index n - 2, so that entry is read; the size test also
// keeps the unsigned subtraction from wrapping.
float PathLength(const std::vector<PathSample>& samples) {
    return samples.size() < 2 ? 0.0f : samples[samples.size() - 2].cumulative;
}

}  // namespace

// The base lifetime of 0 is a filler: the inherited Apply asks the virtual LifeLimit, which
// follows the path's current length.
IPR_ConstPath::IPR_ConstPath(const UINTSclaleTo<float>* speed, const SplinePath* path)
    : IPR_ConstDistance(0.0f, speed), path(path) {}

float IPR_ConstPath::LifeLimit() const { return path ? path->TotalLength() : 0.0f; }

// The path must not be null here. With a minimum factor of 0.5 the speed factor lies between 1 and
// 1.5. The lifetime is measured once, at creation.
IPR_PathTracker::IPR_PathTracker(const SplinePath* path, const MediaParamTB<unsigned int>* width,
                                 const UINTSclaleTo<float>* rate, float minimumFactor)
    : IPR_ConstantAge(PathLength(path->Samples())),
      width(width),
      rate(rate),
      speedFactor(2.0f - (minimumFactor + RandomFraction() * (1.0f - minimumFactor))),
      cursor(&path->Samples()) {}

// The cursor's result decides whether the routine goes on, not a comparison of age with the limit.
// Age still gathers the distance, for routines that read it.
bool IPR_PathTracker::Apply(float dt, Particle& p) {
    const float d = speedFactor * dt * (rate ? rate->Result() : 0.0f);
    p.age += d;
    const float offset = p.multipliers[kChannelPathSide] * p.pathOffset * float(width ? width->Get() : 0u);
    return cursor.AdvanceOffset(d, offset, &p.position, &p.velocity);
}

bool IPR_PathPoint::Apply(float, Particle& p) {
    const float offset = p.multipliers[kChannelPathSide] * p.pathOffset * float(width ? width->Get() : 0u);
    // p.age is taken as a distance, so the life routine must count distance. The segment found is
    // stored for routines that look it up by index.
    const bool ok = cursor.SeekOffset(p.age, offset, &p.position, &p.velocity);
    p.segmentIndex = cursor.Segment();
    return ok;
}

bool IPR_IndexedPathPoint::Apply(float, Particle& p) {
    const float offset = p.multipliers[kChannelPathSide] * p.pathOffset * float(width ? width->Get() : 0u);
    return cursor.PointAtIndex(offset, p.segmentIndex, &p.position, &p.velocity);
}

bool IPR_Color::Apply(float, Particle& p) {
    if (!settings) return true;
    const std::vector<COLORREF>& list = settings->colors.Get();
    float f = f0;
    if (settings->randomFraction.Get() == 0) {
        const float limit = p.Life() ? p.Life()->LifeLimit() : 1.0f;
        // A zero limit at age 0 gives NaN, which the negated test below turns into 0.
        f = p.age / limit;
    }
    // A fraction past the ends (an unlimited or zero life) stays at the nearer end
    // colour rather than reading outside the list.
    if (!(f > 0.0f)) f = 0.0f;
    if (f > 1.0f) f = 1.0f;
    const int mode = settings->colorMode.Get();
    if (list.empty()) return true;
    if (mode == 0) {
        p.color = list[0];
    } else if (mode == 1) {
        if (list.size() < 2) return true;
        COLORREF c = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            // Floats let a channel fall as well as rise: 200 to 100 at f = 0.25 gives 175.
            const float c0 = float((list[0] >> shift) & 0xFF), c1 = float((list[1] >> shift) & 0xFF);
            c |= COLORREF(int(c0 + (c1 - c0) * f) & 0xFF) << shift;
        }
        p.color = c;
    } else {
        // Halves go to the even neighbour, as the processor rounds.
        const int i = RoundToInt(float(list.size() - 1) * f);
        // Four colours at f = 0.5 give 1.5, which rounds to index 2.
        p.color = list[size_t(std::clamp(i, 0, int(list.size()) - 1))];
    }
    return true;
}

bool IPR_Increment::Apply(float, Particle& p) {
    if (remaining > 0.0f && p.age > lastAge) {
        const float s = std::fabs(rate * (p.age - lastAge));
        const float step = std::min(remaining, s);
        if (float* target = p.Scalar(index)) *target += rate < 0.0f ? -step : step;
        // Subtracting the full s, not the clipped step, ends the routine: with 0.3 left and s =
        // 0.4, the value moves by 0.3 and remaining drops below 0.
        remaining -= s;
        lastAge = p.age;
    }
    return true;
}

bool IPR_IncrementM::Apply(float, Particle& p) {
    float level;
    if (p.age > endAge) {
        level = endLevel;
    } else {
        level = startLevel;
        // Equal start and end ages never reach this division, since an age past the start is then
        // also past the end.
        if (p.age > startAge) level += (endLevel - startLevel) * (p.age - startAge) / (endAge - startAge);
    }
    if (float* c = ChannelOf(p, index)) *c *= level;
    return true;
}

bool IPR_Harmonic::Apply(float, Particle& p) {
    if (float* c = ChannelOf(p, index)) *c *= std::cos(p.age * frequency + phase) * amplitude + offset;
    return true;
}

IPR_Perlin::IPR_Perlin(int channel, float frequency, float amplitude, float offset)
    : OscilationRoutine(channel, offset), params(new PerlinParams()) {
    const int r = crt_rand() % 32767;
    params->persistence = 0.5;
    params->frequency = frequency;
    params->amplitude = double(amplitude) * 0.5;
    params->octaves = 3;
    // r is at most 32766, so the square plus 2 still fits a 32-bit int.
    params->offset = r * r + 2;
}

bool IPR_Perlin::Apply(float dt, Particle& p) {
    t += dt;
    if (float* c = ChannelOf(p, index))
        *c *= float(PerlinNoise2D(*params, double(t), 0.0) * params->amplitude + double(offset));
    return true;
}

namespace {

void AddOscillation(const OscillationSettings& s, int channel, Particle& p, bool withOffset) {
    const float a = s.amplitude.Result(), f = s.frequency.Result();
    // With a = 0.3 the offset is 0.7, so a harmonic swings between 0.4 and 1 and never raises the
    // channel; without it the swing is -0.3 to 0.3.
    const float offset = withOffset ? 1.0f - a : 0.0f;
    InnerParticleRoutine* r = nullptr;
    switch (s.mode.Get()) {
        case 1:
            r = new IPR_Harmonic(channel, RandomFraction() * 2.0f * kMathPi, offset, f, a);
            break;
        case 2:
            // The constructor halves the amplitude, so 4a arrives in the noise parameters as 2a.
            r = new IPR_Perlin(channel, f, 4.0f * a, offset);
            break;
        default:
            return;
    }
    RoutineHandle handle(r);
    // A step of 0 applies the first factor without moving the noise's clock.
    handle->Apply(0.0f, p);
    p.AddRoutine(handle, false);
}

}  // namespace

void AddOscillationToParticle(const OscillationSettings& settings, int channel, Particle& p) {
    AddOscillation(settings, channel, p, true);
}

void AddOscillationToParticleNoOffset(const OscillationSettings& settings, int channel, Particle& p) {
    AddOscillation(settings, channel, p, false);
}
