// What one render unit plays: the loading splash, then the scene, with everything that
// must be current while the unit is drawn.
#pragma once

#include <memory>

#include "scene/render/render_context.h"
#include "scene/render/screen_quads.h"

class QS_SlideShow_Light;
class QS_DocResManager;

struct ScreenPlayer {
    ScreenPlayer();
    ~ScreenPlayer();
    ScreenPlayer(const ScreenPlayer&) = delete;
    ScreenPlayer& operator=(const ScreenPlayer&) = delete;

    // Destroys the scene root, then its document: the scene's items give their resources
    // back to the document as they go. Called with the unit's device current.
    void DestroyScene();

    TexturedScreenQuad splash;
    std::unique_ptr<QS_SlideShow_Light> sceneRoot;
    std::unique_ptr<QS_DocResManager> document;   // current while the unit is drawn
    RenderContext renderContext;
    ScreenView screenView;
    size_t playlistCursor = 0;
    bool sceneStarted = false;
    bool splashShown = false;
};

constexpr int kScreenPlayerCount = 10;
