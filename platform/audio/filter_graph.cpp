/*
 * Plays music files through a DirectShow-style filter graph whose sound comes from a single
 * MusicStream per graph. A path is opened into a SourceFilter that holds a decoder, the filter is
 * registered under a unique name, and connecting it hands the decoder to the stream, on which the
 * control, seeking and volume interfaces then act. Ends of playback are reported only while
 * UpdateAudio runs: it visits the live graphs, and each queues its EC_COMPLETE events and notifies
 * its window through one poster shared by them all.
 */
#include "platform/audio/filter_graph.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/al_device.h"
#include "platform/audio/direct_sound.h"
#include "platform/audio/music_stream.h"
#include "platform/win/files.h"
#include "platform/win/wide_string.h"

namespace {

// Function-local static, so it exists on first use even if that happens during static
// initialisation. It may be empty, which Notify tests before calling it.
MediaEventPoster& Poster() {
    static MediaEventPoster poster;
    return poster;
}

class FilterGraph;
// Plain pointers that hold no reference: being listed does not keep a graph alive. The constructor
// adds a graph and the destructor takes it out.
std::vector<FilterGraph*>& LiveGraphs() {
    static std::vector<FilterGraph*> graphs;
    return graphs;
}

constexpr LONGLONG kUnitsPerSecond = 10'000'000;

// Rounds down, and gives 0 for a rate that is not positive instead of dividing by it. The 128-bit
// product keeps long frame counts from overflowing before the division.
LONGLONG FramesToTime(long long frames, int rate) {
    return rate > 0 ? LONGLONG(__int128(frames) * kUnitsPerSecond / rate) : 0;
}
// To the nearest frame, so that a time made from a frame count gives that count back.
long long TimeToFrames(LONGLONG time, int rate) {
    if (rate <= 0) return 0;
    // At 44100 Hz frame 1 becomes time 226; back again, 226 * 44100 = 9,966,600, which plain
    // division would turn into frame 0. Adding half a unit gives 14,966,600 and so frame 1.
    // Negative times, used for relative moves, subtract the half because integer division
    // truncates towards zero.
    const __int128 scaled = __int128(time) * rate;
    const __int128 half = kUnitsPerSecond / 2;
    return (long long)((scaled >= 0 ? scaled + half : scaled - half) / kUnitsPerSecond);
}

class SourceFilter;

// A pin carries no state beyond its filter. FindPin makes a new one for each call, so two pins of
// one filter are different objects, and Render goes by Filter() and not by the pin's address.
class OutputPin final : public RefCounted<IPin> {
public:
    explicit OutputPin(SourceFilter* filter);
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid != IID_IPin) return E_NOINTERFACE;
        AddRef();
        *out = static_cast<IPin*>(this);
        return S_OK;
    }
    SourceFilter* Filter() const;

private:
    ComPtr<IBaseFilter> filter_;
};

// One opened file; its decoder is what the output plays when this filter is connected.
class SourceFilter final : public RefCounted<IBaseFilter> {
public:
    SourceFilter(std::shared_ptr<TrackDecoder> decoder, WString name)
        : decoder_(std::move(decoder)), name_(std::move(name)) {}

    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid != IID_IBaseFilter) return E_NOINTERFACE;
        AddRef();
        *out = static_cast<IBaseFilter*>(this);
        return S_OK;
    }
    HRESULT FindPin(LPCWSTR id, IPin** pin) override {
        if (!pin) return E_POINTER;
        *pin = nullptr;
        if (!id || WStringView(id) != u"Output") return VFW_E_NOT_FOUND;
        *pin = new OutputPin(this);
        return S_OK;
    }

    const std::shared_ptr<TrackDecoder>& Decoder() const { return decoder_; }
    // The name it was last added under, which it keeps when added back without one.
    const WString& Name() const { return name_; }
    void SetName(WString name) { name_ = std::move(name); }

private:
    std::shared_ptr<TrackDecoder> decoder_;
    WString name_;
};

// Defined down here because converting between SourceFilter and IBaseFilter needs the complete
// class. The downcast in Filter() holds since the constructor takes nothing but a SourceFilter.
OutputPin::OutputPin(SourceFilter* filter) : filter_(filter) {}
SourceFilter* OutputPin::Filter() const { return static_cast<SourceFilter*>(filter_.Get()); }

// Walks a list of filters copied when EnumFilters was called, so adding or removing filters in the
// graph meanwhile does not disturb the walk.
class FilterEnumerator final : public RefCounted<IEnumFilters> {
public:
    explicit FilterEnumerator(std::vector<ComPtr<IBaseFilter>> filters) : filters_(std::move(filters)) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid != IID_IEnumFilters) return E_NOINTERFACE;
        AddRef();
        *out = static_cast<IEnumFilters*>(this);
        return S_OK;
    }
    HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) override {
        // The fetched count may be left out only when asking for at most one filter, where the
        // return value already tells whether it came.
        if (!filters || (count > 1 && !fetched)) return E_POINTER;
        ULONG n = 0;
        for (; n < count && next_ < filters_.size(); ++n, ++next_) {
            filters[n] = filters_[next_].Get();
            filters[n]->AddRef();
        }
        if (fetched) *fetched = n;
        // With three filters, a first Next(2) gives two and S_OK, a second gives one and S_FALSE.
        // Each filter handed out carries a reference that the caller must release.
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        next_ = std::min(filters_.size(), next_ + count);
        return next_ < filters_.size() ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        next_ = 0;
        return S_OK;
    }

private:
    std::vector<ComPtr<IBaseFilter>> filters_;
    size_t next_ = 0;
};

struct MediaEvent {
    LONG code;
    LONG_PTR param1;
    LONG_PTR param2;
};

// One object behind six interfaces, all sharing the count in refs_. Filters in filters_ are merely
// registered; at most one of them, connected_, feeds the stream.
class FilterGraph final : public IGraphBuilder,
                          public IMediaControl,
                          public IMediaSeeking,
                          public IMediaEventEx,
                          public IBasicAudio,
                          public IMediaQueue {
public:
    explicit FilterGraph(std::shared_ptr<AlDevice> device) : device_(device), stream_(device) {
        LiveGraphs().push_back(this);
        // Volume and balance already have their defaults here, as the body runs after all members
        // are initialised.
        ApplyGains();
    }
    ~FilterGraph() override {
        auto& live = LiveGraphs();
        live.erase(std::remove(live.begin(), live.end(), this), live.end());
    }
    bool Valid() const { return stream_.Valid(); }

    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        // The count is returned from a local, because refs_ is gone once the object has deleted
        // itself.
        if (left == 0) delete this;
        return left;
    }

    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // The casts matter: each base sits at its own address inside the object, so storing a bare
        // this in a void pointer would give callers the wrong method table.
        if (iid == IID_IGraphBuilder) *out = static_cast<IGraphBuilder*>(this);
        else if (iid == IID_IMediaControl) *out = static_cast<IMediaControl*>(this);
        else if (iid == IID_IMediaSeeking) *out = static_cast<IMediaSeeking*>(this);
        else if (iid == IID_IMediaEventEx || iid == IID_IMediaEvent) *out = static_cast<IMediaEventEx*>(this);
        else if (iid == IID_IBasicAudio) *out = static_cast<IBasicAudio*>(this);
        else if (iid == IID_IMediaQueue) *out = static_cast<IMediaQueue*>(this);
        else return E_NOINTERFACE;
        ++refs_;
        return S_OK;
    }

    // ---- graph builder
    HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override {
        auto* source = dynamic_cast<SourceFilter*>(filter);
        // Null and filters of another class both fail the cast. Everything in filters_ is
        // therefore a SourceFilter.
        if (!source) return E_POINTER;
        if (Index(source) >= 0) return E_INVALIDARG;
        WString wanted = name ? WString(name) : source->Name();
        HRESULT hr = S_OK;
        if (FindByName(wanted) >= 0) {
            hr = VFW_S_DUPLICATE_NAME;
            for (int n = 1;; ++n) {
                // Pads the number to four digits: a second "a.ogg" becomes "a.ogg 0001", a third
                // "a.ogg 0002". From 10000 on the number is simply longer. The first free name
                // wins, so a number freed by removal is used again.
                const std::string suffix = " " + std::string(4 - std::min<size_t>(4, std::to_string(n).size()), '0') +
                                           std::to_string(n);
                WString candidate = wanted + Utf8ToWide(suffix);
                if (FindByName(candidate) < 0) {
                    wanted = std::move(candidate);
                    break;
                }
            }
        }
        source->SetName(wanted);
        filters_.push_back({ComPtr<IBaseFilter>(filter), std::move(wanted)});
        return hr;
    }

    HRESULT RemoveFilter(IBaseFilter* filter) override {
        const int i = Index(filter);
        if (i < 0) return VFW_E_NOT_FOUND;
        // Must come before the erase, which may drop the last reference to the filter that
        // connected_ points to.
        if (connected_ == filter) Disconnect();
        filters_.erase(filters_.begin() + i);
        return S_OK;
    }

    HRESULT EnumFilters(IEnumFilters** out) override {
        if (!out) return E_POINTER;
        std::vector<ComPtr<IBaseFilter>> list;
        for (const auto& f : filters_) list.push_back(f.filter);
        *out = new FilterEnumerator(std::move(list));
        return S_OK;
    }

    HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** filter) override {
        if (!filter) return E_POINTER;
        *filter = nullptr;
        if (!name) return E_POINTER;
        const int i = FindByName(name);
        if (i < 0) return VFW_E_NOT_FOUND;
        *filter = filters_[size_t(i)].filter.Get();
        (*filter)->AddRef();
        return S_OK;
    }

    HRESULT AddSourceFilter(LPCWSTR file, LPCWSTR name, IBaseFilter** filter) override {
        if (!filter) return E_POINTER;
        *filter = nullptr;
        ComPtr<IBaseFilter> made;
        const HRESULT hr = OpenSource(file, made);
        if (FAILED(hr)) return hr;
        // Without a name the path serves as one. VFW_S_DUPLICATE_NAME is a success code, so it
        // passes the check below and reaches the caller along with the filter.
        const HRESULT added = AddFilter(made.Get(), name ? name : file);
        if (FAILED(added)) return added;
        *filter = made.Detach();
        return added;
    }

    HRESULT Render(IPin* pin) override {
        auto* output = dynamic_cast<OutputPin*>(pin);
        if (!output) return E_POINTER;
        // A pin can outlive its filter's place in the graph. Refusing it here keeps connected_
        // pointing only at filters that filters_ holds.
        if (Index(output->Filter()) < 0) return VFW_E_NOT_FOUND;
        Connect(output->Filter());
        return S_OK;
    }

    HRESULT RenderFile(LPCWSTR file, LPCWSTR) override {
        ComPtr<IBaseFilter> source;
        const HRESULT hr = AddSourceFilter(file, file, source.ReleaseAndGetAddressOf());
        if (FAILED(hr)) return hr;
        Connect(static_cast<SourceFilter*>(source.Get()));
        // A renamed duplicate also counts as plain success here.
        return S_OK;
    }

    // ---- media control
    HRESULT Run() override {
        stream_.Run();
        return S_OK;
    }
    HRESULT Pause() override {
        stream_.Pause();
        return S_OK;
    }
    HRESULT Stop() override {
        stream_.Stop();
        return S_OK;
    }
    HRESULT GetState(LONG, OAFilterState* state) override {
        if (!state) return E_POINTER;
        switch (stream_.GetState()) {
            case MusicStream::State::Stopped: *state = State_Stopped; break;
            case MusicStream::State::Paused: *state = State_Paused; break;
            case MusicStream::State::Running: *state = State_Running; break;
        }
        return S_OK;
    }

    // ---- media seeking (100-nanosecond units)
    HRESULT GetDuration(LONGLONG* duration) override {
        if (!duration) return E_POINTER;
        *duration = FramesToTime(stream_.Duration(), stream_.Rate());
        return S_OK;
    }
    HRESULT GetStopPosition(LONGLONG* stop) override {
        if (!stop) return E_POINTER;
        *stop = FramesToTime(stream_.StopFrame(), stream_.Rate());
        return S_OK;
    }
    HRESULT GetCurrentPosition(LONGLONG* current) override {
        if (!current) return E_POINTER;
        *current = FramesToTime(stream_.Position(), stream_.Rate());
        return S_OK;
    }
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override {
        // Either pointer may be null when that position is not wanted.
        if (current) GetCurrentPosition(current);
        if (stop) GetStopPosition(stop);
        return S_OK;
    }
    HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override {
        const DWORD currentMode = currentFlags & AM_SEEKING_PositioningBitsMask;
        const DWORD stopMode = stopFlags & AM_SEEKING_PositioningBitsMask;
        // Both pointers are checked before anything changes, so a failing call leaves the stream
        // as it was. A null pointer is fine for a position whose mode is NoPositioning.
        if ((currentMode != AM_SEEKING_NoPositioning && !current) || (stopMode != AM_SEEKING_NoPositioning && !stop))
            return E_POINTER;
        const int rate = stream_.Rate();
        // The stop position is set before the seek. A relative value is signed and counts from the
        // present stop: at 44100 Hz with the stop at frame 88200, -5,000,000 (half a second) moves
        // it to 66150.
        if (stopMode == AM_SEEKING_AbsolutePositioning) stream_.SetStopFrame(TimeToFrames(*stop, rate));
        else if (stopMode == AM_SEEKING_RelativePositioning)
            stream_.SetStopFrame(stream_.StopFrame() + TimeToFrames(*stop, rate));
        if (currentMode == AM_SEEKING_AbsolutePositioning) stream_.Seek(TimeToFrames(*current, rate));
        else if (currentMode == AM_SEEKING_RelativePositioning)
            stream_.Seek(stream_.Position() + TimeToFrames(*current, rate));
        return S_OK;
    }

    // ---- media events
    HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG) override {
        if (!code || !param1 || !param2) return E_POINTER;
        // The timeout argument is ignored: an empty queue fails at once instead of waiting.
        if (events_.empty()) return E_ABORT;
        *code = events_.front().code;
        *param1 = events_.front().param1;
        *param2 = events_.front().param2;
        events_.pop_front();
        return S_OK;
    }
    // Nothing to free, as the events raised here carry plain numbers.
    HRESULT FreeEventParams(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }
    HRESULT SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instanceData) override {
        window_ = window;
        message_ = message;
        instanceData_ = instanceData;
        return S_OK;
    }

    // ---- basic audio
    HRESULT put_Volume(LONG volume) override {
        // Out-of-range values are refused, not clamped, and the previous volume stays in force.
        if (volume < -10000 || volume > 0) return E_INVALIDARG;
        volume_ = volume;
        ApplyGains();
        return S_OK;
    }
    HRESULT get_Volume(LONG* volume) override {
        if (!volume) return E_POINTER;
        *volume = volume_;
        return S_OK;
    }
    HRESULT put_Balance(LONG balance) override {
        if (balance < -10000 || balance > 10000) return E_INVALIDARG;
        balance_ = balance;
        ApplyGains();
        return S_OK;
    }
    HRESULT get_Balance(LONG* balance) override {
        if (!balance) return E_POINTER;
        *balance = balance_;
        return S_OK;
    }

    // ---- queue
    HRESULT QueueFile(LPCWSTR file) override {
        // When something is already connected, this filter is temporary: only its decoder goes on
        // to the stream. It never enters filters_, so it cannot be found by name, enumerated or
        // removed.
        ComPtr<IBaseFilter> source;
        const HRESULT hr = OpenSource(file, source);
        if (FAILED(hr)) return hr;
        if (!connected_) {
            // Nothing to queue behind: it becomes the connected source, as if rendered.
            const HRESULT added = AddFilter(source.Get(), file);
            if (FAILED(added)) return added;
            Connect(static_cast<SourceFilter*>(source.Get()));
            return S_OK;
        }
        // Queued tracks belong to the connected source's chain and go with it.
        stream_.QueueTrack(static_cast<SourceFilter*>(source.Get())->Decoder());
        return S_OK;
    }

    void Update() {
        int ends = 0;
        // The callback only counts. Events are raised after the stream's update has returned, so a
        // poster that calls back into this graph does not reach the stream halfway through it.
        stream_.Update([&] { ++ends; });
        for (int i = 0; i < ends; ++i) Notify(EC_COMPLETE, S_OK, 0);
    }

private:
    struct Entry {
        ComPtr<IBaseFilter> filter;
        WString name;
    };

    // Opens a file without registering it; the caller decides whether the filter joins the graph
    // or just lends its decoder.
    HRESULT OpenSource(LPCWSTR file, ComPtr<IBaseFilter>& out) {
        if (!file) return E_POINTER;
        const std::string path = WideToUtf8(file);
        // Only a regular file counts as there: a FIFO or a device is missing.
        const int probe = OpenRegularFile(path, kMaxTrackFileBytes);
        // Any failure of the probe is reported as a missing file. The descriptor serves only as
        // this check, since the decoder is opened from the path.
        if (probe < 0) return HRESULT_FILE_NOT_FOUND;
        ::close(probe);
        std::shared_ptr<TrackDecoder> decoder = OpenTrackDecoder(path, device_->Rate());
        if (!decoder) return VFW_E_UNSUPPORTED_STREAM;
        out = ComPtr<IBaseFilter>::Attach(new SourceFilter(std::move(decoder), file));
        return S_OK;
    }

    int Index(IBaseFilter* filter) const {
        for (size_t i = 0; i < filters_.size(); ++i)
            if (filters_[i].filter.Get() == filter) return int(i);
        return -1;
    }
    int FindByName(WStringView name) const {
        for (size_t i = 0; i < filters_.size(); ++i)
            if (filters_[i].name == name) return int(i);
        return -1;
    }

    // The source must already be in filters_, because connected_ takes no reference. An earlier
    // connected source stays registered but no longer plays.
    void Connect(SourceFilter* source) {
        connected_ = source;
        stream_.SetTrack(source->Decoder());
    }
    void Disconnect() {
        connected_ = nullptr;
        stream_.SetTrack(nullptr);
    }

    // Volume and balance combine into one pair of channel gains, so a change to either recomputes
    // both.
    void ApplyGains() {
        const ChannelGains g = VolumePanGains(volume_, balance_);
        stream_.SetGains(g.left, g.right);
    }

    void Notify(LONG code, LONG_PTR param1, LONG_PTR param2) {
        // Queued before the post, so a receiver that calls GetEvent straight away finds it. With
        // no window or poster set, events still collect for polling.
        events_.push_back({code, param1, param2});
        if (window_ && Poster()) Poster()(reinterpret_cast<HWND>(window_), UINT(message_), 0, instanceData_);
    }

    // Starts at 1 for the creator, who must release it.
    ULONG refs_ = 1;
    // Declared before stream_, so this reference to the device is dropped only after the stream
    // has been destroyed.
    std::shared_ptr<AlDevice> device_;
    MusicStream stream_;
    std::vector<Entry> filters_;
    IBaseFilter* connected_ = nullptr;
    std::deque<MediaEvent> events_;
    OAHWND window_ = 0;
    LONG message_ = 0;
    LONG_PTR instanceData_ = 0;
    LONG volume_ = 0;
    LONG balance_ = 0;
};

}  // namespace

HRESULT CreateFilterGraph(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    auto device = AlDevice::Acquire();
    if (!device) return E_FAIL;
    auto* graph = new FilterGraph(std::move(device));
    if (!graph->Valid()) {
        graph->Release();
        return E_OUTOFMEMORY;
    }
    // On success the count goes from 1 to 2 and the release below leaves the caller's one. For an
    // unknown interface the release takes it to 0, which destroys the graph, and out stays null.
    const HRESULT hr = graph->QueryInterface(iid, out);
    graph->Release();
    return hr;
}

void SetMediaEventPoster(MediaEventPoster poster) { Poster() = std::move(poster); }

void UpdateAudio() {
    // A copy: a poster may end up releasing a graph.
    const std::vector<FilterGraph*> graphs = LiveGraphs();
    // The lookup compares addresses without touching the object, so a graph destroyed by an
    // earlier poster call is skipped. One created during the loop is not in the copy and waits for
    // the next call.
    for (FilterGraph* g : graphs)
        if (std::find(LiveGraphs().begin(), LiveGraphs().end(), g) != LiveGraphs().end()) {
            // Keeps the graph alive if its own poster drops the last outside reference during
            // Update; the Release below may then delete it.
            g->AddRef();
            g->Update();
            g->Release();
        }
}
