/*
 * Stores scene items' settings and ties each run-time object to its settings, its timing and the
 * identity map. Settings are written as nested blocks, and the readers take the fields back in the
 * same order. A run-time object registers on construction and leaves the map on destruction; in
 * between, Tick turns scene time into local time for Update, and Render draws through the
 * renderer.
 */
#include "scene/items/scene_item.h"

#include "core/stream/io_context.h"
#include "scene/items/renderer.h"
#include "scene/render/render_context.h"

RenderObjectMapT& RenderObjectMap() {
    static RenderObjectMapT map;
    return map;
}

KZI_RenderObj* RenderObjectMapT::Find(const GUID& id) const {
    auto it = objects_.find(id);
    return it == objects_.end() ? nullptr : it->second;
}

// --- Settings half -------------------------------------------------------------------

void KZI_RenderObjData::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("KZI_RenderObjData", 1);
    context.WriteGuid(identity);
    timing.Write(context);
}

void KZI_RenderObjData::ReadBlock(IOF_ReadContext& context) {
    context.ReadBlockHeader();
    context.ReadGuid(identity);
    const DWORD timingVersion = context.ReadBlockHeader();
    timing.Read(context, timingVersion);
}

QS_ABObj_Constructor::QS_ABObj_Constructor(const QS_ABObj_Constructor& o)
    : KZI_RenderObjData(o), depth(o.depth), name(o.name), tag(o.tag) {}

void QS_ABObj_Constructor::WriteBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_ABObj_Constructor", kVersion);
    context.WriteWideString(name);
    context.WriteDword(depth.Get());
    KZI_RenderObjData::Write(context);
}

void QS_ABObj_Constructor::Read(IOF_ReadContext& context, unsigned version) {
    name = context.ReadWideString();
    // Blocks below version 3 hold no depth, so fresh settings keep 100, which ParallaxFactor turns
    // into 0: no shift.
    if (version >= 3) depth.Load(context.ReadDword());
    // Only the version 4 branch reads an identity; older items read into fresh settings stay null
    // until the KZI_RenderObj constructor assigns one.
    if (version < 4)
        timing.ReadLegacyTiming(context, version);   // continuous below 2, the legacy record in 2 and 3
    else
        ReadBlock(context);
}

void QS_ABObj_Constructor::ReadBaseBlock(IOF_ReadContext& context) {
    const DWORD version = context.ReadBlockHeader();
    Read(context, version);
}

void QS_ABObj_Constructor::AddScreenRects(std::vector<ScreenRect>& rects) {
    const RenderContext* rc = GetRenderContext();
    rects.push_back({0.0f, 0.0f, rc ? rc->pictureWidth : 0.0f, rc ? rc->pictureHeight : 0.0f});
}

float ParallaxFactor(unsigned int depth) {
    if (depth == 0) return 0.0f;
    // Depth 50 gives 1, 100 gives 0 and 200 gives -0.5, so depths above 100 move against the
    // offset.
    return 100.0f / static_cast<float>(depth) - 1.0f;
}

// --- Run-time half -------------------------------------------------------------------

KZI_RenderObj::KZI_RenderObj(KZI_RenderObjData* settings) : data(settings) {
    if (!data) return;
    // The new identity goes into the settings themselves, so a later Write of them stores it.
    if (data->identity.IsNull()) CoCreateGuid(&data->identity);
    mappedId_ = data->identity;
    mapped_ = true;
    RenderObjectMap().Insert(mappedId_, this);
}

KZI_RenderObj::~KZI_RenderObj() { Unmap(); }

void KZI_RenderObj::Unmap() {
    if (mapped_) RenderObjectMap().Remove(mappedId_);
    mapped_ = false;
}

void KZI_RenderObj::Render(QS_ABRender& renderer, int* backgroundCopies) {
    // Must come before Draw, so that the background texture holds the frame without this object.
    if (NeedsBackgroundCopy() != 0) renderer.AdvanceBackgroundTarget(backgroundCopies);
    Draw(renderer);
}

void KZI_RenderObj::Restart() {
    if (!data) return;
    if (KZI_Timing* timeline = data->timing.CurrentTimeline()) timeline->Reset();
    data->Reset();
}

void KZI_RenderObj::Tick(float sceneTime) {
    if (!data) return;
    Update(data->timing.Tick(sceneTime));
}

void KZI_RenderObj::ResolveTimeline() {
    if (data)
        if (KZI_Timing* timeline = data->timing.CurrentTimeline()) timeline->ResolveReferences();
}

QS_ABObj::QS_ABObj(QS_ABObj_Constructor* clone) : KZI_RenderObj(clone), settings_(clone) {}

QS_ABObj::~QS_ABObj() {
    Unmap();
    settings_.reset();
    // The base destructor still runs after this; its own Unmap finds mapped_ false and does
    // nothing.
    data = nullptr;
}
