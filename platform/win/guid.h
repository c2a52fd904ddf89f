// GUIDs in the Windows memory layout, their registry text form and creation.
#pragma once

#include <compare>
#include <cstring>

#include "platform/win/result.h"
#include "platform/win/types.h"
#include "platform/win/wide_string.h"

struct GUID {
    DWORD Data1 = 0;
    WORD Data2 = 0;
    WORD Data3 = 0;
    BYTE Data4[8] = {};

    bool operator==(const GUID& o) const { return std::memcmp(this, &o, sizeof(GUID)) == 0; }
    // Ordered by the bytes of the in-memory layout, as memcmp orders them.
    std::strong_ordering operator<=>(const GUID& o) const {
        const int c = std::memcmp(this, &o, sizeof(GUID));
        return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
    }
    bool IsNull() const { return *this == GUID{}; }
};
static_assert(sizeof(GUID) == 16, "GUID must keep the Windows layout");

using CLSID = GUID;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case, 38 characters.
WString StringFromGUID(const GUID& guid);

// StringFromGUID2: writes the braced text and a terminating NUL into buffer;
// returns the characters written including the NUL, or 0 when the buffer is too small.
int StringFromGUID2(const GUID& guid, char16_t* buffer, int capacity);

// Parses the braced text form (hex digits of either case). Malformed text gives
// CO_E_CLASSSTRING and leaves the target untouched; it never yields a zero GUID silently.
HRESULT CLSIDFromString(WStringView text, GUID* out);

// A new random (version 4) GUID.
HRESULT CoCreateGuid(GUID* out);
