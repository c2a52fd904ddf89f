// The music player, shaped like the DirectShow filter graph that plays audio
// files: a graph builder that renders a file (or a source filter's "Output"
// pin), media control, media seeking in 100-nanosecond units, media events
// with a notify message, and basic audio in hundredths of a decibel.
//
// Files are decoded by mpg123 (MP3) and libsndfile (WAV, OGG, FLAC) and
// played through an OpenAL queue that UpdateAudio() refills; the frame loop
// calls it once a frame. Only the source last rendered is connected to the
// output; earlier sources stay in the graph, disconnected, and can be found
// by name and rendered again.
//
// The end of a track is queued as EC_COMPLETE and, when a notify window is
// set, posted to it through the poster the window layer installs with
// SetMediaEventPoster. Without an output device, CreateFilterGraph fails.
#pragma once

#include <functional>

#include "platform/win/com.h"
#include "platform/win/handles.h"
#include "platform/win/types.h"

using LPCWSTR = const char16_t*;
using OAHWND = LONG_PTR;
using OAFilterState = LONG;
using REFERENCE_TIME = LONGLONG;

enum FILTER_STATE : LONG { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

constexpr LONG EC_COMPLETE = 0x01;

constexpr DWORD AM_SEEKING_NoPositioning = 0x0;
constexpr DWORD AM_SEEKING_AbsolutePositioning = 0x1;
constexpr DWORD AM_SEEKING_RelativePositioning = 0x2;
constexpr DWORD AM_SEEKING_PositioningBitsMask = 0x3;

constexpr HRESULT VFW_E_NOT_FOUND = MakeResult(0x80040216);
constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = MakeResult(0x80040265);
constexpr HRESULT VFW_S_DUPLICATE_NAME = MakeResult(0x0004022D);
constexpr HRESULT HRESULT_FILE_NOT_FOUND = MakeResult(0x80070002);

constexpr GUID CLSID_FilterGraph = {0x2A3D8A56, 0x6B0E, 0x4C57, {0x9D, 0x61, 0x0E, 0x7B, 0x4F, 0x21, 0xC3, 0x90}};
constexpr GUID IID_IGraphBuilder = {0x14871760, 0x0C7E, 0x453F, {0x90, 0xEC, 0xF3, 0x91, 0x8B, 0x9C, 0x72, 0x42}};
constexpr GUID IID_IMediaControl = {0x5DD51310, 0xCFA3, 0x4A50, {0xB6, 0x82, 0x97, 0x05, 0x07, 0x8C, 0xA0, 0x16}};
constexpr GUID IID_IMediaSeeking = {0x307548CF, 0x08D2, 0x45BC, {0x95, 0xEB, 0xB2, 0x8A, 0xFC, 0x74, 0x79, 0xEA}};
constexpr GUID IID_IMediaEvent = {0xB9C2C284, 0x9467, 0x4C7E, {0x84, 0x02, 0x7D, 0x19, 0xF3, 0xD0, 0x45, 0x53}};
constexpr GUID IID_IMediaEventEx = {0xE1C50F17, 0xDF9D, 0x4AB1, {0xB0, 0x68, 0x99, 0x85, 0xEB, 0x9B, 0x78, 0x55}};
constexpr GUID IID_IBasicAudio = {0x8E83BBB7, 0x440E, 0x4F9E, {0x92, 0x21, 0xA3, 0xA1, 0x03, 0xF2, 0x81, 0xEB}};
constexpr GUID IID_IBaseFilter = {0x886ECA17, 0xC4D2, 0x43D4, {0xAC, 0x6A, 0x37, 0xDC, 0x48, 0xCF, 0x87, 0x89}};
constexpr GUID IID_IPin = {0x39AA212D, 0x8F12, 0x4D25, {0xB1, 0x9D, 0x18, 0x9A, 0xD2, 0x80, 0x92, 0x1B}};
constexpr GUID IID_IEnumFilters = {0x2000BBB6, 0x8601, 0x4A6B, {0xBB, 0x8F, 0xCE, 0xCF, 0x58, 0xC4, 0xEC, 0x9D}};
constexpr GUID IID_IMediaQueue = {0x6F0D4C52, 0x3B8E, 0x4D8A, {0x8A, 0x47, 0x51, 0x1C, 0x2E, 0x93, 0x7D, 0x0B}};

class IPin : public IQueryable {};

class IBaseFilter : public IQueryable {
public:
    // The source filters here have one pin, "Output".
    virtual HRESULT FindPin(LPCWSTR id, IPin** pin) = 0;
};

class IEnumFilters : public IQueryable {
public:
    // S_OK when all `count` were fetched, S_FALSE when fewer were left.
    virtual HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
};

class IGraphBuilder : public IQueryable {
public:
    // Adds a filter under a name (made unique with a number when taken:
    // VFW_S_DUPLICATE_NAME). A null name keeps the name the filter had, so a
    // source taken out and added back is still found by its path. A filter
    // added back is disconnected.
    virtual HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) = 0;
    virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
    // The filters in the order they were added.
    virtual HRESULT EnumFilters(IEnumFilters** out) = 0;
    virtual HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** filter) = 0;
    // Opens a file as a source filter named `name` (the path when null); fails
    // for a file that is missing or holds no sound that can be decoded.
    virtual HRESULT AddSourceFilter(LPCWSTR file, LPCWSTR name, IBaseFilter** filter) = 0;
    // Connects the pin's source to the output, in place of the one before, at its start.
    virtual HRESULT Render(IPin* pin) = 0;
    // AddSourceFilter under the path, then Render. On failure the graph is as it was.
    virtual HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) = 0;
};

class IMediaControl : public IQueryable {
public:
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    // Keeps the position.
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetState(LONG msTimeout, OAFilterState* state) = 0;
};

class IMediaSeeking : public IQueryable {
public:
    virtual HRESULT GetDuration(LONGLONG* duration) = 0;
    virtual HRESULT GetStopPosition(LONGLONG* stop) = 0;
    virtual HRESULT GetCurrentPosition(LONGLONG* current) = 0;
    virtual HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) = 0;
    virtual HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) = 0;
};

class IMediaEvent : public IQueryable {
public:
    // The next event; E_ABORT when there is none (the time-out is not waited:
    // events only arrive in UpdateAudio on this same thread).
    virtual HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG msTimeout) = 0;
    virtual HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
};

class IMediaEventEx : public IMediaEvent {
public:
    // Each event then posts `message` to the window, with the instance data
    // as its LPARAM. A null window posts nothing; the events still queue.
    virtual HRESULT SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instanceData) = 0;
};

class IBasicAudio : public IQueryable {
public:
    // Hundredths of a decibel, -10000 (silence) to 0.
    virtual HRESULT put_Volume(LONG volume) = 0;
    virtual HRESULT get_Volume(LONG* volume) = 0;
    // -10000 to 10000: positive attenuates the left channel by that many
    // hundredths of a decibel, negative the right.
    virtual HRESULT put_Balance(LONG balance) = 0;
    virtual HRESULT get_Balance(LONG* balance) = 0;
};

// Not part of DirectShow: a file that plays right after the current track,
// without a gap; its end is an EC_COMPLETE of its own. Queued files are not
// filters of the graph: they belong to the connected source and are dropped
// when another source is rendered or the connected one is removed. With no
// source connected the file is added and rendered.
class IMediaQueue : public IQueryable {
public:
    virtual HRESULT QueueFile(LPCWSTR file) = 0;
};

// A new filter graph, asked for by one of its interfaces. Fails without an
// output device (E_FAIL).
HRESULT CreateFilterGraph(REFIID iid, void** out);

// How a notify message reaches its window: the window layer installs a
// poster that calls PostMessage. Without one, events only queue.
using MediaEventPoster = std::function<void(HWND window, UINT message, WPARAM wParam, LPARAM lParam)>;
void SetMediaEventPoster(MediaEventPoster poster);

// Once a frame: refills every graph's queue and delivers the track ends.
void UpdateAudio();
