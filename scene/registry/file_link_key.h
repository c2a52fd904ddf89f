// The value of a file link: a path (file or resource library) and a stamp (file
// time, resource id or counter). It keys everything the document makes for a link.
#pragma once

#include <compare>
#include <cstdint>

#include "platform/win/wide_string.h"

struct FileLinkKey {
    WString path;
    std::int64_t stamp = 0;

    FileLinkKey() = default;
    FileLinkKey(WString p, std::int64_t s) : path(std::move(p)), stamp(s) {}

    // Paths by 16-bit code unit (a prefix first), then stamps as signed numbers.
    std::strong_ordering operator<=>(const FileLinkKey& o) const {
        if (auto c = path.compare(o.path); c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
        return stamp <=> o.stamp;
    }
    bool operator==(const FileLinkKey& o) const = default;
};
