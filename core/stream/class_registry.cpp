/*
 * Looks up a creator by name; unknown names and null entries give null.
 */
#include "core/stream/class_registry.h"

KZI_Timing* CreateTimeLineByName(const WString& name) {
    auto& registry = GetClassRegistry<KZI_Timing>();
    auto it = registry.find(name);
    if (it == registry.end() || it->second == nullptr) return nullptr;
    return it->second->CreateDefault();
}
