/*
 * Keeps the current document per thread and links registry and object both ways, so that whichever
 * goes first can clear the other's pointer.
 */
#include "scene/registry/losable_registry.h"

#include "scene/registry/losable.h"

namespace {
thread_local KZI_DocResManager* t_currentDocument = nullptr;
}

KZI_DocResManager* DocResManagerSlot::Get() { return t_currentDocument; }
void DocResManagerSlot::Set(KZI_DocResManager* manager) { t_currentDocument = manager; }

KZI_DocResManager::~KZI_DocResManager() {
    for (const auto& [key, object] : losables_)
        if (object->registry_ == this) object->registry_ = nullptr;
}

void KZI_DocResManager::SetLosable(const FileLinkKey& key, KZI_LosableObj* object) {
    if (object) {
        losables_.emplace(key, object);
        return;
    }
    const auto it = losables_.find(key);
    if (it == losables_.end()) return;
    // The object still exists here, even when its own destructor made the call.
    if (it->second->registry_ == this) it->second->registry_ = nullptr;
    losables_.erase(it);
}
