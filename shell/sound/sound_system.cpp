#include "shell/sound/sound_system.h"

#include "shell/settings/screen_settings.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/stream/embedded_file.h"
#include "platform/registry/registry.h"
#include "platform/win/files.h"
#include "platform/win/temp_folder.h"
#include "scene/slides/slide_show.h"

namespace {

struct DirectSoundState {
    ComPtr<IDirectSound8> device;
    ComPtr<IDirectSoundBuffer> primary;
    DWORD sharedFlags = 0;
    bool everReady = false;   // SoundAfterDeviceReady has run once
    bool paused = false;      // by SoundBeforeDeviceReset
};

struct MusicState {
    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaSeeking> seeking;
    ComPtr<IMediaEventEx> events;
    ComPtr<IBasicAudio> audio;
    ComPtr<IMediaQueue> queue;
    bool aheadQueued = false;   // the track at aheadIndex follows the playing one
    std::size_t aheadIndex = 0;
    bool resumeOnReady = false;
};

DirectSoundState& Sound() {
    static DirectSoundState state;
    return state;
}

MusicState& Music() {
    static MusicState state;
    return state;
}

SoundSettings& Settings() {
    static SoundSettings settings;
    return settings;
}

// Files written for the playlist, deleted at shut-down.
std::vector<std::shared_ptr<TempAudioFile>>& PlaylistFiles() {
    static std::vector<std::shared_ptr<TempAudioFile>> files;
    return files;
}

template <class T>
void QueryGraph(IGraphBuilder* graph, REFIID iid, ComPtr<T>& out) {
    out = nullptr;
    T* p = nullptr;
    if (SUCCEEDED(graph->QueryInterface(iid, reinterpret_cast<void**>(&p))) && p) out = ComPtr<T>::Attach(p);
}

LONG Clamp100(DWORD v) { return LONG(std::min<DWORD>(v, 100)); }

WString TrackName(const QS_SlideShow_Light& root, std::size_t i) {
    const auto& track = root.audioFiles[i];
    return track ? track->blob.Name() : WString();
}

// Renders a file behind the playing track; true when it will follow it.
bool QueueBehind(const WString& path) {
    MusicState& m = Music();
    return m.queue && !path.empty() && SUCCEEDED(m.queue->QueueFile(path.c_str()));
}

// The state is made before anything of the audio layer, so it outlives it.
struct MakeStateFirst {
    MakeStateFirst() {
        Sound();
        Music();
        Settings();
        PlaylistFiles();
    }
} g_makeStateFirst;

// Exit handlers run before the destruction of statics made earlier. Each place
// that makes objects of the audio layer registers the shut-down once, right after
// the layer's own statics for them exist, so what we hold goes while they stand.
enum ExitPoint { kExitAfterDevice, kExitAfterMusic, kExitAfterFiles, kExitPoints };
void ShutdownAtExit(ExitPoint point) {
    static bool registered[kExitPoints] = {};
    if (registered[point]) return;
    registered[point] = true;
    std::atexit([] { ShutdownSound(); });
}

}  // namespace

// ---------------------------------------------------------------- DirectSound

bool InitDirectSound(HWND window) {
    DirectSoundState& s = Sound();
    if (s.device) return true;
    s.sharedFlags = DSBCAPS_STICKYFOCUS;
    IDirectSound8* device = nullptr;
    if (FAILED(DirectSoundCreate8(nullptr, &device, nullptr)) || !device) return false;
    s.device = ComPtr<IDirectSound8>::Attach(device);
    ShutdownAtExit(kExitAfterDevice);
    if (FAILED(s.device->SetCooperativeLevel(window, DSSCL_NORMAL))) return false;
    DSBUFFERDESC desc{};
    desc.dwSize = DSBUFFERDESC_SIZE;
    desc.dwFlags = s.sharedFlags | DSBCAPS_CTRLVOLUME | DSBCAPS_PRIMARYBUFFER;
    s.primary = nullptr;
    IDirectSoundBuffer* primary = nullptr;
    if (FAILED(s.device->CreateSoundBuffer(&desc, &primary, nullptr)) || !primary) return false;
    s.primary = ComPtr<IDirectSoundBuffer>::Attach(primary);
    return SUCCEEDED(s.primary->Play(0, 0, DSBPLAY_LOOPING));
}

IDirectSound8* SoundDevice() { return Sound().device.Get(); }
IDirectSoundBuffer* PrimarySoundBuffer() { return Sound().primary.Get(); }
DWORD SharedBufferFlags() { return Sound().sharedFlags; }

void ReleaseDirectSound() {
    DirectSoundState& s = Sound();
    s.primary = nullptr;
    s.device = nullptr;
    s.everReady = false;
    s.paused = false;
}

// ---------------------------------------------------------------- settings

const SoundSettings& ReadSoundSettings() {
    // One reader of the sound values for the whole program: the sound dialog's.
    const SoundValues v = ReadSoundValues();
    SoundSettings& s = Settings();
    s.volume = v.volume;
    s.balance = v.balance;
    s.mute = v.mute ? 1 : 0;
    return s;
}

const SoundSettings& LastSoundSettings() { return Settings(); }
void ResetSoundSettingsForTesting() {
    Settings() = SoundSettings();
    ResetSettingsCacheForTesting();
}

LONG PrimaryVolumeFor(const SoundSettings& s) {
    return s.mute ? DSBVOLUME_MIN : Clamp100(s.volume) * 50 - 5000;
}

LONG MusicVolumeFor(const SoundSettings& s) {
    return s.mute ? DSBVOLUME_MIN : LONG(double(Clamp100(s.volume) * 100 - 10000) * 0.4);
}

void ApplyPrimaryVolume() {
    const SoundSettings& s = ReadSoundSettings();
    if (IDirectSoundBuffer* primary = PrimarySoundBuffer()) primary->SetVolume(PrimaryVolumeFor(s));
}

// ---------------------------------------------------------------- music

bool RenderSourceOutput(IGraphBuilder* graph, IBaseFilter* source) {
    if (!graph || !source) return false;
    IPin* rawPin = nullptr;
    if (FAILED(source->FindPin(u"Output", &rawPin)) || !rawPin) return false;
    ComPtr<IPin> pin = ComPtr<IPin>::Attach(rawPin);
    ComPtr<IMediaControl> control;
    QueryGraph(graph, IID_IMediaControl, control);
    if (control) control->Stop();

    // Taking every filter out and putting it back disconnects it.
    IEnumFilters* rawList = nullptr;
    if (SUCCEEDED(graph->EnumFilters(&rawList)) && rawList) {
        ComPtr<IEnumFilters> list = ComPtr<IEnumFilters>::Attach(rawList);
        std::vector<ComPtr<IBaseFilter>> filters;
        ComPtr<IBaseFilter> f;
        while (list->Next(1, f.ReleaseAndGetAddressOf(), nullptr) == S_OK)
            if (f) filters.push_back(std::move(f));
        for (const ComPtr<IBaseFilter>& filter : filters) {
            graph->RemoveFilter(filter.Get());
            graph->AddFilter(filter.Get(), nullptr);
        }
    }

    graph->Render(pin.Get());
    pin = nullptr;
    ComPtr<IMediaSeeking> seeking;
    QueryGraph(graph, IID_IMediaSeeking, seeking);
    if (seeking) {
        LONGLONG zero = 0;
        seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    }
    if (control) control->Run();
    return true;
}

bool BuildMusicGraph(HWND window) {
    MusicState& m = Music();
    IGraphBuilder* graph = nullptr;
    if (FAILED(CreateFilterGraph(IID_IGraphBuilder, reinterpret_cast<void**>(&graph))) || !graph) return false;
    m.graph = ComPtr<IGraphBuilder>::Attach(graph);
    ShutdownAtExit(kExitAfterMusic);
    QueryGraph(graph, IID_IMediaControl, m.control);
    QueryGraph(graph, IID_IMediaSeeking, m.seeking);
    QueryGraph(graph, IID_IMediaEventEx, m.events);
    QueryGraph(graph, IID_IBasicAudio, m.audio);
    QueryGraph(graph, IID_IMediaQueue, m.queue);
    if (!m.control || !m.seeking || !m.events || !m.audio) {
        ReleaseMusicGraph();
        return false;
    }
    m.events->SetNotifyWindow(reinterpret_cast<OAHWND>(window), LONG(kMusicMessage), 0);
    return true;
}

void ReleaseMusicGraph() {
    MusicState& m = Music();
    m.queue = nullptr;
    m.audio = nullptr;
    m.events = nullptr;
    m.seeking = nullptr;
    m.control = nullptr;
    m.graph = nullptr;
    m.aheadQueued = false;
    m.resumeOnReady = false;
}

bool HasMusicGraph() { return bool(Music().graph); }

namespace {

// PlayMusicFile, telling whether a track is now connected and running.
bool StartMusicFile(const WString& path) {
    MusicState& m = Music();
    if (!m.graph) return false;
    IBaseFilter* found = nullptr;
    if (!path.empty() && SUCCEEDED(m.graph->FindFilterByName(path.c_str(), &found)) && found) {
        ComPtr<IBaseFilter> source = ComPtr<IBaseFilter>::Attach(found);
        if (RenderSourceOutput(m.graph.Get(), source.Get())) return true;
    }
    if (m.control) m.control->Stop();
    // A file that cannot be rendered leaves the graph as it was.
    const bool rendered = !path.empty() && SUCCEEDED(m.graph->RenderFile(path.c_str(), nullptr));
    LONGLONG duration = 0;
    if (m.seeking) m.seeking->GetDuration(&duration);
    if (m.control) m.control->Run();
    return rendered;
}

}  // namespace

void PlayMusicFile(const WString& path) { StartMusicFile(path); }

void RewindMusic() {
    MusicState& m = Music();
    if (!m.control) return;
    if (m.seeking) {
        LONGLONG zero = 0;
        m.seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    }
    m.control->Run();
}

void SetMusicVolume(bool muted) {
    MusicState& m = Music();
    if (!m.audio) return;
    SoundSettings s = LastSoundSettings();
    s.mute = muted ? 1 : 0;
    m.audio->put_Volume(MusicVolumeFor(s));
}

long NextMusicEvent() {
    MusicState& m = Music();
    if (!m.events) return -1;
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    if (FAILED(m.events->GetEvent(&code, &p1, &p2, 0))) return -1;
    m.events->FreeEventParams(code, p1, p2);
    return code;
}

void MakeAudioFileAvailable(QS_AudioFile& file) {
    NamedBlob& blob = file.blob;
    if (!blob.HasData()) return;
    // Only a regular file is used in place: a FIFO, a device or a folder of
    // that name could not be played, and the stored bytes can.
    if (RegularFileExists(WideToUtf8(blob.Name()))) {
        blob.SetData(nullptr, 0);
        return;
    }
    auto written = WriteTempAudioFile(FileNameFromPath(blob.Name()), blob.Data(), blob.Size());
    if (!written) return;
    const std::vector<BYTE> bytes = blob.Bytes();
    blob.SetName(Utf8ToWide(written->Path()));
    blob.SetData(bytes.data(), bytes.size());
    PlaylistFiles().push_back(std::move(written));
    ShutdownAtExit(kExitAfterFiles);
}

void PlayNextTrack(QS_SlideShow_Light* root, std::size_t& cursor, long eventCode) {
    if (eventCode != EC_COMPLETE) return;
    MusicState& m = Music();
    if (!m.graph || !root) return;
    const std::size_t count = root->audioFiles.size();
    if (count == 0) return;
    if (cursor > count) cursor = count;
    if (m.aheadQueued) {
        // The queued track took over at the end of the last one.
        m.aheadQueued = false;
        cursor = m.aheadIndex + 1;
    } else {
        // The track at the cursor, or the first one after it that can be played:
        // a damaged file must not end the music.
        const std::size_t from = cursor >= count ? 0 : cursor;
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t i = (from + k) % count;
            if (StartMusicFile(TrackName(*root, i))) {
                cursor = i + 1;
                break;
            }
        }
    }
    const SoundSettings& s = ReadSoundSettings();
    SetMusicVolume(s.mute != 0);
    // The next playable track goes behind this one, so it follows without a gap.
    const std::size_t next = cursor >= count ? 0 : cursor;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t i = (next + k) % count;
        if (QueueBehind(TrackName(*root, i))) {
            m.aheadQueued = true;
            m.aheadIndex = i;
            break;
        }
    }
}

void StartSceneSound(QS_SlideShow_Light* root, std::size_t& cursor) {
    if (root)
        for (auto& track : root->audioFiles)
            if (track) MakeAudioFileAvailable(*track);
    cursor = 0;
    Music().aheadQueued = false;   // a new first track drops what was queued
    PlayNextTrack(root, cursor, EC_COMPLETE);
    ApplyPrimaryVolume();
}

void SoundBeforeDeviceReset() {
    DirectSoundState& s = Sound();
    // The volume stays as it is: a muted user stays muted after the reset.
    if (s.primary) {
        s.primary->Stop();
        s.paused = true;
    }
    MusicState& m = Music();
    if (m.control) {
        OAFilterState state = State_Stopped;
        m.control->GetState(0, &state);
        m.resumeOnReady = m.resumeOnReady || state == State_Running;
        m.control->Stop();   // keeps the position and the queued track
    }
}

void SoundAfterDeviceReady(HWND window) {
    DirectSoundState& s = Sound();
    if (!s.everReady) {
        s.everReady = true;
        InitDirectSound(window);
    }
    if (s.paused && s.primary) {
        s.primary->Play(0, 0, DSBPLAY_LOOPING);
        s.primary->SetVolume(PrimaryVolumeFor(LastSoundSettings()));
    }
    s.paused = false;
    MusicState& m = Music();
    if (m.resumeOnReady && m.control) m.control->Run();
    m.resumeOnReady = false;
}

void ShutdownSound() {
    MusicState& m = Music();
    if (m.control) m.control->Stop();
    ReleaseMusicGraph();
    ReleaseDirectSound();
    PlaylistFiles().clear();
}

// ---------------------------------------------------------------- temporary files

TempAudioFile::~TempAudioFile() { DeleteTempFile(path_); }

std::shared_ptr<TempAudioFile> WriteTempAudioFile(const WString& nameFromScene, const void* data, std::size_t size) {
    auto path = WriteTempFile(nameFromScene, data, size);
    if (!path) return nullptr;
    return std::make_shared<TempAudioFile>(std::move(*path));
}
