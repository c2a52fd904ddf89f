// Frame timing of texture sets and frame sets, and frame-file buffers.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "scene/resources/resource_types.h"

namespace {

// Only the delays are filled in, not the pictures, so both the frame count and the wrap come from
// the delays. The times 0.6 and 1.2 each lie 0.6 after the one before, more than the 0.5 delay,
// which gives frame 1 and then frame 0 again.
TEST(FrameTiming, TextureSetAdvancesAndWraps) {
    TextureSet set;
    set.delays = {0.5f, 0.5f};
    const float times[] = {0.0f, 0.6f, 1.2f};
    const int frames[] = {0, 1, 0};
    for (int i = 0; i < 3; ++i) {
        set.AdvanceFrame(times[i]);
        EXPECT_EQ(set.frameIndex, frames[i]) << "t " << times[i];
    }
    // Time going backwards restarts the clock there.
    set.AdvanceFrame(0.1f);
    EXPECT_FLOAT_EQ(set.lastSwitch, 0.1f);
    // The index was already 0 after the wrap, so this shows only that the restart does not move
    // it.
    EXPECT_EQ(set.frameIndex, 0);
    // Without delays nothing moves.
    TextureSet still;
    still.AdvanceFrame(10.0f);
    EXPECT_EQ(still.frameIndex, 0);
}

// Each call comes 0.2 after the last, twice the 0.1 delay, yet moves one frame: 0 to 2, 2 to 1,
// then forward to 2. Catching up by two frames would give 1 on the first call.
TEST(FrameTiming, FrameSetBackwardFromFrameZeroGoesToTheLast) {
    FrameSet set;
    set.delays = {0.1f, 0.1f, 0.1f};
    set.AdvanceFrameBackward(0.2f);
    EXPECT_EQ(set.frameIndex, 2);
    set.AdvanceFrameBackward(0.4f);
    EXPECT_EQ(set.frameIndex, 1);
    set.AdvanceFrame(0.6f);
    EXPECT_EQ(set.frameIndex, 2);
}

TEST(FrameSets, FromTextureSetAndMoveAssignment) {
    TextureSet tex;
    tex.width = 300;
    tex.height = 200;
    // The aspect is height over width, here 2/3.
    tex.aspect = 200.0f / 300.0f;
    tex.delays = {0.3f};
    tex.frames.resize(1);
    FrameSet fs(tex);
    EXPECT_EQ(fs.textureWidth, 300u);
    EXPECT_EQ(fs.pictureHeight, 200u);
    EXPECT_FLOAT_EQ(fs.uScale, 1.0f);
    EXPECT_EQ(fs.frames.size(), 1u);
    FrameSet other;
    // Starting with three frames shows that the assignment replaces the old contents instead of
    // adding to them.
    other.frames.resize(3);
    other = std::move(fs);
    EXPECT_EQ(other.frames.size(), 1u);
    EXPECT_EQ(other.delays, std::vector<float>{0.3f});
}

TEST(FrameFileBuffers, AllocateAndReadFile) {
    FrameFileBytes a;
    a.Allocate(4);
    FrameFileBytes shared = a;
    // This compares the pointers, not the contents: a copy shares its source's buffer.
    EXPECT_EQ(shared.bytes, a.bytes);
    a.Allocate(2);   // a new buffer; the copy keeps the old one
    EXPECT_NE(shared.bytes, a.bytes);
    EXPECT_EQ(shared.bytes->size(), 4u);

    const std::string path = ::testing::TempDir() + "/frame.bin";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is read back.
    std::ofstream(path, std::ios::binary) << "abc";
    FrameFileBytes file;
    file.ReadFile(Utf8ToWide(path));
    EXPECT_EQ(file.size, 3u);
    EXPECT_EQ((*file.bytes)[2], 'c');
    file.ReadFile(u"/no/such/file");
    EXPECT_EQ(file.size, 3u);   // nothing changes
    std::remove(path.c_str());
}

TEST(TextureInfos, SetTakesSizeAndAspect) {
    TextureInfo info;
    info.Set(nullptr, {800, 600});
    EXPECT_EQ(info.width, 800u);
    EXPECT_FLOAT_EQ(info.aspect, 0.75f);
    TextureSet set;
    set.delays = {1.0f};
    // A clock that is not zero makes the reset by SetSingle visible.
    set.lastSwitch = 3.0f;
    set.SetSingle(info);
    EXPECT_EQ(set.frames.size(), 1u);
    EXPECT_EQ(set.delays.size(), 1u);   // delays untouched
    EXPECT_FLOAT_EQ(set.lastSwitch, 0.0f);
    const TextureInfo first = TextureSet().GetFirstFrameInfo();
    EXPECT_FALSE(first.texture);
}

}  // namespace
