// A message bus of the test's own (dbus-daemon with the session configuration) and a
// client on it that speaks for logind, for code that listens on the system bus: point
// $DBUS_SYSTEM_BUS_ADDRESS at address().
#pragma once

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "end_child.h"

namespace orv::test {

class PrivateBus {
public:
    PrivateBus() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            const std::string fd = "--print-address=" + std::to_string(fds[1]);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", fd.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The daemon writes its address once it listens.
        char buf[512];
        std::string text;
        for (ssize_t n; pid_ > 0 && text.find('\n') == std::string::npos && (n = read(fds[0], buf, sizeof buf)) > 0;)
            text.append(buf, std::size_t(n));
        close(fds[0]);
        if (auto end = text.find('\n'); end != std::string::npos) address_ = text.substr(0, end);
    }
    ~PrivateBus() { test_support::EndChild(pid_); }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool ok() const { return !address_.empty(); }
    const std::string& address() const { return address_; }

private:
    pid_t pid_ = 0;
    std::string address_;
};

// Emits logind's signals on a bus; with ownName it holds logind's well-known name,
// without it is some other client sending a look-alike.
class FakeLogind {
public:
    FakeLogind(const std::string& address, bool ownName) {
        bus_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (!bus_ || !ownName) return;
        GVariant* reply = g_dbus_connection_call_sync(
            bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.login1", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (reply) {
            guint32 result = 0;
            g_variant_get(reply, "(u)", &result);
            owner_ = result == 1;   // the primary owner now
            g_variant_unref(reply);
        }
    }
    ~FakeLogind() {
        if (bus_) {
            g_dbus_connection_close_sync(bus_, nullptr, nullptr);
            g_object_unref(bus_);
        }
    }
    FakeLogind(const FakeLogind&) = delete;
    FakeLogind& operator=(const FakeLogind&) = delete;

    bool ok() const { return bus_ != nullptr; }
    bool owner() const { return owner_; }
    // PrepareForSleep(starting), sent at once.
    void AnnounceSleep(bool starting) const {
        g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                      "PrepareForSleep", g_variant_new("(b)", starting ? TRUE : FALSE), nullptr);
        g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    }

private:
    GDBusConnection* bus_ = nullptr;
    bool owner_ = false;
};

}  // namespace orv::test
