/*
 * Translates one SDL keyboard or mouse event into the window messages a Windows procedure expects.
 * InputMessages picks the message by event type and takes the virtual key or the MK_ flags from
 * the two functions above it. It appends to the caller's list and leaves what is already there; an
 * event it does not handle adds nothing.
 */
#include "platform/ui/event_mapping.h"

namespace orv::ui {

WPARAM VirtualKeyFromSdl(SDL_Keycode key) {
    // SDL names letter keys by their lower-case character, Windows by the upper-case one: SDLK_c
    // is 2 past SDLK_a and gives 'C'.
    if (key >= SDLK_a && key <= SDLK_z) return WPARAM('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return WPARAM('0' + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + WPARAM(key - SDLK_F1);
    // SDL orders the keypad digits 1 to 9 and then 0, so 0 cannot join this range and has its own
    // case below.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return VK_NUMPAD0 + 1 + WPARAM(key - SDLK_KP_1);
    switch (key) {
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_LGUI: return VK_LWIN;
    case SDLK_RGUI: return VK_RWIN;
    default: return VK_OEM_UNKNOWN;
    }
}

WPARAM MouseKeyFlags(Uint32 buttonState, SDL_Keymod mods) {
    WPARAM flags = 0;
    if (buttonState & SDL_BUTTON_LMASK) flags |= MK_LBUTTON;
    if (buttonState & SDL_BUTTON_RMASK) flags |= MK_RBUTTON;
    if (buttonState & SDL_BUTTON_MMASK) flags |= MK_MBUTTON;
    if (mods & KMOD_SHIFT) flags |= MK_SHIFT;
    if (mods & KMOD_CTRL) flags |= MK_CONTROL;
    return flags;
}

void InputMessages(const SDL_Event& event, HWND window, std::vector<MSG>* out) {
    MSG msg;
    msg.hwnd = window;
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const SDL_Keysym& k = event.key.keysym;
        const bool down = event.type == SDL_KEYDOWN;
        const WPARAM vk = VirtualKeyFromSdl(k.sym);
        // Alt held (or Alt itself, or F10) makes the system-key messages, as on Windows.
        const bool alt = (k.mod & KMOD_ALT) != 0 || vk == VK_MENU;
        // F10 alone makes a system message but leaves bit 29 clear below, because that bit follows
        // alt, not system.
        const bool system = alt || vk == VK_F10;
        if (down)
            msg.message = system ? WM_SYSKEYDOWN : WM_KEYDOWN;
        else
            msg.message = system ? WM_SYSKEYUP : WM_KEYUP;
        msg.wParam = vk;
        // Repeat count 1, scan code, context (Alt), previous state, transition.
        DWORD lp = 1 | (DWORD(k.scancode & 0xFF) << 16);
        if (alt) lp |= 1u << 29;
        // Bit 30 says the key was already down, which holds for a repeat and for any release.
        // Releasing Left (scan code 0x50) without Alt gives 0xC0500001.
        if (!down || event.key.repeat) lp |= 1u << 30;
        if (!down) lp |= 1u << 31;
        msg.lParam = LPARAM(lp);
        out->push_back(msg);
        return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        switch (event.button.button) {
        case SDL_BUTTON_LEFT: msg.message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
        case SDL_BUTTON_RIGHT: msg.message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
        case SDL_BUTTON_MIDDLE: msg.message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
        default: return;   // the extra buttons have messages no procedure here handles
        }
        // A button event carries only its own button, so the full set of held buttons is asked of
        // SDL here, at mapping time; a motion event brings its own state.
        msg.wParam = MouseKeyFlags(SDL_GetMouseState(nullptr, nullptr), SDL_GetModState());
        msg.lParam = MAKELPARAM(event.button.x, event.button.y);
        out->push_back(msg);
        return;
    }
    case SDL_MOUSEMOTION: {
        // Each move makes two messages, the cursor request first. Its lParam holds the hit-test
        // code in the low word and the mouse message that caused it in the high word.
        msg.message = WM_SETCURSOR;
        msg.wParam = WPARAM(window);
        msg.lParam = MAKELPARAM(HTCLIENT, int(WM_MOUSEMOVE));
        out->push_back(msg);
        msg.message = WM_MOUSEMOVE;
        msg.wParam = MouseKeyFlags(event.motion.state, SDL_GetModState());
        msg.lParam = MAKELPARAM(event.motion.x, event.motion.y);
        out->push_back(msg);
        return;
    }
    default: return;
    }
}

}  // namespace orv::ui
