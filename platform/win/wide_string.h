// UTF-16 strings as the scene stream and the Windows interfaces carry them, and
// the conversions to and from the UTF-8 that the rest of Linux speaks.
#pragma once

#include <string>
#include <string_view>

using WString = std::u16string;
using WStringView = std::u16string_view;

// Unpaired surrogates become U+FFFD.
std::string WideToUtf8(WStringView wide);
// Malformed UTF-8 sequences become U+FFFD.
WString Utf8ToWide(std::string_view utf8);

// Literal helper for ASCII text known at compile time: W("QS_2D_Light").
inline WString W(const char* ascii) {
    WString s;
    while (*ascii) s.push_back(static_cast<char16_t>(static_cast<unsigned char>(*ascii++)));
    return s;
}
