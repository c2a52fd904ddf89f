/*
 * Stores, loads and plays the sound items of a slide. CreateRenderObj copies an item, hands the
 * copy to a QS_Sound and prepares it, which finds the sound's length and turns it into the default
 * timing. From then on each Update compares the timeline's state with what the buffer or graph is
 * doing, and starts or stops it to match; nothing else here starts playback for the slide. A WAV
 * needs the DirectSound device and a current document by the time it is prepared, while an MP3
 * builds its own filter graph over a temporary file.
 */
#include "shell/sound/sound_items.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/stream/io_context.h"
#include "core/timing/smart_timing.h"
#include "platform/audio/riff_reader.h"
#include "platform/win/files.h"
#include "scene/document/doc_res_manager.h"
#include "shell/sound/sound_system.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_WAV_Constructor);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_MP3_Constructor);

namespace {

// An item without a timeline counts as off, so the update methods never start it.
int CurrentState(const KZI_SmartTiming& timing) {
    const KZI_Timing* timeline = timing.CurrentTimeline();
    return timeline ? timeline->GetState() : kTimingOff;
}

// Takes hundredths of a second and stores seconds: a length of 250 gives an "on" time of 2.5 with
// no fades.
void SetDefaultDurations(KZI_SmartTiming& timing, int length) {
    timing.defaultFadeIn = 0.0f;
    timing.defaultOn = float(length) * 0.01f;
    timing.defaultFadeOut = 0.0f;
}

// Leaves out null when the object is null or lacks the interface, so callers need only test out.
// Attach takes over the reference QueryInterface has already added.
template <class T>
void Query(IQueryable* object, REFIID iid, ComPtr<T>& out) {
    out = nullptr;
    T* p = nullptr;
    if (object && SUCCEEDED(object->QueryInterface(iid, reinterpret_cast<void**>(&p))) && p)
        out = ComPtr<T>::Attach(p);
}

}  // namespace

// ---------------------------------------------------------------- QS_Sound_Ctrl

bool QS_Sound_Ctrl::ProposeTimeLine(QS_TimeLineControl& record, int) {
    // Minimum and maximum are both the sound's length. A negative length is raised to 0 first, as
    // the unsigned conversion would turn it into a huge value.
    record.onMin.Assign(unsigned(std::max(length, 0)));
    record.onMax.Assign(unsigned(std::max(length, 0)));
    return false;
}

PreviewInfo& QS_Sound_Ctrl::GetPreviewInfo(PreviewInfo& out) {
    // Static because the result carries a pointer to it, which must stay valid after the return.
    static const QS_ImageFileLink icon(2016, W("Parvenna.dll"));
    out = PreviewInfo{&icon, 0, false, 1.0f};
    return out;
}

// Preparation acts on the copy, so the length and default timing it finds are set there and not on
// this item. The QS_Sound owns the copy.
QS_ABObj* QS_Sound_Ctrl::CreateRenderObj() {
    QS_Sound_Ctrl* clone = Clone();
    auto* sound = new QS_Sound(clone);
    clone->PrepareSound();
    return sound;
}

// The order of the fields is the file format; ReadSoundBlock must change along with it, under a
// new kVersion.
void QS_Sound_Ctrl::WriteSoundBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_Sound_Ctrl", kVersion);
    context.WriteDword(volume.Get());
    context.WriteDword(balance.Get());
    WriteBlock(context);
}

void QS_Sound_Ctrl::ReadSoundBlock(IOF_ReadContext& context) {
    const DWORD version = context.ReadBlockHeader();
    volume.Load(context.ReadDword());
    balance.Load(context.ReadDword());
    int legacyMode = 0;
    DWORD pauseMin = 0, pauseMax = 0;
    // Up to version 2 these three values lie between the balance and the base block, so they must
    // be consumed here even though they are applied only after the base block is read.
    if (version <= 2) {
        legacyMode = context.ReadInt();
        pauseMin = context.ReadDword();
        pauseMax = context.ReadDword();
    }
    ReadBaseBlock(context);
    if (version > 2) return;
    // The timing of old sounds: continuous, or random pauses between plays (seconds).
    timing.Ref() = legacyMode;
    if (legacyMode == kTimelineContinuous) {
        if (KZI_Timing* t = CreateTimeLineByName(W("KZI_ContinuesTimeLine"))) timing.SetTimeLine(t);
    } else if (legacyMode == kTimelineRandom) {
        KZI_Timing* t = CreateTimeLineByName(W("KZI_RandomTimeLine"));
        if (auto* random = dynamic_cast<KZI_RandomTimeLine*>(t)) {
            // Seconds become hundredths: a pause of 3 is stored as 300.
            random->settings.rangeA.minimum.Assign(pauseMin * 100u);
            random->settings.rangeA.maximum.Assign(pauseMax * 100u);
            timing.SetTimeLine(random);
        } else {
            // Reached when the created object is not a random timeline. It was not handed to
            // timing, so it is deleted here; a null t does no harm.
            delete t;
        }
    }
}

// ---------------------------------------------------------------- QS_Sound

void QS_Sound::SetEnabled(bool flag) {
    // Disabling silences the sound at once. Enabling starts nothing itself: the next Update does,
    // if the timeline is on.
    if (!flag) sound_->StopSound();
    soundEnabled_ = flag;
}

void QS_Sound::Update(float localTime) {
    if (soundEnabled_) sound_->UpdateSound(localTime);
}

// ---------------------------------------------------------------- WAV

LONG WavBufferVolume(unsigned int volume) { return LONG(std::min(volume, 100u)) * 50 - 5000; }
// A balance of 50 gives 0, the centre; 0 gives -5000 and 100 gives 5000. Larger values count as
// 100.
LONG WavBufferPan(unsigned int balance) { return LONG(std::min(balance, 100u)) * 100 - 5000; }

int WavLengthHundredths(DWORD dataBytes, const WAVEFORMATEX& format) {
    // A header that claims no byte rate: take it from the sample rate and block size.
    double perSecond = format.nAvgBytesPerSec;
    if (perSecond == 0) perSecond = double(format.nSamplesPerSec) * format.nBlockAlign;
    if (perSecond == 0) return 0;
    // Adding 0.5 before floor rounds to the nearest hundredth: 441000 bytes at 176400 a second
    // give 250.
    return int(std::floor(double(dataBytes) * 100.0 / perSecond + 0.5));
}

bool ReadWavContents(const BYTE* bytes, DWORD size, WavContents& out) {
    // The size must fit the signed cchBuffer field below, hence the upper limit.
    if (!bytes || size == 0 || size > DWORD(0x7FFFFFFF)) return false;
    MMIOINFO info{};
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = reinterpret_cast<HPSTR>(const_cast<BYTE*>(bytes));
    info.cchBuffer = LONG(size);
    HMMIO file = mmioOpen(nullptr, &info, MMIO_READ);
    if (!file) return false;
    bool ok = false;
    MMCKINFO riff{}, chunk{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) == MMSYSERR_NOERROR) {
        chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
        if (mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR) {
            out.format = WAVEFORMATEX();
            // The record with its extra-size field; a 16-byte chunk has none.
            const LONG got = mmioRead(file, reinterpret_cast<HPSTR>(&out.format), sizeof(WAVEFORMATEX));
            // 16 bytes are the fields of a plain PCM format. With such a chunk the 18-byte read
            // runs two bytes into whatever follows, so cbSize is reset to 0.
            if (got >= 16) {
                if (chunk.cksize < sizeof(WAVEFORMATEX)) out.format.cbSize = 0;
                // The search for "data" starts again from the beginning of the file, so it is
                // found whether it stands before or after "fmt ".
                mmioSeek(file, 0, SEEK_SET);
                MMCKINFO again{};
                again.fccType = riff.fccType;
                chunk = MMCKINFO();
                chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
                if (mmioDescend(file, &again, nullptr, MMIO_FINDRIFF) == MMSYSERR_NOERROR &&
                    mmioDescend(file, &chunk, &again, MMIO_FINDCHUNK) == MMSYSERR_NOERROR) {
                    out.data.resize(chunk.cksize);
                    // An empty data chunk succeeds without a read; a chunk cut short by the end of
                    // the file fails.
                    ok = chunk.cksize == 0 ||
                         mmioRead(file, reinterpret_cast<HPSTR>(out.data.data()), LONG(chunk.cksize)) ==
                             LONG(chunk.cksize);
                }
            }
        }
    }
    mmioClose(file, 0);
    return ok;
}

QS_WAV_Constructor::QS_WAV_Constructor() {
    tag = 1;
    timing.flags |= 0x1;
}

void QS_WAV_Constructor::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_WAV_Constructor", kVersion);
    WriteFileLink(context, link);
    WriteSoundBlock(context);
}

// Starts at the link: the header that Write puts first is not read here, whereas ReadSoundBlock
// reads its own.
void QS_WAV_Constructor::Read(IOF_ReadContext& context, unsigned) {
    ReadFileLink(context, link);
    ReadSoundBlock(context);
}

bool QS_WAV_Constructor::CreateWavBuffer() {
    IDirectSound8* device = SoundDevice();
    QS_DocResManager* document = GetCurrentDocument();
    if (!device || !document) return false;
    const EmbeddedFileRecord* record = document->GetFileRecord(link);
    if (!record || !record->HasData()) return false;
    WavContents wav;
    if (!ReadWavContents(record->Data(), record->Size(), wav)) return false;

    // Length and timing are set before the buffer is made, so they hold even if DirectSound then
    // refuses it.
    length = WavLengthHundredths(DWORD(wav.data.size()), wav.format);
    SetDefaultDurations(timing, length);

    DSBUFFERDESC desc{};
    desc.dwSize = DSBUFFERDESC_SIZE;
    // SetPan and SetVolume in PrepareSound work only on a buffer created with these two control
    // flags.
    desc.dwFlags = SharedBufferFlags() | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
    desc.dwBufferBytes = DWORD(wav.data.size());
    desc.lpwfxFormat = &wav.format;
    IDirectSoundBuffer* created = nullptr;
    if (FAILED(device->CreateSoundBuffer(&desc, &created, nullptr)) || !created) return false;
    ComPtr<IDirectSoundBuffer> plain = ComPtr<IDirectSoundBuffer>::Attach(created);
    buffer_ = nullptr;
    Query(plain.Get(), IID_IDirectSoundBuffer8, buffer_);
    if (!buffer_) return false;
    void* part1 = nullptr;
    void* part2 = nullptr;
    DWORD bytes1 = 0, bytes2 = 0;
    // Locking the entire buffer from offset 0 yields one piece, so only part1 is filled.
    if (SUCCEEDED(buffer_->Lock(0, 0, &part1, &bytes1, &part2, &bytes2, DSBLOCK_ENTIREBUFFER))) {
        std::memcpy(part1, wav.data.data(), std::min<size_t>(bytes1, wav.data.size()));
        buffer_->Unlock(part1, bytes1, part2, bytes2);
    }
    return true;
}

void QS_WAV_Constructor::PrepareSound() {
    // A copy of an item that already has its buffer reuses it, so the volume and pan set below
    // apply to both.
    if (!buffer_) CreateWavBuffer();
    if (buffer_) {
        buffer_->SetVolume(WavBufferVolume(volume.Get()));
        buffer_->SetPan(WavBufferPan(balance.Get()));
    }
    timing.flags |= 0x2 | 0x4 | 0x8;
}

void QS_WAV_Constructor::StopSound() {
    if (buffer_) buffer_->Stop();
}

// States other than on and off neither start nor stop the buffer. A one-shot that has run out
// while the timeline is still on is played again from the start.
void QS_WAV_Constructor::UpdateSound(float) {
    if (!buffer_) return;
    DWORD status = 0;
    buffer_->GetStatus(&status);
    const int state = CurrentState(timing);
    if (!(status & DSBSTATUS_PLAYING) && state == kTimingOn) {
        buffer_->SetCurrentPosition(0);
        buffer_->Play(0, 0, timing.Kind() == kTimelineContinuous ? DSBPLAY_LOOPING : 0);
    } else if ((status & DSBSTATUS_PLAYING) && (status & DSBSTATUS_LOOPING) && state == kTimingOff) {
        // Only a looping buffer is cut off here; a one-shot plays to its end after the timeline
        // goes off.
        buffer_->Stop();
    }
}

// ---------------------------------------------------------------- MP3

QS_MP3_Constructor::QS_MP3_Constructor(const QS_MP3_Constructor& o)
    : QS_Sound_Ctrl(o),
      blob(o.blob),
      tempFile_(o.tempFile_),
      graph_(o.graph_),
      control_(o.control_),
      seeking_(o.seeking_),
      events_(o.events_),
      audio_(o.audio_),
      source_(o.source_),
      tempPath_(o.tempPath_) {}

// Copies share the temporary file, which is deleted when its last holder goes.
QS_MP3_Constructor::~QS_MP3_Constructor() = default;

void QS_MP3_Constructor::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_MP3_Constructor", kVersion);
    context.WriteNamedBlob(blob);
    WriteSoundBlock(context);
}

void QS_MP3_Constructor::Read(IOF_ReadContext& context, unsigned) {
    context.Stream().ReadNamedBlob(&blob);
    ReadSoundBlock(context);
}

// All four interfaces are required. A failure part way leaves the earlier ones set, which is why
// the other methods test each pointer on its own.
bool QS_MP3_Constructor::BuildGraph() {
    IGraphBuilder* graph = nullptr;
    if (FAILED(CreateFilterGraph(IID_IGraphBuilder, reinterpret_cast<void**>(&graph))) || !graph) return false;
    graph_ = ComPtr<IGraphBuilder>::Attach(graph);
    Query(graph, IID_IMediaControl, control_);
    if (!control_) return false;
    Query(graph, IID_IMediaSeeking, seeking_);
    if (!seeking_) return false;
    Query(graph, IID_IMediaEventEx, events_);
    if (!events_) return false;
    Query(graph, IID_IBasicAudio, audio_);
    if (!audio_) return false;
    // With no window the graph posts no messages; UpdateSound empties the event queue instead.
    events_->SetNotifyWindow(0, LONG(kMusicMessage), 0);
    return true;
}

// Builds a fresh graph each time, so a prepared copy no longer plays through the graph of the item
// it came from.
void QS_MP3_Constructor::PrepareSound() {
    if (!BuildGraph()) return;
    // Only the file name of the author's path is kept; the temporary folder makes
    // the name safe and unique.
    const WString fileName = FileNameFromPath(blob.Name());
    // The stored bytes come first; without them the file at the stored path is read and copied to
    // a temporary one.
    if (blob.HasData()) {
        tempFile_ = WriteTempAudioFile(fileName, blob.Data(), blob.Size());
    } else if (!blob.Name().empty()) {
        if (auto bytes = ReadWholeFile(WideToUtf8(blob.Name())))
            tempFile_ = WriteTempAudioFile(fileName, bytes->data(), bytes->size());
    }
    if (!tempFile_) return;
    tempPath_ = Utf8ToWide(tempFile_->Path());
    IBaseFilter* source = nullptr;
    if (SUCCEEDED(graph_->AddSourceFilter(tempPath_.c_str(), tempPath_.c_str(), &source)) && source)
        source_ = ComPtr<IBaseFilter>::Attach(source);
    // The stream must be connected before its duration can be asked for. This call also runs the
    // graph, hence the StopSound at the end.
    RenderSourceOutput(graph_.Get(), source_.Get());
    LONGLONG duration = 0;
    seeking_->GetDuration(&duration);
    // Whole seconds only: 37,500,000 units give 3 seconds, so 300. The cap keeps the product at
    // 2,000,000,000 or less, which fits an int.
    length = int(std::min<LONGLONG>(std::max<LONGLONG>(duration, 0) / kUnitsPerSecond, 20'000'000)) * 100;
    SetDefaultDurations(timing, length);
    StopSound();
}

void QS_MP3_Constructor::StopSound() {
    if (control_) control_->Stop();
}

void QS_MP3_Constructor::ApplyVolume() {
    if (!audio_) return;
    const LONG v = LONG(std::min(volume.Get(), 100u));
    const LONG b = LONG(std::min(balance.Get(), 100u));
    // The user's volume and mute reach these items as the primary buffer's volume reaches the WAV
    // items: their graphs play beside that buffer, not through it.
    const LONG own = LONG(double(v * 100 - 10000) * 0.4);
    // An item at 50 gives -2000; a user volume of 80 adds -1000, making -3000. Mute adds
    // DSBVOLUME_MIN, and the max keeps the sum within the allowed range.
    audio_->put_Volume(std::max<LONG>(own + PrimaryVolumeFor(LastSoundSettings()), DSBVOLUME_MIN));
    audio_->put_Balance(LONG(double(b * 200 - 10000) * 0.4));
}

void QS_MP3_Constructor::UpdateSound(float) {
    const int state = CurrentState(timing);
    if (control_) {
        OAFilterState graphState = State_Stopped;
        // Waits up to 100 ms for a state change still under way.
        control_->GetState(100, &graphState);
        if (graphState == State_Stopped && state == kTimingOn) {
            // Reconnects the filters, rewinds to the start and runs the graph, so each start plays
            // from the beginning. The volume is applied only here, so a changed setting is heard
            // at the next start.
            if (source_) RenderSourceOutput(graph_.Get(), source_.Get());
            ApplyVolume();
        }
    }
    if (events_) {
        // Nobody listens to an item's events; they must not pile up.
        LONG code = 0;
        // The zero timeout makes GetEvent fail at once on an empty queue, which ends the loop.
        LONG_PTR p1 = 0, p2 = 0;
        while (SUCCEEDED(events_->GetEvent(&code, &p1, &p2, 0))) events_->FreeEventParams(code, p1, p2);
    }
    if (seeking_) {
        LONGLONG current = 0, stop = 0;
        seeking_->GetPositions(&current, &stop);
        // A graph keeps running after its stream ends. Stopping it here lets the check above see
        // it as stopped and start it again while the timeline is on.
        if (current >= stop || state == kTimingOff) StopSound();
    }
}
