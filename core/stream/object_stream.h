// The object stream: one table of typed reads and writes through which every stored
// object is read, and its implementation over a block of memory.
//
// Every value is little-endian with no alignment or gaps. Reads over memory are
// bounded by the block's end: a read that would leave the block, or a length or
// count that cannot fit in what remains, throws the scene-load failure instead of
// reading outside the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/stream/embedded_file.h"
#include "platform/win/result.h"
#include "platform/win/types.h"
#include "platform/win/wide_string.h"

class QS_IOF_Virtual {
public:
    virtual ~QS_IOF_Virtual() = default;

    // Writes: empty here; a writing stream overrides them.
    virtual void WriteEmbeddedFile(const EmbeddedFileRecord* value) {}
    virtual void WriteNamedBlob(const NamedBlob* value) {}
    virtual void WriteWideString(const WString* value) {}
    virtual void WriteInt64(const std::int64_t* value) {}
    virtual void WriteFloat(const float* value) {}
    virtual void WritePoint(const POINT* value) {}
    virtual void WriteDword(const DWORD* value) {}
    virtual void WriteShort(const std::int16_t* value) {}
    virtual void WriteUInt(const UINT* value) {}
    virtual void WriteChar(const char* value) {}
    virtual void WriteBool(const bool* value) {}
    virtual void WriteInt(const int* value) {}
    virtual void WriteBytes(size_t size, const void* data) {}

    virtual void ReadEmbeddedFile(EmbeddedFileRecord* target) = 0;
    virtual void ReadNamedBlob(NamedBlob* target) = 0;
    virtual void ReadNarrowString(std::string* target) = 0;
    virtual void ReadWideString(WString* target) = 0;
    virtual void ReadUInt64(std::uint64_t* target) = 0;
    virtual void ReadInt64(std::int64_t* target) = 0;
    virtual void ReadFloat(float* target) = 0;
    virtual void ReadPoint(POINT* target) = 0;
    virtual void ReadDword(DWORD* target) = 0;
    virtual void ReadShort(std::int16_t* target) = 0;
    virtual void ReadUInt(UINT* target) = 0;
    virtual void ReadChar(char* target) = 0;
    virtual void ReadBool(bool* target) = 0;
    virtual void ReadInt(int* target) = 0;
    virtual void ReadBytes(size_t size, void* destination) = 0;

    // Bytes left to read; readers of counted containers check counts against it.
    // A stream with no bound (a writer) answers SIZE_MAX.
    virtual size_t BytesRemaining() const { return SIZE_MAX; }

    // Unsigned forms of the 8- and 16-bit reads, for callers that hold unsigned values.
    void ReadChar(BYTE* target) { ReadChar(reinterpret_cast<char*>(target)); }
    void ReadShort(WORD* target) { ReadShort(reinterpret_cast<std::int16_t*>(target)); }
    void WriteChar(const BYTE* value) { WriteChar(reinterpret_cast<const char*>(value)); }
    void WriteShort(const WORD* value) { WriteShort(reinterpret_cast<const std::int16_t*>(value)); }
};

// Parses the wide-string form (FF FE FF marker, 1/2/4-byte length, UTF-16 units) from at
// most `available` bytes at p. Replaces *target with the units before the first NUL when
// the length is not 0. Returns the bytes consumed; throws when the form does not fit.
size_t ParseWideString(const BYTE* p, size_t available, WString* target);

// The byte source: a cursor over a block of memory that the owner keeps alive.
class ResourceBuffer {
public:
    ResourceBuffer() = default;
    ResourceBuffer(const void* data, size_t size) { SetBlock(data, size); }

    void SetBlock(const void* data, size_t size) {
        cursor_ = static_cast<const BYTE*>(data);
        end_ = cursor_ ? cursor_ + size : nullptr;
    }
    bool HasSource() const { return cursor_ != nullptr; }
    size_t Remaining() const { return cursor_ ? static_cast<size_t>(end_ - cursor_) : 0; }
    const BYTE* Cursor() const { return cursor_; }

    // Copies n bytes to dest and advances; with no source, dest keeps its value.
    void ReadRaw(void* dest, size_t n) {
        if (!cursor_) return;
        if (n > Remaining()) ThrowSceneLoadFailure("read past the end of the scene data");
        if (n) std::memcpy(dest, cursor_, n);
        cursor_ += n;
    }
    template <class T>
    void ReadValue(T* target) {
        ReadRaw(target, sizeof(T));
    }

    void ReadWideString(WString* target);
    void ReadNarrowString(std::string* target);
    void ReadNamedBlob(NamedBlob* target);
    void ReadEmbeddedFile(EmbeddedFileRecord* target);
    void ReadPoint(POINT* target);
    void ReadUInt(UINT* target) { ReadValue(target); }
    // A count, then that many 4-byte values (the document keeps frame delays this way).
    void ReadUIntVector(std::vector<UINT>* target);
    void ReadUIntVector(std::vector<float>* target);
    void ReadEmbeddedFileVector(std::vector<EmbeddedFileRecord>* target);

private:
    const BYTE* cursor_ = nullptr;
    const BYTE* end_ = nullptr;
};

template <class Source>
class QS_IOF_R;

// The one reading stream: over a ResourceBuffer it does not own.
template <>
class QS_IOF_R<ResourceBuffer> final : public QS_IOF_Virtual {
public:
    explicit QS_IOF_R(ResourceBuffer* buffer) : buffer_(buffer) {}

    void ReadEmbeddedFile(EmbeddedFileRecord* target) override { buffer_->ReadEmbeddedFile(target); }
    void ReadNamedBlob(NamedBlob* target) override { buffer_->ReadNamedBlob(target); }
    void ReadNarrowString(std::string* target) override { buffer_->ReadNarrowString(target); }
    void ReadWideString(WString* target) override { buffer_->ReadWideString(target); }
    void ReadUInt64(std::uint64_t* target) override { buffer_->ReadValue(target); }
    void ReadInt64(std::int64_t* target) override { buffer_->ReadValue(target); }
    void ReadFloat(float* target) override { buffer_->ReadValue(target); }
    void ReadPoint(POINT* target) override { buffer_->ReadPoint(target); }
    void ReadDword(DWORD* target) override { buffer_->ReadValue(target); }
    void ReadShort(std::int16_t* target) override { buffer_->ReadValue(target); }
    void ReadUInt(UINT* target) override { buffer_->ReadValue(target); }
    void ReadChar(char* target) override { buffer_->ReadValue(target); }
    void ReadBool(bool* target) override {
        BYTE b;
        if (!buffer_->HasSource()) return;
        buffer_->ReadValue(&b);
        *target = b != 0;  // any non-zero byte is true
    }
    void ReadInt(int* target) override { buffer_->ReadValue(target); }
    void ReadBytes(size_t size, void* destination) override { buffer_->ReadRaw(destination, size); }
    size_t BytesRemaining() const override { return buffer_->Remaining(); }

    using QS_IOF_Virtual::ReadChar;
    using QS_IOF_Virtual::ReadShort;

private:
    ResourceBuffer* buffer_;
};

using QS_IOF_Memory = QS_IOF_R<ResourceBuffer>;
