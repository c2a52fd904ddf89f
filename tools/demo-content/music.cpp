/*
 * Builds a piece of stereo music in memory and encodes it as Ogg Vorbis. The synthesis makes
 * several passes over one interleaved buffer: a pad sets the samples, bells are added on top, an
 * echo feeds the sum back into itself, and a last pass fades and limits it. The order matters,
 * since the limiter has to see the level that the earlier layers and the echo add up to.
 */
#include "music.h"

#include <algorithm>
#include <cmath>

#include <sndfile.h>

namespace {

constexpr int kRate = 44100;
constexpr double kTwoPi = 6.283185307179586;

// Equal temperament from A = 440 Hz at note 69: twelve steps double the pitch, so 57 gives 220 Hz.
double NoteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// A minor - F - C - G, each held for one bar.
constexpr int kChords[4][4] = {{57, 60, 64, 69}, {53, 57, 60, 65}, {48, 52, 55, 60}, {55, 59, 62, 67}};
// Four bars make a round of 16 s, so a 32 s piece plays the chords twice.
constexpr double kBarSeconds = 4.0;

}  // namespace

std::vector<float> SynthesiseAmbientPiece(float seconds) {
    const size_t frames = size_t(seconds * kRate);
    std::vector<float> out(frames * 2, 0.0f);
    // Pad: detuned sine pairs with slow swells per bar.
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        const int bar = int(t / kBarSeconds) % 4;
        const double inBar = std::fmod(t, kBarSeconds) / kBarSeconds;
        // Runs from 0.2 at the bar lines to 1.0 in mid-bar, so the jump to the next chord falls
        // where the pad is quietest.
        const double swell = std::sin(inBar * 3.14159265) * 0.8 + 0.2;
        double l = 0, r = 0;
        for (int k = 0; k < 4; ++k) {
            const double f = NoteHz(kChords[bar][k]);
            // Left is 0.1 % flat and right 0.1 % sharp (219.78 and 220.22 Hz for A 220), which
            // makes the sound drift between the ears.
            l += std::sin(kTwoPi * f * 0.999 * t + k) * 0.05;
            r += std::sin(kTwoPi * f * 1.001 * t + 2 * k) * 0.05;
        }
        out[2 * i] = float(l * swell);
        out[2 * i + 1] = float(r * swell);
    }
    // Bells: an arpeggio over the chord, eight notes a bar, panned across.
    const double step = kBarSeconds / 8;
    for (double start = 0; start < seconds; start += step) {
        const int bar = int(start / kBarSeconds) % 4;
        const int n = int(std::fmod(start, kBarSeconds) / step);
        static constexpr int kPattern[8] = {0, 2, 1, 3, 2, 1, 3, 2};
        const double f = NoteHz(kChords[bar][kPattern[n]] + 12);
        const double pan = 0.5 + 0.35 * std::sin(start * 0.7);
        const size_t first = size_t(start * kRate);
        // A bell rings for 2.5 s while the next starts after 0.5 s, so they overlap and must be
        // added; the second test stops at the buffer's end.
        for (size_t j = 0; j < size_t(2.5 * kRate) && first + j < frames; ++j) {
            const double t = double(j) / kRate;
            // The fast-rising second factor starts the note from zero, which avoids a click.
            const double env = std::exp(-t * 2.2) * (1 - std::exp(-t * 200));
            const double v = (std::sin(kTwoPi * f * t) + 0.3 * std::sin(kTwoPi * f * 2.76 * t)) * env * 0.12;
            out[2 * (first + j)] += float(v * (1 - pan));
            out[2 * (first + j) + 1] += float(v * pan);
        }
    }
    // A feedback echo gives the bells some room.
    const size_t delay = size_t(0.37 * kRate) * 2;
    // The index shift takes the echo from the opposite channel, so repeats swap sides. Running
    // forwards reads samples that already hold echo, giving 0.35, then 0.1225 and so on. The delay
    // must stay even, or left and right would get mixed up.
    for (size_t i = delay; i < out.size(); ++i) out[i] += out[i - delay + ((i & 1) ? -1 : 1)] * 0.35f;
    // Fade in and out so the playlist loops softly.
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        // Two seconds in and three out: in a 32 s piece the gain is 0.5 at 1 s and again at 30.5
        // s. The tanh below keeps samples within -1..1.
        const double g = std::min({1.0, t / 2.0, (double(seconds) - t) / 3.0});
        out[2 * i] = float(std::tanh(out[2 * i] * g));
        out[2 * i + 1] = float(std::tanh(out[2 * i + 1] * g));
    }
    return out;
}

bool WriteOgg(const std::string& path, const std::vector<float>& stereo, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    double quality = 0.4;
    // The quality has to be set before the first samples are written.
    sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof(quality));
    const sf_count_t frames = sf_count_t(stereo.size() / 2);
    const bool ok = sf_writef_float(file, stereo.data(), frames) == frames;
    // Closing comes first in the expression so that the file is released after a short write too.
    return sf_close(file) == 0 && ok;
}
