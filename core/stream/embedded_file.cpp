/*
 * Parses the stored form of files carried by a scene and ties a blob's bytes to its name. A record
 * is taken front to back, id and library name first, then the blob's size, bytes and file name;
 * each step returns the bytes it used, so the next knows where to start.
 */
#include "core/stream/embedded_file.h"

#include <cstring>

#include "core/stream/object_stream.h"
#include "platform/win/result.h"

void NamedBlob::SetName(const WString& name) {
    if (name == name_) return;
    data_.clear();
    data_.shrink_to_fit();
    name_ = name;
}

void NamedBlob::SetData(const BYTE* data, size_t size) {
    if (data == nullptr || size == 0) {
        data_.clear();
        return;
    }
    data_.assign(data, data + size);
}

size_t NamedBlob::Parse(const BYTE* p, size_t available) {
    if (available < 4) ThrowSceneLoadFailure("file record cut short");
    std::uint32_t size;
    std::memcpy(&size, p, 4);
    if (size > available - 4) ThrowSceneLoadFailure("embedded file larger than the data");
    if (size != 0) data_.assign(p + 4, p + 4 + size);
    WString name;
    const size_t nameBytes = ParseWideString(p + 4 + size, available - 4 - size, &name);
    name_ = std::move(name);
    // With 3 bytes and the name "ab" this is 4 + 3 + 8 = 15: the name takes 3 for the marker, 1
    // for the length and 4 for the units.
    return 4 + size_t(size) + nameBytes;
}

size_t EmbeddedFileRecord::Parse(const BYTE* p, size_t available) {
    if (available < 4) ThrowSceneLoadFailure("file record cut short");
    std::memcpy(&id_, p, 4);
    // Seeded with the present name because ParseWideString leaves its target alone at length 0.
    WString library = library_;
    const size_t libraryBytes = ParseWideString(p + 4, available - 4, &library);
    library_ = std::move(library);
    const size_t blobBytes = NamedBlob::Parse(p + 4 + libraryBytes, available - 4 - libraryBytes);
    return 4 + libraryBytes + blobBytes;
}

WString FileNameFromPath(const WString& path) {
    const size_t slash = path.rfind(u'\\');
    if (slash == WString::npos) return {};
    return path.substr(slash + 1);
}
