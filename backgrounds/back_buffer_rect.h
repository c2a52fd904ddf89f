// The area of a background that draws over the whole screen: the back buffer.
#pragma once

#include <vector>

#include "scene/items/scene_item.h"
#include "scene/render/render_target_pair.h"

inline bool AddBackBufferRect(std::vector<ScreenRect>& rects) {
    D3DSURFACE_DESC desc{};
    GetBackBufferDesc(&desc);
    rects.push_back(ScreenRect{0.0f, 0.0f, float(desc.Width), float(desc.Height)});
    return true;
}
