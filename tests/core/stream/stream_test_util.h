/*
 * Checks that a read function rejects truncated input: it runs the function on each shorter prefix
 * of a fixture, through a fresh reader every time, and expects the same error code.
 */
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/stream/io_context.h"
#include "platform/win/result.h"
#include "support/stream_fixture.h"

using FixtureReader = test_support::Reader;

// Every proper prefix of a fixture must end the read with the scene-load failure.
inline void ExpectEveryPrefixFailsCleanly(const std::vector<std::uint8_t>& fixture,
                                          const std::function<void(IOF_ReadContext&)>& read) {
    // Includes the empty prefix and stops one byte short of the whole fixture.
    for (size_t n = 0; n < fixture.size(); ++n) {
        std::vector<std::uint8_t> prefix(fixture.begin(), fixture.begin() + n);
        FixtureReader reader(prefix);
        try {
            read(reader.context());
            ADD_FAILURE() << "prefix of " << n << " of " << fixture.size() << " bytes read without failure";
        } catch (const HResultError& e) {
            EXPECT_EQ(e.code(), ORV_E_MEDIANOTFOUND) << "prefix " << n;
        }
    }
}
