/*
 * Gives each losable object a GUID-based key, under which its constructor enters it in the current
 * registry and its destructor takes it out.
 */
#include "scene/registry/losable.h"

#include "platform/win/guid.h"
#include "scene/registry/losable_registry.h"

FileLinkKey MakeUniqueKey() {
    GUID guid;
    CoCreateGuid(&guid);
    char16_t buffer[40];
    const int written = StringFromGUID2(guid, buffer, 40);
    if (written <= 0) throw HResultError(E_OUTOFMEMORY, "GUID text");
    // The count includes the closing null, which the path must not contain.
    return FileLinkKey(WString(buffer, written - 1), 0);
}

KZI_LosableObj::KZI_LosableObj() : key_(MakeUniqueKey()), registry_(GetCurrentDocResManager()) {
    if (registry_) registry_->SetLosable(key_, this);
}

KZI_LosableObj::KZI_LosableObj(const KZI_LosableObj&) : KZI_LosableObj() {}

KZI_LosableObj::~KZI_LosableObj() {
    if (registry_) registry_->SetLosable(key_, nullptr);
}
