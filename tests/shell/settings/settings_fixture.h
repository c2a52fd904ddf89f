// A settings file of the test's own, and registry helpers to look at it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/registry/registry.h"
#include "platform/win/wide_string.h"
#include "shell/settings/screen_settings.h"

// Gives each test a settings file of its own and direct access to the registry values in it. SetUp
// points the registry at a path made from the process id and the test name and then resets the
// settings cache; TearDown undoes both and deletes the directory. The helpers open the key anew on
// each call, so they see what is stored and not what the settings code has cached.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("orv-settings-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left.
        std::filesystem::remove_all(dir_);
        SetRegistryFileForTesting((dir_ / "settings.ini").string());
        ResetSettingsCacheForTesting();
    }
    void TearDown() override {
        SetRegistryFileForTesting("");
        ResetSettingsCacheForTesting();
        std::filesystem::remove_all(dir_);
    }

    // Creates the key when it is missing, so even a read through Dword can add a subkey. The
    // caller must close the handle.
    static HKEY Key(const std::string& sub = {}) {
        HKEY k = nullptr;
        EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, Utf8ToWide(std::string(kSaverSettingsKey) + sub), 0, nullptr, 0,
                                 KEY_ALL_ACCESS, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        return k;
    }
    static std::optional<DWORD> Dword(const std::string& name, const std::string& sub = {}) {
        HKEY k = Key(sub);
        DWORD type = 0, value = 0, size = sizeof value;
        const LONG r = RegQueryValueEx(k, Utf8ToWide(name), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
        RegCloseKey(k);
        // A value of another type or size looks the same to a test as an absent one.
        if (r != ERROR_SUCCESS || type != REG_DWORD || size != 4) return std::nullopt;
        return value;
    }
    static void SetDword(const std::string& name, DWORD v, const std::string& sub = {}) {
        HKEY k = Key(sub);
        ASSERT_EQ(RegSetValueEx(k, Utf8ToWide(name), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v),
                  ERROR_SUCCESS);
        RegCloseKey(k);
    }
    static void SetBinary(const std::string& name, const void* data, DWORD size, const std::string& sub = {}) {
        HKEY k = Key(sub);
        ASSERT_EQ(RegSetValueEx(k, Utf8ToWide(name), 0, REG_BINARY, static_cast<const BYTE*>(data), size),
                  ERROR_SUCCESS);
        RegCloseKey(k);
    }

    std::filesystem::path dir_;
};

inline GUID MakeGuid(DWORD first) {
    GUID g;
    g.Data1 = first;
    // Keeps even MakeGuid(0) from being the zero id, which loading accepts for an adapter with a
    // different id.
    g.Data4[7] = 0x5A;
    return g;
}
