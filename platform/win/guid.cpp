/*
 * Turns GUIDs into their braced text and back, and makes random ones. PutHex and ParseHex handle
 * the digits, highest first, so Data1 to Data3 are written as numbers, whatever their byte order
 * in memory, and Data4 byte by byte. Parsing checks length and punctuation before the digits,
 * since ParseHex reads at fixed positions without a bounds check of its own.
 */
#include "platform/win/guid.h"

#include <random>

namespace {

constexpr char16_t kHex[] = u"0123456789ABCDEF";

// Takes the digits from the top: 0x1A2B with 4 digits shifts by 12, 8, 4 and 0 and appends 1A2B.
// Leading zeros stay, which keeps the width fixed.
void PutHex(WString& s, unsigned long long value, int digits) {
    for (int i = digits - 1; i >= 0; --i) s.push_back(kHex[(value >> (i * 4)) & 0xF]);
}

int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

bool ParseHex(WStringView text, size_t at, int digits, unsigned long long* value) {
    unsigned long long v = 0;
    for (int i = 0; i < digits; ++i) {
        const int h = HexValue(text[at + i]);
        if (h < 0) return false;
        v = (v << 4) | static_cast<unsigned>(h);
    }
    *value = v;
    return true;
}

}  // namespace

WString StringFromGUID(const GUID& g) {
    WString s;
    s.reserve(38);
    s.push_back(u'{');
    PutHex(s, g.Data1, 8);
    s.push_back(u'-');
    PutHex(s, g.Data2, 4);
    s.push_back(u'-');
    PutHex(s, g.Data3, 4);
    s.push_back(u'-');
    PutHex(s, g.Data4[0], 2);
    PutHex(s, g.Data4[1], 2);
    s.push_back(u'-');
    for (int i = 2; i < 8; ++i) PutHex(s, g.Data4[i], 2);
    s.push_back(u'}');
    return s;
}

int StringFromGUID2(const GUID& guid, char16_t* buffer, int capacity) {
    const WString s = StringFromGUID(guid);
    // The 38 characters and the NUL must fit: a capacity of 39 is enough, 38 gives 0 and leaves
    // the buffer as it was.
    if (buffer == nullptr || capacity < static_cast<int>(s.size()) + 1) return 0;
    std::memcpy(buffer, s.data(), s.size() * sizeof(char16_t));
    buffer[s.size()] = 0;
    return static_cast<int>(s.size()) + 1;
}

HRESULT CLSIDFromString(WStringView t, GUID* out) {
    if (out == nullptr) return E_INVALIDARG;
    if (t.size() != 38 || t[0] != u'{' || t[9] != u'-' || t[14] != u'-' || t[19] != u'-' || t[24] != u'-' ||
        t[37] != u'}')
        return CO_E_CLASSSTRING;
    GUID g;
    unsigned long long v = 0;
    if (!ParseHex(t, 1, 8, &v)) return CO_E_CLASSSTRING;
    g.Data1 = static_cast<DWORD>(v);
    if (!ParseHex(t, 10, 4, &v)) return CO_E_CLASSSTRING;
    g.Data2 = static_cast<WORD>(v);
    if (!ParseHex(t, 15, 4, &v)) return CO_E_CLASSSTRING;
    g.Data3 = static_cast<WORD>(v);
    // Where each Data4 pair starts; the step from 22 to 25 skips the dash at 24.
    static constexpr size_t kByteAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!ParseHex(t, kByteAt[i], 2, &v)) return CO_E_CLASSSTRING;
        g.Data4[i] = static_cast<BYTE>(v);
    }
    *out = g;
    return S_OK;
}

HRESULT CoCreateGuid(GUID* out) {
    if (out == nullptr) return E_INVALIDARG;
    // One engine per thread, so calls need no lock.
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    BYTE bytes[16];
    for (int i = 0; i < 16; i += 8) {
        const unsigned long long r = engine();
        std::memcpy(bytes + i, &r, 8);
    }
    std::memcpy(out, bytes, 16);
    // 0xABCD becomes 0x4BCD: the low 12 bits stay random.
    out->Data3 = static_cast<WORD>((out->Data3 & 0x0FFF) | 0x4000);  // version 4
    out->Data4[0] = static_cast<BYTE>((out->Data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
    return S_OK;
}
