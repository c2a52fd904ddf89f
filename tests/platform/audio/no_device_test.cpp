// Without an output device everything plays silently: creation fails the way
// the callers expect, it is said once on stderr, and nothing blocks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/audio/direct_sound.h"
#include "platform/audio/filter_graph.h"

namespace {

// Before OpenAL reads its configuration: a driver list with nothing usable in
// it, so that the test does not depend on the machine having a sound card.
const bool kNoDrivers = [] { return ::setenv("ALSOFT_DRIVERS", "no-such-driver", 1) == 0; }();

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(NoSoundDevice, CreationFailsAndSaysSoOnce) {
    ASSERT_TRUE(kNoDrivers);
    testing::internal::CaptureStderr();
    IDirectSound8* sound = reinterpret_cast<IDirectSound8*>(1);
    EXPECT_EQ(DirectSoundCreate8(nullptr, &sound, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(sound, nullptr);
    EXPECT_EQ(DirectSoundCreate8(nullptr, &sound, nullptr), DSERR_NODRIVER);

    IGraphBuilder* graph = reinterpret_cast<IGraphBuilder*>(1);
    EXPECT_TRUE(FAILED(CreateFilterGraph(IID_IGraphBuilder, reinterpret_cast<void**>(&graph))));
    EXPECT_EQ(graph, nullptr);
    UpdateAudio();   // with nothing to update
    EXPECT_EQ(Count(testing::internal::GetCapturedStderr(), "no sound output device"), 1);
}
