#include "platform/audio/al_device.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

std::weak_ptr<AlDevice> g_loopback;
std::weak_ptr<AlDevice> g_output;
bool g_outputFailed = false;

// Every sound buffer takes two sources; DirectSound sets no limit, OpenAL's default is 256.
constexpr ALCint kMonoSources = 1024;
// No effect slots are used: without auxiliary sends every voice the library keeps ready is
// smaller (about a megabyte in all).
const ALCint kSourceLimit[] = {ALC_MONO_SOURCES, kMonoSources, ALC_MAX_AUXILIARY_SENDS, 0, 0};

// OpenAL Soft and ALSA write what their probing meets (no card, no sound server) to
// stderr; the program says in one line what that means for it. OpenAL Soft reads its log
// level at its first call, and ALSA, which OpenAL Soft loads itself, takes an error
// handler: ours says nothing while the device is opened. (A log level the user set is
// kept.)
class QuietProbe {
public:
    using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    QuietProbe() {
        setenv("ALSOFT_LOGLEVEL", "0", 0);
        // The same library instance OpenAL Soft will use; it stays loaded.
        if (void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL))
            setHandler_ = reinterpret_cast<int (*)(ErrorHandler)>(dlsym(alsa, "snd_lib_error_set_handler"));
        if (setHandler_) setHandler_(Silent);
    }
    ~QuietProbe() {
        if (setHandler_) setHandler_(nullptr);   // ALSA's own handler again
    }
    QuietProbe(const QuietProbe&) = delete;
    QuietProbe& operator=(const QuietProbe&) = delete;

private:
    static void Silent(const char*, int, const char*, int, const char*, ...) {}
    int (*setHandler_)(ErrorHandler) = nullptr;
};

int DeviceRate(ALCdevice* device) {
    ALCint rate = 0;
    alcGetIntegerv(device, ALC_FREQUENCY, 1, &rate);
    return rate > 0 ? rate : 44100;
}

}  // namespace

AlDevice::AlDevice(ALCdevice* device, ALCcontext* context, int rate, bool loopback)
    : device_(device), context_(context), rate_(rate), loopback_(loopback) {}

AlDevice::~AlDevice() {
    if (alcGetCurrentContext() == context_) alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
    alcCloseDevice(device_);
    // A test's loopback device gone: the real output, if open, is current again.
    if (loopback_) {
        if (auto output = g_output.lock()) alcMakeContextCurrent(output->context_);
    }
}

std::shared_ptr<AlDevice> AlDevice::Acquire() {
    if (auto loopback = g_loopback.lock()) return loopback;
    if (auto output = g_output.lock()) return output;
    if (g_outputFailed) return nullptr;

    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    {
        QuietProbe quiet;
        device = alcOpenDevice(nullptr);
        context = device ? alcCreateContext(device, kSourceLimit) : nullptr;
    }
    if (!context || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        if (device) alcCloseDevice(device);
        g_outputFailed = true;
        std::fprintf(stderr, "orvessa: no sound output device; playing silently\n");
        return nullptr;
    }
    // Sounds are placed hard left and hard right by position alone.
    alDistanceModel(AL_NONE);
    std::shared_ptr<AlDevice> output(new AlDevice(device, context, DeviceRate(device), false));
    g_output = output;
    return output;
}

std::shared_ptr<AlDevice> AlDevice::OpenLoopback(int rate) {
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    if (!open) return nullptr;
    ALCdevice* device = open(nullptr);
    if (!device) return nullptr;
    // Float output without limiter gives the mixed samples unchanged (16-bit output is dithered).
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY, rate, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE,
                                 ALC_MONO_SOURCES, kMonoSources, ALC_MAX_AUXILIARY_SENDS, 0, 0};
    ALCcontext* context = alcCreateContext(device, attributes);
    if (!context || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        return nullptr;
    }
    alDistanceModel(AL_NONE);
    std::shared_ptr<AlDevice> loopback(new AlDevice(device, context, rate, true));
    g_loopback = loopback;
    return loopback;
}

std::vector<float> AlDevice::Render(int frames) {
    std::vector<float> out;
    if (!loopback_ || frames <= 0) return out;
    static auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    out.resize(size_t(frames) * 2);
    render(device_, out.data(), frames);
    return out;
}
