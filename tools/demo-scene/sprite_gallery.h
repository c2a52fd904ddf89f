// The sprite gallery: a scene of its own with a slide of explosions over a night
// picture. Each explosion carries our reference effect and its gradient and noise
// pictures, drawn here, and goes off again and again on a random timeline.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/stream/embedded_file.h"
#include "scene/document/doc_res_manager.h"
#include "scene/slides/slide_show.h"
#include "sprites/explosion.h"

// Our reference explosion effect, as the scenes we build carry it.
std::vector<BYTE> ReferenceExplosionEffect();
// A 256 x 1 picture from dark red through orange and yellow to white.
std::vector<BYTE> ExplosionGradientPicture();
// A 128 x 128 grey picture of smooth value noise that tiles.
std::vector<BYTE> ExplosionNoisePicture();

// The effect and pictures the explosions of one document share, embedded in it.
struct ExplosionFiles {
    QS_HLSLEffectFile effect;
    QS_ImageFileLink gradient;
    QS_ImageFileLink noise;
};
ExplosionFiles AddExplosionFiles(QS_DocResManager& doc);

// An explosion of the given size at (x, y) in the document's picture pixels, going off
// again and again on a random timeline.
std::unique_ptr<QS_ExplosionConstructor> MakeExplosion(const ExplosionFiles& files, float x, float y, unsigned size,
                                                       COLORREF hot, COLORREF cool, unsigned seed);

// A new last slide of the show: the picture and three explosions over it.
QS_SlideContainer& AddExplosionSlide(QS_SlideShow_Light& show, QS_DocResManager& doc,
                                     const EmbeddedFileRecord& picture, UINT width, UINT height);

// The gallery scene stream from the files in contentDir (night.jpg).
std::vector<BYTE> BuildSpriteGallery(const std::string& contentDir);
