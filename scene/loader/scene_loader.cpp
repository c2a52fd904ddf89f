/*
 * Builds a scene from bytes and writes one back in the same order: header string, slide show,
 * document. Loading from the program's resource finds the bytes and hands them to the memory
 * loader. Which document is current is shared state: a successful load leaves the new one current,
 * while a write puts the earlier one back.
 */
#include "scene/loader/scene_loader.h"

#include "core/stream/memory_writer.h"
#include "platform/resources/resources.h"
#include "scene/document/doc_res_manager.h"
#include "scene/loader/scene_runtime.h"
#include "scene/slides/slide_show.h"

namespace {

// Runs one top-level block's read; a failure in it names the block's class first, as
// the object reader names the classes inside it ("QS_SlideShow_Light: QS_Slide: ...").
template <class Read>
auto NamingFailures(const char* className, Read read) {
    try {
        return read();
    } catch (const HResultError& e) {
        throw HResultError(e.code(), std::string(className) + ": " + e.what());
    }
}

}  // namespace

QS_DocResManager* ReadDocResManager(IOF_ReadContext& context) {
    const DWORD version = context.ReadBlockHeader();
    auto manager = std::make_unique<QS_DocResManager>();
    manager->ReadBody(context, version);
    return manager.release();
}

QS_SlideShow_Light* LoadSceneFromMemory(const void* data, size_t size, std::unique_ptr<QS_DocResManager>* document) {
    StartSceneRuntime();
    if (!data || size == 0) throw HResultError(ORV_E_MEDIANOTFOUND, "the scene resource is missing or empty");
    // Whatever was current before belongs to someone else; a failed load leaves no
    // manager of this scene behind.
    KZI_DocResManager* previous = DocResManagerSlot::Get();
    ResourceCache* previousCache = GetResourceCache();
    ResourceBuffer buffer(data, size);
    WString header;
    buffer.ReadWideString(&header);
    IOF_ReadContext context(std::make_unique<QS_IOF_Memory>(&buffer));
    // Owned here until the end, so a failure in the document that follows frees the show too.
    std::unique_ptr<QS_SlideShow_Light> show(NamingFailures("QS_SlideShow_Light", [&] { return ReadSlideShow(context); }));
    std::unique_ptr<QS_DocResManager> manager;
    try {
        manager.reset(NamingFailures("QS_DocResManager", [&] { return ReadDocResManager(context); }));
    } catch (...) {
        // The half-read manager took over the process-wide cache; the one before is back.
        manager.reset();
        // The half-read manager has been destroyed by now, so restoring here overrides anything
        // its destructor did to the cache or the slot.
        SetResourceCache(previousCache);
        DocResManagerSlot::Set(previous);
        throw;
    }
    DocResManagerSlot::Set(manager.get());
    // When the caller passes no place for it, the manager is released but stays current, and the
    // slot holds the pointer through which it can still be reached.
    if (document) *document = std::move(manager);
    else manager.release();
    return show.release();
}

QS_SlideShow_Light* LoadSceneFromResource() {
    const void* bytes = nullptr;
    DWORD size = 0;
    if (HRSRC found = FindResource(nullptr, MAKEINTRESOURCE(kSceneResourceId), u"DDS")) {
        size = SizeofResource(nullptr, found);
        if (size != 0)
            if (HGLOBAL loaded = LoadResource(nullptr, found)) bytes = LockResource(loaded);
    }
    // A failed lookup step leaves bytes null or the size 0, so they all end in this one error.
    if (!bytes || size == 0) throw HResultError(ORV_E_MEDIANOTFOUND, "the scene resource is missing or empty");
    return LoadSceneFromMemory(bytes, size, nullptr);
}

std::vector<BYTE> WriteSceneToMemory(QS_SlideShow_Light& show, QS_DocResManager& document) {
    struct CurrentFor {
        // Taken by the member initializer, before the constructor body replaces the current
        // document; the destructor puts it back even when a write throws.
        KZI_DocResManager* previous = DocResManagerSlot::Get();
        explicit CurrentFor(KZI_DocResManager* d) { DocResManagerSlot::Set(d); }
        ~CurrentFor() { DocResManagerSlot::Set(previous); }
    } current(&document);
    QS_IOF_W writer;
    const WString header = u"ZLW v 4.0.0";
    writer.WriteWideString(&header);
    IOF_WriteContext context(&writer);
    show.Write(context);
    // Has to follow the show, whose links are recorded in the document while the show writes.
    document.Write(context);
    return writer.TakeBytes();
}
