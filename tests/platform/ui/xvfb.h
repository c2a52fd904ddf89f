// An Xvfb server of the test's own on a free display number; DISPLAY points at it while
// it runs.
#pragma once

#include <string>
#include <sys/types.h>

namespace orv::test {

class Xvfb {
public:
    // Extra arguments after ":N", e.g. "-screen 0 1024x768x24".
    explicit Xvfb(const std::string& screens = "-screen 0 1024x768x24");
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool ok() const { return pid_ > 0; }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// Runs a shell command with DISPLAY set; returns its standard output.
std::string Run(const std::string& command, int* status = nullptr);

}  // namespace orv::test
