// Sound items of a slide: a WAV played from the scene's embedded files through a
// DirectSound buffer, and an MP3 played through a filter graph of its own. Their
// timelines decide when they play; QS_Sound is the run-time half a slide ticks.
#pragma once

#include <memory>

#include "core/stream/embedded_file.h"
#include "platform/audio/direct_sound.h"
#include "platform/audio/filter_graph.h"
#include "scene/items/scene_item.h"
#include "scene/links/file_link.h"

class TempAudioFile;

class QS_Sound_Ctrl : public QS_ABObj_Constructor {
public:
    static constexpr DWORD kVersion = 3;

    QS_Sound_Ctrl() = default;
    QS_Sound_Ctrl(const QS_Sound_Ctrl& o)
        : QS_ABObj_Constructor(o), volume(o.volume), balance(o.balance), length(o.length) {}

    virtual void PrepareSound() = 0;
    virtual void StopSound() = 0;
    virtual void UpdateSound(float localTime) = 0;
    QS_Sound_Ctrl* Clone() const override = 0;

    bool ProposeTimeLine(QS_TimeLineControl& record, int argument) override;
    PreviewInfo& GetPreviewInfo(PreviewInfo& out) override;
    QS_ABObj* CreateRenderObj() override;

    // The "QS_Sound_Ctrl" block, header included, ending with the base block.
    void WriteSoundBlock(IOF_WriteContext& context);
    void ReadSoundBlock(IOF_ReadContext& context);

    MediaParamT<unsigned int> volume{100};   // 0..100
    MediaParamT<unsigned int> balance{50};   // 0 left, 100 right
    int length = 0;                          // 1/100 s, known once prepared; not stored
};

class QS_Sound : public QS_ABObj {
public:
    explicit QS_Sound(QS_Sound_Ctrl* clone) : QS_ABObj(clone), sound_(clone) {}

    void Draw(QS_ABRender&) override {}
    void SetEnabled(bool flag) override;
    void Update(float localTime) override;
    int GetKind() override { return 1; }
    void ForwardHook(int, int) override {}
    void SyncToView() override {}

    QS_Sound_Ctrl* Sound() const { return sound_; }
    bool SoundEnabled() const { return soundEnabled_; }

private:
    QS_Sound_Ctrl* sound_;   // owned through the base
    bool soundEnabled_ = true;
};

// Volume and pan of a WAV buffer in hundredths of a decibel.
LONG WavBufferVolume(unsigned int volume);   // volume x 50 - 5000
LONG WavBufferPan(unsigned int balance);     // balance x 100 - 5000
// The length of PCM data in 1/100 s, rounded; 0 when the format gives no byte rate.
int WavLengthHundredths(DWORD dataBytes, const WAVEFORMATEX& format);

// The format and samples of a WAV file in memory; false without "fmt " or "data".
struct WavContents {
    WAVEFORMATEX format;
    std::vector<BYTE> data;
};
bool ReadWavContents(const BYTE* bytes, DWORD size, WavContents& out);

class QS_WAV_Constructor : public QS_Sound_Ctrl {
public:
    static constexpr DWORD kVersion = 1;

    QS_WAV_Constructor();
    QS_WAV_Constructor(const QS_WAV_Constructor& o) : QS_Sound_Ctrl(o), link(o.link), buffer_(o.buffer_) {}

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);

    void PrepareSound() override;
    void StopSound() override;
    void UpdateSound(float localTime) override;
    QS_WAV_Constructor* Clone() const override { return new QS_WAV_Constructor(*this); }

    IDirectSoundBuffer8* Buffer() const { return buffer_.Get(); }

    QS_FileLink3 link;

private:
    bool CreateWavBuffer();

    ComPtr<IDirectSoundBuffer8> buffer_;   // shared with clones
};

class QS_MP3_Constructor : public QS_Sound_Ctrl {
public:
    static constexpr DWORD kVersion = 1;
    static constexpr LONGLONG kUnitsPerSecond = 10'000'000;

    QS_MP3_Constructor() = default;
    QS_MP3_Constructor(const QS_MP3_Constructor& o);
    ~QS_MP3_Constructor() override;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);

    void PrepareSound() override;
    void StopSound() override;
    void UpdateSound(float localTime) override;
    QS_MP3_Constructor* Clone() const override { return new QS_MP3_Constructor(*this); }

    IMediaControl* Control() const { return control_.Get(); }
    IBasicAudio* Audio() const { return audio_.Get(); }
    const WString& TempPath() const { return tempPath_; }

    NamedBlob blob;   // the author's path as its name, the file's bytes

private:
    bool BuildGraph();
    void ApplyVolume();

    // Goes last, after the graph that may still read it.
    std::shared_ptr<TempAudioFile> tempFile_;
    ComPtr<IGraphBuilder> graph_;
    ComPtr<IMediaControl> control_;
    ComPtr<IMediaSeeking> seeking_;
    ComPtr<IMediaEventEx> events_;
    ComPtr<IBasicAudio> audio_;
    ComPtr<IBaseFilter> source_;
    WString tempPath_;
};
