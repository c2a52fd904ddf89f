/*
 * Checks how a command line becomes a mode and a window id, how an unreadable id is reported, and
 * how separate arguments are joined into a line. A bad id leaves the mode alone and gives window
 * 0, so window alone cannot tell it from a missing id; badWindow and windowText carry that
 * difference.
 */
#include <gtest/gtest.h>

#include "shell/framework/command_line.h"

TEST(CommandLine, ModesAndWindows) {
    struct Case {
        const char16_t* line;
        SaverMode mode;
        std::uintptr_t window;
    };
    // An id counts only as a whole: 12ab and 0x12g give 0, not the 12 or 0x12 they begin with.
    // Hexadecimal needs at least one digit after 0x, in either case of the x, so 0XFF is 15 * 16 +
    // 15 = 255. A sign or a value too large for the type also gives 0.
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
        {u"orvessa /p 0x1a00004", SaverMode_Preview, 0x1a00004},   // as xwininfo prints it
        {u"orvessa /p:0XFF", SaverMode_Preview, 255},
        {u"orvessa /p12", SaverMode_Preview, 12},
        {u"orvessa /p abc", SaverMode_Preview, 0},
        {u"orvessa /p 12ab", SaverMode_Preview, 0},
        {u"orvessa /p 0x", SaverMode_Preview, 0},
        {u"orvessa /p 0x12g", SaverMode_Preview, 0},
        {u"orvessa /p -5", SaverMode_Preview, 0},
        {u"orvessa /p 0x1ffffffffffffffff", SaverMode_Preview, 0},
    };
    for (const auto& c : cases) {
        const SaverCommand got = ReadCommandLine(c.line);
        EXPECT_EQ(got.mode, c.mode) << WideToUtf8(c.line);
        EXPECT_EQ(got.window, c.window) << WideToUtf8(c.line);
    }
}

// Something in the id's place that is no id is told apart from no id at all.
TEST(CommandLine, AWindowIdThatIsNoNumberIsReportedAsGiven) {
    struct Case {
        const char16_t* line;
        bool bad;
        const char16_t* text;
    };
    // Text is kept for good ids too, exactly as typed: 0x2a stays 0x2a. It is empty when no id
    // follows, and also for /s 99, since /s takes no window.
    const Case cases[] = {
        {u"orvessa /p abc", true, u"abc"},
        {u"orvessa /p 99999999999999999999999999", true, u"99999999999999999999999999"},
        {u"orvessa /p 0x2a", false, u"0x2a"},
        {u"orvessa /p", false, u""},
        {u"orvessa /c", false, u""},
        {u"orvessa /s 99", false, u""},
    };
    for (const auto& c : cases) {
        const SaverCommand got = ReadCommandLine(c.line);
        EXPECT_EQ(got.badWindow, c.bad) << WideToUtf8(c.line);
        EXPECT_EQ(got.windowText, WString(c.text)) << WideToUtf8(c.line);
    }
}

// The joined line is read again, so quoting the path must not hide the /p after it.
TEST(CommandLine, ArgumentsJoinAsWindowsHandsThemOver) {
    const char* argv[] = {"/usr/bin/or-vessa", "/p", "123"};
    const WString line = JoinCommandLine(3, argv);
    EXPECT_EQ(line, u"\"/usr/bin/or-vessa\" /p 123");
    const SaverCommand command = ReadCommandLine(line);
    EXPECT_EQ(command.mode, SaverMode_Preview);
    EXPECT_EQ(command.window, 123u);
}
