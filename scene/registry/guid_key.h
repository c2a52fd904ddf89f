// The identity of a scene item's own picture or render target.
#pragma once

#include "platform/win/guid.h"
#include "platform/win/wide_string.h"

struct GuidKey {
    GUID guid;
    WString name;
    bool flag = true;

    GuidKey() = default;
    explicit GuidKey(const GUID& g, WString n = {}, bool f = true) : guid(g), name(std::move(n)), flag(f) {}

    // By the GUID bytes alone: a table holds one entry per GUID whatever the names.
    bool operator<(const GuidKey& o) const { return guid < o.guid; }
};
