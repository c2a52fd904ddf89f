// The line effects' slides of the particle gallery: ribbons drawn normally, glowing and
// multiplied into the picture; growing and sliding lines on random timelines; shooting
// lines and tears; waving cords. Built through the classes' own writers.
#pragma once

#include <string>

#include "scene/document/doc_res_manager.h"
#include "scene/slides/slide_show.h"

// Resource ids of the ribbon effect and pictures in "Parvenna.dll".
constexpr int kRibbonEffectId = 270;
constexpr int kRibbonStrokeId = 271;
constexpr int kRibbonSparkleId = 272;

// Appends the four line slides over the demo pictures in contentDir.
void AddLineSlides(QS_SlideShow_Light& show, QS_DocResManager& doc, const std::string& contentDir);
