// Builds byte fixtures field by field, in the stored forms of the object stream,
// so tests state a layout without going through our own writer.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

class ByteBuilder {
public:
    ByteBuilder& u8(std::uint8_t v) { bytes_.push_back(v); return *this; }
    ByteBuilder& u16(std::uint16_t v) { return raw(&v, 2); }
    ByteBuilder& u32(std::uint32_t v) { return raw(&v, 4); }
    ByteBuilder& i32(std::int32_t v) { return raw(&v, 4); }
    ByteBuilder& i64(std::int64_t v) { return raw(&v, 8); }
    ByteBuilder& f32(float v) { return raw(&v, 4); }
    ByteBuilder& bytes(std::initializer_list<std::uint8_t> b) {
        bytes_.insert(bytes_.end(), b);
        return *this;
    }
    ByteBuilder& raw(const void* p, size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        bytes_.insert(bytes_.end(), b, b + n);
        return *this;
    }
    // Wide string with the one-byte length form (ASCII text).
    ByteBuilder& wstr(const std::string& ascii) {
        bytes({0xFF, 0xFE, 0xFF});
        u8(static_cast<std::uint8_t>(ascii.size()));
        for (char c : ascii) u16(static_cast<std::uint8_t>(c));
        return *this;
    }
    // A class block header: name, then version word.
    ByteBuilder& block(const std::string& className, std::uint32_t version) { return wstr(className).u32(version); }
    // GUID as its braced registry text.
    ByteBuilder& guid(const std::string& bracedText) { return wstr(bracedText); }

    const std::vector<std::uint8_t>& data() const { return bytes_; }
    size_t size() const { return bytes_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
};
