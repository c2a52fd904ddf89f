// The system going to sleep ends the full-screen saver and the test window, as the
// program hears it from logind on the system bus (here a bus of the test's own).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/private_bus.h"
#include "tests/app/x_session.h"

namespace {

const std::string kProgram = ORVESSA_PROGRAM;

struct Run {
    const char* name;
    const char* mode;
    std::vector<std::string> screens;
};

class SuspendOnX : public ::testing::TestWithParam<Run> {
protected:
    void TearDown() override {
        XSession::Kill(pid_);
        ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    pid_t pid_ = 0;
};

TEST_P(SuspendOnX, LogindsSleepAnnouncementEndsTheSaverButWakingDoesNot) {
    orv::test::PrivateBus bus;
    ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
    // The program inherits the address as its system bus.
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
    XSession x(GetParam().screens);
    ASSERT_TRUE(x.ok());
    pid_ = x.Start({kProgram, GetParam().mode});
    ASSERT_GT(pid_, 0);
    ASSERT_NE(x.FindWindow("Orvessa", 5), 0u);

    orv::test::FakeLogind logind(bus.address(), true);
    ASSERT_TRUE(logind.owner());
    logind.AnnounceSleep(false);
    EXPECT_EQ(XSession::WaitExit(pid_, 1.0), -1) << "waking up ended the saver";

    // Repeated until the program has learnt who owns logind's name; one is enough.
    int code = -1;
    for (int i = 0; i < 40 && code == -1; ++i) {
        logind.AnnounceSleep(true);
        code = XSession::WaitExit(pid_, 0.1);
    }
    EXPECT_EQ(code, 0);
    if (code != -1) pid_ = 0;
}

// On two screens each full-screen window hears the announcement.
INSTANTIATE_TEST_SUITE_P(Modes, SuspendOnX,
                         ::testing::Values(Run{"FullScreen", "/s", {"1024x768"}},
                                           Run{"FullScreenOnTwoScreens", "/s", {"1024x768", "800x600"}},
                                           Run{"TestWindow", "/t", {"1024x768"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
