#include "tools/demo-scene/waterfall_leaves_slide.h"

namespace {

const WString kLibrary = u"Parvenna.dll";

}  // namespace

std::unique_ptr<QS_WaterfallFX> MakeLibraryWaterfall(float left, float top, float right, float bottom) {
    auto fx = std::make_unique<QS_WaterfallFX>();
    fx->name = u"Waterfall";
    fx->effectFile = QS_HLSLEffectFile(kWaterfallEffectId, kLibrary);
    fx->noiseMap = QS_ImageFileLink(kWaterfallNoiseId, kLibrary);
    // Region mode: the noise pass bends the picture itself, with no copy of the frame.
    fx->fullFrame.Assign(0);
    fx->region.corners[0].Load(D3DXVECTOR3(left, top, 0.0f));
    fx->region.corners[1].Load(D3DXVECTOR3(right, top, 0.0f));
    fx->region.corners[2].Load(D3DXVECTOR3(left, bottom, 0.0f));
    fx->region.corners[3].Load(D3DXVECTOR3(right, bottom, 0.0f));
    fx->angle.Set(270);                // downwards
    fx->strength.Set(250);             // one texture height per cycle
    fx->speed.Set(40);                 // 0.8 cycles a second
    fx->layerCount.Assign(4);
    fx->opacity.Set(35);               // 65 % at the middle of a layer's cycle
    fx->noiseAmplitude.Set(60);
    fx->threshold.Set(350);
    fx->baseColor.Assign(0x00F0D8B8);  // pale blue-white
    return fx;
}

std::unique_ptr<QS_3D_in_2D_array_Constructor> MakeLibraryLeaves(unsigned count, unsigned size) {
    auto leaves = std::make_unique<QS_3D_in_2D_array_Constructor>();
    leaves->name = u"Leaves";
    leaves->MeshFile = EmbeddedFileRecord(kLeafMeshId, kLibrary);
    leaves->TextureFile = EmbeddedFileRecord(kLeafPictureId, kLibrary);
    leaves->InstanceCount.Assign(count);
    leaves->Drift.ModelSize.Assign(size);
    leaves->Drift.Speed.Assign(40);
    leaves->Drift.Sway.Assign(30);
    leaves->Drift.ChangeRate.Assign(20);
    leaves->Drift.Spin.Assign(60);
    leaves->Drift.Direction.SetAngle(280);   // down and a little to the right
    return leaves;
}

void AddWaterfallAndLeaves(QS_SlideContainer& slide, UINT width, UINT height) {
    const float w = float(width), h = float(height);
    // The first item of the layer is drawn last: leaves over the water.
    slide.settingsA.push_back(MakeLibraryLeaves(40, std::max(16u, height / 20)));
    slide.settingsA.push_back(MakeLibraryWaterfall(w * 0.4f, h * 0.05f, w * 0.6f, h * 0.95f));
}

QS_SlideContainer& AddWaterfallLeavesSlide(QS_SlideShow_Light& show, QS_DocResManager& doc,
                                           const EmbeddedFileRecord& picture, UINT width, UINT height,
                                           const WString& name) {
    QS_SafePtr<QS_SlideContainer> slide(new QS_SlideContainer());
    slide->name.Load(kzi_string(name));
    slide->background = QS_SafePtr<QS_2D_Light>(new QS_2D_Light());
    slide->background->pictureLink = doc.AddImageFile(picture);
    slide->background->Camera().SetAreaFromPicture(width, height);
    AddWaterfallAndLeaves(*slide, width, height);
    show.slides.push_back(slide);
    return *show.slides.back();
}
