/*
 * Checks which mode and window id a command line gives, and that separate arguments joined into
 * one line are read back the same way. Both tests end in ReadCommandLine, so the joined form has
 * to follow the rules the table sets.
 */
#include <gtest/gtest.h>

#include "shell/framework/command_line.h"

TEST(CommandLine, ModesAndWindows) {
    struct Case {
        const char16_t* line;
        SaverMode mode;
        std::uintptr_t window;
    };
    // Case of the letter does not matter, '-' works like '/', and a space or a colon may stand
    // before the id. No switch means configuration, while an unknown letter such as /x means full
    // screen.
    const Case cases[] = {
        {u"orvessa.scr /p 123456", SaverMode_Preview, 123456},
        {u"orvessa.scr /P:123456", SaverMode_Preview, 123456},
        {u"orvessa.scr", SaverMode_Config, 0},
        {u"orvessa.scr /c:789", SaverMode_Config, 789},
        {u"orvessa.scr /c", SaverMode_Config, 0},
        {u"orvessa.scr -s", SaverMode_Full, 0},
        {u"orvessa.scr /S", SaverMode_Full, 0},
        {u"orvessa.scr /x", SaverMode_Full, 0},
        {u"orvessa.scr /r", SaverMode_Nothing, 0},
        {u"orvessa.scr /t", SaverMode_Test, 0},
        {u"orvessa.scr /a 42", SaverMode_Password, 42},
        {u"orvessa.scr /s 99", SaverMode_Full, 0},  // only /a, /c and /p name a window
        {u"\"C:\\my-saver/x\\orvessa.scr\" /p 5", SaverMode_Preview, 5},
        {u"\"/opt/a-b/orvessa\"", SaverMode_Config, 0},
        {u"orvessa /p 99999999999999999999999999", SaverMode_Preview, 0},  // too large to be a window
        {u"orvessa /", SaverMode_Config, 0},
    };
    for (const auto& c : cases) {
        const SaverCommand got = ReadCommandLine(c.line);
        EXPECT_EQ(got.mode, c.mode) << WideToUtf8(c.line);
        EXPECT_EQ(got.window, c.window) << WideToUtf8(c.line);
    }
}

// The path holds slashes and a hyphen, so it is expected in quotes, like the quoted paths in the
// table.
TEST(CommandLine, ArgumentsJoinAsWindowsHandsThemOver) {
    const char* argv[] = {"/usr/bin/or-vessa", "/p", "123"};
    const WString line = JoinCommandLine(3, argv);
    EXPECT_EQ(line, u"\"/usr/bin/or-vessa\" /p 123");
    const SaverCommand command = ReadCommandLine(line);
    EXPECT_EQ(command.mode, SaverMode_Preview);
    EXPECT_EQ(command.window, 123u);
}
