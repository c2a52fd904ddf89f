// The saver's registry values: names, defaults, types, and the per-monitor subkeys.
#include <fstream>
#include <sstream>

#include "platform/d3d9/d3d9_types.h"
#include "tests/shell/settings/settings_fixture.h"

namespace {

using ScreenSettingsTest = SettingsFileTest;

// Pins down how settings travel between memory and the registry file: defaults, value names,
// caching, refused types and the subkey of each monitor. The tests write on one side, through the
// store functions or the fixture's helpers, and look at the other. OneMonitor gives them a small
// ScreenSettings to work on, with a single adapter driving monitor 0, whose values belong in the
// subkey "Screen 1".
ScreenSettings OneMonitor(GUID id) {
    ScreenSettings s;
    ScreenAdapter a;
    a.deviceId = id;
    a.monitorIndex = 0;
    s.adapters.push_back(a);
    s.monitorAdapters = {0};
    s.bestAdapter = 0;
    return s;
}

// Reads the raw file, past the registry functions; a file that cannot be opened gives an empty
// string.
std::string FileText(const std::filesystem::path& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST_F(ScreenSettingsTest, DefaultsWhenAbsent) {
    EXPECT_EQ(PicturePosition(), 2);
    const SoundValues sound = ReadSoundValues();
    EXPECT_EQ(sound.volume, 100u);
    EXPECT_EQ(sound.balance, 50u);
    EXPECT_FALSE(sound.mute);
    ScreenSettings s = OneMonitor(MakeGuid(1));
    LoadScreenSettings(s);
    EXPECT_FALSE(s.allScreensSame);
    EXPECT_FALSE(s.adapters[0].leaveBlack);
    EXPECT_EQ(s.adapters[0].preferredWidth, 0u);
}

TEST_F(ScreenSettingsTest, ValueNamesKeepTheirQuotes) {
    StorePicturePosition(1);
    StoreSoundVolume(40);
    StoreSoundBalance(60);
    StoreMuteSound(true);
    // The quotation marks are part of the stored name. Without them the code would look for a
    // different value and miss what was saved before, which is why the bare names must stay
    // absent.
    EXPECT_EQ(Dword("\"PicPos\""), 1u);
    EXPECT_EQ(Dword("\"SoundVolume\""), 40u);
    EXPECT_EQ(Dword("\"SoundBalance\""), 60u);
    EXPECT_EQ(Dword("\"MuteSound\""), 1u);
    EXPECT_EQ(Dword("PicPos"), std::nullopt);
    EXPECT_EQ(Dword("SoundVolume"), std::nullopt);
}

TEST_F(ScreenSettingsTest, PicturePositionIsReadOncePerProcess) {
    SetDword("\"PicPos\"", 0);
    EXPECT_EQ(PicturePosition(), 0);
    SetDword("\"PicPos\"", 1);   // written behind the cache's back
    EXPECT_EQ(PicturePosition(), 0);
    // Storing renews the cached value as well as the registry, so the next read gives 1, unlike
    // after the direct write above.
    StorePicturePosition(1);
    EXPECT_EQ(PicturePosition(), 1);
}

TEST_F(ScreenSettingsTest, ValuesOfAnotherTypeOrSizeAreNotTaken) {
    const BYTE wide[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    // The size is that of a DWORD and the bytes would read as 1, but the type is REG_BINARY, so
    // the default 2 is expected.
    SetBinary("\"PicPos\"", wide, 4);
    SetBinary("\"SoundVolume\"", wide, 8);
    // A proper value beside the refused ones must still be read: each value is judged by itself.
    SetDword("\"MuteSound\"", 1);
    EXPECT_EQ(PicturePosition(), 2);
    const SoundValues sound = ReadSoundValues();
    EXPECT_EQ(sound.volume, 100u);
    EXPECT_TRUE(sound.mute);
}

TEST_F(ScreenSettingsTest, AbsentSoundValueKeepsTheOneReadLast) {
    SetDword("\"SoundVolume\"", 30);
    EXPECT_EQ(ReadSoundValues().volume, 30u);
    // Switches to a file without a volume but leaves the cache alone, so the 30 read before is
    // expected and not the default 100.
    SetRegistryFileForTesting((dir_ / "other.ini").string());
    EXPECT_EQ(ReadSoundValues().volume, 30u);
}

TEST_F(ScreenSettingsTest, ScreenSettingsRoundTrip) {
    ScreenSettings s = OneMonitor(MakeGuid(7));
    s.allScreensSame = true;
    s.adapters[0].leaveBlack = true;
    s.adapters[0].disableHardware = true;
    s.adapters[0].preferredWidth = 1024;
    s.adapters[0].preferredHeight = 768;
    s.adapters[0].preferredFormat = D3DFMT_X8R8G8B8;
    // An adapter that drives no monitor has no subkey.
    ScreenAdapter spare;
    // Set to something other than the default, so that there would be a value worth writing for
    // this adapter.
    spare.leaveBlack = true;
    s.adapters.push_back(spare);
    SaveAllScreenSettings(s);

    EXPECT_EQ(Dword("AllScreensSame"), 1u);
    EXPECT_EQ(Dword("Leave Black", "Screen 1"), 1u);
    EXPECT_EQ(Dword("Disable Hardware", "Screen 1"), 1u);
    EXPECT_EQ(Dword("Width", "Screen 1"), 1024u);
    EXPECT_EQ(Dword("Height", "Screen 1"), 768u);
    EXPECT_EQ(Dword("Format", "Screen 1"), DWORD(D3DFMT_X8R8G8B8));
    // The subkey number is the monitor index plus one, so an index of -1 written without a check
    // would appear as "Screen 0".
    EXPECT_EQ(FileText(dir_ / "settings.ini").find("Screen 0"), std::string::npos);

    // Uses the id that was saved, since a stored id of another adapter would keep the mode and the
    // disable flag from loading.
    ScreenSettings back = OneMonitor(MakeGuid(7));
    LoadScreenSettings(back);
    EXPECT_TRUE(back.allScreensSame);
    EXPECT_TRUE(AllScreensSame());
    EXPECT_TRUE(back.adapters[0].leaveBlack);
    EXPECT_TRUE(back.adapters[0].disableHardware);
    EXPECT_EQ(back.adapters[0].preferredWidth, 1024u);
    EXPECT_EQ(back.adapters[0].preferredFormat, DWORD(D3DFMT_X8R8G8B8));
}

// The stored "Adapter ID" decides whether the mode and the disable flag apply.
TEST_F(ScreenSettingsTest, SubkeyOfAnotherAdapterKeepsOnlyLeaveBlack) {
    // The last field tells whether the mode and the disable flag should load. A missing or zero id
    // counts as a match; only the id of a different adapter rules them out.
    struct Case {
        const char* name;
        bool writeId;
        GUID stored;
        bool taken;
    } cases[] = {
        {"no id", false, GUID(), true},
        {"zero id", true, GUID(), true},
        {"own id", true, MakeGuid(7), true},
        {"other id", true, MakeGuid(8), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a file of its own, so an id written by one case cannot decide the next.
        SetRegistryFileForTesting((dir_ / (std::string(c.name) + ".ini")).string());
        const std::string sub = "Screen 1";
        if (c.writeId) SetBinary("Adapter ID", &c.stored, sizeof(GUID), sub);
        SetDword("Leave Black", 1, sub);
        SetDword("Disable Hardware", 1, sub);
        SetDword("Width", 800, sub);
        SetDword("Height", 600, sub);
        SetDword("Format", D3DFMT_R5G6B5, sub);
        ScreenSettings s = OneMonitor(MakeGuid(7));
        LoadScreenSettings(s);
        EXPECT_TRUE(s.adapters[0].leaveBlack);
        EXPECT_EQ(s.adapters[0].disableHardware, c.taken);
        // With the foreign id, the stored 800 by 600 must leave the preferred size at 0 by 0, the
        // value that also stands for nothing stored.
        EXPECT_EQ(s.adapters[0].preferredWidth, c.taken ? 800u : 0u);
        EXPECT_EQ(s.adapters[0].preferredHeight, c.taken ? 600u : 0u);
        EXPECT_EQ(s.adapters[0].preferredFormat, c.taken ? DWORD(D3DFMT_R5G6B5) : 0u);
    }
}

TEST_F(ScreenSettingsTest, SecondMonitorUsesItsOwnSubkey) {
    ScreenSettings s = OneMonitor(MakeGuid(1));
    // The adapter is still the first in the list but drives monitor 1, so "Screen 2" shows that
    // the subkey follows the monitor and not the adapter's position.
    s.adapters[0].monitorIndex = 1;
    s.adapters[0].leaveBlack = true;
    SaveAllScreenSettings(s);
    EXPECT_EQ(Dword("Leave Black", "Screen 2"), 1u);
    EXPECT_EQ(Dword("Leave Black", "Screen 1"), std::nullopt);
}

TEST_F(ScreenSettingsTest, DamagedFileGivesDefaults) {
    // The fixture only names the directory, and an ofstream does not create one, so without this
    // the damaged file would never be written.
    std::filesystem::create_directories(dir_);
    // The section header is not closed, the number is not hexadecimal and control bytes follow.
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // first read.
    std::ofstream(dir_ / "settings.ini") << "[Software/Ferrowyn\n%22PicPos%22=dword:zz\n\x01\x02[[[";
    EXPECT_EQ(PicturePosition(), 2);
    EXPECT_EQ(ReadSoundValues().volume, 100u);
    // Still usable: a store replaces the damaged file.
    StoreMuteSound(true);
    EXPECT_EQ(Dword("\"MuteSound\""), 1u);
}

}  // namespace
