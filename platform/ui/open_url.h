// Opening a web address with the desktop's handler, as the shell would on Windows.
#pragma once

#include <string>

namespace orv::ui {

// True for an http or https address: the only text a scene may have opened, since a
// file path or another scheme could start a program.
bool IsWebAddress(const std::string& text);
// Starts the handler with the address as its one argument (no shell parses it) and
// does not wait. False when the handler could not be started.
bool OpenUrl(const std::string& url);
// The program run in place of xdg-open (tests); empty restores xdg-open.
void SetUrlOpenerProgram(const std::string& path);

}  // namespace orv::ui
