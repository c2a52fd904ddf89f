/*
 * Checks GUIDs as text, as fresh random values and as ordered keys. One sample value with a
 * different digit pair in each byte of its tail serves the text tests, so swapped bytes would
 * show.
 */
#include <gtest/gtest.h>

#include "platform/win/guid.h"

namespace {
const GUID kSample = {0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
}

TEST(Guid, TextFormIsBracedUpperCaseRegistryForm) {
    EXPECT_EQ(WideToUtf8(StringFromGUID(kSample)), "{12345678-9ABC-DEF0-0123-456789ABCDEF}");
    char16_t buf[64];
    // 38 characters and the terminator make 39; a buffer of 38 is therefore too small and gives 0.
    EXPECT_EQ(StringFromGUID2(kSample, buf, 64), 39);
    EXPECT_EQ(WString(buf), StringFromGUID(kSample));
    EXPECT_EQ(StringFromGUID2(kSample, buf, 38), 0);
}

TEST(Guid, ParsesEitherCaseAndRoundTrips) {
    GUID g;
    ASSERT_EQ(CLSIDFromString(u"{12345678-9abc-def0-0123-456789abcdef}", &g), S_OK);
    EXPECT_EQ(g, kSample);
    ASSERT_EQ(CLSIDFromString(StringFromGUID(kSample), &g), S_OK);
    EXPECT_EQ(g, kSample);
}

TEST(Guid, MalformedTextIsReportedAndLeavesTargetAlone) {
    // The third text has no braces but is 38 characters long like a proper one, so a length check
    // alone would let it through.
    const WString bad[] = {u"", u"{12345678-9ABC-DEF0-0123-456789ABCDE}", u"12345678-9ABC-DEF0-0123-456789ABCDEF00",
                           u"{12345678-9ABC-DEF0-0123-456789ABCDEG}", u"{12345678_9ABC-DEF0-0123-456789ABCDEF}",
                           u"{12345678-9ABC-DEF0-0123-456789ABCDEF"};
    for (const auto& text : bad) {
        GUID g = kSample;
        EXPECT_EQ(CLSIDFromString(text, &g), CO_E_CLASSSTRING) << WideToUtf8(text);
        EXPECT_EQ(g, kSample);
    }
}

TEST(Guid, NewGuidsAreRandomVersion4) {
    GUID a, b;
    ASSERT_EQ(CoCreateGuid(&a), S_OK);
    ASSERT_EQ(CoCreateGuid(&b), S_OK);
    EXPECT_NE(a, b);
    // The top four bits of Data3 hold the version, and the top two bits of Data4[0] are binary 10
    // for the standard variant.
    EXPECT_EQ(a.Data3 >> 12, 4);
    EXPECT_EQ(a.Data4[0] & 0xC0, 0x80);
}

TEST(Guid, OrderIsByMemoryBytes) {
    GUID a{}, b{};
    a.Data1 = 0x00000100;  // little-endian bytes 00 01 00 00
    b.Data1 = 0x00000001;  // bytes 01 00 00 00
    // As numbers a is 256 and b is 1, yet a sorts first because its first byte is 0.
    EXPECT_LT(a, b);
}
