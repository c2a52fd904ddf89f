#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xlib.h>

#include <thread>

#include "platform/ui/message_box.h"
#include "xvfb.h"

namespace orv::ui {
namespace {

// xdotool finds the box by its caption and answers it with a key, as a person would.
int ShowAndAnswer(std::uintptr_t parent, const char* caption, UINT type, const std::string& keys,
                  std::string* found) {
    std::thread answer([&] {
        *found = test::Run(std::string("timeout 10 xdotool search --sync --name '^") + caption + "$' | head -1");
        const std::string id = found->substr(0, found->find('\n'));
        test::Run("xdotool windowfocus --sync " + id + " key " + keys);
    });
    const int result = MessageBoxForX11Parent(parent, Utf8ToWide("There was an unspecified problem with this "
                                                                 "screen saver. 100% sure."),
                                              Utf8ToWide(caption), type);
    answer.join();
    return result;
}

TEST(MessageBoxE2e, ShownAndAnsweredWithTheKeyboard) {
    test::Xvfb xvfb;
    ASSERT_TRUE(xvfb.ok());
    ASSERT_TRUE(InitGtk());
    std::string found;
    EXPECT_EQ(ShowAndAnswer(0, "Orvessa", MB_OK | MB_ICONERROR, "Return", &found), IDOK);
    EXPECT_FALSE(found.empty()) << "the box had the caption as its title";

    // Transient for another program's window; Escape cancels.
    Display* d = XOpenDisplay(nullptr);
    const Window owner = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 300, 200, 0, 0, 0);
    XMapWindow(d, owner);
    XSync(d, False);
    std::string found2;
    EXPECT_EQ(ShowAndAnswer(owner, "Orvessa settings", MB_OKCANCEL | MB_ICONWARNING, "Escape", &found2), IDCANCEL);
    const std::string id = found2.substr(0, found2.find('\n'));
    ASSERT_FALSE(id.empty());
    // The box is gone once answered.
    EXPECT_EQ(test::Run("xdotool search --name '^Orvessa settings$'"), "");
    XCloseDisplay(d);
    // A parent id that names no window still shows the box.
    std::string found3;
    EXPECT_EQ(ShowAndAnswer(0x7FFFFFF0, "Orphan", MB_OK | MB_ICONINFORMATION, "Return", &found3), IDOK);
}

}  // namespace
}  // namespace orv::ui
