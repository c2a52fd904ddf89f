/*
 * Keeps two OpenAL sources as one sound, placed on opposite sides of the listener so that balance
 * comes from their gains. Construction yields both sources or neither, and without them the
 * controls do nothing and the queries return a stopped state or offset 0.
 */
#include "platform/audio/al_sources.h"

#include <AL/al.h>
#include <AL/alext.h>

AlSourcePair::AlSourcePair(std::shared_ptr<AlDevice> device) : device_(std::move(device)) {
    if (!device_) return;
    // Clears an older error, so the check below speaks for alGenSources alone.
    alGetError();
    alGenSources(2, ids_);
    if (alGetError() != AL_NO_ERROR) {
        ids_[0] = ids_[1] = 0;
        return;
    }
    valid_ = true;
    for (int i = 0; i < 2; ++i) {
        alSourcei(ids_[i], AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(ids_[i], AL_POSITION, i == 0 ? -1.0f : 1.0f, 0.0f, 0.0f);
        alSourcef(ids_[i], AL_ROLLOFF_FACTOR, 0.0f);
    }
}

AlSourcePair::~AlSourcePair() {
    if (!valid_) return;
    // Stopped first, because OpenAL refuses to change the buffer of a playing or paused source.
    alSourceStopv(2, ids_);
    alSourcei(ids_[0], AL_BUFFER, 0);
    alSourcei(ids_[1], AL_BUFFER, 0);
    alDeleteSources(2, ids_);
}

void AlSourcePair::SetGains(float left, float right) {
    if (!valid_) return;
    alSourcef(ids_[0], AL_GAIN, left);
    alSourcef(ids_[1], AL_GAIN, right);
}

void AlSourcePair::SetLooping(bool looping) {
    if (!valid_) return;
    alSourcei(ids_[0], AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    alSourcei(ids_[1], AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
}

void AlSourcePair::Play() {
    if (valid_) alSourcePlayv(2, ids_);
}

void AlSourcePair::Pause() {
    if (valid_) alSourcePausev(2, ids_);
}

void AlSourcePair::Stop() {
    if (valid_) alSourceStopv(2, ids_);
}

int AlSourcePair::State() const {
    if (!valid_) return AL_STOPPED;
    // The mixer may be caught between the two sources: the pair plays while either does.
    ALint left = AL_STOPPED;
    ALint right = AL_STOPPED;
    alGetSourcei(ids_[0], AL_SOURCE_STATE, &left);
    alGetSourcei(ids_[1], AL_SOURCE_STATE, &right);
    // If the right source is not playing, the left one decides, so left playing with right stopped
    // still counts as playing.
    return right == AL_PLAYING ? AL_PLAYING : left;
}

long long AlSourcePair::SampleOffset() const {
    if (!valid_) return 0;
    ALint offset = 0;
    alGetSourcei(ids_[0], AL_SAMPLE_OFFSET, &offset);
    return offset;
}

void AlSourcePair::SetSampleOffset(long long frame) {
    if (!valid_) return;
    // Read before pausing, since afterwards the state would no longer tell whether to resume.
    const bool playing = State() == AL_PLAYING;
    if (playing) Pause();
    alSourcei(ids_[0], AL_SAMPLE_OFFSET, ALint(frame));
    alSourcei(ids_[1], AL_SAMPLE_OFFSET, ALint(frame));
    if (playing) Play();
}
