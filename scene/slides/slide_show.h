// The scene root: the ordered slides of the show and the playlist of its music.
// Each slide has its timing, its background (picture, camera and renderer) and two
// layers of items: layer A is drawn, layer B (the sounds) is only ticked and is
// switched on and off with the slide. The show changes slides by time and fades
// through black with a full-screen overlay.
#pragma once

#include <list>
#include <memory>
#include <vector>

#include "core/params/media_param.h"
#include "core/params/safe_ptr.h"
#include "core/stream/class_registry.h"
#include "core/stream/embedded_file.h"
#include "core/util/kzi_string.h"
#include "scene/items/scene_item.h"
#include "scene/light/light_2d.h"
#include "scene/render/screen_quads.h"

class QS_SlideContainer : public QS_IOF_Item {
public:
    static constexpr DWORD kVersion = 6;
    static constexpr unsigned int kDefaultPeriod = 1000;   // hundredths of a second

    QS_SlideContainer() = default;
    QS_SlideContainer(const QS_SlideContainer&) = delete;
    QS_SlideContainer& operator=(const QS_SlideContainer&) = delete;
    ~QS_SlideContainer() override = default;

    // Header "QS_SlideContainer" version 6, then the body.
    void Write(IOF_WriteContext& context) override;
    void WriteBody(IOF_WriteContext& context);
    virtual void ReleaseDeviceObjects();

    void Read(IOF_ReadContext& context, unsigned version);
    void Prepare();
    void SetPicturePosition(int mode);
    void Update(float t);
    void Activate();
    void SetLayerBEnabled(bool flag);
    void RenderLayers(bool keep);
    void Render(bool keep);

    bool Prepared() const { return prepared_; }
    // The period that a stored block of versions 3 to 5 gave its layer-A timelines.
    unsigned int Period() const { return period_; }

    MediaParamT<int> mode{0};   // 1 holds the show on this slide
    MediaParamT<float> fadeIn{1.0f};
    MediaParamT<float> fadeOut{1.0f};
    MediaParamT<float> display{10.0f};
    MediaParamT<int> setting{0};
    MediaParamTB<kzi_string> name;
    QS_SafePtr<QS_2D_Light> background;
    std::vector<QS_SafePtr<QS_ABObj>> layerA;
    std::vector<QS_SafePtr<QS_ABObj>> layerB;
    std::list<std::unique_ptr<QS_ABObj_Constructor>> settingsA;
    std::list<std::unique_ptr<QS_ABObj_Constructor>> settingsB;

private:
    unsigned int period_ = kDefaultPeriod;
    bool prepared_ = false;
};

// A music file of the show: its file name, and the path with the file's bytes.
class QS_AudioFile : public QS_IOF_Item {
public:
    static constexpr DWORD kVersion = 1;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);

    WString fileName;
    NamedBlob blob;
};

class QS_SlideShow_Light : public QS_IOF_Item {
public:
    static constexpr DWORD kVersion = 1;

    QS_SlideShow_Light() = default;
    QS_SlideShow_Light(const QS_SlideShow_Light&) = delete;
    QS_SlideShow_Light& operator=(const QS_SlideShow_Light&) = delete;
    ~QS_SlideShow_Light() override = default;

    void Write(IOF_WriteContext& context) override;
    virtual int Render(bool keep);
    virtual int InvalidateDeviceObjects();
    virtual int RestoreDeviceObjects();
    virtual int FrameMove(float t);
    virtual void ActivateCurrentSlide();
    virtual ViewQuad& MakeOverlayRect(ViewQuad& out);

    // The body after the block header: the slides, then the audio files.
    void ReadBody(IOF_ReadContext& context);
    // Every slide once, after the document has been made current.
    void PrepareSlides();

    QS_SlideContainer* CurrentSlide() const { return current_.get(); }
    int CurrentIndex() const { return currentIndex_; }
    int NextIndex() const { return next_; }
    float SlideStart() const { return start_; }
    const ColoredScreenQuad* Overlay() const { return overlay_.get(); }
    // The opacity set on the overlay by the last frame.
    float OverlayOpacity() const { return opacity_; }

    std::vector<QS_SafePtr<QS_SlideContainer>> slides;
    std::vector<QS_SafePtr<QS_AudioFile>> audioFiles;

private:
    // The first slide at or after index (wrapping) that exists; -1 when none does.
    int UsableSlide(int index) const;

    QS_SafePtr<QS_SlideContainer> current_;
    int currentIndex_ = -1;
    float start_ = 0.0f;
    int next_ = 1;
    std::unique_ptr<ColoredScreenQuad> overlay_;
    float opacity_ = 0.0f;
};

// Reads a slide-show block (header ignored) and the slide-show part of a scene.
QS_SlideShow_Light* ReadSlideShow(IOF_ReadContext& context);
