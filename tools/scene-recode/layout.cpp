#include "recode.h"

#include "scene/document/doc_res_manager.h"
#include "scene/slides/slide_show.h"

const std::vector<FixedPlaceClass>& SceneStreamLayout() {
    static const std::vector<FixedPlaceClass> layout = {
        {"QS_SlideShow_Light",
         [](IOF_ReadContext& context, DWORD) -> std::unique_ptr<QS_IOF_Item> {
             auto show = std::make_unique<QS_SlideShow_Light>();
             show->ReadBody(context);
             return show;
         }},
        {"QS_DocResManager",
         [](IOF_ReadContext& context, DWORD version) -> std::unique_ptr<QS_IOF_Item> {
             auto document = std::make_unique<QS_DocResManager>();
             document->ReadBody(context, version);
             // Current while the scene is written back, so that the slides' links are
             // collected into it as they are written.
             DocResManagerSlot::Set(document.get());
             return document;
         }},
    };
    return layout;
}
