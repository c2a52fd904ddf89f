// The saver's result codes and the string-table messages they map to.
#pragma once

#include "platform/win/result.h"
#include "platform/win/types.h"

// ORV_E_MEDIANOTFOUND (0x8200000B) is in platform/win/result.h.
constexpr HRESULT ORV_E_NODIRECT3D = MakeResult(0x82000001);
constexpr HRESULT ORV_E_NOCOMPATIBLEDEVICES = MakeResult(0x82000003);
constexpr HRESULT ORV_E_NOHARDWAREDEVICES = MakeResult(0x82000005);
constexpr HRESULT ORV_E_HARDWARELACKS = MakeResult(0x82000006);
constexpr HRESULT ORV_E_INITFAILED = MakeResult(0x82000007);
constexpr HRESULT ORV_E_HARDWARELACKSATMODE = MakeResult(0x82000009);
constexpr HRESULT ORV_E_RESETFAILED = MakeResult(0x8200000C);
constexpr HRESULT ORV_E_DEVICEOBJECTSFAILED = MakeResult(0x8200000D);
constexpr HRESULT ORV_E_CREATEDEVICEFAILED = MakeResult(0x8200000E);
constexpr HRESULT ORV_E_NOPREVIEW = MakeResult(0x8200000F);
constexpr HRESULT ORV_E_OUTOFVIDEOMEMORY = MakeResult(0x8876017C);

// The string id of a code's message; string 2100 ("There was an unspecified
// problem with this screen saver.") for every code without one of its own.
UINT ErrorStringId(HRESULT code);

// Loads the message of code from the program's string table into buffer (at most
// capacity - 1 units and a NUL). True when the code has a message of its own.
bool LookupErrorText(HRESULT code, char16_t* buffer, int capacity);
