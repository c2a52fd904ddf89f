// Fuzzes loading a whole scene from bytes: the header string, the slide show and the
// document. Any input must end in a loaded scene or the load failure; a loaded scene
// is prepared, run for a few frames without a device and written back.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/stream/memory_writer.h"
#include "scene/document/doc_res_manager.h"
#include "scene/loader/scene_loader.h"
#include "scene/render/render_context.h"
#include "scene/slides/slide_show.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static RenderContext context;
    RenderContextSlot::Set(&context);
    std::unique_ptr<QS_DocResManager> document;
    std::unique_ptr<QS_SlideShow_Light> show;
    try {
        show.reset(LoadSceneFromMemory(data, size, &document));
    } catch (const HResultError& e) {
        if (e.code() != ORV_E_MEDIANOTFOUND) __builtin_trap();
        if (DocResManagerSlot::Get() != nullptr) __builtin_trap();
        return 0;
    }
    show->PrepareSlides();
    for (int i = 0; i < 30; ++i) {
        show->FrameMove(0.9f * float(i));
        show->Render(false);
    }
    QS_IOF_W out;
    IOF_WriteContext writer(&out);
    show->Write(writer);
    document->Write(writer);
    show.reset();
    document.reset();
    return 0;
}
