// logind's sleep announcement: which signals count, and the watch on a bus of the
// test's own standing in for the system bus.
#include "platform/ui/sleep_watch.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "support/private_bus.h"

namespace orv::ui {
namespace {

TEST(SleepAnnouncement, OnlyLogindsPrepareForSleepWithTrueCounts) {
    struct Case {
        const char* interfaceName;
        const char* signalName;
        const char* parameters;   // GVariant text; null for none
        bool sleeping;
    };
    const Case cases[] = {
        {"org.freedesktop.login1.Manager", "PrepareForSleep", "(true,)", true},
        {"org.freedesktop.login1.Manager", "PrepareForSleep", "(false,)", false},   // waking up
        {"org.freedesktop.login1.Manager", "PrepareForShutdown", "(true,)", false},
        {"org.freedesktop.login1.Session", "PrepareForSleep", "(true,)", false},
        {"org.freedesktop.login1.Manager", "PrepareForSleep", "(1,)", false},       // not a boolean
        {"org.freedesktop.login1.Manager", "PrepareForSleep", "(true, true)", false},
        {"org.freedesktop.login1.Manager", "PrepareForSleep", "()", false},
        {"org.freedesktop.login1.Manager", "PrepareForSleep", nullptr, false},
        {nullptr, "PrepareForSleep", "(true,)", false},
    };
    for (const Case& c : cases) {
        GVariant* parameters = c.parameters ? g_variant_parse(nullptr, c.parameters, nullptr, nullptr, nullptr) : nullptr;
        if (c.parameters) ASSERT_NE(parameters, nullptr) << c.parameters;
        EXPECT_EQ(IsSleepAnnouncement(c.interfaceName, c.signalName, parameters), c.sleeping)
            << (c.interfaceName ? c.interfaceName : "(null)") << "." << c.signalName << " "
            << (c.parameters ? c.parameters : "(none)");
        if (parameters) g_variant_unref(parameters);
    }
}

// Points the system bus at address for the life of the object.
class SystemBusAt {
public:
    explicit SystemBusAt(const std::string& address) {
        if (const char* v = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) old_ = v, had_ = true;
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    }
    ~SystemBusAt() {
        if (had_) ::setenv("DBUS_SYSTEM_BUS_ADDRESS", old_.c_str(), 1);
        else ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

private:
    std::string old_;
    bool had_ = false;
};

// Calls step every 20 ms until it returns true or seconds pass.
bool Within(double seconds, const std::function<bool()>& step) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (step()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(SleepWatch, TakesLogindsAnnouncementOnceAndIgnoresWakingAndLookAlikes) {
    test::PrivateBus bus;
    ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
    SystemBusAt system(bus.address());
    SleepWatch watch;
    ASSERT_TRUE(Within(5, [&] { return !watch.TakeSleep() && watch.Listening(); }));

    // Another client may send a signal of that name; only logind's counts.
    test::FakeLogind impostor(bus.address(), false);
    ASSERT_TRUE(impostor.ok());
    impostor.AnnounceSleep(true);
    EXPECT_FALSE(Within(0.3, [&] { return watch.TakeSleep(); }));

    test::FakeLogind logind(bus.address(), true);
    ASSERT_TRUE(logind.owner());
    logind.AnnounceSleep(false);
    EXPECT_FALSE(Within(0.3, [&] { return watch.TakeSleep(); }));
    // The watch may learn who owns logind's name a moment after the name is taken: the
    // first announcement is repeated until it is seen, and the repeats drained.
    ASSERT_TRUE(Within(5, [&] {
        logind.AnnounceSleep(true);
        return watch.TakeSleep();
    }));
    Within(0.3, [&] {
        watch.TakeSleep();
        return false;
    });
    logind.AnnounceSleep(true);
    EXPECT_TRUE(Within(2, [&] { return watch.TakeSleep(); }));
    EXPECT_FALSE(watch.TakeSleep()) << "one announcement is taken once";
}

TEST(SleepWatch, WithoutASystemBusNothingHappensAndNothingIsSaid) {
    SystemBusAt system("unix:path=/nonexistent/orvessa-test-bus");
    testing::internal::CaptureStderr();
    {
        SleepWatch watch;
        EXPECT_FALSE(Within(0.3, [&] { return watch.TakeSleep() || watch.Listening(); }));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(SleepWatch, GoesAwayWhileStillConnecting) {
    test::PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    SystemBusAt system(bus.address());
    const auto start = std::chrono::steady_clock::now();
    { SleepWatch watch; }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
}  // namespace orv::ui
