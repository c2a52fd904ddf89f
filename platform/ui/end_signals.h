// SIGTERM, SIGINT and SIGHUP, the ways a screensaver daemon, a terminal or a session
// ends the program, as a request that the program's loops see. The handler itself does
// no more than write the signal's number into a pipe (the self-pipe pattern); the
// message loop turns it into WM_CLOSE for the main window (WM_QUIT when there is none),
// and modal GTK dialogs close on it.
#pragma once

namespace orv::ui {

// Installs the handlers once, before SDL starts (SDL then leaves them in place).
void InstallEndSignals();

// How many end signals have arrived since installation. Each reader remembers the count
// it has acted on, so no reader takes a signal from another.
int EndSignalCount();

// The pipe's read end, readable while a signal waits to be taken; -1 before installation.
int EndSignalFd();

}  // namespace orv::ui
