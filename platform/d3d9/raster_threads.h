// Mesa's software rasteriser (llvmpipe) starts a thread per processor when the GL driver loads
// and hands every frame to all of them. A window of a few hundred pixels a side is drawn in
// about the time the hand-over takes: one thread draws it at the same frame rate for little
// more than half the CPU. Other drivers ignore the setting.
#pragma once

namespace orv::d3d9 {

// Asks for one rasteriser thread when the window is no larger than kSmallWindowPixels and the
// user has not chosen a count (LP_NUM_THREADS). Only a call before the first window or context
// that loads the GL driver has an effect.
constexpr long kSmallWindowPixels = 400L * 300L;
void PreferOneRasterThreadForSmallWindow(int width, int height);

}  // namespace orv::d3d9
