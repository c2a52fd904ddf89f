// Reader of the resource section of a PE file (PE32 and PE32+). It only reads:
// no code of the file is ever run. Every read is bounds-checked, so any bytes,
// truncated or corrupt, give "not found" and never a read outside the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/win/types.h"
#include "platform/win/wide_string.h"

// A resource type or name: an integer id (16 bits) or a name. Names compare
// as Windows compares them, without regard to case.
class ResourceId {
public:
    ResourceId() = default;
    constexpr explicit ResourceId(WORD id) : isInteger_(true), id_(id) {}
    // "#123" names integer id 123, as with the Windows resource functions.
    ResourceId(const char16_t* name);       // NOLINT: implicit like LPCWSTR
    ResourceId(const char* name);           // NOLINT: ASCII or UTF-8 names such as "DDS"
    ResourceId(const WString& name);        // NOLINT

    bool IsInteger() const { return isInteger_; }
    WORD Id() const { return id_; }
    const WString& Name() const { return name_; }  // upper-cased

private:
    void SetName(WString name);
    bool isInteger_ = true;
    WORD id_ = 0;
    WString name_;
};

constexpr ResourceId MAKEINTRESOURCE(WORD id) { return ResourceId(id); }
inline bool IS_INTRESOURCE(const ResourceId& r) { return r.IsInteger(); }

// Where a resource's bytes lie in the image, and its code page.
struct PeResourceData {
    std::size_t offset = 0;   // file offset of the first byte
    DWORD size = 0;
    DWORD codePage = 0;
    WORD language = 0;
};

class PeResourceImage {
public:
    // Takes a view of bytes that outlive the image (the program's own image).
    static std::unique_ptr<PeResourceImage> FromView(std::span<const BYTE> bytes);
    // Takes ownership of the bytes (files read from disk).
    static std::unique_ptr<PeResourceImage> FromBytes(std::vector<BYTE> bytes);

    // True when the headers were understood and a resource directory was found.
    bool Valid() const { return rootSize_ != 0; }
    bool IsPe32Plus() const { return pe32Plus_; }

    // Language: the one asked for, else LANG_NEUTRAL (0), else the user's language
    // (en-US), else the first present.
    std::optional<PeResourceData> Find(const ResourceId& type, const ResourceId& name,
                                       WORD language = 0) const;
    // The string with this id from the 16-string blocks of RT_STRING; nothing when
    // absent or empty.
    std::optional<WString> LoadString(UINT id, WORD language = 0) const;

    std::span<const BYTE> Bytes() const { return bytes_; }
    std::span<const BYTE> DataOf(const PeResourceData& d) const { return bytes_.subspan(d.offset, d.size); }

private:
    explicit PeResourceImage(std::span<const BYTE> bytes) : bytes_(bytes) {}
    void Parse();
    std::optional<std::size_t> RvaToOffset(DWORD rva, DWORD length) const;
    // A directory's matching entry; returns its OffsetToData field.
    std::optional<DWORD> FindEntry(DWORD dirOffset, const ResourceId& key) const;
    std::optional<DWORD> FirstEntry(DWORD dirOffset) const;
    bool NameEquals(DWORD nameOffset, const WString& upper) const;
    std::optional<PeResourceData> DataEntry(DWORD entryOffset, WORD language) const;

    struct Section {
        DWORD va, virtualSize, rawSize, rawOffset;
    };
    std::vector<BYTE> owned_;
    std::span<const BYTE> bytes_;
    std::vector<Section> sections_;
    std::size_t root_ = 0;      // file offset of the resource directory
    std::size_t rootSize_ = 0;  // bytes of the resource block available from root_
    bool pe32Plus_ = false;
};
