// SDL events as window messages: the keys, buttons and moves a window procedure sees.
// Needs no display, so the tables can be checked without one.
#pragma once

#include <SDL.h>

#include <vector>

#include "platform/ui/messages.h"

namespace orv::ui {

// WM_KEYDOWN's virtual-key code of an SDL key; VK_OEM_UNKNOWN for keys Windows has no
// code for.
WPARAM VirtualKeyFromSdl(SDL_Keycode key);

// MK_ flags of SDL's button state and the modifiers held.
WPARAM MouseKeyFlags(Uint32 buttonState, SDL_Keymod mods);

// The messages one input event makes for the window it belongs to, appended to out.
// Focus, window-system close, exposure and size changes are the loop's (they need its
// state); this covers the keys and the mouse.
void InputMessages(const SDL_Event& event, HWND window, std::vector<MSG>* out);

}  // namespace orv::ui
