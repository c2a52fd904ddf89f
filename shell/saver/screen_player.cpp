/*
 * Ties a unit's render context to its own screen view and takes scene, document and buffers down
 * in a fixed order.
 */
#include "shell/saver/screen_player.h"

#include "scene/document/doc_res_manager.h"
#include "scene/slides/slide_show.h"

ScreenPlayer::ScreenPlayer() { renderContext.screenView = &screenView; }

ScreenPlayer::~ScreenPlayer() {
    // Normally gone already with the unit's device; the order matters here too.
    DestroyScene();
    renderContext.screenView = nullptr;
    for (ColoredQuad& bar : renderContext.bars) bar.vertexBuffer = nullptr;
    splash.texture = nullptr;
    splash.vertexBuffer = nullptr;
    if (RenderContextSlot::Get() == &renderContext) RenderContextSlot::Set(nullptr);
}

void ScreenPlayer::DestroyScene() {
    sceneRoot.reset();
    if (document) {
        // Cleared before the document goes, so the slot is not left dangling; another unit's
        // document stays current.
        if (GetCurrentDocument() == document.get()) DocResManagerSlot::Set(nullptr);
        document.reset();
    }
}
