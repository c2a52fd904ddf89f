/*
 * Parses DirectDraw Surface bytes into stored mip levels and turns a level, or a single 4x4 block,
 * into 32-bit pixels with alpha in the top byte. ReadDds checks the header, settles the pixel
 * format from the fourCC, the channel masks or the bump layout, then cuts the data into levels
 * sized by LevelBytes. DecodeDdsLevel relies on the format, masks, bit count and pitches recorded
 * there, so it needs an image that ReadDds accepted. The three block decoders share one colour
 * decoder and differ in where alpha comes from.
 */
#include "platform/d3dx/dds_reader.h"

#include "platform/d3dx/pixel_convert.h"

#include <bit>
#include <cstring>

namespace {

// Bounds the size arithmetic: 16384 * 16384 pixels of 4 bytes are 2^30 bytes, which still fits in
// 32 bits.
constexpr UINT kMaxSide = 16384;
// The magic and the header, so pixel data begins at byte 128.
constexpr std::size_t kHeaderSize = 4 + 124;

constexpr DWORD DDSD_MIPMAPCOUNT = 0x20000;
constexpr DWORD DDSD_DEPTH = 0x800000;
constexpr DWORD DDPF_ALPHAPIXELS = 0x1;
constexpr DWORD DDPF_ALPHA = 0x2;
constexpr DWORD DDPF_FOURCC = 0x4;
constexpr DWORD DDPF_RGB = 0x40;
constexpr DWORD DDPF_LUMINANCE = 0x20000;
constexpr DWORD DDPF_BUMPDUDV = 0x80000;
constexpr DWORD DDSCAPS2_CUBEMAP = 0x200;
constexpr DWORD DDSCAPS2_VOLUME = 0x200000;

// Assembled byte by byte, so the result is little-endian on every host and p needs no alignment.
DWORD ReadDword(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }

bool Fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

// Known mask layouts map to a Direct3D format whose bits can be used as they are.
DWORD FormatFromMasks(UINT bits, const DWORD m[4], bool* known) {
    struct Layout { UINT bits; DWORD r, g, b, a, format; };
    static constexpr Layout kLayouts[] = {
        {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, format_code::A8R8G8B8},
        {32, 0xFF0000, 0xFF00, 0xFF, 0, format_code::X8R8G8B8},
        {32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, format_code::A8B8G8R8},
        {32, 0xFF, 0xFF00, 0xFF0000, 0, format_code::X8B8G8R8},
        {24, 0xFF0000, 0xFF00, 0xFF, 0, format_code::R8G8B8},
        {16, 0xF800, 0x7E0, 0x1F, 0, format_code::R5G6B5},
        {16, 0x7C00, 0x3E0, 0x1F, 0x8000, format_code::A1R5G5B5},
        {16, 0x7C00, 0x3E0, 0x1F, 0, format_code::X1R5G5B5},
        {16, 0xF00, 0xF0, 0xF, 0xF000, format_code::A4R4G4B4},
        {16, 0xF00, 0xF0, 0xF, 0, format_code::X4R4G4B4},
        {8, 0, 0, 0, 0xFF, format_code::A8},
        {8, 0xFF, 0, 0, 0, format_code::L8},
        {16, 0xFF, 0, 0, 0xFF00, format_code::A8L8},
    };
    // The bit count and all four masks must match exactly; a 16-bit file with masks F800, 7E0, 1F
    // and no alpha is R5G6B5.
    for (const Layout& l : kLayouts) {
        if (l.bits == bits && l.r == m[0] && l.g == m[1] && l.b == m[2] && l.a == m[3]) {
            *known = true;
            return l.format;
        }
    }
    *known = false;
    // No stored layout matches, so the format names the 32-bit pixels that decoding yields, and
    // known = false tells the caller not to copy the bits as they are.
    return m[3] ? format_code::A8R8G8B8 : format_code::X8R8G8B8;
}

// Expands a masked channel to 8 bits; an empty mask gives `absent`.
BYTE Channel(DWORD v, DWORD mask, BYTE absent) {
    if (!mask) return absent;
    // Mask 0x7E0 gives shift 5 and maximum 63; a field of 32 becomes (32 * 255 + 31) / 63 = 130.
    // The product is 64-bit because a mask may cover all 32 bits, and c cannot exceed maxv, so the
    // result stays within a byte.
    int shift = std::countr_zero(mask);
    DWORD maxv = mask >> shift;
    DWORD c = (v & mask) >> shift;
    return BYTE((std::uint64_t(c) * 255 + maxv / 2) / maxv);
}

void Rgb565(WORD c, BYTE* r, BYTE* g, BYTE* b) {
    // The top bits are repeated in the low ones so that full intensity reaches 255: 31 gives 255
    // and 16 gives 132.
    BYTE r5 = (c >> 11) & 0x1F, g6 = (c >> 5) & 0x3F, b5 = c & 0x1F;
    *r = BYTE((r5 << 3) | (r5 >> 2));
    *g = BYTE((g6 << 2) | (g6 >> 4));
    *b = BYTE((b5 << 3) | (b5 >> 2));
}

DWORD Pack(BYTE a, BYTE r, BYTE g, BYTE b) { return DWORD(a) << 24 | DWORD(r) << 16 | DWORD(g) << 8 | b; }

// Builds a palette of four colours from two 565 endpoints and looks up each pixel in it.
// allowThreeColour is true for DXT1 alone; the colour half of DXT3 and DXT5 uses four colours
// whatever the endpoint order.
void DecodeColorBlock(const BYTE* block, bool allowThreeColour, DWORD out[16]) {
    WORD c0 = WORD(block[0] | block[1] << 8), c1 = WORD(block[2] | block[3] << 8);
    BYTE r[4], g[4], b[4], a[4] = {255, 255, 255, 255};
    Rgb565(c0, &r[0], &g[0], &b[0]);
    Rgb565(c1, &r[1], &g[1], &b[1]);
    if (c0 > c1 || !allowThreeColour) {
        // The two middle colours lie at one and two thirds: red endpoints 255 and 0 give 170 and
        // 85.
        r[2] = BYTE((2 * r[0] + r[1]) / 3); g[2] = BYTE((2 * g[0] + g[1]) / 3); b[2] = BYTE((2 * b[0] + b[1]) / 3);
        r[3] = BYTE((r[0] + 2 * r[1]) / 3); g[3] = BYTE((g[0] + 2 * g[1]) / 3); b[3] = BYTE((b[0] + 2 * b[1]) / 3);
    } else {
        r[2] = BYTE((r[0] + r[1]) / 2); g[2] = BYTE((g[0] + g[1]) / 2); b[2] = BYTE((b[0] + b[1]) / 2);
        r[3] = g[3] = b[3] = a[3] = 0;   // transparent black
    }
    // Two bits per pixel, lowest first in row order, so pixel 5 (second row, second column) uses
    // bits 10 and 11.
    DWORD bits = ReadDword(block + 4);
    for (int i = 0; i < 16; ++i) {
        int k = (bits >> (2 * i)) & 3;
        out[i] = Pack(a[k], r[k], g[k], b[k]);
    }
}

// Bytes of one level and, through pitch, of one row. Blocks are counted rounded up: a 5x5 DXT1
// level has 2x2 blocks, pitch 16 and 32 bytes. Uncompressed rows are packed without padding, so 3
// pixels of 24 bits take 9 bytes.
std::size_t LevelBytes(DWORD format, UINT bitCount, UINT w, UINT h, UINT* pitch) {
    if (format_code::IsCompressed(format)) {
        std::size_t blockBytes = format == format_code::DXT1 ? 8 : 16;
        std::size_t bw = (w + 3) / 4, bh = (h + 3) / 4;
        *pitch = UINT(bw * blockBytes);
        return bw * bh * blockBytes;
    }
    *pitch = UINT((std::size_t(w) * bitCount + 7) / 8);
    return std::size_t(*pitch) * h;
}

}  // namespace

void DecodeDxt1Block(const BYTE* block, DWORD out[16]) { DecodeColorBlock(block, true, out); }

void DecodeDxt3Block(const BYTE* block, DWORD out[16]) {
    DecodeColorBlock(block + 8, false, out);
    for (int i = 0; i < 16; ++i) {
        // The first 8 bytes hold 4-bit alphas, low nibble first. Multiplying by 17 spreads 0..15
        // over 0..255, so 8 becomes 136.
        BYTE a4 = (block[i / 2] >> ((i & 1) * 4)) & 0xF;
        out[i] = (out[i] & 0x00FFFFFF) | DWORD(a4 * 17) << 24;
    }
}

void DecodeDxt5Block(const BYTE* block, DWORD out[16]) {
    DecodeColorBlock(block + 8, false, out);
    BYTE a[8];
    a[0] = block[0];
    a[1] = block[1];
    // The endpoint order selects the table. Endpoints 255 and 0 give six steps between them, from
    // 218 down to 36; 0 and 255 give four steps, starting at 51, plus fixed 0 and 255.
    if (a[0] > a[1]) {
        for (int i = 2; i < 8; ++i) a[i] = BYTE(((8 - i) * a[0] + (i - 1) * a[1]) / 7);
    } else {
        for (int i = 2; i < 6; ++i) a[i] = BYTE(((6 - i) * a[0] + (i - 1) * a[1]) / 5);
        a[6] = 0;
        a[7] = 255;
    }
    std::uint64_t bits = 0;
    // The 48 index bits are joined first because a 3-bit index can straddle two bytes.
    for (int i = 0; i < 6; ++i) bits |= std::uint64_t(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) {
        int k = int((bits >> (3 * i)) & 7);
        out[i] = (out[i] & 0x00FFFFFF) | DWORD(a[k]) << 24;
    }
}

bool ReadDds(const void* data, std::size_t size, DdsImage* out, std::string* error) {
    *out = DdsImage{};
    const BYTE* p = static_cast<const BYTE*>(data);
    // Null and the minimum size are tested first, since every header read below relies on 128
    // bytes being present.
    if (!data || size < kHeaderSize || !LooksLikeDds(data, size)) return Fail(error, "not a DDS file");
    const BYTE* h = p + 4;
    if (ReadDword(h) != 124 || ReadDword(h + 72) != 32) return Fail(error, "bad DDS header size");
    DWORD flags = ReadDword(h + 4);
    UINT height = ReadDword(h + 8), width = ReadDword(h + 12);
    UINT depth = ReadDword(h + 20), mipCount = ReadDword(h + 24);
    DWORD pfFlags = ReadDword(h + 76), fourCC = ReadDword(h + 80);
    UINT bitCount = ReadDword(h + 84);
    DWORD caps2 = ReadDword(h + 108);
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return Fail(error, "bad DDS size");
    if ((caps2 & (DDSCAPS2_CUBEMAP | DDSCAPS2_VOLUME)) || ((flags & DDSD_DEPTH) && depth > 1))
        return Fail(error, "cube and volume DDS files are not supported");

    if (pfFlags & DDPF_FOURCC) {
        if (fourCC != format_code::DXT1 && fourCC != format_code::DXT3 && fourCC != format_code::DXT5)
            return Fail(error, "unsupported DDS compression");
        out->format = fourCC;
        out->knownLayout = true;
    } else if (pfFlags & (DDPF_RGB | DDPF_LUMINANCE | DDPF_ALPHA)) {
        if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
            return Fail(error, "unsupported DDS bit count");
        DWORD m[4] = {ReadDword(h + 88), ReadDword(h + 92), ReadDword(h + 96), ReadDword(h + 100)};
        // Masks that the flags do not declare are cleared, so leftover values in the header
        // neither spoil the layout match nor decode as channels.
        if (!(pfFlags & (DDPF_ALPHAPIXELS | DDPF_ALPHA))) m[3] = 0;
        if (pfFlags & DDPF_ALPHA) m[0] = m[1] = m[2] = 0;
        if (pfFlags & DDPF_LUMINANCE) m[1] = m[2] = 0;
        // Shifting a 32-bit one by 32 is undefined, hence the separate case for full-width pixels.
        DWORD limit = bitCount == 32 ? 0xFFFFFFFFu : ((1u << bitCount) - 1);
        for (DWORD& mask : m) {
            if (mask & ~limit) return Fail(error, "DDS mask outside the pixel");
        }
        if (!(m[0] | m[1] | m[2] | m[3])) return Fail(error, "DDS without channels");
        bool known = false;
        out->format = FormatFromMasks(bitCount, m, &known);
        // Luminance stays luminance only in its own layout; otherwise it is spread to grey.
        out->knownLayout = known;
        out->bitCount = bitCount;
        std::memcpy(out->masks, m, sizeof m);
        out->luminance = (pfFlags & DDPF_LUMINANCE) != 0;
    } else if (pfFlags & DDPF_BUMPDUDV) {
        // Signed du and dv (bump maps): kept in their own format, never spread to colour.
        const DWORD du = ReadDword(h + 88), dv = ReadDword(h + 92);
        if (bitCount == 16 && du == 0xFF && dv == 0xFF00)
            out->format = format_code::V8U8;
        else if (bitCount == 32 && du == 0xFFFF && dv == 0xFFFF0000)
            out->format = format_code::V16U16;
        else
            return Fail(error, "unsupported DDS bump layout");
        out->knownLayout = true;
        out->bitCount = bitCount;
        out->bump = true;
    } else {
        return Fail(error, "unsupported DDS pixel format");
    }

    UINT chain = 1;
    // Counts halvings of the longer side: 256x64 has 9 levels. A larger count in the header is cut
    // to this.
    for (UINT s = width > height ? width : height; s > 1; s >>= 1) ++chain;
    UINT levels = (flags & DDSD_MIPMAPCOUNT) && mipCount > 0 ? mipCount : 1;
    if (levels > chain) levels = chain;

    std::size_t offset = kHeaderSize;
    for (UINT i = 0; i < levels; ++i) {
        DdsLevel lv;
        // A side that has shrunk to nothing stays 1: level 2 of an 8x2 picture is 2x1.
        lv.width = width >> i ? width >> i : 1;
        lv.height = height >> i ? height >> i : 1;
        std::size_t bytes = LevelBytes(out->format, bitCount, lv.width, lv.height, &lv.pitch);
        // offset never passes size: it starts at the header size checked above and grows only
        // after this test, so the subtraction cannot wrap.
        if (bytes > size - offset) return Fail(error, "DDS data cut short");
        lv.data.assign(p + offset, p + offset + bytes);
        offset += bytes;
        out->levels.push_back(std::move(lv));
    }
    out->width = width;
    out->height = height;
    return true;
}

// Needs a level index within the image and returns false beyond it. Compressed levels go block by
// block, bump maps through DecodePixels, the rest through the masks.
bool DecodeDdsLevel(const DdsImage& image, std::size_t level, ImageBuffer* out) {
    if (level >= image.levels.size()) return false;
    const DdsLevel& lv = image.levels[level];
    *out = ImageBuffer(lv.width, lv.height);
    if (format_code::IsCompressed(image.format)) {
        std::size_t blockBytes = image.format == format_code::DXT1 ? 8 : 16;
        UINT bw = (lv.width + 3) / 4, bh = (lv.height + 3) / 4;
        DWORD px[16];
        for (UINT by = 0; by < bh; ++by) {
            for (UINT bx = 0; bx < bw; ++bx) {
                const BYTE* block = lv.data.data() + (std::size_t(by) * bw + bx) * blockBytes;
                if (image.format == format_code::DXT1) DecodeDxt1Block(block, px);
                else if (image.format == format_code::DXT3) DecodeDxt3Block(block, px);
                else DecodeDxt5Block(block, px);
                // Blocks at the right and bottom edges may reach past the level, so their surplus
                // pixels are dropped.
                for (UINT y = 0; y < 4 && by * 4 + y < lv.height; ++y)
                    for (UINT x = 0; x < 4 && bx * 4 + x < lv.width; ++x) out->at(bx * 4 + x, by * 4 + y) = px[y * 4 + x];
            }
        }
        return true;
    }
    // Grey is no offset, as the converters read these formats.
    if (image.bump) return DecodePixels(lv.data.data(), lv.pitch, image.format, lv.width, lv.height, out);
    // Whole bytes, as ReadDds admits only 8, 16, 24 and 32 bits here.
    UINT bpp = image.bitCount / 8;
    for (UINT y = 0; y < lv.height; ++y) {
        const BYTE* row = lv.data.data() + std::size_t(y) * lv.pitch;
        for (UINT x = 0; x < lv.width; ++x) {
            const BYTE* s = row + std::size_t(x) * bpp;
            DWORD v = 0;
            for (UINT k = 0; k < bpp; ++k) v |= DWORD(s[k]) << (8 * k);
            // A missing colour channel reads as 0 and a missing alpha as 255, so an alpha-only
            // file decodes to black with its alpha, and a file without alpha is opaque.
            BYTE r = Channel(v, image.masks[0], 0);
            BYTE g = image.luminance ? r : Channel(v, image.masks[1], 0);
            BYTE b = image.luminance ? r : Channel(v, image.masks[2], 0);
            BYTE a = Channel(v, image.masks[3], 255);
            out->at(x, y) = Pack(a, r, g, b);
        }
    }
    return true;
}
