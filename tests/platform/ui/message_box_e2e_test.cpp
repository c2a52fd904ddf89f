#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/ui/message_box.h"
#include "xvfb.h"

namespace orv::ui {
namespace {

// xdotool finds the box by its caption and answers it with a key, as a person would.
// `transient` gets what xprop says the box is transient for.
int ShowAndAnswer(std::uintptr_t parent, const char* caption, UINT type, const std::string& keys,
                  std::string* found, std::string* transient = nullptr) {
    std::thread answer([&] {
        *found = test::Run(std::string("timeout 10 xdotool search --sync --name '^") + caption + "$' | head -1");
        const std::string id = found->substr(0, found->find('\n'));
        if (transient) *transient = test::Run("xprop -id " + id + " WM_TRANSIENT_FOR");
        // Without a window manager a key can arrive before the box takes it: answer
        // again until the box has gone, and never wait without a bound.
        for (int attempt = 0; attempt < 20 && !id.empty(); ++attempt) {
            test::Run("timeout 5 xdotool windowfocus --sync " + id + " key " + keys + " 2>/dev/null");
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            if (test::Run("xdotool search --name '^" + std::string(caption) + "$' 2>/dev/null").empty()) break;
        }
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
    std::string found2, transient;
    EXPECT_EQ(ShowAndAnswer(owner, "Orvessa settings", MB_OKCANCEL | MB_ICONWARNING, "Escape", &found2, &transient),
              IDCANCEL);
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(owner));
    EXPECT_NE(transient.find(hex), std::string::npos) << transient;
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

#include <gtk/gtk.h>

namespace orv::ui {
namespace {

// What a settings dialog does: a GtkBuilder dialog run modally over its owner.
TEST(MessageBoxE2e, BuilderDialogRunsModallyAndGivesItsResponse) {
    test::Xvfb xvfb;
    ASSERT_TRUE(xvfb.ok());
    ASSERT_TRUE(InitGtk());
    const char* ui = R"(<interface>
      <object class="GtkDialog" id="dialog">
        <property name="title">Sound Settings</property>
        <child type="action">
          <object class="GtkButton" id="ok"><property name="label">_OK</property>
            <property name="use-underline">True</property><property name="visible">True</property></object>
        </child>
        <action-widgets><action-widget response="ok">ok</action-widget></action-widgets>
      </object>
    </interface>)";
    GtkBuilder* builder = gtk_builder_new_from_string(ui, -1);
    GtkDialog* dialog = GTK_DIALOG(gtk_builder_get_object(builder, "dialog"));
    std::thread answer([] {
        const std::string found = test::Run("timeout 10 xdotool search --sync --name '^Sound Settings$' | head -1");
        test::Run("xdotool windowfocus --sync " + found.substr(0, found.find('\n')) + " key alt+o");
    });
    EXPECT_EQ(RunDialogModal(dialog, 0), GTK_RESPONSE_OK);
    answer.join();
    gtk_widget_destroy(GTK_WIDGET(dialog));
    g_object_unref(builder);
}

}  // namespace
}  // namespace orv::ui
