// The saver's host on the platform's window layer (platform/ui): SDL2 windows with
// Windows message numbers, GTK message boxes, Pango/Cairo text boxes. The program runs
// on the SDL host (sdl_host.h) until the window layer makes windows on every X screen
// and outlives a preview parent that goes away; this host then takes its place.
#pragma once

#include <memory>

#include "shell/framework/saver_host.h"

std::unique_ptr<SaverHost> CreateUiSaverHost();
