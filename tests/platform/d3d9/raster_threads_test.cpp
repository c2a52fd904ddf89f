// The software rasteriser's thread count asked for a small window: once, and never over the user's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/d3d9/raster_threads.h"

namespace {

// Runs the thread-count helper against window sizes and prior values of LP_NUM_THREADS, then reads
// the variable back.
std::string ThreadSetting() {
    const char* v = std::getenv("LP_NUM_THREADS");
    return v ? v : "unset";
}

TEST(RasterThreads, OnlyASmallWindowWithoutTheUsersCountAsksForOne) {
    struct Case {
        const char* name;
        // A given value must survive even for a small window, as the "6" case shows.
        const char* before;   // null: unset
        int width, height;
        const char* after;
    };
    const Case cases[] = {
        {"preview", nullptr, 320, 240, "1"},
        {"largest small window", nullptr, 400, 300, "1"},
        {"test window", nullptr, 600, 400, "unset"},
        {"full screen", nullptr, 1920, 1080, "unset"},
        {"no size", nullptr, 0, 0, "unset"},
        {"user's count", "6", 320, 240, "6"},
    };
    // The environment belongs to the whole process, so each case first sets or clears the
    // variable.
    for (const Case& c : cases) {
        if (c.before)
            setenv("LP_NUM_THREADS", c.before, 1);
        else
            unsetenv("LP_NUM_THREADS");
        orv::d3d9::PreferOneRasterThreadForSmallWindow(c.width, c.height);
        EXPECT_EQ(ThreadSetting(), c.after) << c.name;
    }
    // Leaves nothing behind for tests that run later in this process.
    unsetenv("LP_NUM_THREADS");
}

}  // namespace
