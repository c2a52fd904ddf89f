// .X files written out for the tests: a cube of side 2 moved by (1, 2, 3)
// through its frame, six quads wound clockwise as seen from outside, two
// materials (the first three faces red with a texture, the last three blue),
// eight shared vertices with texture coordinates and no normals.
#pragma once

#include <string>

// Holds one small scene as .X text, builds the same scene as binary tokens, and can pack either
// form into MSZIP blocks. RedMat stands at the top level and the mesh refers to it by name, while
// BlueMat is written inline, so both ways of giving a material occur. The text and the token calls
// in CubeXBinary repeat the same numbers by hand, so a change to one has to be made in the other.
inline const std::string kCubeX = R"(xof 0303txt 0032
template Vector { <3d82ab5e-62da-11cf-ab39-0020af71e433> FLOAT x; FLOAT y; FLOAT z; }
Material RedMat {
  1.0;0.0;0.0;1.0;;
  10.0;
  0.5;0.5;0.5;;
  0.0;0.0;0.0;;
  TextureFilename { "tex\\red.png"; }
}
Frame Root {
  FrameTransformMatrix {
    1.0,0.0,0.0,0.0,
    0.0,1.0,0.0,0.0,
    0.0,0.0,1.0,0.0,
    1.0,2.0,3.0,1.0;;
  }
  Mesh Cube {
    8;
    -1.0;-1.0;-1.0;,
    -1.0;1.0;-1.0;,
    1.0;1.0;-1.0;,
    1.0;-1.0;-1.0;,
    -1.0;-1.0;1.0;,
    -1.0;1.0;1.0;,
    1.0;1.0;1.0;,
    1.0;-1.0;1.0;;
    6;
    4;0,1,2,3;,
    4;7,6,5,4;,
    4;4,5,1,0;,
    4;3,2,6,7;,
    4;1,5,6,2;,
    4;4,0,3,7;;
    MeshMaterialList {
      2;
      6;
      0,0,0,1,1,1;;
      {RedMat}
      Material BlueMat {
        0.0;0.0;1.0;0.5;;
        4.0;
        0.0;0.0;0.0;;
        0.0;0.0;0.0;;
      }
    }
    MeshTextureCoords {
      8;
      0.0;1.0;,
      0.0;0.0;,
      1.0;0.0;,
      1.0;1.0;,
      0.25;0.75;,
      0.25;0.25;,
      0.75;0.25;,
      0.75;0.75;;
    }
  }
}
)";

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include <zlib.h>

// Binary .X tokens, as the format writes them.
class XBinaryWriter {
public:
    // The header is exactly 16 bytes, with no terminating zero; the tokens follow directly.
    XBinaryWriter() { Raw("xof 0303bin 0032", 16); }
    XBinaryWriter& Name(const std::string& s) { Word(1); Dword(std::uint32_t(s.size())); Raw(s.data(), s.size()); return *this; }
    // Unlike a name, a string is followed by a separator token, 0x14, after its bytes.
    XBinaryWriter& Str(const std::string& s) {
        Word(2); Dword(std::uint32_t(s.size())); Raw(s.data(), s.size()); Word(0x14); return *this;
    }
    XBinaryWriter& Open() { Word(0x0A); return *this; }
    XBinaryWriter& Close() { Word(0x0B); return *this; }
    XBinaryWriter& Ints(std::initializer_list<std::uint32_t> v) {
        Word(6); Dword(std::uint32_t(v.size())); for (auto i : v) Dword(i); return *this;
    }
    // Each float goes out as its 32-bit pattern, low byte first: 1.0f is 0x3F800000 and becomes 00
    // 00 80 3F.
    XBinaryWriter& Floats(std::initializer_list<float> v) {
        Word(7); Dword(std::uint32_t(v.size()));
        for (float f : v) { std::uint32_t u; std::memcpy(&u, &f, 4); Dword(u); }
        return *this;
    }
    const std::vector<std::uint8_t>& bytes() const { return b_; }

private:
    void Raw(const void* p, std::size_t n) { b_.insert(b_.end(), (const std::uint8_t*)p, (const std::uint8_t*)p + n); }
    void Word(std::uint32_t v) { b_.push_back(std::uint8_t(v)); b_.push_back(std::uint8_t(v >> 8)); }
    void Dword(std::uint32_t v) { Word(v & 0xFFFF); Word(v >> 16); }
    std::vector<std::uint8_t> b_;
};

// Lists carry no commas or semicolons, so counts are plain integers inside them: the face list is
// 6, then a 4 before each face's four indices, 31 integers in all.
inline std::vector<std::uint8_t> CubeXBinary() {
    XBinaryWriter w;
    w.Name("Material").Name("RedMat").Open().Floats({1, 0, 0, 1, 10, 0.5f, 0.5f, 0.5f, 0, 0, 0});
    w.Name("TextureFilename").Open().Str("tex\\red.png").Close().Close();
    w.Name("Frame").Name("Root").Open();
    w.Name("FrameTransformMatrix").Open().Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}).Close();
    w.Name("Mesh").Name("Cube").Open().Ints({8});
    w.Floats({-1, -1, -1, -1, 1, -1, 1, 1, -1, 1, -1, -1, -1, -1, 1, -1, 1, 1, 1, 1, 1, 1, -1, 1});
    w.Ints({6, 4, 0, 1, 2, 3, 4, 7, 6, 5, 4, 4, 4, 5, 1, 0, 4, 3, 2, 6, 7, 4, 1, 5, 6, 2, 4, 4, 0, 3, 7});
    // The braces around a lone name make a reference to the earlier RedMat, not a new object.
    w.Name("MeshMaterialList").Open().Ints({2, 6, 0, 0, 0, 1, 1, 1}).Open().Name("RedMat").Close();
    w.Name("Material").Name("BlueMat").Open().Floats({0, 0, 1, 0.5f, 4, 0, 0, 0, 0, 0, 0}).Close().Close();
    w.Name("MeshTextureCoords").Open().Ints({8});
    w.Floats({0, 1, 0, 0, 1, 0, 1, 1, 0.25f, 0.75f, 0.25f, 0.25f, 0.75f, 0.25f, 0.75f, 0.75f}).Close();
    w.Close().Close();
    return w.bytes();
}

// The MSZIP form of a text or binary file: blocks of at most 32 KiB, each
// raw deflate with up to 32 KiB of the data before it as its dictionary.
inline std::vector<std::uint8_t> XCompress(const std::vector<std::uint8_t>& plain, std::size_t blockSize = 32768) {
    // The input needs at least 16 bytes; they stay uncompressed, with only the format field at
    // offset 8 changed.
    std::vector<std::uint8_t> out(plain.begin(), plain.begin() + 16);
    bool text = std::memcmp(plain.data() + 8, "txt ", 4) == 0;
    std::memcpy(out.data() + 8, text ? "tzip" : "bzip", 4);
    std::size_t start = 16;
    // The line break is dropped, not packed: with a newline right after the header, start becomes
    // 17.
    if (text) {
        while (start < plain.size() && plain[start - 1] != '\n') ++start;   // the rest of the header line
    }
    auto put16 = [&](std::size_t v) { out.push_back(std::uint8_t(v)); out.push_back(std::uint8_t(v >> 8)); };
    // The stored size is that of the unpacked file, including the 16 header bytes but not the
    // skipped end of the header line.
    std::size_t total = 16 + (plain.size() - start);
    put16(total & 0xFFFF);
    put16(total >> 16);
    // blockSize must not be zero, or the loop would never advance. A 40000-byte body gives blocks
    // of 32768 and 7232 bytes; an empty one gives none.
    for (std::size_t at = start; at < plain.size(); at += blockSize) {
        std::size_t len = std::min(blockSize, plain.size() - at);
        z_stream z{};
        // Negative window bits select raw deflate, without zlib header or checksum, over a 32 KiB
        // window.
        deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        // Each block has a fresh stream, so earlier data must be handed over before deflate runs.
        // The first block has none; with 100-byte blocks the third gets 200 bytes.
        if (at > start) {
            std::size_t dict = std::min<std::size_t>(32768, at - start);   // the whole window, across blocks
            deflateSetDictionary(&z, plain.data() + at - dict, unsigned(dict));
        }
        // deflateBound leaves room for the whole block in a single Z_FINISH call, even if the data
        // grows.
        std::vector<std::uint8_t> packed(deflateBound(&z, len));
        z.next_in = const_cast<std::uint8_t*>(plain.data() + at);
        z.avail_in = unsigned(len);
        z.next_out = packed.data();
        z.avail_out = unsigned(packed.size());
        deflate(&z, Z_FINISH);
        packed.resize(std::size_t(z.total_out));
        deflateEnd(&z);
        put16(len);
        // The packed size also counts the two signature bytes, C and K, written next.
        put16(packed.size() + 2);
        out.push_back('C');
        out.push_back('K');
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
}
