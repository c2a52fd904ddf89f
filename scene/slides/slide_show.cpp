/*
 * Stores, loads and plays a slide show. Reading fills each slide with settings objects, and
 * Prepare turns them into render objects, so slides are read first, then prepared, then played. On
 * every frame FrameMove chooses the current slide by time, works out how dark the overlay is and
 * ticks the slide; Render then draws that slide with the overlay on top. The two share the current
 * slide, its start time and the overlay, and until FrameMove has found a slide Render can do no
 * more than clear to black.
 */
#include "scene/slides/slide_show.h"

#include <cmath>

#include "core/stream/io_context.h"
#include "scene/registry/current_device.h"
#include "scene/render/render_target_pair.h"

ORV_REGISTER_CLASS(QS_SlideContainer, QS_SlideContainer);

namespace {

// The smallest polymorphic block: an empty class name and a version word.
constexpr size_t kMinBlockBytes = 8;

// Items that come back null are dropped here, so the loops over the settings lists can use their
// entries without a check.
void ReadLayer(IOF_ReadContext& context, std::list<std::unique_ptr<QS_ABObj_Constructor>>& out) {
    context.ReadCounted(kMinBlockBytes, [&] {
        std::unique_ptr<QS_ABObj_Constructor> item(context.ReadPolymorphicObject<QS_ABObj_Constructor>());
        if (item) out.push_back(std::move(item));
    });
}

// The count goes out before the items, so nulls are filtered first: three objects of which one is
// null give a count of 2 and two blocks.
void WriteLayer(IOF_WriteContext& context, const std::vector<QS_SafePtr<QS_ABObj>>& objects,
                const std::list<std::unique_ptr<QS_ABObj_Constructor>>& settings) {
    // Before the slide is prepared its items are still settings objects.
    std::vector<QS_ABObj_Constructor*> items;
    for (const auto& o : objects)
        if (o && o->Settings()) items.push_back(o->Settings());
    for (const auto& s : settings)
        if (s) items.push_back(s.get());
    context.WriteDword(static_cast<DWORD>(items.size()));
    for (QS_ABObj_Constructor* item : items) item->Write(context);
}

// A stored duration for the timing: one that is not a number counts as 0.
float Seconds(const MediaParamT<float>& value) {
    // A NaN in the start time or in the sum of durations would make each comparison in FrameMove
    // false, and the show would stay on one slide.
    const float v = value.Get();
    return std::isnan(v) ? 0.0f : v;
}

void ClearTarget() {
    if (IDirect3DDevice9* d = GetCurrentDevice()) d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
}

}  // namespace

// --- QS_SlideContainer ---------------------------------------------------------------

void QS_SlideContainer::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_SlideContainer", kVersion);
    WriteBody(context);
}

// The order and types here must match the newest branch of Read. A change to either needs a new
// kVersion and a branch for the old layout.
void QS_SlideContainer::WriteBody(IOF_WriteContext& context) {
    context.WriteInt(mode.Get());
    context.WriteFloat(fadeIn.Get());
    context.WriteFloat(fadeOut.Get());
    context.WriteFloat(display.Get());
    context.WriteInt(setting.Get());
    context.WriteWideString(name.Get());
    if (background) {
        background->Write(context);
    } else {
        // Read expects a background block at this place in every version, so a slide without one
        // writes a default light to keep the following layers aligned.
        QS_2D_Light plain;
        plain.Write(context);
    }
    WriteLayer(context, layerA, settingsA);
    WriteLayer(context, layerB, settingsB);
}

// Accepts the older layouts too. Below version 5 there is no mode, which keeps its default, and
// the durations are whole numbers; layer B exists from version 2 on.
void QS_SlideContainer::Read(IOF_ReadContext& context, unsigned version) {
    if (version >= 5) {
        mode.Load(context.ReadInt());
        fadeIn.Load(context.ReadFloat());
        fadeOut.Load(context.ReadFloat());
        display.Load(context.ReadFloat());
    } else {
        fadeIn.Load(static_cast<float>(context.ReadUInt()));
        fadeOut.Load(static_cast<float>(context.ReadUInt()));
        display.Load(static_cast<float>(context.ReadUInt()));
    }
    setting.Load(context.ReadInt());
    name.Load(kzi_string(context.ReadWideString()));
    // Version 3 holds the period in units a hundred times larger: a stored 10 becomes 1000, which
    // equals the default. Versions 1 and 2 store none and keep the default.
    if (version >= 3 && version <= 5) {
        period_ = context.ReadUInt();
        if (version == 3) period_ *= 100;
    }
    background = QS_SafePtr<QS_2D_Light>(context.ReadPolymorphicObject<QS_2D_Light>());
    ReadLayer(context, settingsA);
    // Up to version 5 the period belongs to the slide and is passed on to its layer A items. This
    // is done on the settings, before Prepare makes render objects from them.
    if (version <= 5)
        for (const auto& item : settingsA)
            if (KZI_Timing* timeline = item->timing.CurrentTimeline()) timeline->SetPeriod(period_);
    if (version >= 2) ReadLayer(context, settingsB);
}

// Runs once per slide; the flag is set first, so later calls return at once. Settings that give no
// render object are dropped with the lists, and a later Write no longer contains them.
void QS_SlideContainer::Prepare() {
    if (prepared_) return;
    prepared_ = true;
    if (background) {
        background->RestoreDeviceObjects();
        // A unit view serves until ActivateCurrentSlide applies one of the back buffer's size.
        ViewQuad unit;
        unit.SetRect(0.0f, 0.0f, 1.0f, 1.0f);
        background->ApplyView(unit);
    }
    for (auto& settings : settingsA)
        if (QS_ABObj* object = settings->CreateRenderObj()) layerA.emplace_back(object);
    // A separate loop, so that the whole of layer A exists before the first timeline is resolved.
    for (auto& object : layerA)
        if (object) object->ResolveTimeline();
    for (auto& settings : settingsB)
        if (QS_ABObj* object = settings->CreateRenderObj()) layerB.emplace_back(object);
    // WriteLayer writes both the objects and the settings, so settings left here would store each
    // item twice.
    settingsA.clear();
    settingsB.clear();
}

void QS_SlideContainer::ReleaseDeviceObjects() {
    if (background) background->ReleaseDeviceObjects();
}

void QS_SlideContainer::SetPicturePosition(int placement) {
    if (background) background->SetPicturePosition(placement);
}

// Takes the time since the slide started, not the show's time. Disabled objects are ticked as
// well.
void QS_SlideContainer::Update(float t) {
    if (background) background->UpdateCamera(t);
    for (auto& object : layerA)
        if (object) object->Tick(t);
    for (auto& object : layerB)
        if (object) object->Tick(t);
}

void QS_SlideContainer::Activate() {
    for (auto& object : layerA)
        if (object) object->Restart();
    if (background) background->SetRenderStates();
}

void QS_SlideContainer::SetLayerBEnabled(bool flag) {
    for (auto& object : layerB)
        if (object) object->SetEnabled(flag);
}

// Draws the background and layer A but leaves the frame open; Render closes it with EndFrame.
// Without a background there is no renderer, so the layers are not drawn.
void QS_SlideContainer::RenderLayers(bool keep) {
    if (!background) {
        if (!keep) ClearTarget();
        return;
    }
    // Only objects that are drawn advance the copies; counting the others would leave
    // the frame in the off-screen target.
    int n = 0;
    for (auto& object : layerA)
        if (object && object->enabled) n += object->NeedsBackgroundCopy();
    if (background->NeedsBackgroundCopy()) ++n;
    // The off-screen target must be in place before BeginFrame, so that the frame is drawn into it
    // from the start. The same count goes to RenderObjects: two enabled objects that return 1
    // each, plus a background that needs a copy, make 3.
    if (n > 0) background->PushRenderTarget();
    background->BeginFrame(keep);
    background->RenderObjects(layerA, n);
}

void QS_SlideContainer::Render(bool keep) {
    RenderLayers(keep);
    if (background) background->EndFrame(keep);
}

// --- QS_AudioFile --------------------------------------------------------------------

void QS_AudioFile::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_AudioFile", kVersion);
    context.WriteWideString(fileName);
    context.WriteNamedBlob(blob);
}

// There is a single layout so far, so the version is not looked at. Name and blob come in the
// order Write puts them.
void QS_AudioFile::Read(IOF_ReadContext& context, unsigned) {
    fileName = context.ReadWideString();
    context.Stream().ReadNamedBlob(&blob);
}

// --- QS_SlideShow_Light --------------------------------------------------------------

void QS_SlideShow_Light::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_SlideShow_Light", kVersion);
    // Missing slides are left out, so later ones move down after a reload: slides 0 and 2 of three
    // come back as 0 and 1. Missing audio files are written as empty ones instead and keep their
    // positions.
    std::vector<QS_SlideContainer*> present;
    for (const auto& slide : slides)
        if (slide) present.push_back(slide.get());
    context.WriteDword(static_cast<DWORD>(present.size()));
    for (QS_SlideContainer* slide : present) slide->Write(context);
    context.WriteDword(static_cast<DWORD>(audioFiles.size()));
    for (const auto& file : audioFiles) {
        if (file) {
            file->Write(context);
        } else {
            QS_AudioFile empty;
            empty.Write(context);
        }
    }
}

void QS_SlideShow_Light::ReadBody(IOF_ReadContext& context) {
    context.ReadCounted(kMinBlockBytes, [&] {
        // A slide that comes back null keeps its place in the vector; UsableSlide steps over it
        // during play.
        slides.emplace_back(context.ReadPolymorphicObject<QS_SlideContainer>());
    });
    // An audio file is at least its header, an empty name and an empty blob.
    context.ReadCounted(kMinBlockBytes + 4 + 8, [&] {
        const DWORD version = context.ReadBlockHeader();
        QS_SafePtr<QS_AudioFile> file(new QS_AudioFile());
        file->Read(context, version);
        audioFiles.push_back(std::move(file));
    });
}

// The caller owns the returned object. Until the release it is held by a unique_ptr, so an
// exception while reading the body does not leak it.
QS_SlideShow_Light* ReadSlideShow(IOF_ReadContext& context) {
    context.ReadBlockHeader();
    auto show = std::make_unique<QS_SlideShow_Light>();
    show->ReadBody(context);
    return show.release();
}

void QS_SlideShow_Light::PrepareSlides() {
    for (auto& slide : slides)
        if (slide) slide->Prepare();
}

// With three slots of which 2 and 0 are empty, index 2 tries 2, 0 and 1 and returns 1. An empty
// show skips the loop, so there is no division by zero.
int QS_SlideShow_Light::UsableSlide(int index) const {
    const int count = static_cast<int>(slides.size());
    for (int i = 0; i < count; ++i) {
        const int k = (index + i) % count;
        if (k >= 0 && slides[size_t(k)]) return k;
    }
    return -1;
}

ViewQuad& QS_SlideShow_Light::MakeOverlayRect(ViewQuad& out) {
    out.SetToBackBuffer();
    return out;
}

void QS_SlideShow_Light::ActivateCurrentSlide() {
    QS_SlideContainer* slide = current_.get();
    if (!slide) return;
    if (QS_2D_Light* light = slide->background.get()) {
        // The description starts zeroed, so when no back buffer size is available the width stays
        // 0 and the slide keeps its earlier view.
        D3DSURFACE_DESC desc{};
        GetBackBufferDesc(&desc);
        if (desc.Width != 0) {
            ViewQuad view;
            view.SetRect(0.0f, 0.0f, float(desc.Width), float(desc.Height));
            light->ApplyView(view);
        }
        light->EnableCamera(true);
    }
    slide->Activate();
    slide->SetLayerBEnabled(true);
}

// The first call that finds a usable slide starts the show; later calls advance it. With a single
// slide the timing branch is skipped, so it stays on with a clear overlay.
int QS_SlideShow_Light::FrameMove(float t) {
    const int count = static_cast<int>(slides.size());
    if (!current_ || !overlay_) {
        // An empty show (or one whose slides are all missing) has nothing to start.
        const int first = UsableSlide(0);
        if (first < 0) return 0;
        currentIndex_ = first;
        current_ = slides[size_t(first)];
        next_ = first + 1 < count ? first + 1 : 0;
        // Starting in the past skips the first slide's fade-in: with t = 5 and a fade-in of 1 the
        // start is 4, so the elapsed time is already 1 and the overlay is clear.
        start_ = t - Seconds(current_->fadeIn);
        ActivateCurrentSlide();
        overlay_ = std::make_unique<ColoredScreenQuad>();
        ViewQuad rect;
        overlay_->Set(MakeOverlayRect(rect), 0x00000000);
        opacity_ = 0.0f;
    } else if (count >= 2) {
        QS_SlideContainer* slide = current_.get();
        const float fin = Seconds(slide->fadeIn);
        const float d = Seconds(slide->display);
        const float fout = Seconds(slide->fadeOut);
        const bool hold = slide->mode.Get() == 1;
        if (!hold && t - start_ > fin + d + fout) {
            // The slides vector is public and may have shrunk, so the stored index is checked
            // again. If no other slide exists the search comes back to the current one, which then
            // starts over.
            const int next = UsableSlide(next_ < count ? next_ : 0);
            if (next >= 0) {
                slide->SetLayerBEnabled(false);
                // Its off-screen pair (up to three times the screen, twice) is made again
                // when the slide draws a copy after coming back; until then it would only
                // hold memory.
                if (next != currentIndex_) slide->ReleaseDeviceObjects();
                currentIndex_ = next;
                current_ = slides[size_t(next)];
                start_ = t;
                next_ = next + 1 < count ? next + 1 : 0;
                ActivateCurrentSlide();
            }
        }
        // With fade-in 1, display 10 and fade-out 2, an elapsed 0.25 gives opacity 0.75, 1 to 11
        // gives 0, and 12 gives 0.5; past 13 the slide changes. The tests for a positive duration
        // prevent a division by zero.
        const float e = t - start_;
        float opacity = 0.0f;
        if (fin > e)
            opacity = fin > 0.0f ? (fin - e) / fin : 0.0f;
        else if (!hold && e > fin + d)
            opacity = fout > 0.0f ? (e - fin - d) / fout : 1.0f;
        // Stored durations may be anything; the overlay stays between clear and black.
        if (!(opacity > 0.0f)) opacity = 0.0f;
        if (opacity > 1.0f) opacity = 1.0f;
        opacity_ = opacity;
        overlay_->SetCornerAlphas(opacity, opacity, opacity, opacity);
    }
    current_->Update(t - start_);
    return 0;
}

int QS_SlideShow_Light::Render(bool keep) {
    QS_SlideContainer* slide = current_.get();
    if (!slide) {
        // Nothing to show: black.
        if (!keep) ClearTarget();
        return 0;
    }
    slide->Render(keep);
    // Drawn after the slide's frame has ended, so the fade covers everything in it. It goes
    // through the slide's own background, so a slide without one gets no overlay.
    if (overlay_ && slide->background) slide->background->DrawOverlayQuad(overlay_.get());
    return 0;
}

// Goes through all the slides, not just the current one, because a slide shown earlier may still
// hold device objects.
int QS_SlideShow_Light::InvalidateDeviceObjects() {
    for (auto& slide : slides)
        if (slide) slide->ReleaseDeviceObjects();
    return 0;
}

int QS_SlideShow_Light::RestoreDeviceObjects() {
    if (QS_SlideContainer* slide = current_.get())
        if (slide->background) slide->background->SetRenderStates();
    return 0;
}
