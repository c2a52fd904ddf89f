/*
 * Maps result codes to string ids through one table and loads the text for an id. Codes without a
 * row fall back to the unspecified message.
 */
#include "shell/framework/error_text.h"

#include "platform/resources/resources.h"

namespace {

struct ErrorRow {
    HRESULT code;
    UINT stringId;
};

constexpr UINT kUnspecified = 2100;

constexpr ErrorRow kErrorRows[] = {
    {E_FAIL, 2100},
    {ORV_E_NODIRECT3D, 2101},
    {ORV_E_INITFAILED, 2102},
    {ORV_E_CREATEDEVICEFAILED, 2103},
    {ORV_E_NOCOMPATIBLEDEVICES, 2104},
    {ORV_E_NOHARDWAREDEVICES, 2105},
    {ORV_E_HARDWARELACKS, 2106},
    {ORV_E_HARDWARELACKSATMODE, 2107},
    {ORV_E_MEDIANOTFOUND, 2108},
    {ORV_E_RESETFAILED, 2109},
    {E_OUTOFMEMORY, 2110},
    {ORV_E_OUTOFVIDEOMEMORY, 2111},
    {ORV_E_NOPREVIEW, 2112},
};

}  // namespace

UINT ErrorStringId(HRESULT code) {
    for (const auto& row : kErrorRows)
        if (row.code == code) return row.stringId;
    return kUnspecified;
}

bool LookupErrorText(HRESULT code, char16_t* buffer, int capacity) {
    const UINT id = ErrorStringId(code);
    if (buffer && capacity > 0) {
        // Leaves an empty string should the load write nothing.
        buffer[0] = 0;
        LoadString(nullptr, id, buffer, capacity);
    }
    // E_FAIL has a row but shares the fallback id, so it gives false as well, although the buffer
    // received the general text.
    return id != kUnspecified;
}
