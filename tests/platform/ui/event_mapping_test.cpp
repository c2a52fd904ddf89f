/*
 * Feeds hand-built SDL events to the mapping code and checks the Windows messages that come out,
 * with no window or display. A key or one of the three main buttons gives one message, pointer
 * motion gives two in a fixed order, and an extra button gives none. Positions and key flags
 * travel packed in lParam, so the checks unpack them with the same macros a window procedure would
 * use. The last test pins the message numbers and those macros, on which the other checks rest.
 */
#include "platform/ui/event_mapping.h"

#include <gtest/gtest.h>

namespace orv::ui {
namespace {

// A made-up handle that names no window. It just has to be non-null and come back unchanged in the
// messages.
HWND const kWindow = reinterpret_cast<HWND>(std::intptr_t(0x1000));

// SDL's letter codes are lower case ('a' is 0x61) while virtual keys use the capitals ('A' is
// 0x41). Left and right modifiers fall together into one key. SDL numbers keypad 0 after keypad 9,
// so one offset from VK_NUMPAD0 cannot serve all ten digits. A key without a counterpart in the
// mapping gives VK_OEM_UNKNOWN.
TEST(EventMapping, KeysGiveWindowsVirtualKeys) {
    const struct {
        SDL_Keycode key;
        WPARAM vk;
    } cases[] = {
        {SDLK_a, 'A'},           {SDLK_z, 'Z'},           {SDLK_0, '0'},          {SDLK_9, '9'},
        {SDLK_ESCAPE, VK_ESCAPE}, {SDLK_RETURN, VK_RETURN}, {SDLK_SPACE, VK_SPACE}, {SDLK_LEFT, VK_LEFT},
        {SDLK_DOWN, VK_DOWN},    {SDLK_F1, VK_F1},         {SDLK_F12, VK_F12},     {SDLK_LSHIFT, VK_SHIFT},
        {SDLK_RCTRL, VK_CONTROL}, {SDLK_LALT, VK_MENU},    {SDLK_KP_0, VK_NUMPAD0}, {SDLK_KP_9, VK_NUMPAD0 + 9},
        {SDLK_PAGEUP, VK_PRIOR}, {SDLK_VOLUMEUP, VK_OEM_UNKNOWN},
    };
    for (const auto& c : cases) EXPECT_EQ(VirtualKeyFromSdl(c.key), c.vk) << SDL_GetKeyName(c.key);
}

SDL_Event Key(Uint32 type, SDL_Keycode key, Uint16 mod, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    // The scancode is the same for every key, so the expected virtual keys can come only from the
    // key symbol.
    e.key.keysym.scancode = SDL_SCANCODE_A;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    return e;
}

// A key becomes a system key when either Alt is held, when it is Alt itself, even with no modifier
// reported, or when it is F10. Ctrl does not make one. VK_F1 + 3 is F4, as function keys are
// numbered in a row.
TEST(EventMapping, KeyMessagesAndSystemKeys) {
    const struct {
        SDL_Event event;
        UINT message;
        WPARAM vk;
    } cases[] = {
        {Key(SDL_KEYDOWN, SDLK_a, KMOD_NONE), WM_KEYDOWN, 'A'},
        {Key(SDL_KEYUP, SDLK_a, KMOD_NONE), WM_KEYUP, 'A'},
        {Key(SDL_KEYDOWN, SDLK_TAB, KMOD_LALT), WM_SYSKEYDOWN, VK_TAB},
        {Key(SDL_KEYDOWN, SDLK_LALT, KMOD_NONE), WM_SYSKEYDOWN, VK_MENU},
        {Key(SDL_KEYDOWN, SDLK_F10, KMOD_NONE), WM_SYSKEYDOWN, VK_F10},
        {Key(SDL_KEYUP, SDLK_F4, KMOD_RALT), WM_SYSKEYUP, VK_F1 + 3},
        {Key(SDL_KEYDOWN, SDLK_s, KMOD_LCTRL), WM_KEYDOWN, 'S'},
    };
    for (const auto& c : cases) {
        std::vector<MSG> out;
        InputMessages(c.event, kWindow, &out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].hwnd, kWindow);
        EXPECT_EQ(out[0].message, c.message);
        EXPECT_EQ(out[0].wParam, c.vk);
        // Taken as an unsigned 32-bit value, so that shifting bit 31 down gives 0 or 1 and no
        // copies of a sign bit.
        const DWORD lp = DWORD(out[0].lParam);
        EXPECT_EQ(LOWORD(lp), 1) << "repeat count";
        EXPECT_EQ((lp >> 31) & 1, c.event.type == SDL_KEYUP ? 1u : 0u) << "transition";
    }
    std::vector<MSG> out;
    InputMessages(Key(SDL_KEYDOWN, SDLK_a, KMOD_NONE, 1), kWindow, &out);
    // Bit 30 holds the state before the message: 1 means the key was already down.
    EXPECT_EQ((DWORD(out[0].lParam) >> 30) & 1, 1u) << "an auto-repeat was down before";
}

TEST(EventMapping, ButtonsGiveTheirMessagesWithTheClientPosition) {
    const struct {
        Uint8 button;
        Uint32 type;
        UINT message;
    } cases[] = {
        {SDL_BUTTON_LEFT, SDL_MOUSEBUTTONDOWN, WM_LBUTTONDOWN},  {SDL_BUTTON_RIGHT, SDL_MOUSEBUTTONDOWN, WM_RBUTTONDOWN},
        {SDL_BUTTON_MIDDLE, SDL_MOUSEBUTTONDOWN, WM_MBUTTONDOWN}, {SDL_BUTTON_LEFT, SDL_MOUSEBUTTONUP, WM_LBUTTONUP},
        {SDL_BUTTON_RIGHT, SDL_MOUSEBUTTONUP, WM_RBUTTONUP},      {SDL_BUTTON_MIDDLE, SDL_MOUSEBUTTONUP, WM_MBUTTONUP},
    };
    for (const auto& c : cases) {
        SDL_Event e{};
        e.type = c.type;
        e.button.button = c.button;
        // The position is packed with y in the high word: 45 and 321 give 0x002D0141. Different
        // values for x and y would expose swapped halves.
        e.button.x = 321;
        e.button.y = 45;
        std::vector<MSG> out;
        InputMessages(e, kWindow, &out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].message, c.message);
        EXPECT_EQ(GET_X_LPARAM(out[0].lParam), 321);
        EXPECT_EQ(GET_Y_LPARAM(out[0].lParam), 45);
    }
    // Buttons beyond the three main ones leave the vector empty and are not passed off as another
    // button.
    SDL_Event extra{};
    extra.type = SDL_MOUSEBUTTONDOWN;
    extra.button.button = SDL_BUTTON_X1;
    std::vector<MSG> out;
    InputMessages(extra, kWindow, &out);
    EXPECT_TRUE(out.empty());
}

TEST(EventMapping, MoveAsksForTheCursorThenMovesWithSignedPositionAndButtons) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = -3;   // a grabbed pointer can report positions left of the window
    e.motion.y = 700;
    e.motion.state = SDL_BUTTON_LMASK | SDL_BUTTON_RMASK;
    std::vector<MSG> out;
    InputMessages(e, kWindow, &out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].message, WM_SETCURSOR);
    EXPECT_EQ(out[0].wParam, WPARAM(kWindow));
    EXPECT_EQ(LOWORD(DWORD(out[0].lParam)), HTCLIENT);
    // WM_SETCURSOR carries the hit-test code in its low word and, in its high word, the mouse
    // message that caused it.
    EXPECT_EQ(HIWORD(DWORD(out[0].lParam)), WM_MOUSEMOVE);
    EXPECT_EQ(out[1].message, WM_MOUSEMOVE);
    // -3 is stored as 0xFFFD in 16 bits; reading it without sign extension would give 65533.
    EXPECT_EQ(GET_X_LPARAM(out[1].lParam), -3);
    EXPECT_EQ(GET_Y_LPARAM(out[1].lParam), 700);
    // Masked to the button bits, so other flags such as MK_SHIFT do not affect the comparison.
    EXPECT_EQ(out[1].wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON), MK_LBUTTON | MK_RBUTTON);
}

TEST(Messages, NumbersAreWindows) {
    const struct {
        UINT value, expected;
    } cases[] = {
        {WM_DESTROY, 0x0002},    {WM_SIZE, 0x0005},       {WM_PAINT, 0x000F},     {WM_CLOSE, 0x0010},
        {WM_QUIT, 0x0012},       {WM_ERASEBKGND, 0x0014}, {WM_ACTIVATEAPP, 0x001C}, {WM_SETCURSOR, 0x0020},
        {WM_KEYDOWN, 0x0100},    {WM_SYSKEYDOWN, 0x0104}, {WM_SYSCOMMAND, 0x0112}, {WM_TIMER, 0x0113},
        {WM_MOUSEMOVE, 0x0200},  {WM_LBUTTONDOWN, 0x0201}, {WM_RBUTTONDOWN, 0x0204}, {WM_MBUTTONDOWN, 0x0207},
        {WM_POWERBROADCAST, 0x0218}, {WM_USER, 0x0400},   {WM_APP, 0x8000},
        {UINT(SC_NEXTWINDOW), 0xF040}, {UINT(SC_PREVWINDOW), 0xF050}, {UINT(SC_CLOSE), 0xF060},
        {UINT(SC_SCREENSAVE), 0xF140}, {UINT(PBT_APMSUSPEND), 4},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value, c.expected);
    // Packs to 0x8000FFFF: both halves are negative, and -32768 is the lowest value 16 bits can
    // hold. Neither half may spill into the other.
    EXPECT_EQ(GET_X_LPARAM(MAKELPARAM(-1, -32768)), -1);
    EXPECT_EQ(GET_Y_LPARAM(MAKELPARAM(-1, -32768)), -32768);
}

}  // namespace
}  // namespace orv::ui
