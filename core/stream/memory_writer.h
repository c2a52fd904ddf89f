// A writing stream over a growing byte buffer. The player itself never writes;
// tests and the scene tools do, and its forms are exactly the ones the reader takes.
#pragma once

#include <vector>

#include "core/stream/object_stream.h"

// Appends the raw bytes of every value written to one vector, in call order and without padding,
// so the layout is decided by the order in which callers write their fields. The write overrides
// all end in Put, directly or through the compound forms. The reads exist because the base
// declares them pure; they consume nothing and leave the target's value alone, except that a
// narrow string is cleared. BytesRemaining is not overridden, so count checks against this stream
// see SIZE_MAX.
class QS_IOF_W final : public QS_IOF_Virtual {
public:
    const std::vector<BYTE>& Bytes() const { return bytes_; }
    // Moves the buffer out, so call it once writing is finished; Bytes gives a view that leaves
    // the buffer in place.
    std::vector<BYTE> TakeBytes() { return std::move(bytes_); }

    void WriteEmbeddedFile(const EmbeddedFileRecord* value) override;
    void WriteNamedBlob(const NamedBlob* value) override;
    void WriteWideString(const WString* value) override;
    void WriteInt64(const std::int64_t* value) override { Put(value, 8); }
    void WriteFloat(const float* value) override { Put(value, 4); }
    void WritePoint(const POINT* value) override {
        // The coordinates go out one by one, x first, as ResourceBuffer::ReadPoint takes them.
        Put(&value->x, 4);
        Put(&value->y, 4);
    }
    void WriteDword(const DWORD* value) override { Put(value, 4); }
    void WriteShort(const std::int16_t* value) override { Put(value, 2); }
    void WriteUInt(const UINT* value) override { Put(value, 4); }
    void WriteChar(const char* value) override { Put(value, 1); }
    void WriteBool(const bool* value) override {
        // Stored as exactly one byte, 0 or 1, whatever the size of bool.
        const BYTE b = *value ? 1 : 0;
        Put(&b, 1);
    }
    void WriteInt(const int* value) override { Put(value, 4); }
    void WriteBytes(size_t size, const void* data) override { Put(data, size); }

    // A writer has nothing to read.
    void ReadEmbeddedFile(EmbeddedFileRecord*) override {}
    void ReadNamedBlob(NamedBlob*) override {}
    void ReadNarrowString(std::string* target) override { target->clear(); }
    void ReadWideString(WString*) override {}
    void ReadUInt64(std::uint64_t*) override {}
    void ReadInt64(std::int64_t*) override {}
    void ReadFloat(float*) override {}
    void ReadPoint(POINT*) override {}
    void ReadDword(DWORD*) override {}
    void ReadShort(std::int16_t*) override {}
    void ReadUInt(UINT*) override {}
    void ReadChar(char*) override {}
    void ReadBool(bool*) override {}
    void ReadInt(int*) override {}
    void ReadBytes(size_t, void*) override {}

    using QS_IOF_Virtual::ReadChar;
    using QS_IOF_Virtual::ReadShort;
    using QS_IOF_Virtual::WriteChar;
    using QS_IOF_Virtual::WriteShort;

private:
    void Put(const void* data, size_t n) {
        const auto* p = static_cast<const BYTE*>(data);
        // Bytes are copied in memory order, which gives the stream's little-endian form on a
        // little-endian machine.
        bytes_.insert(bytes_.end(), p, p + n);
    }
    std::vector<BYTE> bytes_;
};
