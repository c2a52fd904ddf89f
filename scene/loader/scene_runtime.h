// Where the scene runtime starts. Core cannot see run-time state, so it offers two
// hooks that the scene runtime fills in here, and nowhere else:
// - dependent timelines find their master's timing through RenderObjectMap, by the
//   master item's identity (SetTimingMasterLookup);
// - MediaRectangle::ContainsPoint maps a screen point into the picture through the
//   inverse of the current render context's view matrix (SetCurrentViewMatrixSource;
//   without a current context the view is the identity).
// LoadSceneFromMemory calls it before it reads a scene, so the program and everything
// that plays a loaded scene have both hooks; code that builds slides by hand (tests)
// calls it itself. Calling it again changes nothing.
#pragma once

void StartSceneRuntime();
