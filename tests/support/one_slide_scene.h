// A stored scene of one slide over a plain light, filled by the caller while a fresh
// document is current, as items read from a scene are made.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "scene/document/doc_res_manager.h"
#include "scene/loader/scene_loader.h"
#include "scene/slides/slide_show.h"

namespace test_support {

inline std::vector<BYTE> OneSlideScene(const std::function<void(QS_SlideContainer&)>& fill) {
    QS_DocResManager doc;
    KZI_DocResManager* previous = DocResManagerSlot::Get();
    DocResManagerSlot::Set(&doc);
    // The show goes while its document is still current, as a slide's items do.
    auto show = std::make_unique<QS_SlideShow_Light>();
    show->slides.emplace_back(new QS_SlideContainer());
    show->slides[0]->background = QS_SafePtr<QS_2D_Light>(new QS_2D_Light());
    fill(*show->slides[0]);
    std::vector<BYTE> scene = WriteSceneToMemory(*show, doc);
    show.reset();
    DocResManagerSlot::Set(previous);
    return scene;
}

}  // namespace test_support
