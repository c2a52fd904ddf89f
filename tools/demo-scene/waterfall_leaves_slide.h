// A slide with a waterfall over a band of the picture and autumn leaves falling and
// drifting across it, all from the shared resource library. The demo-scene builder
// appends it to the built-in scene.
#pragma once

#include <memory>

#include "core/stream/embedded_file.h"
#include "effects/waterfall.h"
#include "scene/document/doc_res_manager.h"
#include "scene/slides/slide_show.h"
#include "sprites/array3d_in_2d.h"

// Resource ids of the waterfall and the leaves in "Parvenna.dll".
constexpr int kWaterfallEffectId = 210;
constexpr int kWaterfallNoiseId = 211;
constexpr int kLeafMeshId = 212;
constexpr int kLeafPictureId = 213;

// A waterfall falling down over the rectangle (document pixels).
std::unique_ptr<QS_WaterfallFX> MakeLibraryWaterfall(float left, float top, float right, float bottom);
// count leaves of the given size drifting down and sideways.
std::unique_ptr<QS_3D_in_2D_array_Constructor> MakeLibraryLeaves(unsigned count, unsigned size);

// Adds the waterfall (over the middle fifth of a width x height picture) and the
// leaves to the slide's first layer; the leaves are drawn over the water.
void AddWaterfallAndLeaves(QS_SlideContainer& slide, UINT width, UINT height);

// A new last slide of the show: the picture (registered with the document as the
// slide's picture), its camera area, the waterfall and the leaves.
QS_SlideContainer& AddWaterfallLeavesSlide(QS_SlideShow_Light& show, QS_DocResManager& doc,
                                           const EmbeddedFileRecord& picture, UINT width, UINT height,
                                           const WString& name = u"Waterfall");
