// The framework's adapter and monitor records as the dialogs' settings, and back.
#include <cstring>
#include <memory>

#include "shell/framework/saver_framework.h"
#include "shell/settings/saver_settings.h"
#include "tests/shell/saver/fake_host.h"
#include "tests/shell/settings/settings_fixture.h"

namespace {

// Checks that adapter records and ScreenSettings carry the same data in both directions, and that
// loading and saving through the framework reach the registry values. RecordFramework fills the
// framework's adapter and monitor lists by hand, so the tests choose the hardware themselves. One
// test turns records into settings, edits those and applies them back; the other loads stored
// values into a record, changes it and saves again.
class RecordFramework : public CSaverFramework {
public:
    using CSaverFramework::CSaverFramework;
    // Links record and monitor both ways. The monitor number indexes monitors_ directly, so it
    // must lie within that array. The returned reference survives later calls, because a growing
    // vector moves the pointers and not the records.
    AdapterRecord& AddAdapter(const char* description, GUID id, int monitor) {
        adapters_.push_back(std::make_unique<AdapterRecord>());
        AdapterRecord& a = *adapters_.back();
        // The last byte is left out of the copy, as strncpy writes no terminator when the text
        // fills the whole length.
        std::strncpy(a.identifier.Description, description, sizeof(a.identifier.Description) - 1);
        a.identifier.DeviceIdentifier = id;
        a.monitorIndex = monitor;
        monitors_[size_t(monitor)].adapterIndex = int(adapters_.size()) - 1;
        // Monitor 1 gives a count of 2, and adding a lower monitor afterwards does not shrink it.
        monitorCount_ = std::max(monitorCount_, monitor + 1);
        return a;
    }
};

using FrameworkBridgeTest = SettingsFileTest;

TEST_F(FrameworkBridgeTest, RecordsBecomeSettingsAndBack) {
    FakeSaverHost host;
    RecordFramework fw(&host);
    AdapterRecord& soft = fw.AddAdapter("Software only", MakeGuid(1), 0);
    soft.hasSoftware = soft.softwareUsable = true;
    AdapterRecord& hal = fw.AddAdapter("Hardware", MakeGuid(2), 1);
    hal.hasHal = hal.halUsable = true;
    hal.devices.resize(2);
    hal.chosenDevice = 1;
    // Only the chosen device gets modes here, so the two expected below show that device 1 was
    // read and not device 0.
    hal.devices[1].modes = {{640, 480, D3DFMT_R5G6B5}, {1280, 1024, D3DFMT_X8R8G8B8}};

    ScreenSettings s = ScreenSettingsFromFramework(fw);
    ASSERT_EQ(s.adapters.size(), 2u);
    EXPECT_EQ(s.adapters[1].description, "Hardware");
    EXPECT_EQ(s.adapters[1].deviceId, MakeGuid(2));
    EXPECT_EQ(s.adapters[1].monitorIndex, 1);
    ASSERT_EQ(s.adapters[1].modes.size(), 2u);
    EXPECT_EQ(s.adapters[1].modes[1].width, 1280u);
    EXPECT_EQ(s.adapters[1].modes[1].format, DWORD(D3DFMT_X8R8G8B8));
    EXPECT_TRUE(s.adapters[0].softwareUsable);
    EXPECT_EQ(s.monitorAdapters, (std::vector<int>{0, 1}));
    EXPECT_EQ(s.bestAdapter, 1);
    EXPECT_TRUE(s.oneScreenOnly);

    s.adapters[1].disableHardware = true;
    s.adapters[1].preferredWidth = 640;
    s.adapters[1].preferredHeight = 480;
    s.adapters[1].preferredFormat = D3DFMT_R5G6B5;
    s.adapters[0].leaveBlack = true;
    ApplyScreenSettings(s, fw);
    EXPECT_TRUE(fw.adapter(1).disableHardware);
    EXPECT_EQ(fw.adapter(1).preferredFormat, D3DFMT_R5G6B5);
    EXPECT_TRUE(fw.adapter(0).leaveBlack);
}

TEST_F(FrameworkBridgeTest, SaveAndLoadThroughTheFramework) {
    FakeSaverHost host;
    RecordFramework fw(&host);
    AdapterRecord& a = fw.AddAdapter("Hardware", MakeGuid(2), 0);
    a.hasHal = a.halUsable = true;
    // This value lies in the main key, while those of monitor 0 lie in the subkey "Screen 1".
    SetDword("AllScreensSame", 1);
    SetDword("Width", 1024, "Screen 1");
    SetDword("Disable Hardware", 1, "Screen 1");
    LoadScreenSettings(fw);
    EXPECT_EQ(fw.adapter(0).preferredWidth, 1024u);
    EXPECT_TRUE(fw.adapter(0).disableHardware);

    fw.adapter(0).leaveBlack = true;
    SaveAllScreenSettings(fw);
    EXPECT_EQ(Dword("Leave Black", "Screen 1"), 1u);
    EXPECT_EQ(Dword("Width", "Screen 1"), 1024u);
    // The framework keeps no "AllScreensSame" of its own: saving keeps the one loaded.
    EXPECT_EQ(Dword("AllScreensSame"), 1u);
}

}  // namespace
