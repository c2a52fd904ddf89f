// A sound played as two mono sources, one hard left and one hard right, each
// with its own gain and started together: the way to get DirectSound's pan
// law, which attenuates each channel on its own, out of OpenAL's panning.
#pragma once

#include <memory>

#include "platform/audio/al_device.h"

class AlSourcePair {
public:
    explicit AlSourcePair(std::shared_ptr<AlDevice> device);
    ~AlSourcePair();
    AlSourcePair(const AlSourcePair&) = delete;
    AlSourcePair& operator=(const AlSourcePair&) = delete;

    // False when OpenAL had no sources left.
    bool Valid() const { return valid_; }
    unsigned Left() const { return ids_[0]; }
    unsigned Right() const { return ids_[1]; }
    const unsigned* Ids() const { return ids_; }

    void SetGains(float left, float right);
    void SetLooping(bool looping);
    // Both sources, in one call each so they stay sample-aligned.
    void Play();
    void Pause();
    void Stop();
    // AL_INITIAL, AL_PLAYING, AL_PAUSED or AL_STOPPED of the pair (playing while either plays).
    int State() const;
    // Frame offset of the play position within the current buffer (left source).
    long long SampleOffset() const;
    // Sets both sources' frame offset; a playing pair is paused around the
    // change so both move in the same mixing step.
    void SetSampleOffset(long long frame);

private:
    std::shared_ptr<AlDevice> device_;
    unsigned ids_[2] = {0, 0};
    bool valid_ = false;
};
