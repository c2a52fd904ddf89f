// The current user's registry, kept in one settings file through GLib's
// GKeyFile: $XDG_CONFIG_HOME/orvessa/settings.ini (else ~/.config/orvessa/).
// Key paths become groups; values keep their registry type and size. Every
// write is saved at once, atomically. A damaged file reads as empty and is
// left as it is until a value is written. The classes root holds nothing, as
// on a system without a registry of browsers: opening any of its keys fails.
#pragma once

#include <string>

#include "platform/win/types.h"
#include "platform/win/wide_string.h"

struct RegistryKey;
using HKEY = RegistryKey*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;

extern HKEY const HKEY_CLASSES_ROOT;
extern HKEY const HKEY_CURRENT_USER;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_WRITE_FAULT = 29;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_MORE_DATA = 234;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Sub-key paths use '\\' between names; empty names (a trailing '\\') are skipped.
LSTATUS RegCreateKeyEx(HKEY key, WStringView subKey, DWORD reserved, void* keyClass, DWORD options,
                       REGSAM access, void* security, PHKEY result, DWORD* disposition);
LSTATUS RegOpenKeyEx(HKEY key, WStringView subKey, DWORD options, REGSAM access, PHKEY result);
// Windows' contract: type and size are reported; data null asks for the size;
// a buffer too small gives ERROR_MORE_DATA with the size needed. An empty name
// is the key's default value.
LSTATUS RegQueryValueEx(HKEY key, WStringView valueName, DWORD* reserved, DWORD* type, BYTE* data,
                        DWORD* size);
// Saved before it returns; a failed save leaves the value as it was and
// reports ERROR_WRITE_FAULT.
LSTATUS RegSetValueEx(HKEY key, WStringView valueName, DWORD reserved, DWORD type, const BYTE* data,
                      DWORD size);
LSTATUS RegCloseKey(HKEY key);

// The settings file in use.
std::string RegistryFilePath();
// Points the current user's registry at another file (tests; an empty path goes
// back to the default) and forgets what was read.
void SetRegistryFileForTesting(const std::string& path);
// Makes the next save stop after writing half of the new file, as a crash or a
// full disk would (tests).
void FailNextRegistrySaveForTesting();
