/*
 * Presets llvmpipe's thread count through the environment for small windows.
 */
#include "platform/d3d9/raster_threads.h"

#include <cstdlib>

namespace orv::d3d9 {

void PreferOneRasterThreadForSmallWindow(int width, int height) {
    if (width <= 0 || height <= 0 || long(width) * long(height) > kSmallWindowPixels) return;
    // The final 0 keeps a value already set.
    setenv("LP_NUM_THREADS", "1", 0);
}

}  // namespace orv::d3d9
