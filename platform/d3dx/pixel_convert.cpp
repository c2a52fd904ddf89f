/*
 * Converts pictures held as 0xAARRGGBB words to and from the bytes of a locked surface, in plain,
 * signed and DXT formats. Plain formats go pixel by pixel: EncodeOne packs a word into a small
 * little-endian value, DecodeOne unpacks it, and BytesPerPixel says how many bytes of it are
 * stored. DXT formats go in 4 x 4 blocks, through stb_dxt or CompressPunchThroughBlock on the way
 * out and the DDS reader's block decoders on the way in. Both directions first check the format
 * and that the pitch covers a row, and return false with the output untouched if not.
 */
#include "platform/d3dx/pixel_convert.h"

#include <algorithm>
#include <cstring>

#include <stb_dxt.h>

#include "platform/d3dx/dds_reader.h"

namespace fc = format_code;

namespace {

// Zero means no plain layout, which IsConvertibleFormat relies on; DXT formats are tested apart. A
// format added here also needs a case in EncodeOne and DecodeOne, whose defaults turn the pixel
// into 0.
UINT BytesPerPixel(DWORD format) {
    switch (format) {
    case fc::A8R8G8B8: case fc::X8R8G8B8: case fc::A8B8G8R8: case fc::X8B8G8R8: case fc::V16U16: return 4;
    case fc::R8G8B8: return 3;
    case fc::R5G6B5: case fc::X1R5G5B5: case fc::A1R5G5B5: case fc::A4R4G4B4: case fc::X4R4G4B4:
    case fc::A8L8: case fc::V8U8: return 2;
    case fc::A8: case fc::L8: return 1;
    default: return 0;
    }
}

BYTE A(DWORD p) { return BYTE(p >> 24); }
BYTE R(DWORD p) { return BYTE(p >> 16); }
BYTE G(DWORD p) { return BYTE(p >> 8); }
BYTE B(DWORD p) { return BYTE(p); }
DWORD Pack(BYTE a, BYTE r, BYTE g, BYTE b) { return DWORD(a) << 24 | DWORD(r) << 16 | DWORD(g) << 8 | b; }
// Scales 8 bits to the nearest level, the 127 doing the rounding: 128 at 5 bits is (128 * 31 +
// 127) / 255 = 16, and 255 gives 31.
DWORD Q(BYTE v, int bits) { return (DWORD(v) * ((1u << bits) - 1) + 127) / 255; }
// The way back from Q, also rounded: 16 at 5 bits is (16 * 255 + 15) / 31 = 132, so middle values
// may shift, while 0 and the top level return exactly as 0 and 255.
BYTE E(DWORD v, int bits) { DWORD m = (1u << bits) - 1; return BYTE((v * 255 + m / 2) / m); }
// Signed channels: 0x80 (grey) is zero.
signed char Signed8(BYTE v) { return static_cast<signed char>(int(v) - 128); }
BYTE Unsigned8(signed char v) { return BYTE(int(v) + 128); }

// The result sits in the low bytes, as many as BytesPerPixel gives. Unused X bits are written as
// ones, so the pixel reads as opaque if they are taken for alpha.
DWORD EncodeOne(DWORD p, DWORD format) {
    switch (format) {
    case fc::A8R8G8B8: return p;
    case fc::X8R8G8B8: return p | 0xFF000000u;
    case fc::A8B8G8R8: return Pack(A(p), B(p), G(p), R(p));
    case fc::X8B8G8R8: return Pack(0xFF, B(p), G(p), R(p));
    case fc::R8G8B8: return p & 0xFFFFFF;
    case fc::R5G6B5: return Q(R(p), 5) << 11 | Q(G(p), 6) << 5 | Q(B(p), 5);
    case fc::X1R5G5B5: return 0x8000 | Q(R(p), 5) << 10 | Q(G(p), 5) << 5 | Q(B(p), 5);
    case fc::A1R5G5B5: return (A(p) >= 128 ? 0x8000 : 0) | Q(R(p), 5) << 10 | Q(G(p), 5) << 5 | Q(B(p), 5);
    case fc::A4R4G4B4: return Q(A(p), 4) << 12 | Q(R(p), 4) << 8 | Q(G(p), 4) << 4 | Q(B(p), 4);
    case fc::X4R4G4B4: return 0xF000 | Q(R(p), 4) << 8 | Q(G(p), 4) << 4 | Q(B(p), 4);
    case fc::A8: return A(p);
    // The weights add up to 256, so white stays 255: (255 * 256 + 128) >> 8. The 128 rounds to
    // nearest.
    case fc::L8: return (R(p) * 77u + G(p) * 150u + B(p) * 29u + 128) >> 8;
    case fc::A8L8: return DWORD(A(p)) << 8 | ((R(p) * 77u + G(p) * 150u + B(p) * 29u + 128) >> 8);
    // The cast back to BYTE stops sign extension: without it a negative red would fill the upper
    // bits with ones and wipe out green.
    case fc::V8U8: return DWORD(BYTE(Signed8(G(p)))) << 8 | BYTE(Signed8(R(p)));
    case fc::V16U16: {
        // Puts the signed value in the high byte: 0 becomes 0x8000, 128 becomes 0 and 255 becomes
        // 0x7F00. WORD keeps a negative value from spreading into the other channel.
        auto s16 = [](BYTE v) { return WORD(std::int16_t((int(v) - 128) * 256)); };
        return DWORD(s16(G(p))) << 16 | s16(R(p));
    }
    default: return 0;
    }
}

// Expects the bits above the stored bytes to be zero, as DecodePixels leaves them. Formats without
// alpha come back opaque, and A8 comes back as black with its alpha.
DWORD DecodeOne(DWORD v, DWORD format) {
    switch (format) {
    case fc::A8R8G8B8: return v;
    case fc::X8R8G8B8: return v | 0xFF000000u;
    case fc::A8B8G8R8: return Pack(BYTE(v >> 24), BYTE(v), BYTE(v >> 8), BYTE(v >> 16));
    case fc::X8B8G8R8: return Pack(0xFF, BYTE(v), BYTE(v >> 8), BYTE(v >> 16));
    case fc::R8G8B8: return v | 0xFF000000u;
    case fc::R5G6B5: return Pack(0xFF, E(v >> 11 & 31, 5), E(v >> 5 & 63, 6), E(v & 31, 5));
    case fc::X1R5G5B5: return Pack(0xFF, E(v >> 10 & 31, 5), E(v >> 5 & 31, 5), E(v & 31, 5));
    case fc::A1R5G5B5: return Pack((v & 0x8000) ? 0xFF : 0, E(v >> 10 & 31, 5), E(v >> 5 & 31, 5), E(v & 31, 5));
    case fc::A4R4G4B4: return Pack(E(v >> 12 & 15, 4), E(v >> 8 & 15, 4), E(v >> 4 & 15, 4), E(v & 15, 4));
    case fc::X4R4G4B4: return Pack(0xFF, E(v >> 8 & 15, 4), E(v >> 4 & 15, 4), E(v & 15, 4));
    case fc::A8: return Pack(BYTE(v), 0, 0, 0);
    case fc::L8: return Pack(0xFF, BYTE(v), BYTE(v), BYTE(v));
    case fc::A8L8: return Pack(BYTE(v >> 8), BYTE(v), BYTE(v), BYTE(v));
    case fc::V8U8:
        // Only two channels are stored, red in the low byte and green in the high one, so the blue
        // of the source picture is lost and reads as 0xFF.
        return Pack(0xFF, Unsigned8(static_cast<signed char>(v & 0xFF)), Unsigned8(static_cast<signed char>(v >> 8)), 0xFF);
    case fc::V16U16: {
        auto u8 = [](DWORD w) { return BYTE((int(std::int16_t(WORD(w))) >> 8) + 128); };
        return Pack(0xFF, u8(v), u8(v >> 16), 0xFF);
    }
    default: return 0;
    }
}

WORD To565(DWORD p) { return WORD(Q(R(p), 5) << 11 | Q(G(p), 6) << 5 | Q(B(p), 5)); }

// A DXT1 block with transparent texels: the three-colour mode, whose fourth
// index is transparent black. The ends are the two opaque texels farthest apart.
void CompressPunchThroughBlock(const DWORD px[16], BYTE* block) {
    // Squared distance over blue, green and red; alpha is left out. The largest result, 3 * 255 *
    // 255 = 195075, stays well below the starting value of best further down.
    auto distance = [](DWORD p, DWORD q) {
        int d = 0;
        for (int s = 0; s < 24; s += 8) {
            int e = int((p >> s) & 0xFF) - int((q >> s) & 0xFF);
            d += e * e;
        }
        return d;
    };
    int first = -1, second = -1, widest = -1;
    for (int i = 0; i < 16; ++i) {
        if (A(px[i]) < 128) continue;
        // Starting at i pairs a texel with itself at distance 0, which beats -1, so a block with a
        // single opaque texel still gets both ends.
        for (int j = i; j < 16; ++j) {
            if (A(px[j]) < 128) continue;
            int d = distance(px[i], px[j]);
            if (d > widest) {
                widest = d;
                first = i;
                second = j;
            }
        }
    }
    // With no opaque texel both ends are 0, and every index below stays 3.
    WORD a = first >= 0 ? To565(px[first]) : 0, b = first >= 0 ? To565(px[second]) : 0;
    if (a > b) std::swap(a, b);   // c0 <= c1 selects the three-colour mode
    block[0] = BYTE(a);
    block[1] = BYTE(a >> 8);
    block[2] = BYTE(b);
    block[3] = BYTE(b >> 8);
    // The palette as the decoder builds it, to pick the nearest entry.
    BYTE ends[8] = {block[0], block[1], block[2], block[3], 0, 0, 0, 0};
    DWORD palette[16];
    DecodeDxt1Block(ends, palette);   // all indices 0: palette[0] is c0
    DWORD c0 = palette[0];
    // 0x55 is the index 01 four times, which fills the first row; that is enough, as only texel 0
    // is read back.
    ends[4] = 0x55;                   // all indices 1
    DecodeDxt1Block(ends, palette);
    DWORD c1 = palette[0];
    ends[4] = 0xAA;                   // all indices 2
    DecodeDxt1Block(ends, palette);
    DWORD c2 = palette[0];
    const DWORD choices[3] = {c0, c1, c2};
    DWORD bits = 0;
    for (int i = 0; i < 16; ++i) {
        // Texels below alpha 128 keep index 3, the transparent one. The others choose among the
        // first three entries only, since index 3 would make them vanish; on a tie the lower index
        // wins.
        DWORD index = 3;
        if (A(px[i]) >= 128) {
            int best = 1 << 30;
            for (DWORD k = 0; k < 3; ++k) {
                int d = distance(px[i], choices[k]);
                if (d < best) {
                    best = d;
                    index = k;
                }
            }
        }
        // Two bits per texel, texel 0 lowest, so texel 5 takes bits 10 and 11.
        bits |= index << (2 * i);
    }
    for (int k = 0; k < 4; ++k) block[4 + k] = BYTE(bits >> (8 * k));
}

}  // namespace

bool IsConvertibleFormat(DWORD format) { return BytesPerPixel(format) != 0 || fc::IsCompressed(format); }

std::size_t FormatRowBytes(DWORD format, UINT width) {
    // A partly filled block counts as a whole one: a DXT1 row 5 pixels wide has (5 + 3) / 4 = 2
    // blocks, or 16 bytes.
    if (fc::IsCompressed(format)) return std::size_t((width + 3) / 4) * (format == fc::DXT1 ? 8 : 16);
    return std::size_t(width) * BytesPerPixel(format);
}

UINT FormatRowCount(DWORD format, UINT height) { return fc::IsCompressed(format) ? (height + 3) / 4 : height; }

bool EncodePixels(const ImageBuffer& image, DWORD format, void* bits, std::size_t pitch) {
    if (!IsConvertibleFormat(format) || pitch < FormatRowBytes(format, image.width)) return false;
    BYTE* out = static_cast<BYTE*>(bits);
    if (fc::IsCompressed(format)) {
        const UINT bw = (image.width + 3) / 4, bh = (image.height + 3) / 4;
        const std::size_t blockBytes = format == fc::DXT1 ? 8 : 16;
        for (UINT by = 0; by < bh; ++by) {
            for (UINT bx = 0; bx < bw; ++bx) {
                unsigned char rgba[64];
                BYTE alpha[16];
                DWORD texels[16];
                bool transparent = false;
                // Blocks past the edge repeat the last row and column.
                for (UINT y = 0; y < 4; ++y) {
                    for (UINT x = 0; x < 4; ++x) {
                        // At width 5 the second block asks for columns 4 to 7 and gets column 4
                        // each time. An empty picture has no blocks, so width - 1 cannot wrap
                        // here.
                        DWORD p = image.at(std::min(bx * 4 + x, image.width - 1), std::min(by * 4 + y, image.height - 1));
                        unsigned char* d = rgba + (y * 4 + x) * 4;
                        d[0] = R(p); d[1] = G(p); d[2] = B(p); d[3] = A(p);
                        alpha[y * 4 + x] = A(p);
                        texels[y * 4 + x] = p;
                        // This must be the same threshold as in CompressPunchThroughBlock, which
                        // decides by it which texels turn transparent. One such texel switches the
                        // whole DXT1 block to that mode.
                        transparent = transparent || A(p) < 128;
                    }
                }
                BYTE* block = out + std::size_t(by) * pitch + bx * blockBytes;
                if (format == fc::DXT1 && transparent) {
                    CompressPunchThroughBlock(texels, block);
                } else if (format == fc::DXT1) {
                    stb_compress_dxt_block(block, rgba, 0, STB_DXT_HIGHQUAL);
                } else if (format == fc::DXT5) {
                    stb_compress_dxt_block(block, rgba, 1, STB_DXT_HIGHQUAL);
                } else {
                    // Explicit alpha, 4 bits a texel, with the even texel in the low half: alphas
                    // 255 and 0 give 0x0F. The colour block follows in the second 8 bytes.
                    for (int i = 0; i < 8; ++i)
                        block[i] = BYTE(Q(alpha[2 * i], 4) | Q(alpha[2 * i + 1], 4) << 4);
                    stb_compress_dxt_block(block + 8, rgba, 0, STB_DXT_HIGHQUAL);
                }
            }
        }
        return true;
    }
    // The buffer's own layout: whole rows at once (every loaded picture takes this way).
    if (format == fc::A8R8G8B8 || format == fc::X8R8G8B8) {
        // Zero here means nothing has to be forced, so the row can be copied as it is; otherwise
        // each pixel gets its top byte set.
        const DWORD alpha = format == fc::X8R8G8B8 ? 0xFF000000u : 0u;
        for (UINT y = 0; y < image.height; ++y) {
            const DWORD* in = image.pixels.data() + std::size_t(y) * image.width;
            BYTE* row = out + std::size_t(y) * pitch;
            if (alpha == 0) {
                std::memcpy(row, in, std::size_t(image.width) * 4);
                continue;
            }
            for (UINT x = 0; x < image.width; ++x) {
                const DWORD v = in[x] | alpha;
                std::memcpy(row + std::size_t(x) * 4, &v, 4);
            }
        }
        return true;
    }
    const UINT bpp = BytesPerPixel(format);
    for (UINT y = 0; y < image.height; ++y) {
        BYTE* row = out + std::size_t(y) * pitch;
        for (UINT x = 0; x < image.width; ++x) {
            DWORD v = EncodeOne(image.at(x, y), format);
            // Low byte first, so R8G8B8 lies in memory as blue, green, red.
            for (UINT k = 0; k < bpp; ++k) row[std::size_t(x) * bpp + k] = BYTE(v >> (8 * k));
        }
    }
    return true;
}

bool DecodePixels(const void* bits, std::size_t pitch, DWORD format, UINT width, UINT height, ImageBuffer* out) {
    // Checked before the picture is replaced, so a refused call leaves the caller's one as it was.
    if (!IsConvertibleFormat(format) || pitch < FormatRowBytes(format, width)) return false;
    *out = ImageBuffer(width, height);
    const BYTE* in = static_cast<const BYTE*>(bits);
    if (fc::IsCompressed(format)) {
        const UINT bw = (width + 3) / 4, bh = (height + 3) / 4;
        const std::size_t blockBytes = format == fc::DXT1 ? 8 : 16;
        DWORD px[16];
        for (UINT by = 0; by < bh; ++by) {
            for (UINT bx = 0; bx < bw; ++bx) {
                const BYTE* block = in + std::size_t(by) * pitch + bx * blockBytes;
                if (format == fc::DXT1) DecodeDxt1Block(block, px);
                else if (format == fc::DXT3) DecodeDxt3Block(block, px);
                else DecodeDxt5Block(block, px);
                // Blocks always decode to 16 texels; those past the right or bottom edge are
                // dropped, undoing the padding added by EncodePixels.
                for (UINT y = 0; y < 4 && by * 4 + y < height; ++y)
                    for (UINT x = 0; x < 4 && bx * 4 + x < width; ++x) out->at(bx * 4 + x, by * 4 + y) = px[y * 4 + x];
            }
        }
        return true;
    }
    const UINT bpp = BytesPerPixel(format);
    for (UINT y = 0; y < height; ++y) {
        const BYTE* row = in + std::size_t(y) * pitch;
        for (UINT x = 0; x < width; ++x) {
            DWORD v = 0;
            // Gathers the bytes in the order EncodePixels wrote them; bytes the format does not
            // have stay zero.
            for (UINT k = 0; k < bpp; ++k) v |= DWORD(row[std::size_t(x) * bpp + k]) << (8 * k);
            out->at(x, y) = DecodeOne(v, format);
        }
    }
    return true;
}
