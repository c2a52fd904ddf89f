/*
 * Decodes strings, blobs, file records and vectors from a memory block through one moving cursor.
 * The parsing functions work on a pointer and a byte limit and return what they consumed; the
 * ResourceBuffer methods pass them the cursor and the remaining size, then advance by the result.
 * Because the cursor moves only after a parse returns, one that throws leaves it at the start of
 * that item. A buffer with no source leaves targets as they were, apart from narrow strings, which
 * are cleared.
 */
#include "core/stream/object_stream.h"

namespace {

std::uint32_t LoadU32(const BYTE* p) {
    // The values have no alignment in the block, so they are copied out instead of read through a
    // cast pointer.
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

std::uint16_t LoadU16(const BYTE* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Reads the 1/2/4-byte length scheme at p; returns the header size or 0 when it does not fit.
size_t ParseLength(const BYTE* p, size_t available, std::uint32_t* length) {
    if (available < 1) return 0;
    // Bytes 05 give length 5 with a header of 1; FF 2C 01 give 0x012C = 300 with a header of 3; FF
    // FF FF is followed by a 32-bit length, for a header of 7.
    if (p[0] != 0xFF) {
        *length = p[0];
        return 1;
    }
    if (available < 3) return 0;
    const std::uint16_t w = LoadU16(p + 1);
    if (w != 0xFFFF) {
        *length = w;
        return 3;
    }
    if (available < 7) return 0;
    *length = LoadU32(p + 3);
    return 7;
}

}  // namespace

size_t ParseWideString(const BYTE* p, size_t available, WString* target) {
    constexpr size_t kMarker = 3;  // FF FE FF, skipped and not compared
    if (available < kMarker) ThrowSceneLoadFailure("wide string cut short");
    std::uint32_t length = 0;
    const size_t header = ParseLength(p + kMarker, available - kMarker, &length);
    if (header == 0) ThrowSceneLoadFailure("wide string cut short");
    const size_t consumedHeader = kMarker + header;
    if (length == 0) return consumedHeader;
    // Widened to 64 bits before doubling, since a length of 0x80000000 would wrap to 0 in 32 bits
    // and pass the check.
    if (static_cast<std::uint64_t>(length) * 2 > available - consumedHeader)
        ThrowSceneLoadFailure("wide string longer than the data");
    const BYTE* units = p + consumedHeader;
    size_t used = 0;
    while (used < length && LoadU16(units + used * 2) != 0) ++used;
    WString value(used, u'\0');
    if (used) std::memcpy(value.data(), units, used * 2);
    *target = std::move(value);
    // The full stored length is consumed even when a NUL ended the text early: 5 units holding
    // "ab", NUL, "cd" give "ab" but use 4 + 10 = 14 bytes, which keeps the next read in step.
    return consumedHeader + size_t(length) * 2;
}

void ResourceBuffer::ReadWideString(WString* target) {
    if (!cursor_) return;
    // Parsing into an empty string makes a stored length of 0 clear the target, which
    // ParseWideString alone would not do.
    WString fresh;
    cursor_ += ParseWideString(cursor_, Remaining(), &fresh);
    *target = std::move(fresh);
}

void ResourceBuffer::ReadNarrowString(std::string* target) {
    // No stored class keeps narrow strings in memory: nothing is consumed.
    target->clear();
}

void ResourceBuffer::ReadNamedBlob(NamedBlob* target) {
    if (!cursor_) return;
    cursor_ += target->Parse(cursor_, Remaining());
}

void ResourceBuffer::ReadEmbeddedFile(EmbeddedFileRecord* target) {
    if (!cursor_) return;
    cursor_ += target->Parse(cursor_, Remaining());
}

void ResourceBuffer::ReadPoint(POINT* target) {
    ReadValue(&target->x);
    ReadValue(&target->y);
}

namespace {
template <class T>
void ReadFourByteVector(ResourceBuffer& buffer, std::vector<T>* target) {
    static_assert(sizeof(T) == 4);
    if (!buffer.HasSource()) return;
    std::uint32_t count = 0;
    buffer.ReadValue(&count);
    // Checked before assign, so a damaged count cannot cause a huge allocation.
    if (static_cast<std::uint64_t>(count) * 4 > buffer.Remaining())
        ThrowSceneLoadFailure("vector longer than the data");
    // Earlier contents are replaced here, while ReadEmbeddedFileVector appends to its target.
    target->assign(count, T{});
    buffer.ReadRaw(target->data(), size_t(count) * 4);
}
}  // namespace

void ResourceBuffer::ReadUIntVector(std::vector<UINT>* target) { ReadFourByteVector(*this, target); }
void ResourceBuffer::ReadUIntVector(std::vector<float>* target) { ReadFourByteVector(*this, target); }

void ResourceBuffer::ReadEmbeddedFileVector(std::vector<EmbeddedFileRecord>* target) {
    if (!cursor_) return;
    std::uint32_t count = 0;
    ReadValue(&count);
    constexpr size_t kSmallestRecord = 4 + 4 + 4 + 4;  // id, empty library, size, empty name
    if (static_cast<std::uint64_t>(count) * kSmallestRecord > Remaining())
        ThrowSceneLoadFailure("file list longer than the data");
    for (std::uint32_t i = 0; i < count; ++i) {
        EmbeddedFileRecord record;
        ReadEmbeddedFile(&record);
        target->push_back(std::move(record));
    }
}
