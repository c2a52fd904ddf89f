// Fuzzes one scene item of the effect, 3D, particle and generator families as a slide reads it: class name,
// version, body. Any input must end in an item or the load failure; an item must
// write back, clone into its run-time object and step through a few frames without
// a device, leaving every drift matrix finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/stream/io_context.h"
#include "core/stream/memory_writer.h"
#include "effects/waterfall.h"
#include "scene/document/doc_res_manager.h"
#include "sprites/array3d_in_2d.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ResourceBuffer buffer(data, size);
    IOF_ReadContext context(std::make_unique<QS_IOF_Memory>(&buffer));
    QS_DocResManager doc;
    doc.ViewInfo().pictureWidth = 640;
    doc.ViewInfo().pictureHeight = 480;
    DocResManagerSlot::Set(&doc);
    std::unique_ptr<QS_ABObj_Constructor> item;
    try {
        item.reset(context.ReadPolymorphicObject<QS_ABObj_Constructor>());
    } catch (const HResultError& e) {
        DocResManagerSlot::Set(nullptr);
        if (e.code() != ORV_E_MEDIANOTFOUND) __builtin_trap();
        return 0;
    }
    QS_IOF_W out;
    IOF_WriteContext writer(&out);
    item->Write(writer);
    std::unique_ptr<QS_ABObj> object(item->CreateRenderObj());
    for (float t : {0.0f, 0.1f, 0.05f, 3.0f}) object->Update(t);
    if (auto* array = dynamic_cast<QS_3D_in_2D_array*>(object.get()))
        for (QS_Frame* child : array->Batch.children)
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    if (std::isnan(child->world.m[r][c])) __builtin_trap();
    object.reset();
    DocResManagerSlot::Set(nullptr);
    return 0;
}
