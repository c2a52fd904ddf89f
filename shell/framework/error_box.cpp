/*
 * Places the error box on the first step and moves it on later ones, with all state in the
 * caller's ErrorBoxPlacement. A width of 0 marks a box not yet placed, so clearing the width makes
 * the next step place it anew.
 */
#include "shell/framework/error_box.h"

#include "shell/framework/saver_framework.h"

void StepErrorBox(ErrorBoxPlacement* box, const RECT& area, bool preview, float dt) {
    const float w = float(area.right - area.left), h = float(area.bottom - area.top);
    if (box->width == 0) {
        if (preview) {
            *box = ErrorBoxPlacement{float(area.left), float(area.top), w, h, 0.0f, 0.0f};
        } else {
            // In an 800 x 600 area the box starts at (250, 225) and moves at (80, 30); dt is not
            // used on this step.
            box->width = float(kErrorBoxWidth);
            box->height = float(kErrorBoxHeight);
            box->left = float(area.left) + (w - box->width) / 2;
            box->top = float(area.top) + (h - box->height) / 2;
            box->speedX = w / 10;
            box->speedY = h / 20;
        }
        return;
    }
    if (preview) return;
    // A side turns the box only while it moves towards that side, so a box already past the edge
    // does not flip back and forth.
    if ((box->speedX > 0 && box->left + box->width + box->speedX * dt > float(area.right)) ||
        (box->speedX < 0 && box->left + box->speedX * dt < float(area.left)))
        box->speedX = -box->speedX;
    if ((box->speedY > 0 && box->top + box->height + box->speedY * dt > float(area.bottom)) ||
        (box->speedY < 0 && box->top + box->speedY * dt < float(area.top)))
        box->speedY = -box->speedY;
    box->left += box->speedX * dt;
    box->top += box->speedY * dt;
}

RECT ErrorBoxRect(const ErrorBoxPlacement& box) {
    if (box.width == 0) return RECT{};
    return RECT{LONG(box.left), LONG(box.top), LONG(box.left + box.width), LONG(box.top + box.height)};
}
