// The shader-effects gallery: one slide for each family of effects, each over the
// same picture, with the library's effects and pictures.
#pragma once

#include <vector>

#include "scene/document/doc_res_manager.h"
#include "scene/slides/slide_show.h"

// The slides of the gallery, added to the show; the picture and the pattern tile are
// stored in the document.
void AddEffectsGallerySlides(QS_SlideShow_Light& show, QS_DocResManager& doc, const EmbeddedFileRecord& picture,
                             UINT width, UINT height, const EmbeddedFileRecord& pattern);

// The gallery as a scene stream (header string, slide show, document).
std::vector<BYTE> BuildEffectsGallery(const EmbeddedFileRecord& picture, UINT width, UINT height,
                                      const EmbeddedFileRecord& pattern);
