// The background fuzz target's seeds, checked against the fixtures they were written from.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "background_fixtures.h"

namespace bg_test {

// The fuzz target's seed of this name is the fixture (so that fuzzing starts inside the
// light's reader), and reads whole. ORVESSA_WRITE_SEEDS=1 writes it again after a layout
// change.
inline void ExpectFuzzSeed(const std::string& name, const ByteBuilder& fixture) {
    SCOPED_TRACE(name);
    const std::string path = std::string(BACKGROUND_FUZZ_CORPUS) + "/" + name;
    if (std::getenv("ORVESSA_WRITE_SEEDS")) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(fixture.data().data()), std::streamsize(fixture.size()));
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, fixture.data());
    size_t left = 1;
    EXPECT_TRUE(ReadLight<QS_2D_Light>(fixture, &left));
    EXPECT_EQ(left, 0u);
}

}  // namespace bg_test
