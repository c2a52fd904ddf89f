/*
 * Provides DirectSound's device and buffers on top of OpenAL. A secondary buffer keeps its samples
 * in memory: Lock hands out pointers into them, and Unlock uploads the result to a pair of mono
 * sources. Volume and pan become one gain per side, multiplied by the primary buffer's volume,
 * which reaches the secondary buffers through the shared mix. A one-shot sound ends inside OpenAL
 * without notice, so the recorded play state has to be synchronised before it is relied on.
 */
#include "platform/audio/direct_sound.h"

#include <AL/al.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/sound_buffer.h"

// Millibels are hundredths of a decibel, hence the division by 2000 for an amplitude: -2000 gives
// 0.1 and -600 about 0.5. The minimum is made true silence, and values above 0 do not amplify.
float MillibelsToGain(LONG millibels) {
    if (millibels <= DSBVOLUME_MIN) return 0.0f;
    if (millibels >= 0) return 1.0f;
    return float(std::pow(10.0, double(millibels) / 2000.0));
}

// With volume -500 and pan 1000 the left side gets -1500 (gain about 0.18) and the right keeps
// -500 (about 0.56). A sum below the minimum simply becomes silent.
ChannelGains VolumePanGains(LONG volume, LONG pan) {
    // Each channel is attenuated on its own: the near one by the volume, the
    // far one by the volume and the pan.
    const LONG left = volume - std::max<LONG>(pan, 0);
    const LONG right = volume + std::min<LONG>(pan, 0);
    return {MillibelsToGain(left), MillibelsToGain(right)};
}

HRESULT DirectSoundCreate8(const GUID* device, IDirectSound8** out, IUnknown* outer) {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (outer) return DSERR_NOAGGREGATION;
    if (device && !device->IsNull()) return DSERR_NODRIVER;   // only the default output exists here
    auto al = AlDevice::Acquire();
    // Without an output the caller gets an error and a null pointer, so no device object exists
    // without an AlDevice behind it.
    if (!al) return DSERR_NODRIVER;
    *out = new SoundDevice(std::move(al));
    return DS_OK;
}

namespace {

// The block size must agree with channels and sample width, 4 for 16-bit stereo, because Upload
// steps through the data by it.
bool IsSupportedFormat(const WAVEFORMATEX& f) {
    return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
           (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) &&
           f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 && f.nSamplesPerSec >= DSBFREQUENCY_MIN &&
           f.nSamplesPerSec <= DSBFREQUENCY_MAX;
}

// Shared by both buffer classes. The cast to the interface comes before the conversion to void*,
// so the caller gets the address of that interface and not of the whole object.
template <class Self>
HRESULT QueryBuffer(Self* self, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IDirectSoundBuffer8 || iid == IID_IDirectSoundBuffer) {
        self->AddRef();
        *out = static_cast<IDirectSoundBuffer8*>(self);
        return S_OK;
    }
    return E_NOINTERFACE;
}

}  // namespace

// ---------------------------------------------------------------- device

HRESULT SoundDevice::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IDirectSound8) return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IDirectSound8*>(this);
    return S_OK;
}

HRESULT SoundDevice::SetCooperativeLevel(HWND, DWORD level) {
    if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
    level_ = level;
    return DS_OK;
}

HRESULT SoundDevice::CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, IUnknown* outer) {
    if (!buffer) return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (!desc || (desc->dwSize != DSBUFFERDESC_SIZE && desc->dwSize != sizeof(DSBUFFERDESC)))
        return DSERR_INVALIDPARAM;
    if (outer) return DSERR_NOAGGREGATION;
    // Level 0 means SetCooperativeLevel has not succeeded yet; it has to be called before a buffer
    // is created.
    if (level_ == 0) return DSERR_PRIOLEVELNEEDED;

    if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
        // The primary buffer stands for the device's mix, so a size or format from the caller is
        // refused.
        if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
        // One primary buffer per device: a second request shares it.
        if (primary_) {
            // Each holder releases its own reference, so sharing has to add one.
            primary_->AddRef();
        } else {
            primary_ = new PrimarySoundBuffer(this, desc->dwFlags);
        }
        *buffer = primary_;
        return DS_OK;
    }

    if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX || !desc->lpwfxFormat)
        return DSERR_INVALIDPARAM;
    if (!IsSupportedFormat(*desc->lpwfxFormat)) return DSERR_BADFORMAT;
    auto* made = new SecondarySoundBuffer(device_, mix_, desc->dwFlags, *desc->lpwfxFormat, desc->dwBufferBytes);
    // A constructor cannot return an error, so a shortage of OpenAL sources or buffers shows up
    // here; releasing the object also takes it off the mix list.
    if (!made->Valid()) {
        made->Release();
        return DSERR_ALLOCATED;
    }
    *buffer = made;
    return DS_OK;
}

// The volume is stored first because ApplyGains reads it from the mix. Sounds already playing
// change at once.
void SoundDevice::SetPrimaryVolume(LONG volume) {
    mix_->primaryVolume = volume;
    for (SecondarySoundBuffer* buffer : mix_->buffers) buffer->ApplyGains();
}

// ---------------------------------------------------------------- primary buffer

PrimarySoundBuffer::PrimarySoundBuffer(SoundDevice* device, DWORD flags)
    : deviceRef_(device), device_(device), flags_(flags) {}

// The device keeps a pointer for sharing, so it must learn that this object is going.
PrimarySoundBuffer::~PrimarySoundBuffer() { device_->PrimaryGone(); }

HRESULT PrimarySoundBuffer::QueryInterface(REFIID iid, void** out) { return QueryBuffer(this, iid, out); }

// Play accepts the primary buffer just with the looping flag, so playing implies looping here.
HRESULT PrimarySoundBuffer::GetStatus(DWORD* status) {
    if (!status) return DSERR_INVALIDPARAM;
    *status = playing_ ? (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING) : 0;
    return DS_OK;
}

HRESULT PrimarySoundBuffer::GetCurrentPosition(DWORD* play, DWORD* write) {
    if (play) *play = 0;
    if (write) *write = 0;
    return DS_OK;
}

HRESULT PrimarySoundBuffer::GetVolume(LONG* volume) {
    if (!volume) return DSERR_INVALIDPARAM;
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    *volume = volume_;
    return DS_OK;
}

HRESULT PrimarySoundBuffer::GetPan(LONG* pan) {
    if (!pan) return DSERR_INVALIDPARAM;
    if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    *pan = pan_;
    return DS_OK;
}

// Describes the mix as 16-bit stereo at the output's rate: 44100 frames of 4 bytes make 176400
// bytes per second.
HRESULT PrimarySoundBuffer::GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) {
    WAVEFORMATEX f;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.wBitsPerSample = 16;
    f.nBlockAlign = 4;
    f.nSamplesPerSec = DWORD(device_->OutputRate());
    f.nAvgBytesPerSec = f.nSamplesPerSec * 4;
    if (written) *written = sizeof f;
    // A null format with a size pointer is a valid question for the size needed.
    if (!format) return written ? DS_OK : DSERR_INVALIDPARAM;
    // Copies no more than the caller has room for, so a smaller structure gets the leading fields.
    std::memcpy(format, &f, std::min<DWORD>(size, sizeof f));
    return DS_OK;
}

// The mix is not open to writing at the normal cooperative level.
HRESULT PrimarySoundBuffer::Lock(DWORD, DWORD, void**, DWORD*, void**, DWORD*, DWORD) { return DSERR_PRIOLEVELNEEDED; }
HRESULT PrimarySoundBuffer::Unlock(void*, DWORD, void*, DWORD) { return DSERR_INVALIDCALL; }
HRESULT PrimarySoundBuffer::SetCurrentPosition(DWORD) { return DSERR_INVALIDCALL; }

// Records the state for GetStatus; secondary buffers sound whether or not this was called.
HRESULT PrimarySoundBuffer::Play(DWORD, DWORD, DWORD flags) {
    if (!(flags & DSBPLAY_LOOPING)) return DSERR_INVALIDPARAM;
    playing_ = true;
    return DS_OK;
}

HRESULT PrimarySoundBuffer::Stop() {
    playing_ = false;
    return DS_OK;
}

HRESULT PrimarySoundBuffer::SetVolume(LONG volume) {
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    volume_ = volume;
    device_->SetPrimaryVolume(volume);
    return DS_OK;
}

HRESULT PrimarySoundBuffer::SetPan(LONG pan) {
    if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    pan_ = pan;   // the mix has no balance; kept for GetPan
    return DS_OK;
}

// ---------------------------------------------------------------- secondary buffer

SecondarySoundBuffer::SecondarySoundBuffer(std::shared_ptr<AlDevice> device, std::shared_ptr<SoundMix> mix, DWORD flags,
                                           const WAVEFORMATEX& format, DWORD bytes)
    : device_(device), mix_(std::move(mix)), sources_(device), flags_(flags), format_(format), data_(bytes, 0) {
    // Registered before the OpenAL calls that may fail; the destructor removes the entry in either
    // case.
    mix_->buffers.push_back(this);
    if (format_.wBitsPerSample == 8) std::fill(data_.begin(), data_.end(), BYTE(0x80));   // unsigned silence
    format_.cbSize = 0;
    // Whole frames: 1002 bytes of 4-byte frames give 250, and the last 2 bytes are not played.
    frames_ = bytes / format_.nBlockAlign;
    if (!sources_.Valid()) return;
    alGetError();
    const int count = format_.nChannels == 2 ? 2 : 1;
    alGenBuffers(count, alBuffers_);
    if (alGetError() != AL_NO_ERROR) {
        alBuffers_[0] = alBuffers_[1] = 0;
        return;
    }
    // A mono sound feeds both sources from one buffer, and repeating the id lets Upload attach
    // both sides the same way.
    if (count == 1) alBuffers_[1] = alBuffers_[0];
    // Gives the sources silence to hold, so the buffer can be played before its first Unlock.
    Upload();
    ApplyGains();
}

SecondarySoundBuffer::~SecondarySoundBuffer() {
    std::erase(mix_->buffers, this);
    if (sources_.Valid()) {
        sources_.Stop();
        // OpenAL will not delete a buffer that is still attached, and the sources themselves are
        // destroyed after this body.
        alSourcei(sources_.Left(), AL_BUFFER, 0);
        alSourcei(sources_.Right(), AL_BUFFER, 0);
    }
    // For mono both entries are the same id, which must be passed for deletion once.
    if (alBuffers_[0]) alDeleteBuffers(alBuffers_[1] != alBuffers_[0] ? 2 : 1, alBuffers_);
}

HRESULT SecondarySoundBuffer::QueryInterface(REFIID iid, void** out) { return QueryBuffer(this, iid, out); }

// Detects the natural end of a sound. Stop clears started_ itself, so a pair paused by Stop is not
// mistaken for a finished one and keeps its position.
void SecondarySoundBuffer::SyncState() {
    if (started_ && sources_.State() != AL_PLAYING) {
        // A one-shot play ran to its end; the next play starts from the top.
        started_ = false;
        position_ = 0;
    }
}

// While stopped, position_ is the truth; while playing, OpenAL's offset is. Frame 100 of 16-bit
// stereo is byte 400.
DWORD SecondarySoundBuffer::PlayPositionBytes() {
    SyncState();
    if (!started_) return position_;
    const long long frame = std::clamp<long long>(sources_.SampleOffset(), 0, frames_ ? frames_ - 1 : 0);
    return DWORD(frame) * format_.nBlockAlign;
}

// Replaces the sound's data, even while it plays: remember the place, detach, fill, attach, then
// restore the place.
void SecondarySoundBuffer::Upload() {
    const bool wasPlaying = started_ && sources_.State() == AL_PLAYING;
    // Must be read before the stop below, which loses the play position.
    const long long frame = wasPlaying ? sources_.SampleOffset() : position_ / format_.nBlockAlign;
    // OpenAL refuses new data for a buffer that a source holds.
    sources_.Stop();
    alSourcei(sources_.Left(), AL_BUFFER, 0);
    alSourcei(sources_.Right(), AL_BUFFER, 0);

    const int bytesPerSample = format_.wBitsPerSample / 8;
    const ALenum mono = bytesPerSample == 1 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    const ALsizei monoBytes = ALsizei(frames_ * bytesPerSample);
    if (format_.nChannels == 1) {
        alBufferData(alBuffers_[0], mono, data_.data(), monoBytes, ALsizei(format_.nSamplesPerSec));
    } else {
        // OpenAL plays stereo buffers without positioning them, so the channels are split. For
        // 16-bit stereo the right sample of frame 3 moves from byte 3 * 4 + 2 = 14 to byte 6.
        std::vector<BYTE> channel(size_t(frames_) * bytesPerSample);
        for (int c = 0; c < 2; ++c) {
            for (DWORD i = 0; i < frames_; ++i)
                std::memcpy(&channel[size_t(i) * bytesPerSample],
                            &data_[size_t(i) * format_.nBlockAlign + size_t(c) * bytesPerSample], bytesPerSample);
            alBufferData(alBuffers_[c], mono, channel.data(), monoBytes, ALsizei(format_.nSamplesPerSec));
        }
    }
    alSourcei(sources_.Left(), AL_BUFFER, ALint(alBuffers_[0]));
    alSourcei(sources_.Right(), AL_BUFFER, ALint(alBuffers_[1]));
    sources_.SetLooping(looping_);
    if (wasPlaying) {
        // The offset applies to the attached buffer, so it is set after attaching and before
        // playing.
        sources_.SetSampleOffset(frame);
        sources_.Play();
    } else {
        if (started_) position_ = 0;   // had just ended
        started_ = false;
        // Keeps the place of a stopped buffer, so filling it does not send the next play back to
        // the start.
        sources_.SetSampleOffset(position_ / format_.nBlockAlign);
    }
}

void SecondarySoundBuffer::ApplyGains() {
    const ChannelGains g = VolumePanGains(volume_, pan_);
    const float primary = MillibelsToGain(mix_->primaryVolume);
    // Multiplying gains adds attenuations: 0.5 for the buffer and 0.5 for the primary give 0.25.
    sources_.SetGains(g.left * primary, g.right * primary);
}

HRESULT SecondarySoundBuffer::GetStatus(DWORD* status) {
    if (!status) return DSERR_INVALIDPARAM;
    // Without this a finished one-shot would still be reported as playing.
    SyncState();
    *status = started_ ? (DSBSTATUS_PLAYING | (looping_ ? DSBSTATUS_LOOPING : 0)) : 0;
    return DS_OK;
}

// Play and write cursors are the same here. While a sound plays the value is a snapshot that may
// be outdated on return.
HRESULT SecondarySoundBuffer::GetCurrentPosition(DWORD* play, DWORD* write) {
    const DWORD p = PlayPositionBytes();
    if (play) *play = p;
    if (write) *write = p;
    return DS_OK;
}

HRESULT SecondarySoundBuffer::GetVolume(LONG* volume) {
    if (!volume) return DSERR_INVALIDPARAM;
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    *volume = volume_;
    return DS_OK;
}

HRESULT SecondarySoundBuffer::GetPan(LONG* pan) {
    if (!pan) return DSERR_INVALIDPARAM;
    if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    *pan = pan_;
    return DS_OK;
}

HRESULT SecondarySoundBuffer::GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) {
    if (written) *written = sizeof format_;
    if (!format) return written ? DS_OK : DSERR_INVALIDPARAM;
    std::memcpy(format, &format_, std::min<DWORD>(size, sizeof format_));
    return DS_OK;
}

// Hands out the region as one part, or as two when it runs past the end. In a buffer of 1000
// bytes, offset 800 with 300 bytes gives 200 bytes at 800 and 100 at the start. The pointers lead
// into data_, so what is written is not heard until Unlock.
HRESULT SecondarySoundBuffer::Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2,
                                   DWORD* bytes2, DWORD flags) {
    if (!part1 || !bytes1) return DSERR_INVALIDPARAM;
    *part1 = nullptr;
    *bytes1 = 0;
    if (part2) *part2 = nullptr;
    if (bytes2) *bytes2 = 0;
    const DWORD size = DWORD(data_.size());
    if (flags & DSBLOCK_FROMWRITECURSOR) offset = PlayPositionBytes();
    // Tested after the cursor flag, so with both flags set the whole buffer from 0 wins.
    if (flags & DSBLOCK_ENTIREBUFFER) {
        offset = 0;
        bytes = size;
    }
    // A request no larger than the buffer also ensures that a wrapped second part ends before the
    // first begins.
    if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    const DWORD first = std::min(bytes, size - offset);
    if (first < bytes && (!part2 || !bytes2)) return DSERR_INVALIDPARAM;   // the region wraps
    *part1 = data_.data() + offset;
    *bytes1 = first;
    if (first < bytes) {
        *part2 = data_.data();
        *bytes2 = bytes - first;
    }
    // Counted so that an Unlock without a matching Lock can be refused.
    ++locks_;
    return DS_OK;
}

HRESULT SecondarySoundBuffer::Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) {
    // A null part is fine if its size is 0. The pointer's range is tested first, which keeps the
    // remaining length from going negative.
    const auto inside = [&](void* p, DWORD n) {
        if (!p) return n == 0;
        const auto* b = static_cast<BYTE*>(p);
        return b >= data_.data() && b <= data_.data() + data_.size() &&
               n <= DWORD(data_.data() + data_.size() - b);
    };
    if (locks_ == 0 || !inside(part1, bytes1) || !inside(part2, bytes2)) return DSERR_INVALIDPARAM;
    --locks_;
    // The whole buffer is sent again, however small the locked region was.
    Upload();
    return DS_OK;
}

// On a buffer that is already playing this changes the looping and leaves the position alone.
HRESULT SecondarySoundBuffer::Play(DWORD, DWORD, DWORD flags) {
    looping_ = (flags & DSBPLAY_LOOPING) != 0;
    // Comes before the started_ test, so a one-shot that has just ended is started again instead
    // of being taken for playing.
    SyncState();
    sources_.SetLooping(looping_);
    if (!started_) {
        // A stopped buffer is a paused pair, which resumes exactly where it
        // was; OpenAL would fade in a fresh start in the middle.
        if (sources_.State() != AL_PAUSED) sources_.SetSampleOffset(position_ / format_.nBlockAlign);
        sources_.Play();
        started_ = true;
    }
    return DS_OK;
}

HRESULT SecondarySoundBuffer::Stop() {
    // Taken while started_ is still set, so that the live offset is read. If the sound has already
    // ended, this clears started_ and yields 0, and there is nothing to pause.
    position_ = PlayPositionBytes();
    if (started_) sources_.Pause();
    started_ = false;
    return DS_OK;
}

HRESULT SecondarySoundBuffer::SetCurrentPosition(DWORD position) {
    if (position >= data_.size()) return DSERR_INVALIDPARAM;
    // Rounded down to a frame start: byte 1003 with 4-byte frames becomes 1000.
    position -= position % format_.nBlockAlign;
    // Done before storing the position; otherwise a finished sound noticed later would reset the
    // new position to 0.
    SyncState();
    position_ = position;
    // Playing or paused pairs move at once; others take it at the next play.
    sources_.SetSampleOffset(position / format_.nBlockAlign);
    return DS_OK;
}

HRESULT SecondarySoundBuffer::SetVolume(LONG volume) {
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    volume_ = volume;
    // Pan and primary volume enter the gains too, so both sides are computed afresh.
    ApplyGains();
    return DS_OK;
}

HRESULT SecondarySoundBuffer::SetPan(LONG pan) {
    if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    // Kept separately from the volume, so that a later volume change preserves the balance.
    pan_ = pan;
    ApplyGains();
    return DS_OK;
}
