// Windows-shaped resource functions over our PE reader: modules opened as data
// files (no code of a library ever runs), FindResource / LoadResource /
// LockResource / SizeofResource / LoadString. A null module is the program's
// own module: the resource image attached to the executable, then the one
// built into it.
#pragma once

#include <string>

#include "platform/resources/pe_image.h"
#include "platform/win/types.h"
#include "platform/win/wide_string.h"

using WCHAR = char16_t;

struct ResourceModule;
using HMODULE = ResourceModule*;
using HINSTANCE = HMODULE;
struct ResourceInfo;
using HRSRC = const ResourceInfo*;
using HGLOBAL = const void*;

inline const ResourceId RT_ICON = MAKEINTRESOURCE(3);
inline const ResourceId RT_STRING = MAKEINTRESOURCE(6);
inline const ResourceId RT_RCDATA = MAKEINTRESOURCE(10);
inline const ResourceId RT_GROUP_ICON = MAKEINTRESOURCE(14);

constexpr DWORD DONT_RESOLVE_DLL_REFERENCES = 0x00000001;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;
constexpr DWORD LOAD_LIBRARY_AS_IMAGE_RESOURCE = 0x00000020;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE = 0x00000040;

constexpr WORD LANG_NEUTRAL = 0x00;
constexpr WORD SUBLANG_NEUTRAL = 0x00;
constexpr WORD MAKELANGID(WORD primary, WORD sub) { return WORD((sub << 10) | primary); }

// Opens a resource library as a data file; every flag means that here, since
// nothing of a library is ever run. Relative and Windows paths are looked up by
// their file name in the program's folder and the data folders (never in the
// current directory); an absolute path is opened as it stands. Loads of one
// file share one module, counted, until the last FreeLibrary.
HMODULE LoadLibraryExW(WStringView path, void* reserved, DWORD flags);
inline HMODULE LoadLibraryEx(WStringView path, void* reserved, DWORD flags) {
    return LoadLibraryExW(path, reserved, flags);
}
BOOL FreeLibrary(HMODULE module);
// The program's own module for a null name.
HMODULE GetModuleHandle(const WCHAR* name);

HRSRC FindResource(HMODULE module, const ResourceId& name, const ResourceId& type);
HRSRC FindResourceEx(HMODULE module, const ResourceId& type, const ResourceId& name, WORD language);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
const void* LockResource(HGLOBAL loaded);
DWORD SizeofResource(HMODULE module, HRSRC resource);

// Copies string id into buffer (at most capacity - 1 units and a NUL) and
// returns the units copied; 0 when the string is absent or the buffer has no
// room. The shape of the Windows function without its capacity-0 form.
int LoadString(HMODULE module, UINT id, WCHAR* buffer, int capacity);
// The whole string; empty when absent.
WString LoadStringText(HMODULE module, UINT id);

// The RT_ICON id, in an RT_GROUP_ICON directory of size bytes, of the picture
// nearest in size to cx x cy (the larger on a tie); 0 when the directory holds
// none. The pictures of our icons are PNG files.
int LookupIconIdFromDirectoryEx(const BYTE* directory, DWORD size, BOOL icon, int cx, int cy, UINT flags);

// Test hooks for the program's own module: replace the built-in image (a null
// view gives a module without the built-in image) and the executable whose
// attached image is read; both take effect at the next first use.
void ResetOwnModuleForTesting(const BYTE* builtIn, std::size_t size, const std::string& exePath);
