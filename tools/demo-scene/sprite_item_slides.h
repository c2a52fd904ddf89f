// Slides of the sprite gallery for the moving sprite items: light (god rays, sparkles,
// flashes), creatures (fish, ghosts, birds), flow and rain, fog, sprites in place
// (static objects, discharges, flowers, grass) and the glowing discharge. Their
// pictures are drawn here and embedded in the scene.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/stream/embedded_file.h"
#include "scene/document/doc_res_manager.h"
#include "scene/slides/slide_show.h"

// An uncompressed 32-bit TGA (with alpha) from a colour function of (x, y) giving
// 0xAARRGGBB, x to the right and y downwards.
std::vector<BYTE> TgaPicture(int w, int h, const std::function<std::uint32_t(int, int)>& colour);

// The gallery's sprite pictures, white or coloured shapes on transparent ground.
std::vector<BYTE> RayPicture();
std::vector<BYTE> SparklePicture();
std::vector<BYTE> FishPicture();
std::vector<BYTE> GhostPicture();
std::vector<BYTE> BirdPicture();
std::vector<BYTE> RainStreakPicture();
std::vector<BYTE> FogWispPicture();
std::vector<BYTE> FlowerPicture();
std::vector<BYTE> GrassBladePicture();
// Four frames of a small jagged spark, side by side.
std::vector<BYTE> SparkStripPicture();

// Each adds one slide over the picture as the show's new last slide.
QS_SlideContainer& AddLightSpritesSlide(QS_SlideShow_Light& show, QS_DocResManager& doc,
                                        const EmbeddedFileRecord& picture, UINT width, UINT height);
QS_SlideContainer& AddCreaturesSlide(QS_SlideShow_Light& show, QS_DocResManager& doc,
                                     const EmbeddedFileRecord& picture, UINT width, UINT height);
QS_SlideContainer& AddFlowAndRainSlide(QS_SlideShow_Light& show, QS_DocResManager& doc,
                                       const EmbeddedFileRecord& picture, UINT width, UINT height);
QS_SlideContainer& AddFogSlide(QS_SlideShow_Light& show, QS_DocResManager& doc, const EmbeddedFileRecord& picture,
                               UINT width, UINT height);
QS_SlideContainer& AddSpritesInPlaceSlide(QS_SlideShow_Light& show, QS_DocResManager& doc,
                                          const EmbeddedFileRecord& picture, UINT width, UINT height);
QS_SlideContainer& AddGlowingDischargeSlide(QS_SlideShow_Light& show, QS_DocResManager& doc,
                                            const EmbeddedFileRecord& picture, UINT width, UINT height);

// All six, in that order.
void AddSpriteItemSlides(QS_SlideShow_Light& show, QS_DocResManager& doc, const EmbeddedFileRecord& picture,
                         UINT width, UINT height);
