// Where the program looks for its GTK module, and the module found from the build tree.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/gtk_module.h"
#include "platform/win/files.h"

namespace orv::ui {
namespace {

bool Holds(const std::vector<std::string>& folders, const std::string& folder) {
    return std::find(folders.begin(), folders.end(), folder) != folders.end();
}

TEST(GtkModule, FoldersFollowTheProgramsPlace) {
    const std::string build = std::string(ORVESSA_BINARY_DIR) + "/lib/orvessa";
    // Run from the build tree: the build's own module is among the places.
    EXPECT_TRUE(Holds(GtkModuleFolders(std::string(ORVESSA_BINARY_DIR) + "/app/orvessa"), build));
    // An installation moved elsewhere: its own folder first, never the build tree's.
    const std::vector<std::string> moved = GtkModuleFolders("/nowhere/prefix/bin/orvessa");
    ASSERT_FALSE(moved.empty());
    EXPECT_EQ(moved.front().rfind("/nowhere/prefix/", 0), 0u) << moved.front();
    EXPECT_FALSE(Holds(moved, build));
    // A program of unknown place still has the installation it was built for.
    const std::vector<std::string> unknown = GtkModuleFolders("");
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(unknown.front()[0], '/');
}

TEST(GtkModule, TheBuildTreesModuleLoadsAndAnswers) {
    ASSERT_TRUE(PathFileExists(std::string(ORVESSA_BINARY_DIR) + "/lib/orvessa/" + kGtkModuleName));
    const GtkUiCalls* gtk = GtkUi();
    ASSERT_NE(gtk, nullptr);
    EXPECT_NE(GtkModuleFunction("orv_gtk_run_dialog"), nullptr);
    EXPECT_EQ(GtkModuleFunction("no_such_function"), nullptr);
    // Text is measured without a display.
    EXPECT_GT(gtk->measureTextHeight("two words", 200, TextBoxStyle{}), 0);
}

}  // namespace
}  // namespace orv::ui
