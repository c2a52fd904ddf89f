// The process-wide sound: the DirectSound device with its primary buffer, the
// user's sound settings, and the background music that plays the scene's audio
// files one after the other. Everything here runs on the message-loop thread.
//
// How the saver drives it:
//   start-up (full screen, test)     BuildMusicGraph(main window)
//   AfterDeviceReady (every call)    SoundAfterDeviceReady(main window)
//   scene start                      StartSceneSound(scene root, player's cursor)
//   message kMusicMessage            OnMusicEvent(NextMusicEvent()) -> PlayNextTrack
//   BeforeDeviceReset                SoundBeforeDeviceReset()
//   every frame                      UpdateAudio() (platform/audio/filter_graph.h)
//   exit                             ShutdownSound()
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/audio/direct_sound.h"
#include "platform/audio/filter_graph.h"
#include "platform/win/handles.h"
#include "platform/win/wide_string.h"

class QS_AudioFile;
class QS_SlideShow_Light;

// The music graph's notification message, posted to the main window.
constexpr UINT kMusicMessage = 0x8000;

// --- DirectSound ----------------------------------------------------------------

// Creates the device and the looping primary buffer once; true when both exist.
bool InitDirectSound(HWND window);
// The device, or null without one (no output, or InitDirectSound not run or failed).
IDirectSound8* SoundDevice();
IDirectSoundBuffer* PrimarySoundBuffer();
// The flags every buffer of the process carries (sticky focus).
DWORD SharedBufferFlags();
// Releases the primary buffer and the device (exit, tests).
void ReleaseDirectSound();

// --- Settings ------------------------------------------------------------------

// "SoundVolume", "SoundBalance" and "MuteSound": the values last read; each keeps
// its earlier value when the registry has none (initially 100, 50, 0).
struct SoundSettings {
    DWORD volume = 100;
    DWORD balance = 50;
    DWORD mute = 0;
};
const SoundSettings& ReadSoundSettings();
const SoundSettings& LastSoundSettings();
void ResetSoundSettingsForTesting();

// Hundredths of a decibel.
LONG PrimaryVolumeFor(const SoundSettings& s);   // -10000 muted, else volume x 50 - 5000
LONG MusicVolumeFor(const SoundSettings& s);     // -10000 muted, else (volume x 100 - 10000) x 0.4
// Reads the settings and sets the primary buffer's volume from them.
void ApplyPrimaryVolume();

// --- Background music ----------------------------------------------------------

// The process's music graph; its events are posted to the window as kMusicMessage.
// False (no music) when there is no output.
bool BuildMusicGraph(HWND window);
void ReleaseMusicGraph();
bool HasMusicGraph();
void PlayMusicFile(const WString& path);
void RewindMusic();
void SetMusicVolume(bool muted);
// The next event of the music graph, without waiting; -1 when there is none.
long NextMusicEvent();

// Stops a graph, reconnects the source's "Output" pin as the one that plays, and
// runs it from the start. False when the source has no such pin.
bool RenderSourceOutput(IGraphBuilder* graph, IBaseFilter* source);

// Gives an audio file of the show a file to play: a file that exists at its stored
// path is used in place; otherwise its bytes go to a new file in the private
// temporary folder, which its name then points at. Files written here are deleted
// by ShutdownSound (and with the folder at exit).
void MakeAudioFileAvailable(QS_AudioFile& file);

// The playlist step of a player: on playback complete (1) the next track of the
// scene's audio files plays, wrapping at the end. The track after it is queued
// behind it, so tracks follow without a gap and each end posts one message.
void PlayNextTrack(QS_SlideShow_Light* root, std::size_t& cursor, long eventCode);

// Scene start: every audio file made available, the cursor at the first track,
// the first track started, and the primary buffer's volume from the settings.
void StartSceneSound(QS_SlideShow_Light* root, std::size_t& cursor);

// Around a device reset: the primary buffer and the music pause (volume and mute
// kept), and go on when the device is ready again. The first call of
// SoundAfterDeviceReady also creates the DirectSound device.
void SoundBeforeDeviceReset();
void SoundAfterDeviceReady(HWND window);

// Exit: music graph and DirectSound released, the temporary audio files deleted.
void ShutdownSound();

// --- Temporary files -----------------------------------------------------------

// A file in the private temporary folder, deleted when the last holder lets go.
class TempAudioFile {
public:
    explicit TempAudioFile(std::string path) : path_(std::move(path)) {}
    ~TempAudioFile();
    TempAudioFile(const TempAudioFile&) = delete;
    TempAudioFile& operator=(const TempAudioFile&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Writes the bytes to a new temporary file named after `nameFromScene`; null on failure.
std::shared_ptr<TempAudioFile> WriteTempAudioFile(const WString& nameFromScene, const void* data, std::size_t size);
