// The scene-item fuzz target's seeds of the moving sprite items are whole stored items;
// each, and each with the largest stored count, plays a few frames without a device as
// the fuzz target plays it.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "sprite_test_items.h"

using namespace fx_test;

namespace {

// A file that can't be opened is recorded as a failure but does not stop the test; the result is
// then an empty vector.
std::vector<std::uint8_t> Seed(const std::string& name) {
    std::ifstream in(std::string(SPRITE_FUZZ_CORPUS) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(SpriteKindSeeds, EachSeedReadsWholeAndPlays) {
    ScopedDocument document(640, 480);
    for (const char* seed : {"god_rays", "sparkles", "flashes", "flashes_v1", "fish", "ghosts", "ghosts_v1", "birds",
                             "flow", "flow_v2", "rain", "fog_drift", "sprite_in_place", "sprite_in_place_v1", "discharge",
                             "flower", "grass", "glowing_discharge"}) {
        SCOPED_TRACE(seed);
        const std::vector<std::uint8_t> bytes = Seed(seed);
        // Each pass reads the item afresh from the seed bytes, so the enlarged count never carries
        // over.
        for (bool hugeCount : {false, true}) {
            ByteBuilder b;
            b.raw(bytes.data(), bytes.size());
            // Starts non-zero so that the zero expected below has to come from the read, which
            // shows that no bytes were left over.
            size_t left = 1;
            std::unique_ptr<QS_ABObj_Constructor> item;
            ASSERT_NO_THROW(item = ReadItem<QS_ABObj_Constructor>(b, &left));
            ASSERT_TRUE(item);
            EXPECT_EQ(left, 0u);
            auto* sprites = dynamic_cast<QS_BaseSpriteProp*>(item.get());
            ASSERT_TRUE(sprites);
            // Replaces the count after the read but before the render object is made; the object
            // must still hold at most kMaxQuadsPerBatch records.
            if (hugeCount) sprites->Count.Load(UINT_MAX);
            std::unique_ptr<QS_ABObj> object(item->CreateRenderObj());
            ASSERT_TRUE(object);
            // The times go back from 0.1 to 0.05 and then jump to 3, so the calls cover a backward
            // and a long step.
            for (float t : {0.0f, 0.1f, 0.05f, 3.0f}) object->Update(t);
            auto* records = dynamic_cast<ParticleGeomArray*>(object.get());
            ASSERT_TRUE(records);
            EXPECT_LE(records->Sprites.size(), size_t(kMaxQuadsPerBatch));
            for (auto& s : records->Sprites) {
                ASSERT_TRUE(std::isfinite(s->Position.x) && std::isfinite(s->Position.y) &&
                            std::isfinite(s->AxisY.x) && std::isfinite(s->HalfWidth));
            }
        }
    }
}
