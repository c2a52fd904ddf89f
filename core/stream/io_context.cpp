/*
 * Builds the compound forms out of the stream's single-value reads and writes. Each list is a
 * 4-byte count followed by its elements, and the read side passes the count through CheckCount
 * before it takes the first element. Readers and writers must keep the same field order, as
 * nothing in the stream marks where a field starts.
 */
#include "core/stream/io_context.h"

#include <string>

HRESULT IOF_ReadContext::ReadGuid(GUID& target) {
    const WString text = ReadWideString();
    return CLSIDFromString(text, &target);
}

DWORD IOF_ReadContext::ReadBlockHeader(WString* name) {
    WString className = ReadWideString();
    const DWORD version = ReadDword();
    NotifyBlock(className, version);
    if (name) *name = std::move(className);
    return version;
}

void IOF_ReadContext::CheckCount(std::uint64_t count, size_t minElementBytes) const {
    if (minElementBytes == 0) minElementBytes = 1;
    // Dividing avoids the overflow that count * minElementBytes could have. With 100 bytes left
    // and 16 per element the limit is 6, so a count of 7 throws.
    if (count > stream_->BytesRemaining() / minElementBytes)
        ThrowSceneLoadFailure(("count " + std::to_string(count) + " larger than the data").c_str());
}

void IOF_ReadContext::ReadDwordVector(std::vector<DWORD>& out) {
    ReadCounted(4, [&] { out.push_back(ReadDword()); });
}

EmbeddedFileRecord IOF_ReadContext::ReadEmbeddedFile() {
    EmbeddedFileRecord record;
    stream_->ReadEmbeddedFile(&record);
    return record;
}

void IOF_ReadContext::ReadEmbeddedFileList(std::list<EmbeddedFileRecord>& out) {
    // The smallest record is 16 bytes: id 4, empty library name 4, size 4, empty file name 4.
    ReadCounted(16, [&] { out.push_back(ReadEmbeddedFile()); });
}

void IOF_WriteContext::WriteBlockHeader(const char* className, DWORD version) {
    WriteWideString(W(className));
    WriteDword(version);
}

void IOF_WriteContext::WriteGuid(const GUID& guid) {
    char16_t buffer[64];
    const int written = StringFromGUID2(guid, buffer, 64);
    if (written <= 0) throw HResultError(E_OUTOFMEMORY, "GUID text");
    // StringFromGUID2 counts the closing NUL, so 39 written means 38 characters to store.
    WriteWideString(WString(buffer, written - 1));
}

void IOF_WriteContext::WriteDwordVector(const std::vector<DWORD>& v) {
    WriteDword(static_cast<DWORD>(v.size()));
    for (DWORD d : v) WriteDword(d);
}

void IOF_WriteContext::WriteEmbeddedFileList(const std::list<EmbeddedFileRecord>& v) {
    WriteDword(static_cast<DWORD>(v.size()));
    for (const auto& record : v) WriteEmbeddedFile(record);
}
