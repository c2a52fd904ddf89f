// The shader-effects gallery's slides of the distortions, the clouds, the day-to-night
// grading, the flows and the heat shimmer. The effects that scenes carry themselves
// come from our reference effects, stored in the document with the scene.
#pragma once

#include <vector>

#include "effects/fx_constructor.h"
#include "platform/d3dx/effect/effect.h"
#include "scene/document/doc_res_manager.h"
#include "scene/links/file_link.h"
#include "scene/slides/slide_show.h"

// The bytes of a reference effect by its file name ("rotation", "clouds"...); empty for
// an unknown name.
std::vector<BYTE> ReferenceDistortionEffect(const char* name);
// The reference effect stored in the document as "<name>.fx"; the link names it.
QS_HLSLEffectFile AddReferenceDistortionEffect(QS_DocResManager& doc, const char* name);

// An effect's region from (x0, y0) to (x1, y1), in fractions of a w x h picture.
void PlaceEffectRegion(QS_FX_Constructor& fx, float w, float h, float x0, float y0, float x1, float y1);

void AddDistortionGallerySlides(QS_SlideShow_Light& show, QS_DocResManager& doc, const EmbeddedFileRecord& picture,
                                UINT width, UINT height, const EmbeddedFileRecord& tile);
