// The GTK dialogs on an X server of their own, their widgets driven from code: what
// OK and Cancel leave in the settings file.
#include <gtk/gtk.h>

#include <fstream>

#include "platform/d3d9/d3d9_types.h"
#include "shell/settings/gtk_dialogs.h"
#include "shell/settings/settings_dialogs.h"
#include "support/xvfb.h"
#include "tests/shell/settings/settings_fixture.h"

namespace {

// One X server serves the whole suite, made before the first test and deleted after the last.
test_support::XvfbServer* g_server = nullptr;

class DialogsOnX : public SettingsFileTest {
protected:
    // DISPLAY has to point at the private server before GTK opens its display, and the last
    // argument replaces a value that is already set, so no dialog appears on the user's desktop.
    // If the server gave no display, the variable stays as it was and SetUp fails each test before
    // a dialog is shown.
    static void SetUpTestSuite() {
        g_server = new test_support::XvfbServer;
        if (!g_server->display().empty()) setenv("DISPLAY", g_server->display().c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete g_server;
        g_server = nullptr;
    }
    void SetUp() override {
        ASSERT_FALSE(g_server->display().empty()) << "Xvfb did not start";
        SettingsFileTest::SetUp();
    }
    // The hooks capture local variables of the test by reference, so they must be gone before
    // another test opens a dialog. GoogleTest calls TearDown even when SetUp failed.
    void TearDown() override {
        SetDialogShownHookForTesting(nullptr);
        SettingsFileTest::TearDown();
    }

    // The builder names each widget by its control number in decimal, so IDOK is looked up as "1".
    // A missing widget is reported with its number by EXPECT, since ASSERT cannot be used in a
    // function that returns a value.
    static GObject* W(GtkBuilder* b, int id) {
        GObject* o = gtk_builder_get_object(b, std::to_string(id).c_str());
        EXPECT_NE(o, nullptr) << id;
        return o;
    }
    static void Click(GtkBuilder* b, int id) { gtk_button_clicked(GTK_BUTTON(W(b, id))); }
    // GTK emits the toggled signal only when the state really changes, so setting a button to the
    // state it already has does not reach the dialog.
    static void Toggle(GtkBuilder* b, int id, bool on) { gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(W(b, id)), on); }

    // One monitor whose adapter has usable hardware and no software device. Disabling the hardware
    // therefore leaves it nothing to render with, which the display texts below depend on.
    static ScreenSettings OneAdapter() {
        ScreenSettings s;
        ScreenAdapter a;
        a.description = "Test adapter";
        a.deviceId = MakeGuid(3);
        a.monitorIndex = 0;
        a.hasHal = a.halUsable = true;
        a.modes = {{800, 600, D3DFMT_X8R8G8B8}, {1024, 768, D3DFMT_X8R8G8B8}};
        s.adapters.push_back(a);
        s.monitorAdapters = {0};
        s.bestAdapter = 0;
        return s;
    }
};

// The hook runs for each dialog as it appears. The settings dialog's branch clicks open the other
// two, and their branches run inside those clicks, before its own OK. The order in which the ids
// were noted confirms this.
TEST_F(DialogsOnX, OkStoresWhatTheDialogsWereSetTo) {
    // The sound dialog has no control for the balance, so the value is stored beforehand to show
    // that OK leaves it alone.
    SetDword("\"SoundBalance\"", 20);
    std::vector<int> shown;
    SetDialogShownHookForTesting([&](int id, GtkBuilder* b) {
        shown.push_back(id);
        if (id == IDD_SETTINGS) {
            // No picture position is stored yet, so the combo box opens on its default, entry 2.
            EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(W(b, IDC_PICTURE_POSITION))), 2);
            gtk_combo_box_set_active(GTK_COMBO_BOX(W(b, IDC_PICTURE_POSITION)), 1);
            Click(b, IDC_SOUND_SETTINGS);
            Click(b, IDC_DISPLAY_SETTINGS);
            Click(b, IDOK);
        } else if (id == IDD_SOUND) {
            GtkRange* volume = GTK_RANGE(W(b, IDC_VOLUME));
            EXPECT_EQ(gtk_range_get_value(volume), 0.0);   // loudest at the top
            // The slider runs opposite to the volume: position 25 is stored as 100 - 25 = 75.
            gtk_range_set_value(volume, 25);
            Toggle(b, IDC_MUTE, true);
            Click(b, IDOK);
        } else if (id == IDD_DISPLAY) {
            EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(W(b, IDC_ADAPTER_NAME))), "Test adapter");
            EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(W(b, IDC_MODE_TEMPLATE))));
            Toggle(b, IDC_DISABLE_HARDWARE, true);
            EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(W(b, IDC_RENDERING))), LoadStringUtf8(2212).c_str());
            // Entry 0 is the automatic choice, so entry 2 is the second mode, 1024 by 768. The
            // choice made from code is stored even though the hardware was disabled just before.
            gtk_combo_box_set_active(GTK_COMBO_BOX(W(b, IDC_MODE)), 2);
            Click(b, IDOK);
        }
    });
    ScreenSettings s = OneAdapter();
    EXPECT_EQ(RunSettingsDialogs(0, s), IDOK);
    EXPECT_EQ(shown, (std::vector<int>{IDD_SETTINGS, IDD_SOUND, IDD_DISPLAY}));
    EXPECT_EQ(Dword("\"PicPos\""), 1u);
    EXPECT_EQ(Dword("\"SoundVolume\""), 75u);
    EXPECT_EQ(Dword("\"MuteSound\""), 1u);
    EXPECT_EQ(Dword("\"SoundBalance\""), 20u);
    // Sections count monitors from 1, so monitor index 0 is stored under "Screen 1".
    EXPECT_EQ(Dword("Disable Hardware", "Screen 1"), 1u);
    EXPECT_EQ(Dword("Width", "Screen 1"), 1024u);
    EXPECT_EQ(Dword("Height", "Screen 1"), 768u);
    EXPECT_EQ(Dword("Format", "Screen 1"), DWORD(D3DFMT_X8R8G8B8));
}

TEST_F(DialogsOnX, CancelStoresNothing) {
    SetDialogShownHookForTesting([&](int id, GtkBuilder* b) {
        if (id == IDD_SETTINGS) {
            gtk_combo_box_set_active(GTK_COMBO_BOX(W(b, IDC_PICTURE_POSITION)), 0);
            Click(b, IDC_SOUND_SETTINGS);
            Click(b, IDC_DISPLAY_SETTINGS);
            Click(b, IDCANCEL);
        } else if (id == IDD_SOUND) {
            gtk_range_set_value(GTK_RANGE(W(b, IDC_VOLUME)), 60);
            Click(b, IDCANCEL);
        } else if (id == IDD_DISPLAY) {
            Toggle(b, IDC_DISABLE_HARDWARE, true);
            Click(b, IDOK);   // the settings dialog's Cancel still drops it
        }
    });
    ScreenSettings s = OneAdapter();
    EXPECT_EQ(RunSettingsDialogs(0, s), IDCANCEL);
    // The display dialog's OK had set this flag in the shared record, so the settings dialog's
    // Cancel must put the record back as well as leave the file alone.
    EXPECT_FALSE(s.adapters[0].disableHardware);
    // An absent value, not a zero: Cancel must not write even the default.
    EXPECT_EQ(Dword("\"PicPos\""), std::nullopt);
    EXPECT_EQ(Dword("\"SoundVolume\""), std::nullopt);
    EXPECT_EQ(Dword("Disable Hardware", "Screen 1"), 0u);   // as written on opening
}

TEST_F(DialogsOnX, SeveralMonitorDialogHasATabPerMonitor) {
    ScreenSettings s = OneAdapter();
    // Pushing an element of the same vector is allowed, because push_back has to cope with its
    // argument moving when the storage grows.
    s.adapters.push_back(s.adapters[0]);
    s.adapters[1].description = "Other adapter";
    s.adapters[1].monitorIndex = 1;
    s.monitorAdapters = {0, 1};
    s.oneScreenOnly = false;
    SetDialogShownHookForTesting([&](int id, GtkBuilder* b) {
        ASSERT_EQ(id, IDD_DISPLAY_MULTI);
        GtkNotebook* tabs = GTK_NOTEBOOK(W(b, IDC_MONITOR_TABS));
        ASSERT_EQ(gtk_notebook_get_n_pages(tabs), 2);
        EXPECT_STREQ(gtk_notebook_get_tab_label_text(tabs, gtk_notebook_get_nth_page(tabs, 1)), "Monitor 2");
        gtk_notebook_set_current_page(tabs, 1);
        EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(W(b, IDC_ADAPTER_NAME))), "Other adapter");
        // The black setting belongs to the monitor of the current tab, here the second, and greys
        // the mode list because a black screen needs no mode. The checkbox for all screens below
        // belongs to the settings as a whole.
        Toggle(b, IDC_LEAVE_BLACK, true);
        EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(W(b, IDC_MODE))));
        Toggle(b, IDC_ALL_SCREENS_SAME, true);
        Click(b, IDOK);
    });
    DisplayDialog proc(s);
    EXPECT_EQ(RunGtkDialog(IDD_DISPLAY_MULTI, proc, nullptr, 0), IDOK);
    EXPECT_TRUE(s.adapters[1].leaveBlack);
    EXPECT_FALSE(s.adapters[0].leaveBlack);
    EXPECT_TRUE(s.allScreensSame);
}

// Answers the first message box on screen, noting its title and text.
gboolean AnswerMessageBox(gpointer data) {
    // Runs as a GLib timeout. It asks to be called again until a box is visible, then answers it
    // and removes itself, so the box may take longer than one interval to appear.
    auto* seen = static_cast<std::pair<std::string, std::string>*>(data);
    GList* windows = gtk_window_list_toplevels();
    bool answered = false;
    for (GList* l = windows; l; l = l->next) {
        if (!GTK_IS_MESSAGE_DIALOG(l->data) || !gtk_widget_get_visible(GTK_WIDGET(l->data))) continue;
        gchar* text = nullptr;
        GtkMessageType type = GTK_MESSAGE_OTHER;
        // g_object_get hands out a copy of the text, which is why it is freed below. The type goes
        // into the noted text as a prefix, so one comparison checks both.
        g_object_get(l->data, "text", &text, "message-type", &type, nullptr);
        seen->first = gtk_window_get_title(GTK_WINDOW(l->data)) ? gtk_window_get_title(GTK_WINDOW(l->data)) : "";
        seen->second = (type == GTK_MESSAGE_INFO ? "info: " : "other: ") + std::string(text ? text : "");
        g_free(text);
        gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_OK);
        answered = true;
        // The response can destroy the dialog, so the loop ends without touching the entry again.
        break;
    }
    // Only the list belongs to the caller; the windows in it do not.
    g_list_free(windows);
    return answered ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

TEST_F(DialogsOnX, HelpShowsTheAdapterAnswerInAnInformationBox) {
    ScreenSettings s = OneAdapter();
    s.adapters[0].hasSoftware = s.adapters[0].softwareUsable = true;
    std::pair<std::string, std::string> seen;
    SetDialogShownHookForTesting([&](int, GtkBuilder* b) {
        Toggle(b, IDC_DISABLE_HARDWARE, true);
        // The timeout has to be in place before the help button is clicked, because that click
        // does not come back until the box is answered.
        g_timeout_add(50, AnswerMessageBox, &seen);
        Click(b, IDC_HELP);
        Click(b, IDOK);
    });
    DisplayDialog proc(s);
    EXPECT_EQ(RunGtkDialog(IDD_DISPLAY, proc, nullptr, 0), IDOK);
    EXPECT_EQ(seen.first, "Test adapter");
    // Hardware is usable but disabled and software can take over, which selects text 2207.
    EXPECT_EQ(seen.second, "info: " + LoadStringUtf8(2207));
}

TEST_F(DialogsOnX, DamagedSettingsFileOpensWithDefaults) {
    std::filesystem::create_directories(dir_);
    // The stream is a temporary and closes at the end of this statement, so the damaged text is on
    // disk before the dialog reads it. The directory is made first because a stream does not
    // create one.
    std::ofstream(dir_ / "settings.ini") << "\x7f\x45[[[ not a settings file\n=%22PicPos%22\n";
    SetDialogShownHookForTesting([&](int id, GtkBuilder* b) {
        if (id == IDD_SETTINGS) {
            EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(W(b, IDC_PICTURE_POSITION))), 2);
            Click(b, IDC_SOUND_SETTINGS);
            Click(b, IDCANCEL);
        } else if (id == IDD_SOUND) {
            // Slider position 0 is full volume, so an unreadable file gives full volume, unmuted.
            EXPECT_EQ(gtk_range_get_value(GTK_RANGE(W(b, IDC_VOLUME))), 0.0);
            EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(W(b, IDC_MUTE))));
            Click(b, IDCANCEL);
        }
    });
    ScreenSettings s = OneAdapter();
    EXPECT_EQ(RunSettingsDialogs(0, s), IDCANCEL);
}

}  // namespace
