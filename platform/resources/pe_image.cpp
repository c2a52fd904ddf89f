/*
 * Finds resources in the bytes of a PE file held in memory. Both factories run Parse once, which
 * walks the headers to the resource directory and records root_, rootSize_ and the sections;
 * lookups find nothing while rootSize_ is 0. Find then descends through type, name and language,
 * and LoadString builds on it. Offsets inside the tree count from root_, while a resource's data
 * is given as an address in the loaded image, which RvaToOffset converts to a file offset.
 */
#include "platform/resources/pe_image.h"

#include <glib.h>

#include <algorithm>

namespace {

constexpr WORD kRtString = 6;
// Directories deeper than the three levels type / name / language are never
// followed, and no directory holds more entries than fit in the block.
constexpr DWORD kSubdirectoryBit = 0x80000000u;
constexpr WORD kUserLanguage = 0x0409;

bool Read16(std::span<const BYTE> b, std::size_t off, WORD& v) {
    // Subtracting only after off is known to be in range avoids off + 2, which could wrap for a
    // huge offset.
    if (off > b.size() || b.size() - off < 2) return false;
    v = WORD(b[off] | (b[off + 1] << 8));
    return true;
}
bool Read32(std::span<const BYTE> b, std::size_t off, DWORD& v) {
    if (off > b.size() || b.size() - off < 4) return false;
    v = DWORD(b[off]) | (DWORD(b[off + 1]) << 8) | (DWORD(b[off + 2]) << 16) | (DWORD(b[off + 3]) << 24);
    return true;
}

char16_t Upper(char16_t c) {
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
    // Surrogate halves, and letters whose capital needs more than 16 bits, stay as they are, so
    // the length never changes and names can be compared unit by unit.
    if (c >= 0xD800 && c <= 0xDFFF) return c;
    gunichar u = g_unichar_toupper(c);
    return u <= 0xFFFF ? char16_t(u) : c;
}

}  // namespace

ResourceId::ResourceId(const char16_t* name) { SetName(name ? WString(name) : WString()); }
ResourceId::ResourceId(const char* name) { SetName(Utf8ToWide(name ? name : "")); }
ResourceId::ResourceId(const WString& name) { SetName(name); }

void ResourceId::SetName(WString name) {
    // "#0010" becomes id 10, while "#", "#12a" and "#70000" stay names. Stopping as soon as v
    // passes 0xFFFF also keeps it from overflowing on long digit strings.
    if (name.size() > 1 && name[0] == u'#') {
        DWORD v = 0;
        bool digits = true;
        for (std::size_t i = 1; i < name.size() && digits; ++i) {
            if (name[i] < u'0' || name[i] > u'9') digits = false;
            else v = v * 10 + DWORD(name[i] - u'0');
            if (v > 0xFFFF) digits = false;
        }
        if (digits) {
            isInteger_ = true;
            id_ = WORD(v);
            return;
        }
    }
    for (auto& c : name) c = Upper(c);
    isInteger_ = false;
    id_ = 0;
    name_ = std::move(name);
}

std::unique_ptr<PeResourceImage> PeResourceImage::FromView(std::span<const BYTE> bytes) {
    std::unique_ptr<PeResourceImage> img(new PeResourceImage(bytes));
    img->Parse();
    return img;
}

std::unique_ptr<PeResourceImage> PeResourceImage::FromBytes(std::vector<BYTE> bytes) {
    std::unique_ptr<PeResourceImage> img(new PeResourceImage({}));
    img->owned_ = std::move(bytes);
    // The view is set after the move, so that it refers to the buffer this object owns.
    img->bytes_ = img->owned_;
    img->Parse();
    return img;
}

// An early return leaves rootSize_ at 0, which is how Valid() reports failure; there is no other
// error signal.
void PeResourceImage::Parse() {
    const auto b = bytes_;
    WORD mz = 0;
    DWORD lfanew = 0, sig = 0;
    if (!Read16(b, 0, mz) || mz != 0x5A4D || !Read32(b, 0x3C, lfanew)) return;
    if (!Read32(b, lfanew, sig) || sig != 0x00004550) return;
    const std::size_t coff = std::size_t(lfanew) + 4;
    WORD sectionCount = 0, optSize = 0, magic = 0;
    if (!Read16(b, coff + 2, sectionCount) || !Read16(b, coff + 16, optSize)) return;
    const std::size_t opt = coff + 20;
    if (!Read16(b, opt, magic)) return;
    std::size_t countAt, dirsAt;
    if (magic == 0x10B) {
        // Offsets within the optional header: the number of data directories, then the first
        // directory. Both lie 16 bytes further on in PE32+, which has wider fields.
        countAt = 92;
        dirsAt = 96;
    } else if (magic == 0x20B) {
        countAt = 108;
        dirsAt = 112;
        pe32Plus_ = true;
    } else {
        return;
    }
    DWORD dirCount = 0, rsrcRva = 0, rsrcSize = 0;
    // The resource directory is data directory 2; it must lie inside the
    // optional header that the COFF header announces.
    if (!Read32(b, opt + countAt, dirCount) || dirCount < 3 || dirsAt + 3 * 8 > optSize) return;
    // Each directory takes 8 bytes, address then size, so number 2 starts at 2 * 8 = 16.
    if (!Read32(b, opt + dirsAt + 16, rsrcRva) || !Read32(b, opt + dirsAt + 20, rsrcSize)) return;
    if (rsrcRva == 0) return;

    // The section table follows the optional header at its announced size, with 40 bytes per
    // section. A truncated table keeps the sections read before the cut.
    const std::size_t table = opt + optSize;
    for (WORD i = 0; i < sectionCount; ++i) {
        Section s;
        const std::size_t at = table + std::size_t(i) * 40;
        if (!Read32(b, at + 8, s.virtualSize) || !Read32(b, at + 12, s.va) || !Read32(b, at + 16, s.rawSize) ||
            !Read32(b, at + 20, s.rawOffset))
            break;
        sections_.push_back(s);
    }
    // The tree's offsets count from the directory's start, up to the end of the
    // section's bytes that the file really holds.
    for (const Section& s : sections_) {
        if (rsrcRva < s.va) continue;
        const std::uint64_t delta = std::uint64_t(rsrcRva) - s.va;
        // Only bytes stored in the file count. With va 0x3000, rawOffset 0x1800 and rsrcRva
        // 0x3000, delta is 0 and the directory starts at file offset 0x1800.
        if (delta >= s.rawSize) continue;
        const std::uint64_t start = std::uint64_t(s.rawOffset) + delta;
        if (start >= b.size()) continue;
        std::uint64_t avail = std::min<std::uint64_t>(s.rawSize - delta, b.size() - start);
        // Fewer than 16 bytes cannot hold even one directory header.
        if (avail < 16) continue;
        root_ = std::size_t(start);
        rootSize_ = std::size_t(avail);
        break;
    }
}

// The whole range must lie within one section's stored bytes and within the file, so a caller may
// use offset and length without another check. With va 0x3000 and rawOffset 0x1800, rva 0x3120
// gives 0x1920.
std::optional<std::size_t> PeResourceImage::RvaToOffset(DWORD rva, DWORD length) const {
    for (const Section& s : sections_) {
        if (rva < s.va) continue;
        const std::uint64_t delta = std::uint64_t(rva) - s.va;
        if (delta > s.rawSize || s.rawSize - delta < length) continue;
        const std::uint64_t start = std::uint64_t(s.rawOffset) + delta;
        if (start > bytes_.size() || bytes_.size() - start < length) continue;
        return std::size_t(start);
    }
    return std::nullopt;
}

// The stored name is a 16-bit count followed by that many UTF-16 units, with no terminator. The
// caller passes a name already upper-cased by ResourceId, so only the stored side is converted
// here.
bool PeResourceImage::NameEquals(DWORD nameOffset, const WString& upper) const {
    const auto block = bytes_.subspan(root_, rootSize_);
    WORD len = 0;
    if (!Read16(block, nameOffset, len) || len != upper.size()) return false;
    const std::size_t chars = std::size_t(nameOffset) + 2;
    if (chars > block.size() || (block.size() - chars) / 2 < len) return false;
    for (std::size_t i = 0; i < len; ++i) {
        char16_t c = char16_t(block[chars + 2 * i] | (block[chars + 2 * i + 1] << 8));
        if (Upper(c) != upper[i]) return false;
    }
    return true;
}

std::optional<DWORD> PeResourceImage::FindEntry(DWORD dirOffset, const ResourceId& key) const {
    const auto block = bytes_.subspan(root_, rootSize_);
    WORD named = 0, ids = 0;
    if (!Read16(block, std::size_t(dirOffset) + 12, named) || !Read16(block, std::size_t(dirOffset) + 14, ids))
        return std::nullopt;
    const std::size_t first = std::size_t(dirOffset) + 16;
    // The counts of named and integer entries sit at bytes 12 and 14 of the 16-byte header, and
    // each entry takes 8 bytes. Checking the total here means the two reads in the loop cannot
    // fail.
    const std::size_t total = std::size_t(named) + ids;
    if (first > block.size() || (block.size() - first) / 8 < total) return std::nullopt;
    // Named entries come first, then integer ids; a file out of order is still
    // read by looking at each entry's own kind.
    for (std::size_t i = 0; i < total; ++i) {
        DWORD name = 0, data = 0;
        Read32(block, first + 8 * i, name);
        Read32(block, first + 8 * i + 4, data);
        if (key.IsInteger()) {
            // The upper half must be clear too, or a damaged field such as 0x00010005 would pass
            // for id 5.
            if (!(name & kSubdirectoryBit) && WORD(name) == key.Id() && (name >> 16) == 0) return data;
        } else if ((name & kSubdirectoryBit) && NameEquals(name & ~kSubdirectoryBit, key.Name())) {
            return data;
        }
    }
    return std::nullopt;
}

std::optional<DWORD> PeResourceImage::FirstEntry(DWORD dirOffset) const {
    const auto block = bytes_.subspan(root_, rootSize_);
    WORD named = 0, ids = 0;
    DWORD data = 0;
    // The entry's second field is wanted, hence 16 for the header plus 4.
    if (!Read16(block, std::size_t(dirOffset) + 12, named) || !Read16(block, std::size_t(dirOffset) + 14, ids) ||
        named + ids == 0 || !Read32(block, std::size_t(dirOffset) + 16 + 4, data))
        return std::nullopt;
    return data;
}

std::optional<PeResourceData> PeResourceImage::DataEntry(DWORD entry, WORD language) const {
    if (entry & kSubdirectoryBit) return std::nullopt;  // a fourth level: not a resource
    const auto block = bytes_.subspan(root_, rootSize_);
    DWORD rva = 0, size = 0, codePage = 0;
    if (!Read32(block, entry, rva) || !Read32(block, std::size_t(entry) + 4, size) ||
        !Read32(block, std::size_t(entry) + 8, codePage))
        return std::nullopt;
    // The entry itself is found by an offset from root_, but the address it holds is relative to
    // the loaded image and may point into another section.
    auto off = RvaToOffset(rva, size);
    if (!off) return std::nullopt;
    return PeResourceData{*off, size, codePage, language};
}

// At the first two levels the high bit must be set, marking a further directory; the rest of the
// value is its offset. The descent has a fixed depth, so directories that point back at each other
// cannot make it loop. Once a language matches, its entry decides the result: if its data does not
// fit the file, no other language is tried.
std::optional<PeResourceData> PeResourceImage::Find(const ResourceId& type, const ResourceId& name,
                                                    WORD language) const {
    if (!Valid()) return std::nullopt;
    auto t = FindEntry(0, type);
    if (!t || !(*t & kSubdirectoryBit)) return std::nullopt;
    auto n = FindEntry(*t & ~kSubdirectoryBit, name);
    if (!n || !(*n & kSubdirectoryBit)) return std::nullopt;
    const DWORD langDir = *n & ~kSubdirectoryBit;
    // The language asked for, then neutral, then the user's language (English
    // here: the program's own texts are), then whichever comes first.
    for (WORD lang : {language, WORD(0), kUserLanguage})
        if (auto e = FindEntry(langDir, MAKEINTRESOURCE(lang))) return DataEntry(*e, lang);
    // The first language present; its id is the first entry's name.
    const auto block = bytes_.subspan(root_, rootSize_);
    DWORD firstName = 0;
    // If this read fails, FirstEntry fails as well, since it reads further on, so the 0 left in
    // firstName is never reported.
    Read32(block, std::size_t(langDir) + 16, firstName);
    if (auto e = FirstEntry(langDir)) return DataEntry(*e, WORD(firstName));
    return std::nullopt;
}

std::optional<WString> PeResourceImage::LoadString(UINT id, WORD language) const {
    if (id > 0xFFFF) return std::nullopt;
    // Blocks are numbered from 1 and hold 16 strings each: id 37 is in block 37 / 16 + 1 = 3, at
    // position 37 % 16 = 5.
    auto block = Find(MAKEINTRESOURCE(kRtString), MAKEINTRESOURCE(WORD(id / 16 + 1)), language);
    if (!block) return std::nullopt;
    // DataOf checks nothing itself; the range has already passed RvaToOffset.
    const auto data = DataOf(*block);
    std::size_t at = 0;
    // Strings vary in length and have no index, so the ones before the wanted string must be
    // stepped over. Damage after it does no harm.
    for (UINT i = 0; i < 16; ++i) {
        WORD len = 0;
        if (!Read16(data, at, len)) return std::nullopt;
        at += 2;
        if ((data.size() - at) / 2 < len) return std::nullopt;
        if (i == id % 16) {
            if (len == 0) return std::nullopt;
            WString s(len, u'\0');
            for (std::size_t k = 0; k < len; ++k)
                s[k] = char16_t(data[at + 2 * k] | (data[at + 2 * k + 1] << 8));
            return s;
        }
        at += std::size_t(len) * 2;
    }
    return std::nullopt;
}
