// Placement and movement of the error box that takes the scene's place after a failure.
#pragma once

#include "platform/win/types.h"

struct ErrorBoxPlacement;

// The system window colour the box is filled with.
constexpr COLORREF kErrorBoxColor = RGB(255, 255, 255);
constexpr int kErrorBoxWidth = 300;
constexpr int kErrorBoxHeight = 150;

// One step of dt seconds inside area (client coordinates). The first step places the
// box: in the preview it covers the whole area and stays; elsewhere it is 300 x 150,
// centred, moving at (area width / 10, area height / 20) pixels per second and turning
// back at the edges.
void StepErrorBox(ErrorBoxPlacement* box, const RECT& area, bool preview, float dt);

// The box's rectangle in whole pixels (empty when not placed).
RECT ErrorBoxRect(const ErrorBoxPlacement& box);
