// The Windows handle and message-parameter types shared by the platform folders.
#pragma once

#include <cstdint>

// A window; the window layer defines the struct behind it.
struct HWND__;
using HWND = HWND__*;

using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using UINT_PTR = std::uintptr_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
