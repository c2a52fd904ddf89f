/*
 * Pins the random generator to fixed values, to its range and to repeating after a reseed.
 */
#include <gtest/gtest.h>

#include "platform/win/crt_rand.h"

// The Windows runtime's sequence: seeded scene effects depend on it value for value.
TEST(CrtRand, DefaultSeedIsOneAndSequenceMatchesTheWindowsRuntime) {
    // Seed 1 gives 1 * 214013 + 2531011 = 2745024, and 2745024 >> 16 is 41, the first value.
    crt_srand(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int v : expected) EXPECT_EQ(crt_rand(), v);
}

TEST(CrtRand, ReseedingRepeatsTheSequenceAndStaysIn15Bits) {
    crt_srand(12345);
    int first[100];
    for (int& v : first) {
        v = crt_rand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, CRT_RAND_MAX);
    }
    crt_srand(12345);
    for (int v : first) EXPECT_EQ(crt_rand(), v);
    crt_srand(0);
    EXPECT_EQ(crt_rand(), 38);  // (0 * 214013 + 2531011) >> 16
}
