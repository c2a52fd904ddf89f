// The gallery slide of the text items, butterflies and a clock: a caption, a line
// scrolling across, a link to a web address and an older shadowed title, all pictures
// rendered here with Pango when the scene is built (the player never rasterises a
// font), three butterflies over the lower half and a clock showing the local time.
#pragma once

#include <string>
#include <vector>

#include "core/stream/embedded_file.h"
#include "scene/document/doc_res_manager.h"
#include "scene/slides/slide_show.h"

// Our reference text effect ("CommonVretexColor", "ScrollText"), as our scenes carry it.
std::vector<BYTE> ReferenceTextEffect();
// A PNG of the text in white with a dark outline on transparency, width x height
// pixels, the text centred at the given size in points.
std::vector<BYTE> RenderTextPicture(const std::string& text, int width, int height, double points);
// A butterfly wing picture: orange with dark veins and a black rim with white spots.
std::vector<BYTE> ButterflyWingPicture();

// A new last slide of the show over the picture.
QS_SlideContainer& AddTextClockSlide(QS_SlideShow_Light& show, QS_DocResManager& doc,
                                     const EmbeddedFileRecord& picture, UINT width, UINT height);
