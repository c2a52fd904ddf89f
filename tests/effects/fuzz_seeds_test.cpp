// The fuzz target's seeds of the shader effects are whole stored items, so that
// fuzzing starts inside each class's reader rather than at the registry's refusal.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "effects_test_util.h"
#include "scene/items/scene_item.h"

using namespace fx_test;

TEST(EffectFuzzSeeds, EachSeedReadsAsOneWholeItem) {
    // Each name is a file in the corpus directory. Versions of one class have seeds of their own
    // because their readers take different paths.
    for (const char* seed : {"waterfall", "pattern_brush", "pattern_brush_c", "background_copy", "waves", "water",
                             "water_pole", "light", "colour_light_v1", "colour_light_v2", "move_v1", "move_v3",
                             "fire_v1", "fire_v2", "fire_v3",
                             "expand_v1", "expand_v2", "radial_wave_v1", "radial_wave_v3", "rotation", "bend_v1",
                             "bend_v2", "clouds", "perspective_v1", "perspective_v3", "stretch", "day_to_night",
                             "flow_linear", "flow_radial_v1", "flow_radial_v2", "flow_vortex", "heat"}) {
        SCOPED_TRACE(seed);
        // Binary mode matters: text mode on Windows would translate line-end bytes and corrupt the
        // item.
        std::ifstream in(std::string(EFFECT_FUZZ_CORPUS) + "/" + seed, std::ios::binary);
        ASSERT_TRUE(in);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ByteBuilder b;
        b.raw(bytes.data(), bytes.size());
        size_t left = 1;
        std::unique_ptr<QS_ABObj_Constructor> item;
        // An exception is recorded under the seed's name and the loop goes on, whereas a seed that
        // cannot be opened ends the test.
        EXPECT_NO_THROW(item = ReadItem<QS_ABObj_Constructor>(b, &left));
        EXPECT_TRUE(item);
        EXPECT_EQ(left, 0u);
    }
}
