#include "scene/registry/losable_registry.h"

namespace {
thread_local KZI_DocResManager* t_currentDocument = nullptr;
}

KZI_DocResManager* DocResManagerSlot::Get() { return t_currentDocument; }
void DocResManagerSlot::Set(KZI_DocResManager* manager) { t_currentDocument = manager; }

void KZI_DocResManager::SetLosable(const FileLinkKey& key, KZI_LosableObj* object) {
    if (object)
        losables_.emplace(key, object);
    else
        losables_.erase(key);
}
