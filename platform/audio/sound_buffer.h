// The objects behind DirectSoundCreate8: the device, its primary buffer and
// the secondary buffers.
#pragma once

#include <memory>
#include <vector>

#include "platform/audio/al_device.h"
#include "platform/audio/al_sources.h"
#include "platform/audio/direct_sound.h"

class SoundDevice;
class SecondarySoundBuffer;

// What a device's buffers share: the primary buffer's volume and the live
// secondary buffers it scales. Held by the device and by each buffer, so a
// buffer that outlives its device still finds it.
struct SoundMix {
    LONG primaryVolume = 0;   // hundredths of a dB
    std::vector<SecondarySoundBuffer*> buffers;
};

// The primary buffer stands for this device's mix: its volume scales the
// device's secondary buffers and nothing else (the music and other players of
// the process keep their own levels). Stopping it stops nothing, as with a
// device shared at the normal cooperative level.
class PrimarySoundBuffer final : public RefCounted<IDirectSoundBuffer8> {
public:
    PrimarySoundBuffer(SoundDevice* device, DWORD flags);
    ~PrimarySoundBuffer() override;

    HRESULT QueryInterface(REFIID iid, void** out) override;
    HRESULT GetStatus(DWORD* status) override;
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override;
    HRESULT GetVolume(LONG* volume) override;
    HRESULT GetPan(LONG* pan) override;
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override;
    HRESULT Lock(DWORD, DWORD, void**, DWORD*, void**, DWORD*, DWORD) override;
    HRESULT Unlock(void*, DWORD, void*, DWORD) override;
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
    HRESULT Stop() override;
    HRESULT SetCurrentPosition(DWORD) override;
    HRESULT SetVolume(LONG volume) override;
    HRESULT SetPan(LONG pan) override;

private:
    ComPtr<IDirectSound8> deviceRef_;
    SoundDevice* device_;
    DWORD flags_;
    LONG volume_ = 0;
    LONG pan_ = 0;
    bool playing_ = false;
};

// PCM held in memory and played by an L and an R source. A stereo buffer is
// split into a left and a right mono buffer; a mono one feeds both sources.
class SecondarySoundBuffer final : public RefCounted<IDirectSoundBuffer8> {
public:
    // Check Valid(): OpenAL may have run out of sources or buffers.
    SecondarySoundBuffer(std::shared_ptr<AlDevice> device, std::shared_ptr<SoundMix> mix, DWORD flags,
                         const WAVEFORMATEX& format, DWORD bytes);
    ~SecondarySoundBuffer() override;
    // Its own volume and pan under the primary volume.
    void ApplyGains();
    bool Valid() const { return sources_.Valid() && alBuffers_[0] != 0; }

    HRESULT QueryInterface(REFIID iid, void** out) override;
    HRESULT GetStatus(DWORD* status) override;
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override;
    HRESULT GetVolume(LONG* volume) override;
    HRESULT GetPan(LONG* pan) override;
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override;
    HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
                 DWORD flags) override;
    HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) override;
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
    HRESULT Stop() override;
    HRESULT SetCurrentPosition(DWORD position) override;
    HRESULT SetVolume(LONG volume) override;
    HRESULT SetPan(LONG pan) override;

private:
    // Notices a one-shot play that has reached its end.
    void SyncState();
    void Upload();
    DWORD PlayPositionBytes();

    std::shared_ptr<AlDevice> device_;
    std::shared_ptr<SoundMix> mix_;
    AlSourcePair sources_;
    unsigned alBuffers_[2] = {0, 0};
    DWORD flags_;
    WAVEFORMATEX format_;
    std::vector<BYTE> data_;
    DWORD frames_ = 0;
    LONG volume_ = 0;
    LONG pan_ = 0;
    bool started_ = false;   // Play called and the sound has not ended or been stopped
    bool looping_ = false;
    DWORD position_ = 0;     // bytes; the play position while not playing
    int locks_ = 0;
};

class SoundDevice final : public RefCounted<IDirectSound8> {
public:
    explicit SoundDevice(std::shared_ptr<AlDevice> device) : device_(std::move(device)) {}

    HRESULT QueryInterface(REFIID iid, void** out) override;
    HRESULT SetCooperativeLevel(HWND window, DWORD level) override;
    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, IUnknown* outer) override;

    void PrimaryGone() { primary_ = nullptr; }
    int OutputRate() const { return device_->Rate(); }
    void SetPrimaryVolume(LONG volume);

private:
    std::shared_ptr<AlDevice> device_;
    std::shared_ptr<SoundMix> mix_ = std::make_shared<SoundMix>();
    DWORD level_ = 0;
    PrimarySoundBuffer* primary_ = nullptr;   // not owned: the buffer holds the device
};
