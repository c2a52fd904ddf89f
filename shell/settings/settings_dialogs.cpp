/*
 * Holds the procedures of the settings, display and sound dialogs, written against DialogControls
 * so that they know nothing of the toolkit. The settings and display dialogs share one
 * ScreenSettings: the display dialog edits it in place and keeps a copy for its own Cancel, while
 * the settings dialog writes it to the registry on OK or reloads it from there on Cancel. The
 * sound dialog goes straight to the registry. Free functions choose the string ids and format the
 * templates that the dialogs show.
 */
#include "shell/settings/settings_dialogs.h"

#include <glib.h>

#include <algorithm>

#include "platform/d3d9/d3d9_types.h"
#include "platform/resources/resources.h"
#include "platform/win/wide_string.h"

namespace {

constexpr UINT IDS_APP_NAME = 1000;
constexpr UINT IDS_WEB_ADDRESS = 3;
constexpr UINT IDS_INFORMATION = 129;

constexpr int kVolumeTicks = 10;
constexpr int kVolumeMax = 100;

// The address goes to xdg-open as one argument; no shell ever sees it.
bool OpenWithXdgOpen(const std::string& url) {
    gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(url.c_str()), nullptr};
    GError* error = nullptr;
    const gboolean started =
        g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error);
    if (error) g_error_free(error);
    return started;
}

WebPageOpener& Opener() {
    static WebPageOpener opener;
    return opener;
}

}  // namespace

std::string LoadStringUtf8(UINT id) { return WideToUtf8(LoadStringText(nullptr, id)); }

// Replaces each "%d" with the next number and copies everything else, so a template never asks for
// more numbers than it was given. "%d x %d, %d bit" with 1920, 1080 and 32 gives "1920 x 1080, 32
// bit"; with two numbers the last "%d" stays as text. There is no escape for a percent sign.
std::string FormatTemplate(const std::string& pattern, const std::vector<int>& numbers) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 'd' && next < numbers.size()) {
            out += std::to_string(numbers[next++]);
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// Only two depths are told apart: the three 8-bit-per-channel formats count as 32, the packed
// 24-bit one among them, and every other format as 16.
int ModeColorBits(DWORD format) {
    switch (format) {
    case D3DFMT_R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return 32;
    default:
        return 16;
    }
}

// Picks the help text from what the adapter can do. Hardware that is present but unusable, with
// usable software and nothing disabled, gives 2201. No adapter at all shares 2206 with an adapter
// that has neither.
UINT HelpStringId(const ScreenAdapter* a) {
    if (!a) return 2206;
    // The software cases in the order: none, unusable, usable.
    auto bySoftware = [a](UINT none, UINT unusable, UINT usable) {
        if (!a->hasSoftware) return none;
        return a->softwareUsable ? usable : unusable;
    };
    if (a->hasHal) {
        // Tested before halUsable, so hardware that works but is switched off is explained by the
        // software state.
        if (a->disableHardware) return bySoftware(2209, 2208, 2207);
        if (a->halUsable) return 2200;
        return bySoftware(2203, 2202, 2201);
    }
    return bySoftware(2206, 2205, 2204);
}

UINT RenderingStringId(const ScreenAdapter& a) {
    // Uses the same order as the usable test in DisplayDialog::Refresh: enabled hardware first,
    // then software, then nothing.
    if (a.halUsable && !a.disableHardware) return 2210;
    if (a.softwareUsable) return 2211;
    return 2212;
}

bool OpenWebPage(const std::string& url) {
    if (Opener()) return Opener()(url);
    return OpenWithXdgOpen(url);
}

void SetWebPageOpenerForTesting(WebPageOpener opener) { Opener() = std::move(opener); }

int DisplayDialogId(const ScreenSettings& settings) {
    // The whole "or" is the condition: fewer than two adapters or a one-screen saver gives the
    // single-monitor dialog.
    return settings.adapters.size() < 2 || settings.oneScreenOnly ? IDD_DISPLAY : IDD_DISPLAY_MULTI;
}

// ---------------------------------------------------------------------------------------
// Settings dialog

void SettingsDialog::OnInit(DialogControls& dlg) {
    dlg.SetTitle(LoadStringUtf8(IDS_APP_NAME));
    // Writes the current state out first, because Cancel goes back by reloading from the registry.
    // Without this, values that were never stored would keep the display dialog's changes.
    SaveAllScreenSettings(settings_);
    dlg.ClearItems(IDC_PICTURE_POSITION);
    dlg.AddItem(IDC_PICTURE_POSITION, "Stretch", 0);
    dlg.AddItem(IDC_PICTURE_POSITION, "Fit", 1);
    dlg.AddItem(IDC_PICTURE_POSITION, "Fill", 2);
    // The rows are added in the order of the stored values 0, 1 and 2, so the position serves as
    // the row index here and the row index as the position on OK.
    dlg.Select(IDC_PICTURE_POSITION, PicturePosition());
    dlg.SetText(IDC_INFORMATION, LoadStringUtf8(IDS_INFORMATION));
}

void SettingsDialog::OnCommand(DialogControls& dlg, int id) {
    switch (id) {
    case IDOK:
        StorePicturePosition(dlg.Selection(IDC_PICTURE_POSITION));
        // Display changes reach the registry here; OK in the display dialog leaves them in
        // settings_ only.
        SaveAllScreenSettings(settings_);
        dlg.EndDialog(IDOK);
        break;
    case IDCANCEL:
        // Drops what the display dialog changed.
        LoadScreenSettings(settings_);
        dlg.EndDialog(IDCANCEL);
        break;
    case IDC_DISPLAY_SETTINGS:
        // The result is not needed, since the child has already kept or undone its changes in
        // settings_.
        dlg.RunChildDialog(DisplayDialogId(settings_));
        break;
    case IDC_SOUND_SETTINGS:
        dlg.RunChildDialog(IDD_SOUND);
        break;
    case IDC_WEBSITE:
        OpenWebPage(LoadStringUtf8(IDS_WEB_ADDRESS));
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------
// Display dialog

ScreenAdapter* DisplayDialog::ShownAdapter(DialogControls& dlg) {
    // Finds the adapter being edited: the best one for a one-screen saver, otherwise the one
    // behind the current tab. With monitorAdapters {0, -1}, the second tab gives -1 and so null.
    // The pointer leads into settings_.adapters and must not be used after that vector is
    // assigned.
    int adapter = -1;
    if (settings_.oneScreenOnly) {
        adapter = settings_.bestAdapter;
    } else {
        const int monitor = dlg.CurrentTab(IDC_MONITOR_TABS);
        if (monitor >= 0 && monitor < int(settings_.monitorAdapters.size()))
            adapter = settings_.monitorAdapters[size_t(monitor)];
    }
    if (adapter < 0 || adapter >= int(settings_.adapters.size())) return nullptr;
    return &settings_.adapters[size_t(adapter)];
}

void DisplayDialog::OnInit(DialogControls& dlg) {
    // Edits go directly into settings_, so Cancel needs these copies to return to.
    savedAdapters_ = settings_.adapters;
    savedAllScreensSame_ = settings_.allScreensSame;
    // The tab caption pattern is the text of a control in the dialog itself. The number shown is
    // the index plus 1.
    const std::string tab = dlg.Text(IDC_TAB_TEMPLATE);
    for (size_t i = 0; i < settings_.monitorAdapters.size(); ++i)
        dlg.AddTab(IDC_MONITOR_TABS, FormatTemplate(tab, {int(i) + 1}));
    Refresh(dlg);
    dlg.SetChecked(IDC_ALL_SCREENS_SAME, settings_.allScreensSame);
}

void DisplayDialog::EnableModeControls(DialogControls& dlg, bool enabled) {
    for (int id : {IDC_MODE_GROUP, IDC_MODE_LABEL, IDC_MODE, IDC_MODE_NOTE}) dlg.Enable(id, enabled);
}

void DisplayDialog::Refresh(DialogControls& dlg) {
    // Rebuilds every control that depends on the adapter. It runs at the start, on a tab change
    // and after the hardware switch, since that can change whether the adapter is usable at all.
    const ScreenAdapter* a = ShownAdapter(dlg);
    dlg.SetText(IDC_ADAPTER_NAME, a ? a->description : std::string());
    dlg.SetText(IDC_RENDERING, LoadStringUtf8(a ? RenderingStringId(*a) : 2212));

    const bool halUsable = a && a->halUsable;
    dlg.Enable(IDC_DISABLE_HARDWARE, halUsable);
    // With unusable hardware the box is shown unticked, but the stored flag is left alone.
    dlg.SetChecked(IDC_DISABLE_HARDWARE, halUsable && a->disableHardware);

    const bool usable = a && ((a->halUsable && !a->disableHardware) || a->softwareUsable);
    // An adapter that cannot render is shown as left black with the choice greyed out. Working
    // hardware that is disabled, with no usable software, is such a case. Its own leaveBlack flag
    // does not change.
    const bool leaveBlack = !usable || a->leaveBlack;
    dlg.SetChecked(IDC_SHOW_SAVER, !leaveBlack);
    dlg.SetChecked(IDC_LEAVE_BLACK, leaveBlack);
    for (int id : {IDC_MONITOR_USAGE, IDC_SHOW_SAVER, IDC_LEAVE_BLACK}) dlg.Enable(id, usable);
    // The one-monitor dialog has no monitor-usage buttons: its mode is always open.
    EnableModeControls(dlg, !dlg.Checked(IDC_LEAVE_BLACK));

    dlg.ClearItems(IDC_MODE);
    // Row 0 is the automatic choice with data -1, so mode i sits in row i + 1.
    dlg.AddItem(IDC_MODE, dlg.Text(IDC_AUTOMATIC_TEMPLATE), -1);
    int selected = 0;
    if (a) {
        const std::string pattern = dlg.Text(IDC_MODE_TEMPLATE);
        for (size_t i = 0; i < a->modes.size(); ++i) {
            const ScreenMode& m = a->modes[i];
            dlg.AddItem(IDC_MODE, FormatTemplate(pattern, {int(m.width), int(m.height), ModeColorBits(m.format)}),
                        std::intptr_t(i));
            // No match, as with the automatic 0 x 0, leaves row 0 selected. If a mode is listed
            // twice, the later row wins.
            if (m.width == a->preferredWidth && m.height == a->preferredHeight && m.format == a->preferredFormat)
                selected = int(i) + 1;
        }
    }
    dlg.Select(IDC_MODE, selected);
}

void DisplayDialog::OnCommand(DialogControls& dlg, int id) {
    ScreenAdapter* a = ShownAdapter(dlg);
    switch (id) {
    case IDOK:
        savedAdapters_.clear();
        dlg.EndDialog(IDOK);
        break;
    case IDCANCEL:
        // Puts back the adapters of all tabs, not just the one shown. The pointer a is not used
        // after this.
        settings_.adapters = savedAdapters_;
        settings_.allScreensSame = savedAllScreensSame_;
        dlg.EndDialog(IDCANCEL);
        break;
    case IDC_HELP:
        dlg.ShowInformation(a ? a->description : std::string(), LoadStringUtf8(HelpStringId(a)));
        break;
    case IDC_DISABLE_HARDWARE:
        if (a) a->disableHardware = dlg.Checked(IDC_DISABLE_HARDWARE);
        // The switch affects the rendering text, the usage buttons and the mode controls, so all
        // of them are redone.
        Refresh(dlg);
        break;
    case IDC_SHOW_SAVER:
    case IDC_LEAVE_BLACK: {
        // Both buttons read the same control, so when one click reports the two of them, the last
        // report leaves the final state.
        const bool leaveBlack = dlg.Checked(IDC_LEAVE_BLACK);
        if (a) a->leaveBlack = leaveBlack;
        EnableModeControls(dlg, !leaveBlack);
        break;
    }
    case IDC_ALL_SCREENS_SAME:
        settings_.allScreensSame = dlg.Checked(IDC_ALL_SCREENS_SAME);
        break;
    default:
        break;
    }
}

void DisplayDialog::OnSelectionChange(DialogControls& dlg, int id) {
    if (id != IDC_MODE) return;
    ScreenAdapter* a = ShownAdapter(dlg);
    const int index = dlg.Selection(IDC_MODE);
    if (!a || index < 0) return;
    const std::intptr_t mode = dlg.ItemData(IDC_MODE, index);
    // The automatic row carries -1 and lands here. A width, height and format of 0 stand for
    // automatic.
    if (mode < 0 || mode >= std::intptr_t(a->modes.size())) {
        a->preferredWidth = a->preferredHeight = 0;
        a->preferredFormat = 0;
        return;
    }
    const ScreenMode& m = a->modes[size_t(mode)];
    a->preferredWidth = m.width;
    a->preferredHeight = m.height;
    a->preferredFormat = m.format;
}

void DisplayDialog::OnTabChange(DialogControls& dlg, int id) {
    // Nothing has to be saved on leaving a tab, as each edit is already in its adapter.
    if (id == IDC_MONITOR_TABS) Refresh(dlg);
}

// ---------------------------------------------------------------------------------------
// Sound dialog

void SoundDialog::OnInit(DialogControls& dlg) {
    const SoundValues sound = ReadSoundValues();
    dlg.SetTickFrequency(IDC_VOLUME, kVolumeTicks);
    // The range comes before the position, because GTK limits a value to the range in force when
    // it is set. The slider runs opposite to the volume: a stored 70 goes to position 30, and
    // anything above 100 counts as 100 and goes to 0.
    dlg.SetRange(IDC_VOLUME, 0, kVolumeMax);
    // The top of the trackbar is the loudest.
    dlg.SetPosition(IDC_VOLUME, kVolumeMax - int(std::min<DWORD>(sound.volume, kVolumeMax)));
    dlg.SetChecked(IDC_MUTE, sound.mute);
}

void SoundDialog::OnCommand(DialogControls& dlg, int id) {
    switch (id) {
    case IDOK:
        // Turns the slider back into a volume, position 30 giving 70. Nothing is stored before OK,
        // so Cancel has nothing to undo.
        StoreSoundVolume(DWORD(kVolumeMax - dlg.Position(IDC_VOLUME)));
        // The dialog has no balance control: the stored balance stays as it is.
        StoreMuteSound(dlg.Checked(IDC_MUTE));
        dlg.EndDialog(IDOK);
        break;
    case IDCANCEL:
        dlg.EndDialog(IDCANCEL);
        break;
    default:
        break;
    }
}
