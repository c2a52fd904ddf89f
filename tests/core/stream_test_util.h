#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/stream/io_context.h"
#include "platform/win/result.h"

// A read context over a fixture; the buffer lives as long as the reader.
struct FixtureReader {
    explicit FixtureReader(const std::vector<std::uint8_t>& bytes)
        : data(bytes), buffer(data.empty() ? &kEmpty : data.data(), data.size()), context(new QS_IOF_Memory(&buffer)) {}
    size_t Consumed() const { return data.size() - buffer.Remaining(); }

    static inline const std::uint8_t kEmpty = 0;  // an empty block is still a block, not "no source"
    std::vector<std::uint8_t> data;
    ResourceBuffer buffer;
    IOF_ReadContext context;
};

// Every proper prefix of a fixture must end the read with the scene-load failure.
inline void ExpectEveryPrefixFailsCleanly(const std::vector<std::uint8_t>& fixture,
                                          const std::function<void(IOF_ReadContext&)>& read) {
    for (size_t n = 0; n < fixture.size(); ++n) {
        std::vector<std::uint8_t> prefix(fixture.begin(), fixture.begin() + n);
        // The prefix lives on the heap at its exact size, so ASan sees any read past it.
        FixtureReader reader(prefix);
        try {
            read(reader.context);
            ADD_FAILURE() << "prefix of " << n << " of " << fixture.size() << " bytes read without failure";
        } catch (const HResultError& e) {
            EXPECT_EQ(e.code(), ORV_E_MEDIANOTFOUND) << "prefix " << n;
        }
    }
}
