// The value of string settings: a UTF-16 string, stored as a wide string.
#pragma once

#include <utility>

#include "platform/win/wide_string.h"

class kzi_string : public WString {
public:
    using WString::WString;
    kzi_string() = default;
    kzi_string(const WString& s) : WString(s) {}
    kzi_string(WString&& s) : WString(std::move(s)) {}

    const WString& Wide() const { return *this; }
    std::string Utf8() const { return WideToUtf8(*this); }
};
