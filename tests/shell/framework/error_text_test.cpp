/*
 * Checks the string id and the text given for error codes. LookupErrorText returns true for a code
 * with a message of its own and false for the rest, but fills the buffer in both cases.
 */
#include <gtest/gtest.h>

#include "platform/win/wide_string.h"
#include "shell/framework/error_text.h"

TEST(ErrorText, CodesMapToTheirMessages) {
    struct Case {
        HRESULT code;
        UINT id;
        const char* text;
    };
    const Case cases[] = {
        {ORV_E_MEDIANOTFOUND, 2108, "Could not load required media."},
        {ORV_E_NOCOMPATIBLEDEVICES, 2104, "Could not find any compatible Direct3D devices."},
        {ORV_E_RESETFAILED, 2109, "Could not reset the Direct3D device."},
        {E_OUTOFMEMORY, 2110, "Not enough memory."},
        {ORV_E_NOPREVIEW, 2112, "No preview available"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorStringId(c.code), c.id);
        char16_t text[400];
        EXPECT_TRUE(LookupErrorText(c.code, text, 400));
        EXPECT_EQ(WideToUtf8(text), c.text);
    }
}

// False does not mean an empty buffer: a caller that ignores the result still has a sentence to
// show.
TEST(ErrorText, UnknownCodesAndTheGenericFailureShowTheUnspecifiedMessage) {
    for (HRESULT code : {E_FAIL, ORV_E_DEVICEOBJECTSFAILED, MakeResult(0x80001234)}) {
        char16_t text[400];
        EXPECT_FALSE(LookupErrorText(code, text, 400));
        EXPECT_EQ(WideToUtf8(text), "There was an unspecified problem with this screen saver.");
    }
}
