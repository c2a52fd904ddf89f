// DirectSound 8 on OpenAL Soft: the device, the primary buffer and secondary
// buffers holding PCM in memory, with volume in hundredths of a decibel and
// DirectSound's pan law (pan attenuates only the far channel).
//
// Without an output device, DirectSoundCreate8 fails with DSERR_NODRIVER (said
// once on stderr), so callers take their no-sound path.
#pragma once

#include "platform/win/com.h"
#include "platform/audio/wave_format.h"
#include "platform/win/handles.h"
#include "platform/win/types.h"

constexpr HRESULT DS_OK = S_OK;
constexpr HRESULT DSERR_ALLOCATED = MakeResult(0x8878000A);
constexpr HRESULT DSERR_CONTROLUNAVAIL = MakeResult(0x8878001E);
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DSERR_INVALIDCALL = MakeResult(0x88780032);
constexpr HRESULT DSERR_GENERIC = E_FAIL;
constexpr HRESULT DSERR_PRIOLEVELNEEDED = MakeResult(0x88780046);
constexpr HRESULT DSERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DSERR_BADFORMAT = MakeResult(0x88780064);
constexpr HRESULT DSERR_NODRIVER = MakeResult(0x88780078);
constexpr HRESULT DSERR_UNINITIALIZED = MakeResult(0x887800AA);
constexpr HRESULT DSERR_NOAGGREGATION = MakeResult(0x80040110);

constexpr DWORD DSSCL_NORMAL = 1;
constexpr DWORD DSSCL_PRIORITY = 2;
constexpr DWORD DSSCL_EXCLUSIVE = 3;
constexpr DWORD DSSCL_WRITEPRIMARY = 4;

constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x00000001;
constexpr DWORD DSBCAPS_STATIC = 0x00000002;
constexpr DWORD DSBCAPS_LOCHARDWARE = 0x00000004;
constexpr DWORD DSBCAPS_LOCSOFTWARE = 0x00000008;
constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x00000020;
constexpr DWORD DSBCAPS_CTRLPAN = 0x00000040;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x00000080;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;
constexpr DWORD DSBCAPS_STICKYFOCUS = 0x00004000;
constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x00008000;

constexpr DWORD DSBPLAY_LOOPING = 0x00000001;

constexpr DWORD DSBSTATUS_PLAYING = 0x00000001;
constexpr DWORD DSBSTATUS_BUFFERLOST = 0x00000002;
constexpr DWORD DSBSTATUS_LOOPING = 0x00000004;

constexpr DWORD DSBLOCK_FROMWRITECURSOR = 0x00000001;
constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x00000002;

constexpr LONG DSBVOLUME_MIN = -10000;
constexpr LONG DSBVOLUME_MAX = 0;
constexpr LONG DSBPAN_LEFT = -10000;
constexpr LONG DSBPAN_CENTER = 0;
constexpr LONG DSBPAN_RIGHT = 10000;

constexpr DWORD DSBSIZE_MIN = 4;
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;
constexpr DWORD DSBFREQUENCY_MIN = 100;
constexpr DWORD DSBFREQUENCY_MAX = 200000;

// The buffer description. Its size field carries 36, the size of the record
// in the 32-bit layout that callers state; this build's own sizeof is
// accepted as well.
struct DSBUFFERDESC {
    DWORD dwSize = 0;
    DWORD dwFlags = 0;
    DWORD dwBufferBytes = 0;
    DWORD dwReserved = 0;
    WAVEFORMATEX* lpwfxFormat = nullptr;
    GUID guid3DAlgorithm{};
};
constexpr DWORD DSBUFFERDESC_SIZE = 36;

constexpr GUID IID_IDirectSound8 = {0xD3E77F0B, 0x13C7, 0x42C2, {0xA9, 0xD6, 0xCB, 0x67, 0x6B, 0x20, 0xD5, 0xAE}};
constexpr GUID IID_IDirectSoundBuffer = {0xE292C416, 0xC522, 0x4B41, {0xAE, 0x12, 0x33, 0x6F, 0xA1, 0xDE, 0x75, 0x56}};
constexpr GUID IID_IDirectSoundBuffer8 = {0x364FA1A1, 0x3631, 0x4711, {0xA7, 0xF8, 0xAF, 0xAE, 0x96, 0xDB, 0xC9, 0x56}};

class IDirectSoundBuffer : public IQueryable {
public:
    // DSBSTATUS_PLAYING, with DSBSTATUS_LOOPING when playing looped.
    virtual HRESULT GetStatus(DWORD* status) = 0;
    // Play and write positions in bytes (both the play position here).
    virtual HRESULT GetCurrentPosition(DWORD* play, DWORD* write) = 0;
    virtual HRESULT GetVolume(LONG* volume) = 0;
    virtual HRESULT GetPan(LONG* pan) = 0;
    virtual HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) = 0;
    // A region of the buffer (wrapping into a second part), or all of it with
    // DSBLOCK_ENTIREBUFFER. The data reaches the output at Unlock.
    virtual HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
                         DWORD flags) = 0;
    virtual HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) = 0;
    // From the current position, once or with DSBPLAY_LOOPING; a playing
    // buffer only takes the new looping choice. The primary buffer must loop.
    virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    // Keeps the position.
    virtual HRESULT Stop() = 0;
    virtual HRESULT SetCurrentPosition(DWORD position) = 0;
    // Hundredths of a decibel, DSBVOLUME_MIN (silence) to 0.
    virtual HRESULT SetVolume(LONG volume) = 0;
    // Hundredths of a decibel taken off the far channel: negative attenuates
    // the right, positive the left; DSBPAN_LEFT to DSBPAN_RIGHT.
    virtual HRESULT SetPan(LONG pan) = 0;
};

class IDirectSoundBuffer8 : public IDirectSoundBuffer {};

class IDirectSound8 : public IQueryable {
public:
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
    // Primary: DSBCAPS_PRIMARYBUFFER, no size and no format; there is one
    // primary buffer per device. Secondary: PCM, 8 or 16 bits, 1 or 2
    // channels, DSBSIZE_MIN..DSBSIZE_MAX bytes, silent until written.
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, IUnknown* outer) = 0;
};

using LPDIRECTSOUND8 = IDirectSound8*;
using LPDIRECTSOUNDBUFFER = IDirectSoundBuffer*;
using LPDIRECTSOUNDBUFFER8 = IDirectSoundBuffer8*;

// A device on the default output (device null). DSERR_NODRIVER without one.
HRESULT DirectSoundCreate8(const GUID* device, IDirectSound8** out, IUnknown* outer);

// DirectSound's law: the linear gains of the left and right channel for a
// volume and pan in hundredths of a decibel; -10000 or less is silence.
struct ChannelGains {
    float left = 1.0f;
    float right = 1.0f;
};
ChannelGains VolumePanGains(LONG volume, LONG pan);
// Hundredths of a decibel as a linear gain (0 at -10000 and below).
float MillibelsToGain(LONG millibels);
