// The particle gallery's slides of the area-born and the flowing systems: splashes
// and sprays over the lake, streams and a vortex over the sunset. Each fills a slide
// the gallery made for its picture, placing its items by fractions of the picture.
#pragma once

#include "scene/slides/slide_show.h"

// Resource ids of the smoke puff and the bokeh disc in "Parvenna.dll".
constexpr int kParticleSmokeId = 251;
constexpr int kParticleBokehId = 252;

// A splash of drops now and then, a steady spray, glints shimmering on the water,
// bokeh lights in the air, fog drifting along the shore and smoke rising from the
// trees, over a w x h picture of a lake.
void AddSplashAndSpraySystems(QS_SlideContainer& slide, float w, float h);
// A stream of sparks falling across its quad, smoke flowing up through an upturned
// one, and a three-armed vortex of sparks, over a w x h picture of a sunset.
void AddStreamAndVortexSystems(QS_SlideContainer& slide, float w, float h);
