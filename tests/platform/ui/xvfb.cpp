/*
 * Ties a virtual X server to DISPLAY for the life of one object, and runs shell commands that
 * inherit that variable.
 */
#include "xvfb.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace orv::test {

namespace {

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

}  // namespace

Xvfb::Xvfb(const std::string& screens) : server_(Words(screens)) {
    if (server_.ok()) setenv("DISPLAY", server_.display().c_str(), 1);
}

// The body runs before server_ is destroyed, so DISPLAY is gone before the server is.
Xvfb::~Xvfb() {
    if (server_.ok()) unsetenv("DISPLAY");
}

std::string Run(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status) *status = -1;
        return out;
    }
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int rc = pclose(pipe);
    // The raw wait status: on Linux an exit code of 3 arrives as 768.
    if (status) *status = rc;
    return out;
}

}  // namespace orv::test
