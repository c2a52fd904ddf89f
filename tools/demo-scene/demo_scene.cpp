#include "tools/demo-scene/demo_scene.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/stream/memory_writer.h"
#include "scene/document/doc_res_manager.h"
#include "scene/slides/slide_show.h"
#include "tools/demo-scene/waterfall_leaves_slide.h"
#include "scene/loader/scene_loader.h"

namespace {

std::vector<BYTE> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Picture {
    const char* file;
    UINT width, height;
};

QS_SafePtr<QS_SlideContainer> MakeSlide(QS_DocResManager& doc, const std::string& dir, const Picture& picture,
                                        const char* name) {
    const std::vector<BYTE> bytes = ReadAll(dir + "/" + picture.file);
    EmbeddedFileRecord record(Utf8ToWide(picture.file));
    record.SetData(bytes.data(), bytes.size());
    QS_SafePtr<QS_SlideContainer> slide(new QS_SlideContainer());
    slide->name.Load(kzi_string(Utf8ToWide(name)));
    slide->background = QS_SafePtr<QS_2D_Light>(new QS_2D_Light());
    // The assign idiom: no reload is triggered while the scene is built.
    slide->background->pictureLink = doc.AddImageFile(record);
    slide->background->Camera().SetAreaFromPicture(picture.width, picture.height);
    return slide;
}

void AddPathPoint(QSM_Camera& camera, float x, float y, float seconds, unsigned zoom) {
    DX_CamPathPnt* point = camera.path.AddPoint(DX_SmartPnt(D3DXVECTOR3(x, y, 0.0f)), nullptr);
    point->travelTime.Assign(seconds);
    point->zoom.Assign(zoom);
}

}  // namespace

std::vector<BYTE> BuildDemoScene(const std::string& dir, DemoVariant variant) {
    QS_DocResManager doc;
    KZI_DocResManager* previous = DocResManagerSlot::Get();
    DocResManagerSlot::Set(&doc);

    QS_SlideShow_Light show;
    // A wide picture, a wander over it zoomed to 130 %, the default fades.
    auto sunset = MakeSlide(doc, dir, {"sunset.jpg", 2560, 1440}, "Sunset");
    sunset->background->Camera().mode.Assign(QSM_Camera::kWander);
    sunset->background->Camera().zoom.Set(130);
    show.slides.push_back(sunset);

    // A square picture walked along three points, with its own fades.
    auto night = MakeSlide(doc, dir, {"night.jpg", 1728, 1728}, "Night");
    QSM_Camera& path = night->background->Camera();
    path.mode.Assign(QSM_Camera::kPath);
    AddPathPoint(path, 695.0f, 695.0f, 4.0f, 100);
    AddPathPoint(path, 1033.0f, 864.0f, 3.0f, 120);
    AddPathPoint(path, 864.0f, 1033.0f, 4.0f, 110);
    night->fadeIn.Assign(2.0f);
    night->fadeOut.Assign(1.5f);
    night->display.Assign(8.0f);
    if (variant == DemoVariant::kHeld) night->mode.Assign(1);
    show.slides.push_back(night);

    // A tall picture with a still camera and short fades.
    auto lake = MakeSlide(doc, dir, {"lake.jpg", 1080, 1440}, "Lake");
    lake->fadeIn.Assign(0.5f);
    lake->fadeOut.Assign(0.5f);
    lake->display.Assign(6.0f);
    show.slides.push_back(lake);

    // A gorge with falling water over its back wall and leaves drifting down.
    const std::vector<BYTE> falls = ReadAll(dir + "/falls.jpg");
    EmbeddedFileRecord fallsRecord(u"falls.jpg");
    fallsRecord.SetData(falls.data(), falls.size());
    QS_SlideContainer& water = AddWaterfallLeavesSlide(show, doc, fallsRecord, 1920, 1440, u"Falls");
    water.display.Assign(8.0f);
    // The water's mask goes with the scene under the waterfall's key: it ends the fall at
    // the pool and softens its sides.
    const std::vector<BYTE> mask = ReadAll(dir + "/falls-mask.png");
    for (const auto& item : water.settingsA)
        if (auto* fall = dynamic_cast<QS_WaterfallFX*>(item.get())) {
            NamedBlob& blob = doc.Tables().pictureBlobs[fall->identity];
            blob.SetName(u"falls-mask.png");
            blob.SetData(mask.data(), mask.size());
        }

    QS_SafePtr<QS_AudioFile> music(new QS_AudioFile());
    music->fileName = u"music.ogg";
    const std::vector<BYTE> ogg = ReadAll(dir + "/music.ogg");
    music->blob.SetName(u"music.ogg");
    music->blob.SetData(ogg.data(), ogg.size());
    show.audioFiles.push_back(music);

    std::vector<BYTE> scene = WriteSceneToMemory(show, doc);
    DocResManagerSlot::Set(previous);
    return scene;
}
