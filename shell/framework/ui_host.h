// The saver's host on the platform's window layer (platform/ui): SDL2 windows with
// Windows message numbers, GTK message boxes, Pango/Cairo text boxes. The program runs
// on it.
#pragma once

#include <memory>

#include "shell/framework/saver_host.h"

std::unique_ptr<SaverHost> CreateUiSaverHost();
