/*
 * Loads a .X mesh from memory by reducing four encodings to two. The header is checked first;
 * compressed data is then unpacked behind a header rewritten as plain text or binary, and the
 * parser sees only uncompressed input. Each failing step returns false through Fail or passes on
 * the false of the step it called.
 */
#include "platform/d3dx/mesh_x.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "platform/d3dx/x_file_parser.h"

namespace {

// Returns false so that a caller can record the reason and fail in one statement; error may be
// null.
bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

enum class XEncoding { Text, Binary, TextZip, BinaryZip };

// "xof 0303txt 0032": encoding in bytes 8..11, float size in 12..15.
bool CheckHeader(const BYTE* p, std::size_t n, XEncoding* encoding, std::string* error) {
    if (n < 16 || std::memcmp(p, "xof ", 4) != 0) return Fail(error, "not .X data");
    const char* kind = reinterpret_cast<const char*>(p + 8);
    if (std::memcmp(kind, "txt ", 4) == 0) *encoding = XEncoding::Text;
    else if (std::memcmp(kind, "bin ", 4) == 0) *encoding = XEncoding::Binary;
    else if (std::memcmp(kind, "tzip", 4) == 0) *encoding = XEncoding::TextZip;
    else if (std::memcmp(kind, "bzip", 4) == 0) *encoding = XEncoding::BinaryZip;
    else return Fail(error, "unknown .X encoding");
    return true;
}

// MSZIP: after the header a DWORD of the total size, then blocks of WORD
// uncompressed size, WORD compressed size + 2, "CK" and raw deflate data,
// each block using up to 32 KiB of the output before it as its dictionary.
// The output is bounded by kMaxXUncompressed.
bool InflateMsZip(const BYTE* p, std::size_t n, XEncoding encoding, std::vector<char>* out, std::string* error) {
    const char* header = encoding == XEncoding::TextZip ? "txt " : "bin ";
    // Relies on CheckHeader having ensured 16 bytes.
    out->assign(p, p + 16);
    std::memcpy(out->data() + 8, header, 4);
    if (encoding == XEncoding::TextZip) out->push_back('\n');   // the text reader skips the header line
    const std::size_t start = out->size();
    if (n < 20) return Fail(error, "compressed .X data cut short");
    // Skips the 16-byte header and the stored total size, which is not consulted; the limit below
    // counts the blocks' own sizes.
    std::size_t pos = 20;
    z_stream z{};
    // Negative window bits select raw deflate, without a zlib header or checksum.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return Fail(error, "inflate failed");
    struct End {
        z_stream* z;
        ~End() { inflateEnd(z); }
    } end{&z};
    while (pos < n) {
        if (n - pos < 6) return Fail(error, "compressed .X block cut short");
        // Low byte first: bytes 00 80 give 0x8000, or 32768.
        std::size_t rawSize = std::size_t(p[pos] | p[pos + 1] << 8);
        std::size_t packed = std::size_t(p[pos + 2] | p[pos + 3] << 8);
        if (packed < 2 || p[pos + 4] != 'C' || p[pos + 5] != 'K') return Fail(error, "bad MSZIP block");
        // The stored size includes the two signature bytes, hence the minimum of 2 tested above.
        packed -= 2;
        pos += 6;
        if (packed > n - pos) return Fail(error, "compressed .X block cut short");
        // Tested before the resize, so an oversized block is refused before memory is taken for
        // it.
        if (out->size() - start + rawSize > kMaxXUncompressed) return Fail(error, "compressed .X data too large");
        const std::size_t at = out->size();
        out->resize(at + rawSize);
        // Each block is its own deflate stream. The reset also drops the window, so the dictionary
        // has to be set after it, and from pointers taken after the resize, which may move the
        // buffer.
        inflateReset(&z);
        // The history window: up to 32 KiB of what came before.
        const std::size_t history = std::min<std::size_t>(at - start, 32768);
        if (history)
            inflateSetDictionary(&z, reinterpret_cast<const Bytef*>(out->data() + at - history), uInt(history));
        z.next_in = const_cast<Bytef*>(p + pos);
        z.avail_in = uInt(packed);
        z.next_out = reinterpret_cast<Bytef*>(out->data() + at);
        z.avail_out = uInt(rawSize);
        int rc = inflate(&z, Z_FINISH);
        // Accepts a finished stream, or one that has filled the declared size without reaching its
        // end marker.
        if (rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && z.avail_out == 0) && !(rc == Z_OK && z.avail_out == 0))
            return Fail(error, "MSZIP data does not inflate");
        // Trims a block that ended early: 100 declared with 20 left unused keeps 80, so the next
        // block follows without a gap.
        out->resize(at + (rawSize - z.avail_out));
        pos += packed;
    }
    return true;
}

}  // namespace

bool LoadXMesh(const void* data, std::size_t size, XMeshData* out, std::string* error) {
    *out = XMeshData{};
    if (!data) return Fail(error, "no .X data");
    XEncoding encoding;
    const BYTE* bytes = static_cast<const BYTE*>(data);
    if (!CheckHeader(bytes, size, &encoding, error)) return false;
    // Declared outside the branch because data points into it until the parser returns.
    std::vector<char> inflated;
    if (encoding == XEncoding::TextZip || encoding == XEncoding::BinaryZip) {
        if (!InflateMsZip(bytes, size, encoding, &inflated, error)) return false;
        data = inflated.data();
        size = inflated.size();
    }
    return ParseXFile(static_cast<const char*>(data), size, out, error);
}
