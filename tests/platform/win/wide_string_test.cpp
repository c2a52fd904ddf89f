#include <gtest/gtest.h>

#include "platform/win/wide_string.h"

TEST(WideString, RoundTripsAcrossThePlanes) {
    const std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5";  // A, e-acute, euro, musical note
    const WString wide = Utf8ToWide(text);
    ASSERT_EQ(wide.size(), 5u);  // the note takes a surrogate pair
    EXPECT_EQ(wide[0], u'A');
    EXPECT_EQ(wide[1], 0x00E9);
    EXPECT_EQ(wide[2], 0x20AC);
    EXPECT_EQ(wide[3], 0xD83C);
    EXPECT_EQ(WideToUtf8(wide), text);
}

TEST(WideString, MalformedInputBecomesReplacementCharacters) {
    EXPECT_EQ(Utf8ToWide("\xC3"), WString(1, 0xFFFD));         // cut short
    EXPECT_EQ(Utf8ToWide("\xC0\xAF"), u"\xFFFD\xFFFD");         // overlong
    EXPECT_EQ(Utf8ToWide("\xED\xA0\x80"), u"\xFFFD\xFFFD\xFFFD");  // encoded surrogate
    EXPECT_EQ(WideToUtf8(WString(1, 0xD800)), "\xEF\xBF\xBD");  // lone surrogate
    EXPECT_EQ(WideToUtf8(WString(1, 0xDC00) + u"x"), "\xEF\xBF\xBDx");
}
