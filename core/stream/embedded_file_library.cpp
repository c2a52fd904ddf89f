// Fetching an embedded file's bytes from a resource library.
#include "core/stream/embedded_file.h"
#include "platform/resources/resource_library.h"
#include "platform/resources/resources.h"

namespace {

// Copies resource id of the given type out of module (null: the program's own).
bool CopyResource(HMODULE module, WORD id, const ResourceId& type, NamedBlob& target) {
    HRSRC found = FindResource(module, MAKEINTRESOURCE(id), type);
    if (!found) return false;
    HGLOBAL loaded = LoadResource(module, found);
    if (!loaded) return false;
    const void* bytes = LockResource(loaded);
    if (!bytes) return false;
    target.SetData(static_cast<const BYTE*>(bytes), SizeofResource(module, found));
    return true;
}

}  // namespace

bool EmbeddedFileRecord::LoadFromLibrary() {
    const WORD id = ResourceNumber();
    // A library that cannot be opened leaves a null module: the program's own
    // resources, which carry the shared library's default pictures, answer then.
    if (CopyResource(GetResourceLibrary(library_), id, "DDS", *this)) return true;
    if (CopyResource(GetResourceLibrary(library_), id, RT_RCDATA, *this)) return true;
    HMODULE direct = library_.empty() ? nullptr : LoadLibraryEx(library_, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    return CopyResource(direct, id, "DDS", *this);
}
