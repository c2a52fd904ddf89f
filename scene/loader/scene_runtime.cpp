/*
 * Connects core to the running scene by handing it two plain functions that look up the state anew
 * at each call.
 */
#include "scene/loader/scene_runtime.h"

#include "core/params/compound_param.h"
#include "core/timing/timing_master.h"
#include "scene/items/scene_item.h"
#include "scene/render/render_context.h"

namespace {

KZI_SmartTiming* MasterTiming(const GUID& identity) {
    KZI_RenderObj* object = RenderObjectMap().Find(identity);
    // Null both for an unknown identity and for an object that has no data.
    return object && object->data ? &object->data->timing : nullptr;
}

bool CurrentContextView(D3DXMATRIX* view) {
    const RenderContext* context = GetRenderContext();
    if (!context) return false;
    *view = context->view;
    return true;
}

}  // namespace

void StartSceneRuntime() {
    SetTimingMasterLookup(&MasterTiming);
    SetCurrentViewMatrixSource(&CurrentContextView);
}
