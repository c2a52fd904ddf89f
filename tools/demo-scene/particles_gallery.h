// The gallery of the particle engine: slides that show its items over the demo
// pictures, built through the classes' own writers. Watch it by attaching the
// gallery's resource image to a copy of the program (see the README).
#pragma once

#include <string>
#include <vector>

#include "platform/win/types.h"

// Resource ids of the particle effect and pictures in "Parvenna.dll".
constexpr int kParticleEffectId = 220;
constexpr int kParticleDotId = 221;
constexpr int kParticleSparkId = 222;
constexpr int kParticleDropId = 223;
constexpr int kParticleAtlasId = 224;

// The scene stream of the gallery from the demo content in contentDir.
std::vector<BYTE> BuildParticlesGallery(const std::string& contentDir);
