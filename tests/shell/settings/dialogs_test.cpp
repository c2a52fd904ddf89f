// The dialog procedures over fake controls: what they show and what they store.
#include "platform/d3d9/d3d9_types.h"
#include "tests/shell/settings/fake_controls.h"
#include "tests/shell/settings/settings_fixture.h"

namespace {

using DialogTest = SettingsFileTest;

// The last two modes have the same size and differ only in format, so a dialog that compared sizes
// alone would select the wrong entry.
ScreenAdapter Adapter(const char* name, GUID id, int monitor) {
    ScreenAdapter a;
    a.description = name;
    a.deviceId = id;
    a.monitorIndex = monitor;
    a.hasHal = a.halUsable = true;
    a.modes = {{640, 480, D3DFMT_R5G6B5}, {1024, 768, D3DFMT_X8R8G8B8}, {1024, 768, D3DFMT_R5G6B5}};
    return a;
}

// Two monitors, each with its own adapter. The list maps a monitor's index to an adapter's index,
// and -1 in it stands for a monitor without one. The one-screen flag keeps its default, with which
// the settings dialog opens the display dialog for a single screen.
ScreenSettings TwoMonitors() {
    ScreenSettings s;
    s.adapters = {Adapter("First card", MakeGuid(1), 0), Adapter("Second card", MakeGuid(2), 1)};
    s.monitorAdapters = {0, 1};
    s.bestAdapter = 0;
    return s;
}

// ---- sound dialog

TEST_F(DialogTest, SoundDialogShowsTheStoredValues) {
    // The value names carry quotation marks of their own, so the escaped quotes are part of the
    // name and must match what the dialogs use.
    SetDword("\"SoundVolume\"", 70);
    SetDword("\"MuteSound\"", 1);
    SoundDialog proc;
    FakeControls dlg;
    dlg.Open(proc);
    const auto& volume = dlg.controls[IDC_VOLUME];
    EXPECT_EQ(volume.low, 0);
    EXPECT_EQ(volume.high, 100);
    EXPECT_EQ(volume.tick, 10);
    // The slider shows 100 minus the stored volume, so 70 puts it at 30.
    EXPECT_EQ(volume.position, 30);   // top is loudest
    EXPECT_TRUE(dlg.controls[IDC_MUTE].checked);
}

// The cases take both ends and one value between them: positions 0, 100 and 35 give volumes 100, 0
// and 65. Only the last is muted, so both states of the box are stored in one run. The balance has
// no control in the dialog and must come through each OK unchanged.
TEST_F(DialogTest, SoundDialogOkStoresVolumeAndMuteAndKeepsBalance) {
    const struct {
        int position;
        DWORD volume;
    } cases[] = {{0, 100}, {100, 0}, {35, 65}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        SetDword("\"SoundBalance\"", 80);
        SoundDialog proc;
        FakeControls dlg;
        // Opening fills the controls from the stored settings, so the test changes them only
        // afterwards. In the second and third rounds those are the values of the round before.
        dlg.Open(proc);
        dlg.controls[IDC_VOLUME].position = c.position;
        dlg.controls[IDC_MUTE].checked = c.position == 35;
        dlg.Click(IDOK);
        EXPECT_EQ(dlg.result, IDOK);
        EXPECT_EQ(Dword("\"SoundVolume\""), c.volume);
        EXPECT_EQ(Dword("\"MuteSound\""), c.position == 35 ? 1u : 0u);
        EXPECT_EQ(Dword("\"SoundBalance\""), 80u);
    }
}

TEST_F(DialogTest, SoundDialogCancelStoresNothing) {
    SoundDialog proc;
    FakeControls dlg;
    dlg.Open(proc);
    dlg.controls[IDC_VOLUME].position = 90;
    dlg.controls[IDC_MUTE].checked = true;
    dlg.Click(IDCANCEL);
    EXPECT_EQ(dlg.result, IDCANCEL);
    // Nothing was stored before the dialog opened, so the values must still be absent after
    // Cancel. A stored default would fail here.
    EXPECT_EQ(Dword("\"SoundVolume\""), std::nullopt);
    EXPECT_EQ(Dword("\"MuteSound\""), std::nullopt);
}

// ---- settings dialog

TEST_F(DialogTest, SettingsDialogOpensWithTitleCombosAndInformation) {
    SetDword("\"PicPos\"", 1);
    ScreenSettings s = TwoMonitors();
    s.adapters[1].leaveBlack = true;
    SettingsDialog proc(s);
    FakeControls dlg;
    dlg.Open(proc);
    EXPECT_EQ(dlg.title, "Orvessa");
    EXPECT_EQ(dlg.ItemTexts(IDC_PICTURE_POSITION), (std::vector<std::string>{"Stretch", "Fit", "Fill"}));
    // The stored number is the entry's index: 0 is Stretch, 1 is Fit and 2 is Fill.
    EXPECT_EQ(dlg.controls[IDC_PICTURE_POSITION].selection, 1);
    EXPECT_EQ(dlg.controls[IDC_INFORMATION].text, "Created with Velloquin\n\n ");
    // The screen settings are written on opening.
    EXPECT_EQ(Dword("Leave Black", "Screen 2"), 1u);
}

TEST_F(DialogTest, SettingsDialogOkStoresPicturePositionAndScreens) {
    ScreenSettings s = TwoMonitors();
    SettingsDialog proc(s);
    FakeControls dlg;
    dlg.Open(proc);
    dlg.controls[IDC_PICTURE_POSITION].selection = 0;
    // The dialog works on the caller's settings and not on a copy, so a change made after opening
    // is what OK writes. Opening had already written the old value.
    s.adapters[0].disableHardware = true;
    dlg.Click(IDOK);
    EXPECT_EQ(dlg.result, IDOK);
    EXPECT_EQ(Dword("\"PicPos\""), 0u);
    // Reads the position back through the function that returns the setting, to show that the
    // value stored by the dialog is the one it finds.
    EXPECT_EQ(PicturePosition(), 0);
    EXPECT_EQ(Dword("Disable Hardware", "Screen 1"), 1u);
}

// The settings dialog must remember the records as they were when it opened. The display dialog's
// OK is final only for itself: the change is visible in the shared settings until the outer Cancel
// takes it back.
TEST_F(DialogTest, SettingsCancelRevertsWhatTheDisplayDialogChanged) {
    ScreenSettings s = TwoMonitors();
    SettingsDialog proc(s);
    FakeControls dlg;
    // Stands in for opening a child dialog: it runs a real display dialog over its own fake
    // controls and returns the result that the child was closed with. Both dialogs share the same
    // settings object.
    dlg.runChild = [&](int id) {
        EXPECT_EQ(id, IDD_DISPLAY);   // one screen only
        DisplayDialog display(s);
        FakeControls child;
        child.Open(display);
        child.Check(IDC_DISABLE_HARDWARE, true);
        child.Click(IDOK);
        return child.result;
    };
    dlg.Open(proc);
    dlg.controls[IDC_PICTURE_POSITION].selection = 0;
    dlg.Click(IDC_DISPLAY_SETTINGS);
    // Checked before Cancel, so the revert below cannot pass merely because the child changed
    // nothing.
    EXPECT_TRUE(s.adapters[0].disableHardware);
    dlg.Click(IDCANCEL);
    EXPECT_EQ(dlg.result, IDCANCEL);
    EXPECT_FALSE(s.adapters[0].disableHardware);
    EXPECT_EQ(Dword("Disable Hardware", "Screen 1"), 0u);
    EXPECT_EQ(Dword("\"PicPos\""), std::nullopt);
}

TEST_F(DialogTest, SettingsButtonsOpenTheSubDialogsAndTheWebSite) {
    ScreenSettings s = TwoMonitors();
    std::vector<std::string> opened;
    // Takes the place of the system's browser and reports success. It is taken out again before
    // the checks, because it refers to a vector that ends with this test.
    SetWebPageOpenerForTesting([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    SettingsDialog proc(s);
    FakeControls dlg;
    dlg.Open(proc);
    dlg.Click(IDC_SOUND_SETTINGS);
    dlg.Click(IDC_DISPLAY_SETTINGS);
    // The flag is looked at on each click and not once at opening, so the same open dialog leads
    // first to the single display dialog and then to the one for several monitors.
    s.oneScreenOnly = false;
    dlg.Click(IDC_DISPLAY_SETTINGS);
    dlg.Click(IDC_WEBSITE);
    SetWebPageOpenerForTesting(nullptr);
    EXPECT_EQ(dlg.children, (std::vector<int>{IDD_SOUND, IDD_DISPLAY, IDD_DISPLAY_MULTI}));
    EXPECT_EQ(opened, (std::vector<std::string>{"https://orvessa.example.org/"}));
    EXPECT_EQ(dlg.result, 0);   // still open
}

// ---- display dialog

TEST(DisplayStrings, HelpTextFollowsTheAdapterFlags) {
    struct Case {
        bool hasHal, halUsable, disabled, hasSoftware, softwareUsable;
        UINT help;
    } cases[] = {
        {true, true, true, false, false, 2209},  {true, true, true, true, false, 2208},
        {true, true, true, true, true, 2207},    {true, true, false, false, false, 2200},
        {true, false, false, false, false, 2203}, {true, false, false, true, false, 2202},
        {true, false, false, true, true, 2201},  {false, false, false, false, false, 2206},
        {false, false, false, true, false, 2205}, {false, false, false, true, true, 2204},
    };
    for (const Case& c : cases) {
        ScreenAdapter a;
        a.hasHal = c.hasHal;
        a.halUsable = c.halUsable;
        a.disableHardware = c.disabled;
        a.hasSoftware = c.hasSoftware;
        a.softwareUsable = c.softwareUsable;
        EXPECT_EQ(HelpStringId(&a), c.help) << c.hasHal << c.halUsable << c.disabled << c.hasSoftware
                                            << c.softwareUsable;
    }
    // A missing adapter gets the same text as one with neither hardware nor software.
    EXPECT_EQ(HelpStringId(nullptr), 2206u);
}

TEST(DisplayStrings, TemplatesAndDepths) {
    EXPECT_EQ(FormatTemplate("%d by %d, %d bit color", {800, 600, 16}), "800 by 600, 16 bit color");
    // With one value for two %d, the first is filled and the second stays as it is. The doubled
    // percent sign and %s stay too, so the template is not treated as a full printf format.
    EXPECT_EQ(FormatTemplate("100%% %d %s %d", {1}), "100%% 1 %s %d");   // nothing but %d is replaced
    // The 24-bit format is reported as 32, like the formats with a fourth byte. The 15-bit one is
    // likewise reported as 16.
    EXPECT_EQ(ModeColorBits(D3DFMT_R8G8B8), 32);
    EXPECT_EQ(ModeColorBits(D3DFMT_A8R8G8B8), 32);
    EXPECT_EQ(ModeColorBits(D3DFMT_X8R8G8B8), 32);
    EXPECT_EQ(ModeColorBits(D3DFMT_R5G6B5), 16);
    EXPECT_EQ(ModeColorBits(D3DFMT_X1R5G5B5), 16);
}

// With one screen only, the dialog shows the best adapter, so setting that to 1 brings up the
// second card though the first monitor uses the other.
TEST_F(DialogTest, DisplayDialogShowsTheBestAdapter) {
    ScreenSettings s = TwoMonitors();
    s.bestAdapter = 1;
    s.adapters[1].preferredWidth = 1024;
    s.adapters[1].preferredHeight = 768;
    s.adapters[1].preferredFormat = D3DFMT_R5G6B5;
    s.allScreensSame = true;
    DisplayDialog proc(s);
    FakeControls dlg;
    dlg.Open(proc);
    EXPECT_EQ(dlg.controls[IDC_ADAPTER_NAME].text, "Second card");
    EXPECT_EQ(dlg.controls[IDC_RENDERING].text, "The screen saver can use hardware 3D rendering on this monitor.");
    EXPECT_EQ(dlg.ItemTexts(IDC_MODE), (std::vector<std::string>{"Automatic", "640 by 480, 16 bit color",
                                                                "1024 by 768, 32 bit color",
                                                                "1024 by 768, 16 bit color"}));
    // Automatic is entry 0, so the modes start at 1 and the third mode is entry 3. Entry 2 has the
    // same size in another format, which shows that the format is compared too.
    EXPECT_EQ(dlg.controls[IDC_MODE].selection, 3);
    // Automatic carries -1 as its data, a value that cannot be an index into the list of modes.
    EXPECT_EQ(dlg.controls[IDC_MODE].items[0].second, -1);
    EXPECT_EQ(dlg.controls[IDC_MODE_TEMPLATE].text, "%d by %d, %d bit color");
    EXPECT_TRUE(dlg.controls[IDC_DISABLE_HARDWARE].enabled);
    EXPECT_TRUE(dlg.controls[IDC_MODE].enabled);
    EXPECT_TRUE(dlg.controls[IDC_ALL_SCREENS_SAME].checked);
    EXPECT_EQ(dlg.controls[IDC_MONITOR_TABS].tabs, (std::vector<std::string>{"Monitor 1", "Monitor 2"}));
}

// Usable hardware that is not disabled comes first, then usable software, then nothing. The
// controls for using the monitor are enabled as long as one of the first two is left. The box that
// disables hardware depends on the hardware alone, so it stays available to undo the choice that
// greyed the others.
TEST_F(DialogTest, DisplayDialogRefreshFollowsTheDevices) {
    struct Case {
        const char* name;
        bool halUsable, disabled, softwareUsable;
        UINT rendering;
        bool usageEnabled;
    } cases[] = {
        {"hardware", true, false, false, 2210, true},
        {"hardware disabled, software", true, true, true, 2211, true},
        {"hardware disabled only", true, true, false, 2212, false},
        {"nothing", false, false, false, 2212, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenSettings s = TwoMonitors();
        s.adapters[0].halUsable = c.halUsable;
        s.adapters[0].disableHardware = c.disabled;
        s.adapters[0].hasSoftware = c.softwareUsable;
        s.adapters[0].softwareUsable = c.softwareUsable;
        DisplayDialog proc(s);
        FakeControls dlg;
        dlg.Open(proc);
        EXPECT_EQ(dlg.controls[IDC_RENDERING].text, LoadStringUtf8(c.rendering));
        EXPECT_EQ(dlg.controls[IDC_DISABLE_HARDWARE].enabled, c.halUsable);
        EXPECT_EQ(dlg.controls[IDC_DISABLE_HARDWARE].checked, c.halUsable && c.disabled);
        for (int id : {IDC_MONITOR_USAGE, IDC_SHOW_SAVER, IDC_LEAVE_BLACK})
            EXPECT_EQ(dlg.controls[id].enabled, c.usageEnabled) << id;
        // With nothing to render with, the monitor can only stay black, so the dialog shows that
        // choice as taken. If this went into the record, the monitor would stay black after its
        // hardware was enabled again.
        EXPECT_EQ(dlg.controls[IDC_LEAVE_BLACK].checked, !c.usageEnabled);
        EXPECT_EQ(dlg.controls[IDC_MODE].enabled, c.usageEnabled);
        EXPECT_FALSE(s.adapters[0].leaveBlack);   // only shown, not stored
    }
}

TEST_F(DialogTest, DisplayDialogControlsChangeTheRecords) {
    ScreenSettings s = TwoMonitors();
    DisplayDialog proc(s);
    FakeControls dlg;
    dlg.Open(proc);
    // Entry 2 is the second mode, because Automatic comes first. Going back to Automatic below
    // clears width, height and format together, so three zeros mean that no mode is preferred.
    dlg.Choose(IDC_MODE, 2);
    EXPECT_EQ(s.adapters[0].preferredWidth, 1024u);
    EXPECT_EQ(s.adapters[0].preferredFormat, DWORD(D3DFMT_X8R8G8B8));
    dlg.Choose(IDC_MODE, 0);
    EXPECT_EQ(s.adapters[0].preferredWidth, 0u);
    EXPECT_EQ(s.adapters[0].preferredHeight, 0u);
    EXPECT_EQ(s.adapters[0].preferredFormat, 0u);

    // The two choices exclude each other as radio buttons, so the test clears one by hand before
    // it checks the other.
    dlg.controls[IDC_SHOW_SAVER].checked = false;
    dlg.Check(IDC_LEAVE_BLACK, true);
    EXPECT_TRUE(s.adapters[0].leaveBlack);
    EXPECT_FALSE(dlg.controls[IDC_MODE].enabled);

    dlg.Check(IDC_DISABLE_HARDWARE, true);
    EXPECT_TRUE(s.adapters[0].disableHardware);
    EXPECT_EQ(dlg.controls[IDC_RENDERING].text, LoadStringUtf8(2212));

    dlg.Check(IDC_ALL_SCREENS_SAME, true);
    EXPECT_TRUE(s.allScreensSame);

    dlg.Click(IDC_HELP);
    ASSERT_EQ(dlg.information.size(), 1u);
    EXPECT_EQ(dlg.information[0].first, "First card");
    // The help follows the record as changed so far: the hardware is disabled and this adapter has
    // no software, which gives 2209. The box takes the adapter's description as its title.
    EXPECT_EQ(dlg.information[0].second, LoadStringUtf8(2209));

    dlg.Click(IDOK);
    EXPECT_EQ(dlg.result, IDOK);
    EXPECT_TRUE(s.adapters[0].disableHardware);
    // The display dialog itself writes nothing.
    EXPECT_EQ(Dword("Disable Hardware", "Screen 1"), std::nullopt);
}

// Changes one value of each kind: a flag of the adapter, its preferred mode, and a setting shared
// by all screens. Each reaches the settings as soon as its control changes, so Cancel has to
// restore both the adapters and the shared setting.
TEST_F(DialogTest, DisplayDialogCancelRestoresRecords) {
    ScreenSettings s = TwoMonitors();
    DisplayDialog proc(s);
    FakeControls dlg;
    dlg.Open(proc);
    dlg.Check(IDC_DISABLE_HARDWARE, true);
    dlg.Choose(IDC_MODE, 1);
    dlg.Check(IDC_ALL_SCREENS_SAME, true);
    dlg.Click(IDCANCEL);
    EXPECT_EQ(dlg.result, IDCANCEL);
    EXPECT_FALSE(s.adapters[0].disableHardware);
    EXPECT_EQ(s.adapters[0].preferredWidth, 0u);
    EXPECT_FALSE(s.allScreensSame);
}

// One set of controls serves all monitors, so changing the tab must refill them and also redirect
// later edits to the other record. The third monitor has no adapter, and its tab must work without
// a record to read or change.
TEST_F(DialogTest, SeveralMonitorDialogFollowsTheTab) {
    ScreenSettings s = TwoMonitors();
    s.oneScreenOnly = false;
    s.monitorAdapters = {0, 1, -1};
    DisplayDialog proc(s);
    FakeControls dlg;
    dlg.Open(proc);
    EXPECT_EQ(dlg.controls[IDC_ADAPTER_NAME].text, "First card");
    dlg.SwitchTab(IDC_MONITOR_TABS, 1);
    EXPECT_EQ(dlg.controls[IDC_ADAPTER_NAME].text, "Second card");
    dlg.Check(IDC_DISABLE_HARDWARE, true);
    // Both records are checked, because an edit that still went to the first tab's adapter would
    // leave the visible controls looking right.
    EXPECT_TRUE(s.adapters[1].disableHardware);
    EXPECT_FALSE(s.adapters[0].disableHardware);
    // A monitor without adapter: nothing to use, and the help says so.
    dlg.SwitchTab(IDC_MONITOR_TABS, 2);
    EXPECT_EQ(dlg.controls[IDC_ADAPTER_NAME].text, "");
    EXPECT_FALSE(dlg.controls[IDC_DISABLE_HARDWARE].enabled);
    // Without an adapter there are no modes to list, but Automatic stays, so the list is not
    // empty.
    EXPECT_EQ(dlg.ItemTexts(IDC_MODE), (std::vector<std::string>{"Automatic"}));
    dlg.Click(IDC_HELP);
    EXPECT_EQ(dlg.information.back().second, LoadStringUtf8(2206));
}

}  // namespace
