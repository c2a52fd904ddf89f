// The particle generators' gallery: one slide for each generator effect, over the
// same picture, with pictures drawn here and our reference effects carried by the
// scene.
#pragma once

#include <vector>

#include "scene/document/doc_res_manager.h"
#include "scene/slides/slide_show.h"

void AddGeneratorsGallerySlides(QS_SlideShow_Light& show, QS_DocResManager& doc, const EmbeddedFileRecord& picture,
                                UINT width, UINT height);

// The gallery as a scene stream (header string, slide show, document).
std::vector<BYTE> BuildGeneratorsGallery(const EmbeddedFileRecord& picture, UINT width, UINT height);
