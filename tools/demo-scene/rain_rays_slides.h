// The particle gallery's slides of rain running down a window pane and of rays of
// light, each filled over a picture slide the gallery made.
#pragma once

#include "platform/win/types.h"
#include "scene/slides/slide_show.h"

// Resource ids of the flame, the light ray and the drops on glass in "Parvenna.dll".
constexpr int kParticleFlameId = 240;
constexpr int kParticleRayId = 241;
constexpr int kRainDropsId = 242;

// Rain on the whole width x height picture: beads and runners merging on their way down.
void AddRainOnGlass(QS_SlideContainer& slide, UINT width, UINT height);
// Warm shafts of light falling from the top of a width x height picture, widening and
// drifting, drawn additively.
void AddRaysOfLight(QS_SlideContainer& slide, UINT width, UINT height);
