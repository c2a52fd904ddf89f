// The saver's windows, messages and painting on SDL2 (with Xlib for the preview's
// child of a foreign parent window), Pango/Cairo for the error box and GTK for
// message boxes.
#pragma once

#include <memory>

#include "shell/framework/saver_host.h"

std::unique_ptr<SaverHost> CreateSdlSaverHost();
