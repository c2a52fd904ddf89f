// The item fuzz target's seeds of the text items, butterflies and clocks are whole
// stored items: each reads through the registry to its end, writes back, and runs a
// few frames in its run-time object without a device, as the fuzz target does.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/effects/effects_test_util.h"
#include "scene/items/scene_item.h"

using namespace fx_test;

TEST(ItemFuzzSeeds, TextButterflyAndClockSeedsReadWhole) {
    ScopedDocument document(640, 480);
    for (const char* seed : {"text_static", "text_static_v1", "text_scrolling", "text_scrolling_v1", "text_link",
                             "older_text", "older_scrolling", "older_link", "butterfly", "clock"}) {
        SCOPED_TRACE(seed);
        std::ifstream in(std::string(SPRITE_FUZZ_CORPUS) + "/" + seed, std::ios::binary);
        ASSERT_TRUE(in);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ByteBuilder b;
        b.raw(bytes.data(), bytes.size());
        size_t left = 1;
        std::unique_ptr<QS_ABObj_Constructor> item;
        EXPECT_NO_THROW(item = ReadItem<QS_ABObj_Constructor>(b, &left));
        ASSERT_TRUE(item);
        EXPECT_EQ(left, 0u);
        EXPECT_FALSE(Written(*item).empty());
        std::unique_ptr<QS_ABObj> object(item->CreateRenderObj());
        for (float t : {0.0f, 0.1f, 0.05f, 3.0f}) object->Update(t);
    }
}
