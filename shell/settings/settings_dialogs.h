// The procedures of the settings dialog, the display-settings dialog (one monitor, or
// several with tabs) and the sound dialog, apart from any toolkit.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/settings/dialog_controls.h"
#include "shell/settings/screen_settings.h"

// Settings dialog controls.
constexpr int IDC_DISPLAY_SETTINGS = 1006;
constexpr int IDC_SOUND_SETTINGS = 1007;
constexpr int IDC_WEBSITE = 1017;
constexpr int IDC_PICTURE_POSITION = 1023;
constexpr int IDC_INFORMATION = 1028;
// Display dialog controls.
constexpr int IDC_MONITOR_TABS = 2000;
constexpr int IDC_TAB_TEMPLATE = 2001;
constexpr int IDC_ADAPTER_NAME = 2002;
constexpr int IDC_RENDERING = 2003;
constexpr int IDC_HELP = 2004;
constexpr int IDC_DISABLE_HARDWARE = 2005;
constexpr int IDC_MONITOR_USAGE = 2006;
constexpr int IDC_SHOW_SAVER = 2007;
constexpr int IDC_LEAVE_BLACK = 2008;
constexpr int IDC_MODE_GROUP = 2009;
constexpr int IDC_MODE_LABEL = 2010;
constexpr int IDC_MODE = 2011;
constexpr int IDC_AUTOMATIC_TEMPLATE = 2012;
constexpr int IDC_MODE_NOTE = 2013;
constexpr int IDC_DUAL_GROUP = 2014;
constexpr int IDC_ALL_SCREENS_SAME = 2015;
constexpr int IDC_MODE_TEMPLATE = 2016;
// Sound dialog controls.
constexpr int IDC_VOLUME = 1021;
constexpr int IDC_MUTE = 1022;

// The program's string table, UTF-8.
std::string LoadStringUtf8(UINT id);

// The template's "%d"s replaced by the numbers in order; other text stays as it is.
std::string FormatTemplate(const std::string& pattern, const std::vector<int>& numbers);

// The colour depth a mode's format is shown with: 32 or 16.
int ModeColorBits(DWORD format);

// The string the help button shows for an adapter (null: a monitor without adapter).
UINT HelpStringId(const ScreenAdapter* adapter);
// The rendering line: 2210, 2211 or 2212.
UINT RenderingStringId(const ScreenAdapter& adapter);

// Opens the address in the user's web browser; false when it could not be started.
using WebPageOpener = std::function<bool(const std::string& url)>;
bool OpenWebPage(const std::string& url);
// Null restores xdg-open (tests).
void SetWebPageOpenerForTesting(WebPageOpener opener);

class SettingsDialog : public DialogProcedure {
public:
    explicit SettingsDialog(ScreenSettings& settings) : settings_(settings) {}
    void OnInit(DialogControls& dlg) override;
    void OnCommand(DialogControls& dlg, int id) override;

private:
    ScreenSettings& settings_;
};

class DisplayDialog : public DialogProcedure {
public:
    explicit DisplayDialog(ScreenSettings& settings) : settings_(settings) {}
    void OnInit(DialogControls& dlg) override;
    void OnCommand(DialogControls& dlg, int id) override;
    void OnSelectionChange(DialogControls& dlg, int id) override;
    void OnTabChange(DialogControls& dlg, int id) override;

    // The adapter the controls show; null when the monitor has none.
    ScreenAdapter* ShownAdapter(DialogControls& dlg);

private:
    void Refresh(DialogControls& dlg);
    void EnableModeControls(DialogControls& dlg, bool enabled);

    ScreenSettings& settings_;
    std::vector<ScreenAdapter> savedAdapters_;
    bool savedAllScreensSame_ = false;
};

class SoundDialog : public DialogProcedure {
public:
    void OnInit(DialogControls& dlg) override;
    void OnCommand(DialogControls& dlg, int id) override;
};

// The display dialog's id for these settings: 200, or 201 for several monitors.
int DisplayDialogId(const ScreenSettings& settings);
