// A pictures-only scene: a slide for each picture of a folder, shown the way a
// plain slide show shows them (a slow wander over the picture, cross-fades), so
// the player can be set beside other slide shows on the same pictures.
#pragma once

#include <string>
#include <vector>

#include "platform/win/types.h"

// The picture files (.jpg, .jpeg, .png, .bmp, .gif; any case) of dir in name order.
std::vector<std::string> PictureFilesIn(const std::string& dir);

// The scene stream with a slide for each of the pictures of dir, in name order.
// Throws std::runtime_error when the folder holds no picture or a picture cannot be
// read or is not an image.
std::vector<BYTE> BuildPictureShow(const std::string& dir);
