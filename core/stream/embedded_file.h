// Files a scene carries: a named byte buffer, and a record that can also name a
// resource in a resource library from which the bytes are fetched when missing.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/win/types.h"
#include "platform/win/wide_string.h"

// A file name with a private copy of the file's bytes. Copies never share bytes.
class NamedBlob {
public:
    NamedBlob() = default;
    NamedBlob(const NamedBlob&) = default;
    NamedBlob& operator=(const NamedBlob&) = default;
    NamedBlob(NamedBlob&&) noexcept = default;
    NamedBlob& operator=(NamedBlob&&) noexcept = default;
    virtual ~NamedBlob() = default;

    void Assign(const NamedBlob& other) { *this = other; }

    // A different name drops the bytes (the blob now names another file); the same name keeps them.
    void SetName(const WString& name);
    void SetData(const BYTE* data, size_t size);

    // Parses the stored form (size, bytes, name) from at most `available` bytes at p and
    // returns the bytes consumed; a form that does not fit throws the scene-load failure.
    size_t Parse(const BYTE* p, size_t available);

    const WString& Name() const { return name_; }
    const BYTE* Data() const { return data_.empty() ? nullptr : data_.data(); }
    DWORD Size() const { return static_cast<DWORD>(data_.size()); }
    bool HasData() const { return !data_.empty(); }
    const std::vector<BYTE>& Bytes() const { return data_; }

protected:
    WString name_;
    std::vector<BYTE> data_;
};

// A NamedBlob plus the resource id and library under which its bytes can be fetched.
class EmbeddedFileRecord : public NamedBlob {
public:
    EmbeddedFileRecord() = default;
    EmbeddedFileRecord(DWORD id, const WString& library) : id_(id), library_(library) {}
    explicit EmbeddedFileRecord(const WString& fileName) { name_ = fileName; }

    // Stored form: id, library name, then the blob's form. A zero-length library
    // name keeps the library name the record had.
    size_t Parse(const BYTE* p, size_t available);

    // Fetches the bytes of resource `id` (low 16 bits) from the library, or from the
    // program's own resources when the library cannot be opened.
    bool LoadFromLibrary();

    DWORD Id() const { return id_; }
    WORD ResourceNumber() const { return static_cast<WORD>(id_ & 0xFFFF); }
    const WString& Library() const { return library_; }
    void SetId(DWORD id) { id_ = id; }
    void SetLibrary(const WString& library) { library_ = library; }

private:
    DWORD id_ = 0;
    WString library_;
};

// The part of a path after its last backslash; forward slashes are not separators.
WString FileNameFromPath(const WString& path);
