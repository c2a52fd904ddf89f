// An Xvfb server of the test's own (support/xvfb.h); DISPLAY points at it while it runs.
#pragma once

#include <string>

#include "support/xvfb.h"

namespace orv::test {

class Xvfb {
public:
    // Extra arguments after the server's own, e.g. "-screen 0 1024x768x24".
    explicit Xvfb(const std::string& screens = "-screen 0 1024x768x24");
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool ok() const { return server_.ok(); }
    const std::string& display() const { return server_.display(); }

private:
    test_support::XvfbServer server_;
};

// Runs a shell command with DISPLAY set; returns its standard output.
std::string Run(const std::string& command, int* status = nullptr);

}  // namespace orv::test
