// The current document's view: scales from view to back buffer, where the picture
// lies on screen, and the picture's size.
#pragma once

#include "scene/render/view_quad.h"

struct DocViewInfo {
    float xScale = 0.0f;   // back-buffer width / view width
    float yScale = 0.0f;   // back-buffer height / view height
    ViewQuad viewQuad;
    int pictureWidth = 0;
    int pictureHeight = 0;
};

// The current document's view, or a default one (scales and sizes 0) without a document.
const DocViewInfo& GetDocViewInfo();
