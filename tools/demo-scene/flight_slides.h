// Slides of the particle gallery with star fields and fields of sparkles, wanderers
// and fireflies, pictures walking paths, and particle streams and traces along
// spline paths, over the demo pictures.
#pragma once

#include <string>

#include "scene/document/doc_res_manager.h"
#include "scene/slides/slide_show.h"

// Resource ids of the star, the firefly's light and the butterfly in "Parvenna.dll".
constexpr int kParticleStarId = 291;
constexpr int kParticleFireflyId = 292;
constexpr int kParticleButterflyId = 293;

// Appends the four slides, their pictures read from the demo content in contentDir
// and embedded in the document.
void AddFlightSlides(QS_SlideShow_Light& show, QS_DocResManager& doc, const std::string& contentDir);
