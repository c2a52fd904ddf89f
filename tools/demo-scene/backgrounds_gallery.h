// The background lights' gallery: one slide for each moving background, over the same
// picture, with the library's effects and pictures.
#pragma once

#include <vector>

#include "scene/document/doc_res_manager.h"
#include "scene/slides/slide_show.h"

// The slides of the gallery, added to the show; the picture is stored in the document.
void AddBackgroundsGallerySlides(QS_SlideShow_Light& show, QS_DocResManager& doc, const EmbeddedFileRecord& picture,
                                 UINT width, UINT height);

// The gallery as a scene stream (header string, slide show, document).
std::vector<BYTE> BuildBackgroundsGallery(const EmbeddedFileRecord& picture, UINT width, UINT height);
