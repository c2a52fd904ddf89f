// The one OpenAL output of the process: the default device, or a loopback
// device that a test installs and renders by hand.
#pragma once

#include <memory>
#include <vector>

struct ALCdevice_struct;
struct ALCcontext_struct;

class AlDevice {
public:
    // The device sounds and music play on. Opened on first use and shared
    // while anyone holds it; null when the machine has no output, which is
    // said once on stderr and not tried again. An installed loopback device
    // always wins.
    static std::shared_ptr<AlDevice> Acquire();

    // A loopback device (stereo float at the given rate, limiter off) that
    // Acquire hands out for as long as the caller holds it. Null when OpenAL
    // has no loopback support.
    static std::shared_ptr<AlDevice> OpenLoopback(int rate = 44100);

    ~AlDevice();
    AlDevice(const AlDevice&) = delete;
    AlDevice& operator=(const AlDevice&) = delete;

    int Rate() const { return rate_; }
    bool IsLoopback() const { return loopback_; }

    // Loopback only: mixes the next frames (interleaved L, R). Deterministic.
    std::vector<float> Render(int frames);

private:
    AlDevice(ALCdevice_struct* device, ALCcontext_struct* context, int rate, bool loopback);

    ALCdevice_struct* device_;
    ALCcontext_struct* context_;
    int rate_;
    bool loopback_;
};
