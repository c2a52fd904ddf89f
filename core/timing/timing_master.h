// How a dependent timeline finds its master: the scene runtime, which maps item
// identities to run-time objects, installs a lookup when it starts (StartSceneRuntime,
// scene/loader/scene_runtime.h) that answers the timing block
// of the settings clone registered under a GUID (null when none is). The dependent
// timeline keeps only a weak reference to what it is given, so a master that is
// destroyed later is simply gone, never dangling.
#pragma once

#include <functional>

#include "platform/win/guid.h"

class KZI_SmartTiming;

using TimingMasterLookup = std::function<KZI_SmartTiming*(const GUID& identity)>;

// Replaces the lookup (an empty function removes it).
void SetTimingMasterLookup(TimingMasterLookup lookup);
KZI_SmartTiming* FindTimingMaster(const GUID& identity);
