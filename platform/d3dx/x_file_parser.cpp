/*
 * Turns a .X model, text or binary, into one triangle mesh with a list of materials. ParseXFile
 * checks the 16-byte header and hands the rest to Lexer, which gives both encodings the same kinds
 * of token, so that Parser need not know which it reads. Parser first collects frames and meshes
 * in a tree under root_; only at the end of the input does Build pick one vertex format and append
 * each mesh, moved by its frames' matrices, to the output. Errors travel as ParseError from any
 * depth up to ParseXFile, which empties the output and returns false.
 */
#include "platform/d3dx/x_file_parser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace {

// Limits both the braces open inside a skipped block and the recursion through nested frames, so
// that very deep input ends in a ParseError instead of ever deeper calls.
constexpr int kMaxDepth = 64;

// Other stands for tokens the parser has no use for. SkipBlock passes over them, which is enough
// for template bodies; where an object or a number is expected they are an error.
enum class Tok { End, Name, String, Int, Float, Guid, OBrace, CBrace, Semicolon, Comma, Other };

struct Token {
    Tok kind = Tok::End;
    std::string text;   // names and strings
    double number = 0;  // Int and Float
};

struct ParseError {
    std::string why;
};

// Being noreturn, it lets functions such as Number and NextBinary end in a Throw without a return
// value after it.
[[noreturn]] void Throw(const char* why) { throw ParseError{why}; }

// Tokens of either encoding. Numbers of binary lists come one at a time.
class Lexer {
public:
    Lexer(const char* p, std::size_t n, bool binary, unsigned floatBytes)
        : p_(p), end_(p + n), binary_(binary), floatBytes_(floatBytes) {}

    // Counts unread bytes only; tokens waiting in queued_ have already been taken from the input.
    std::size_t remaining() const { return std::size_t(end_ - p_); }
    bool binary() const { return binary_; }

    // Queued tokens come first, as they were read from the input before p_ reached its present
    // place.
    Token Next() {
        if (!queued_.empty()) {
            Token t = std::move(queued_.front());
            queued_.pop_front();
            return t;
        }
        return binary_ ? NextBinary() : NextText();
    }

    Token Peek() {
        if (queued_.empty()) {
            // A binary string queues its terminator while it is read; the string goes before it.
            Token t = binary_ ? NextBinary() : NextText();
            queued_.push_front(std::move(t));
        }
        return queued_.front();
    }

    // Numbers, skipping the separators between them.
    double Number(bool wantInt) {
        // Separators are skipped wherever they stand, so "1.0;2.0;;,3.0" reads as three numbers.
        // Those after the last number stay unread, which is why CloseObject and the object loops
        // skip them as well.
        for (;;) {
            Token t = Next();
            if (t.kind == Tok::Semicolon || t.kind == Tok::Comma) continue;
            // An integer will do for a float, as in "1;" for a coordinate, but a float is refused
            // where a count or index is due.
            if (t.kind == Tok::Int || (t.kind == Tok::Float && !wantInt)) return t.number;
            Throw("number expected");
        }
    }
    std::uint32_t Count() {
        double v = Number(true);
        // The range check precedes the cast, because converting a double outside the target's
        // range is undefined. A text count of -1 stops here.
        if (v < 0 || v > 4294967295.0) Throw("bad count");
        return std::uint32_t(v);
    }
    float Float() {
        double v = Number(false);
        return float(v);
    }

private:
    Token NextText() {
        // Whitespace and comments.
        for (;;) {
            while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\n' || *p_ == '\0')) ++p_;
            // After a comment the outer loop starts again, since more blanks or another comment
            // may follow. The newline itself is left to the blank skipping.
            if (p_ < end_ && (*p_ == '#' || (*p_ == '/' && p_ + 1 < end_ && p_[1] == '/'))) {
                while (p_ < end_ && *p_ != '\n') ++p_;
                continue;
            }
            break;
        }
        Token t;
        // At the end of input t is still the default End token, and further calls return End
        // again.
        if (p_ >= end_) return t;
        char c = *p_;
        if (c == '{') { ++p_; t.kind = Tok::OBrace; return t; }
        if (c == '}') { ++p_; t.kind = Tok::CBrace; return t; }
        if (c == ';') { ++p_; t.kind = Tok::Semicolon; return t; }
        if (c == ',') { ++p_; t.kind = Tok::Comma; return t; }
        if (c == '"') {
            // Text strings escape backslashes and quotes with a backslash.
            ++p_;
            t.kind = Tok::String;
            while (p_ < end_ && *p_ != '"') {
                if (*p_ == '\\' && p_ + 1 < end_ && (p_[1] == '\\' || p_[1] == '"')) ++p_;
                t.text.push_back(*p_++);
            }
            if (p_ >= end_) Throw("unterminated string");
            ++p_;
            return t;
        }
        // The digits of a GUID are dropped: objects are told apart by their template names alone.
        if (c == '<') {
            while (p_ < end_ && *p_ != '>') ++p_;
            if (p_ >= end_) Throw("unterminated GUID");
            ++p_;
            t.kind = Tok::Guid;
            return t;
        }
        auto digitAt = [&](const char* q) { return q < end_ && *q >= '0' && *q <= '9'; };
        // A sign or a point begins a number only if digits follow, as in -1, .5 or -.5. A lone one
        // becomes Other further down.
        const bool number = digitAt(p_) || (c == '.' && digitAt(p_ + 1)) ||
                            ((c == '-' || c == '+') && (digitAt(p_ + 1) || (p_ + 1 < end_ && p_[1] == '.' && digitAt(p_ + 2))));
        if (number) {
            const char* s = p_;
            bool isFloat = false;
            if (*p_ == '-' || *p_ == '+') ++p_;
            // A sign inside a number is taken only right after the exponent letter: 1e-3 is one
            // token, while 1-2 ends at the minus and gives 1 and then -2.
            while (p_ < end_ && ((*p_ >= '0' && *p_ <= '9') || *p_ == '.' || *p_ == 'e' || *p_ == 'E' ||
                                 ((*p_ == '-' || *p_ == '+') && (p_[-1] == 'e' || p_[-1] == 'E')))) {
                // A point or an exponent makes the token a Float even if its value is whole, so
                // 3.0 and 1e3 are refused as counts.
                if (*p_ == '.' || *p_ == 'e' || *p_ == 'E') isFloat = true;
                ++p_;
            }
            std::string text(s, p_);
            char* stop = nullptr;
            t.number = std::strtod(text.c_str(), &stop);
            // The scan above is loose, so strtod has to consume the whole text: 1.2.3 stops after
            // 1.2 and is refused. A value too large for a double, such as 1e999, comes back
            // infinite and is refused too.
            if (stop != text.c_str() + text.size() || text.empty() || !std::isfinite(t.number)) Throw("bad number");
            t.kind = isFloat ? Tok::Float : Tok::Int;
            return t;
        }
        // Bytes from 0x80 up count as letters, which keeps names in non-ASCII encodings whole.
        // Digits, hyphens and points are allowed after the first character only.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (unsigned char)c >= 0x80) {
            const char* s = p_;
            while (p_ < end_ && ((*p_ >= 'A' && *p_ <= 'Z') || (*p_ >= 'a' && *p_ <= 'z') || (*p_ >= '0' && *p_ <= '9') ||
                                 *p_ == '_' || *p_ == '-' || *p_ == '.' || (unsigned char)*p_ >= 0x80))
                ++p_;
            t.kind = Tok::Name;
            t.text.assign(s, p_);
            return t;
        }
        ++p_;
        t.kind = Tok::Other;   // brackets, parentheses and the like in templates
        return t;
    }

    std::uint32_t Dword() {
        if (end_ - p_ < 4) Throw("cut short");
        std::uint32_t v;
        // Copied rather than read through a cast pointer: a name of odd length leaves the tokens
        // after it unaligned.
        std::memcpy(&v, p_, 4);
        p_ += 4;
        return v;
    }
    std::uint16_t Word() {
        if (end_ - p_ < 2) Throw("cut short");
        std::uint16_t v;
        std::memcpy(&v, p_, 2);
        p_ += 2;
        return v;
    }

    Token NextBinary() {
        Token t;
        // Inside a list the elements have no token codes of their own, so this must come before a
        // code is read. Otherwise the bytes of a number would be taken for a code.
        if (listLeft_ > 0) {
            --listLeft_;
            if (listFloats_) {
                t.kind = Tok::Float;
                // The header's float size applies to list elements; 32-bit values are widened, so
                // Token holds either kind as a double.
                if (floatBytes_ == 8) {
                    if (end_ - p_ < 8) Throw("cut short");
                    double d;
                    std::memcpy(&d, p_, 8);
                    p_ += 8;
                    t.number = d;
                } else {
                    std::uint32_t u = Dword();
                    float f;
                    std::memcpy(&f, &u, 4);
                    t.number = f;
                }
                if (!std::isfinite(t.number)) Throw("bad number");
            } else {
                t.kind = Tok::Int;
                t.number = Dword();
            }
            return t;
        }
        if (p_ >= end_) return t;
        std::uint16_t code = Word();
        switch (code) {
        case 1:   // name
        case 2: {  // string, then its terminator
            std::uint32_t len = Dword();
            // The length is compared with what is left before the text is copied, so a false
            // length neither reads past the end nor allocates for it.
            if (len > std::size_t(end_ - p_)) Throw("cut short");
            t.kind = code == 1 ? Tok::Name : Tok::String;
            t.text.assign(p_, len);
            p_ += len;
            // The terminator belongs to the string's record, but a call returns one token. It is
            // therefore queued and comes out next, just as a text file would give the string and
            // then its semicolon.
            if (code == 2) {
                std::uint16_t term = Word();
                Token sep;
                sep.kind = term == 20 ? Tok::Semicolon : term == 19 ? Tok::Comma : Tok::Other;
                queued_.push_back(sep);
            }
            return t;
        }
        case 3:
            t.kind = Tok::Int;
            t.number = Dword();
            return t;
        case 5:
            if (end_ - p_ < 16) Throw("cut short");
            p_ += 16;
            t.kind = Tok::Guid;
            return t;
        case 6:
        case 7: {
            std::uint32_t count = Dword();
            std::size_t each = code == 6 ? 4 : floatBytes_;
            // Dividing what is left avoids a product that could wrap where size_t has 32 bits:
            // 0x40000001 elements of 4 bytes would seem to need only 4.
            if (count > std::size_t(end_ - p_) / each) Throw("list cut short");
            // Only the list's state is set here; the call below then returns the first element,
            // and later calls count listLeft_ down.
            listLeft_ = count;
            listFloats_ = code == 7;
            return NextBinary();
        }
        case 10: t.kind = Tok::OBrace; return t;
        case 11: t.kind = Tok::CBrace; return t;
        case 19: t.kind = Tok::Comma; return t;
        case 20: t.kind = Tok::Semicolon; return t;
        case 31: t.kind = Tok::Name; t.text = "template"; return t;
        default:
            // These codes are followed by no data of their own, so the two bytes already read are
            // the whole token.
            if ((code >= 12 && code <= 18) || (code >= 40 && code <= 53)) {
                t.kind = Tok::Other;
                return t;
            }
            Throw("unknown binary token");
        }
    }

    const char* p_;
    const char* end_;
    bool binary_;
    unsigned floatBytes_;
    std::uint32_t listLeft_ = 0;
    bool listFloats_ = false;
    std::deque<Token> queued_;
};

// A mesh as the file gives it. Corner k of face f has its position index in faces[f][k] and its
// normal index in normalFaces[f][k]; the two lists are indexed separately, and Append merges them
// into single vertices. Texture coordinates go by position.
struct RawMesh {
    std::vector<D3DXVECTOR3> positions;
    std::vector<std::vector<std::uint32_t>> faces;
    std::vector<D3DXVECTOR3> normals;
    std::vector<std::vector<std::uint32_t>> normalFaces;
    std::vector<std::pair<float, float>> uv;
    std::vector<std::uint32_t> faceMaterials;   // one per face, or empty
    std::vector<XMaterial> materials;
};

// The matrix starts as identity, so a frame without a transform, like the root, leaves its
// contents where they are.
struct Frame {
    D3DXMATRIX local;
    std::vector<RawMesh> meshes;
    std::vector<std::unique_ptr<Frame>> children;
    Frame() { D3DXMatrixIdentity(&local); }
};

// The parsing methods fill only root_ and globals_; the output is written from Build on. Each
// Parse method is called with the template name already read and returns once the closing brace
// has been consumed.
class Parser {
public:
    Parser(Lexer& lex, XMeshData* out) : lex_(lex), out_(out) {}

    void File() {
        for (;;) {
            Token t = lex_.Next();
            if (t.kind == Tok::End) break;
            if (t.kind != Tok::Name) {
                // A block without a template name has nothing to build from and is skipped up to
                // its closing brace.
                if (t.kind == Tok::OBrace) { SkipBlock(1); continue; }
                if (t.kind == Tok::Semicolon || t.kind == Tok::Comma) continue;
                Throw("object expected");
            }
            // Template declarations only describe layouts, and the layouts used here are built
            // into the methods below, so the body is skipped.
            if (t.text == "template") {
                Token name = lex_.Next();
                (void)name;
                Expect(Tok::OBrace);
                SkipBlock(1);
            } else if (t.text == "Frame") {
                root_.children.push_back(std::make_unique<Frame>());
                ParseFrame(*root_.children.back(), 1);
            } else if (t.text == "Mesh") {
                root_.meshes.emplace_back();
                ParseMesh(root_.meshes.back(), 1);
            } else if (t.text == "Material") {
                XMaterial m;
                std::string name = ParseMaterial(m, 1);
                // Stored by name for the references in material lists. They are looked up while
                // parsing, so a material has to come before the meshes that refer to it; a later
                // one of the same name replaces it.
                globals_[name] = m;
            } else {
                SkipObject(1);
            }
        }
        Build();
    }

private:
    void Expect(Tok kind) {
        if (lex_.Next().kind != kind) Throw("unexpected token");
    }

    // After the template name: an optional object name, '{' and an optional GUID.
    std::string Open() {
        std::string name;
        Token t = lex_.Next();
        if (t.kind == Tok::Name) {
            name = t.text;
            t = lex_.Next();
        }
        if (t.kind != Tok::OBrace) Throw("'{' expected");
        // Peeked at, not read: without a GUID this token is already the first of the object's
        // data. In a binary list it is the first number, which then waits in the queue.
        if (lex_.Peek().kind == Tok::Guid) lex_.Next();
        return name;
    }

    // Skips to the '}' that closes `open` braces already read.
    void SkipBlock(int open) {
        while (open > 0) {
            // Going through the lexer keeps braces inside strings and comments from being counted.
            Token t = lex_.Next();
            if (t.kind == Tok::End) Throw("unexpected end");
            if (t.kind == Tok::OBrace) {
                if (++open > kMaxDepth) Throw("nested too deeply");
            } else if (t.kind == Tok::CBrace) {
                --open;
            }
        }
    }

    void SkipObject(int depth) {
        if (depth > kMaxDepth) Throw("nested too deeply");
        Open();
        SkipBlock(1);
    }

    // Counts are checked against what is left: each element takes some bytes.
    void CheckCount(std::uint64_t count, std::uint64_t minBytesEach) {
        // Keeps a false count from causing a huge allocation. A text mesh claiming 1000000
        // vertices with 200 bytes left needs 3000000 by this measure against 216 allowed, and
        // fails before the resize. The 64-bit product cannot wrap for the 32-bit counts and small
        // sizes passed in.
        if (count * minBytesEach > lex_.remaining() + 16) Throw("count larger than the data");
    }

    void ParseFrame(Frame& frame, int depth) {
        if (depth > kMaxDepth) Throw("frames nested too deeply");
        Open();
        for (;;) {
            Token t = lex_.Next();
            if (t.kind == Tok::CBrace) return;
            if (t.kind == Tok::End) Throw("frame cut short");
            if (t.kind == Tok::OBrace) { SkipBlock(1); continue; }   // a reference
            if (t.kind != Tok::Name) Throw("object expected in frame");
            if (t.text == "FrameTransformMatrix") {
                Open();
                // The file lists the matrix row by row, so values 12 to 14 land in m[3][0..2], the
                // translation for D3DX's row vectors.
                for (int i = 0; i < 16; ++i) frame.local.m[i / 4][i % 4] = lex_.Float();
                CloseObject();
            } else if (t.text == "Frame") {
                frame.children.push_back(std::make_unique<Frame>());
                // Children are held by pointer, so this reference stays good while the nested call
                // adds further frames.
                ParseFrame(*frame.children.back(), depth + 1);
            } else if (t.text == "Mesh") {
                frame.meshes.emplace_back();
                ParseMesh(frame.meshes.back(), depth + 1);
            } else {
                SkipObject(depth + 1);
            }
        }
    }

    // Separators and then the closing brace.
    void CloseObject() {
        for (;;) {
            Token t = lex_.Next();
            if (t.kind == Tok::Semicolon || t.kind == Tok::Comma) continue;
            if (t.kind == Tok::CBrace) return;
            Throw("'}' expected");
        }
    }

    void ReadFaces(std::vector<std::vector<std::uint32_t>>& faces, std::uint32_t limit) {
        std::uint32_t n = lex_.Count();
        CheckCount(n, 2);
        faces.resize(n);
        for (auto& f : faces) {
            std::uint32_t k = lex_.Count();
            CheckCount(k, 1);
            f.resize(k);
            for (auto& i : f) {
                i = lex_.Count();
                // Checked here once, so that Append can index positions and normals without
                // further tests. The limit is the number of vertices for faces and the number of
                // normals for normal faces.
                if (i >= limit) Throw("index out of range");
            }
        }
    }

    void ParseMesh(RawMesh& mesh, int depth) {
        if (depth > kMaxDepth) Throw("nested too deeply");
        Open();
        std::uint32_t n = lex_.Count();
        if (n > kMaxXVertices) Throw("too many vertices");
        CheckCount(n, 3);
        mesh.positions.resize(n);
        for (auto& p : mesh.positions) {
            p.x = lex_.Float();
            p.y = lex_.Float();
            p.z = lex_.Float();
        }
        ReadFaces(mesh.faces, n);
        if (mesh.faces.size() > kMaxXFaces) Throw("too many faces");
        for (;;) {
            Token t = lex_.Next();
            if (t.kind == Tok::CBrace) return;
            if (t.kind == Tok::Semicolon || t.kind == Tok::Comma) continue;
            if (t.kind == Tok::End) Throw("mesh cut short");
            if (t.kind == Tok::OBrace) { SkipBlock(1); continue; }
            if (t.kind != Tok::Name) Throw("object expected in mesh");
            if (t.text == "MeshNormals") {
                Open();
                std::uint32_t k = lex_.Count();
                if (k > kMaxXVertices) Throw("too many normals");
                CheckCount(k, 3);
                mesh.normals.resize(k);
                for (auto& v : mesh.normals) {
                    v.x = lex_.Float();
                    v.y = lex_.Float();
                    v.z = lex_.Float();
                }
                ReadFaces(mesh.normalFaces, k);
                CloseObject();
            } else if (t.text == "MeshTextureCoords") {
                Open();
                std::uint32_t k = lex_.Count();
                // One pair per vertex, because Append looks coordinates up by position index, also
                // for repeated vertices. The equality also bounds the resize, as n has been
                // checked already.
                if (k != n) Throw("texture coordinates do not match the vertices");
                mesh.uv.resize(k);
                for (auto& uv : mesh.uv) {
                    uv.first = lex_.Float();
                    uv.second = lex_.Float();
                }
                CloseObject();
            } else if (t.text == "MeshMaterialList") {
                ParseMaterialList(mesh, depth + 1);
            } else {
                SkipObject(depth + 1);
            }
        }
    }

    void ParseMaterialList(RawMesh& mesh, int depth) {
        Open();
        std::uint32_t count = lex_.Count();
        std::uint32_t indices = lex_.Count();
        CheckCount(indices, 1);
        mesh.faceMaterials.resize(indices);
        for (auto& i : mesh.faceMaterials) {
            i = lex_.Count();
            // With the check at the end that count equals the materials found, this makes each
            // index valid in mesh.materials.
            if (i >= count) Throw("material index out of range");
        }
        for (;;) {
            Token t = lex_.Next();
            if (t.kind == Tok::CBrace) break;
            if (t.kind == Tok::Semicolon || t.kind == Tok::Comma) continue;
            if (t.kind == Tok::OBrace) {
                // A reference to a material defined at the top.
                Token name = lex_.Next();
                if (name.kind != Tok::Name) Throw("material reference expected");
                Expect(Tok::CBrace);
                auto it = globals_.find(name.text);
                if (it == globals_.end()) Throw("unknown material");
                // A copy is taken, so meshes that refer to the same material each add their own
                // entry to the output.
                mesh.materials.push_back(it->second);
            } else if (t.kind == Tok::Name && t.text == "Material") {
                XMaterial m;
                ParseMaterial(m, depth + 1);
                mesh.materials.push_back(std::move(m));
            } else if (t.kind == Tok::Name) {
                SkipObject(depth + 1);
            } else {
                Throw("material expected");
            }
        }
        if (mesh.materials.size() != count) Throw("material list does not match its count");
    }

    std::string ParseMaterial(XMaterial& m, int depth) {
        if (depth > kMaxDepth) Throw("nested too deeply");
        std::string name = Open();
        // Elements of a braced list are evaluated from left to right, so the four reads follow the
        // file's order; function arguments would give no such guarantee. Specular and emissive
        // have three numbers in the file and get an alpha of 1.
        m.material.Diffuse = {lex_.Float(), lex_.Float(), lex_.Float(), lex_.Float()};
        m.material.Power = lex_.Float();
        m.material.Specular = {lex_.Float(), lex_.Float(), lex_.Float(), 1.0f};
        m.material.Emissive = {lex_.Float(), lex_.Float(), lex_.Float(), 1.0f};
        for (;;) {
            Token t = lex_.Next();
            if (t.kind == Tok::CBrace) break;
            if (t.kind == Tok::Semicolon || t.kind == Tok::Comma) continue;
            if (t.kind != Tok::Name) Throw("object expected in material");
            if (t.text == "TextureFilename" || t.text == "TextureFileName") {
                Open();
                Token s = lex_.Next();
                if (s.kind != Tok::String) Throw("texture file name expected");
                m.textureFile = s.text;
                CloseObject();
            } else {
                SkipObject(depth + 1);
            }
        }
        return name;
    }

    void Build() {
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        // What the file holds decides the vertex format of the one mesh.
        Scan(root_);
        MeshGeometry& g = out_->geometry;
        g.fvf = D3DFVF_XYZ | (anyNormals_ ? D3DFVF_NORMAL : 0) | (anyUv_ ? D3DFVF_TEX1 : 0);
        g.stride = D3DXGetFVFVertexSize(g.fvf);
        Place(root_, identity, 0);
        if (g.faceCount() == 0) Throw(".X data without triangles");
    }

    void Scan(const Frame& f) {
        for (const RawMesh& m : f.meshes) {
            anyNormals_ = anyNormals_ || !m.normals.empty();
            anyUv_ = anyUv_ || !m.uv.empty();
        }
        for (const auto& c : f.children) Scan(*c);
    }

    void Place(const Frame& f, const D3DXMATRIX& parent, int depth) {
        // With row vectors the left matrix acts first: a point goes through its own frame, then
        // its parent's, up to the root.
        D3DXMATRIX world = f.local * parent;
        for (const RawMesh& m : f.meshes) Append(m, world);
        for (const auto& c : f.children) Place(*c, world, depth + 1);
    }

    // Adds one mesh in two passes: the first over the face corners settles which vertices exist,
    // the second writes them, and then the faces are cut into triangles. Indices and material
    // numbers are shifted by what earlier meshes have already added.
    void Append(const RawMesh& m, const D3DXMATRIX& world) {
        MeshGeometry& g = out_->geometry;
        // If the mesh does not have one normal face per face, its normals are left out as a whole
        // rather than matched to the wrong faces.
        const bool normals = !m.normals.empty() && m.normalFaces.size() == m.faces.size();
        const std::size_t base = g.vertexCount();
        const DWORD materialBase = DWORD(out_->materials.size());
        // The file's vertices; a vertex met again with another normal is repeated at the end.
        std::vector<std::uint32_t> normalOf(m.positions.size(), 0xFFFFFFFF);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> extra;   // position, normal
        std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> extraIndex;
        std::vector<std::vector<std::uint32_t>> corners(m.faces.size());
        for (std::size_t f = 0; f < m.faces.size(); ++f) {
            const auto& face = m.faces[f];
            if (normals && m.normalFaces[f].size() != face.size()) Throw("normal faces do not match the faces");
            corners[f].resize(face.size());
            for (std::size_t k = 0; k < face.size(); ++k) {
                std::uint32_t p = face[k], v = p;
                if (normals) {
                    std::uint32_t n = m.normalFaces[f][k];
                    // The first normal met at a position stays with the original vertex; each
                    // other one makes a repeat that later corners share. With 8 positions, if
                    // position 5 meets normal 2 and then normal 7, the second corner gets new
                    // vertex 8, and further corners of 5 with 7 use 8 again. A cube with six face
                    // normals ends with 8 + 16 = 24 vertices.
                    if (normalOf[p] == 0xFFFFFFFF || normalOf[p] == n) {
                        normalOf[p] = n;
                    } else {
                        auto [it, added] = extraIndex.emplace(std::make_pair(p, n), std::uint32_t(0));
                        if (added) {
                            it->second = std::uint32_t(m.positions.size() + extra.size());
                            extra.push_back({p, n});
                        }
                        v = it->second;
                    }
                }
                corners[f][k] = v;
            }
        }
        const std::size_t count = m.positions.size() + extra.size();
        // The limit is applied again to the sum, since repeats and several meshes can exceed it
        // where each mesh alone did not.
        if (base + count > kMaxXVertices) Throw("too many vertices");
        const int normalAt = (g.fvf & D3DFVF_NORMAL) ? 12 : -1;
        // Offsets follow the order the vertex format fixes: position, normal, texture coordinates.
        // Without normals the coordinates move up to byte 12.
        const int uvAt = (g.fvf & D3DFVF_TEX1) ? (normalAt >= 0 ? 24 : 12) : -1;
        // New bytes are zero, which is what a vertex keeps for a normal or coordinates that its
        // own mesh lacks but the shared format includes.
        g.vertices.resize((base + count) * g.stride, 0);
        for (std::size_t v = 0; v < count; ++v) {
            const std::uint32_t p = v < m.positions.size() ? std::uint32_t(v) : extra[v - m.positions.size()].first;
            const std::uint32_t n = v < m.positions.size() ? normalOf[v] : extra[v - m.positions.size()].second;
            BYTE* dst = g.vertices.data() + (base + v) * g.stride;
            D3DXVECTOR3 pos;
            D3DXVec3TransformCoord(&pos, &m.positions[p], &world);
            std::memcpy(dst, &pos.x, 12);
            // A position that no face uses still has 0xFFFFFFFF here, which must not be used as an
            // index into the normals.
            if (normalAt >= 0 && normals && n != 0xFFFFFFFF) {
                D3DXVECTOR3 nn;
                // Uses only the upper 3x3 part of the matrix, as a direction must not take up the
                // frame's translation.
                D3DXVec3TransformNormal(&nn, &m.normals[n], &world);
                std::memcpy(dst + normalAt, &nn.x, 12);
            }
            if (uvAt >= 0 && !m.uv.empty()) {
                float uv[2] = {m.uv[p].first, m.uv[p].second};
                std::memcpy(dst + uvAt, uv, 8);
            }
        }
        for (std::size_t f = 0; f < m.faces.size(); ++f) {
            const auto& c = corners[f];
            DWORD attribute = 0;
            // Lists shorter than the faces (often a single entry) repeat their last index.
            if (!m.faceMaterials.empty())
                attribute = materialBase + m.faceMaterials[std::min(f, m.faceMaterials.size() - 1)];
            // Cuts a polygon into a fan around its first corner: 0 1 2 3 gives 0 1 2 and 0 2 3, in
            // the same winding. A face of fewer than three corners gives nothing. The limit is
            // tested per triangle, as a polygon counted once in ParseMesh may become many.
            for (std::size_t k = 2; k < c.size(); ++k) {
                if (g.faceCount() >= kMaxXFaces) Throw("too many faces");
                g.indices.push_back(DWORD(base + c[0]));
                g.indices.push_back(DWORD(base + c[k - 1]));
                g.indices.push_back(DWORD(base + c[k]));
                g.attributes.push_back(attribute);
            }
        }
        // Added after the faces in the order of the mesh's own list, so that materialBase plus an
        // index finds its material.
        for (const XMaterial& mat : m.materials) out_->materials.push_back(mat);
    }

    Lexer& lex_;
    XMeshData* out_;
    Frame root_;
    std::map<std::string, XMaterial> globals_;
    bool anyNormals_ = false;
    bool anyUv_ = false;
};

}  // namespace

// The header's bytes 8 to 11 choose the encoding and bytes 12 to 15 the float size, which matters
// only to binary lists. On failure *out is left empty, never half filled, and the reason goes to
// error unless that is null.
bool ParseXFile(const char* data, std::size_t size, XMeshData* out, std::string* error) {
    *out = XMeshData{};
    if (size < 16) {
        if (error) *error = ".X data cut short";
        return false;
    }
    const bool binary = std::memcmp(data + 8, "bin ", 4) == 0;
    const unsigned floatBytes = std::memcmp(data + 12, "0064", 4) == 0 ? 8 : 4;
    if (std::memcmp(data + 12, "0064", 4) != 0 && std::memcmp(data + 12, "0032", 4) != 0) {
        if (error) *error = "unknown .X float size";
        return false;
    }
    Lexer lex(data + 16, size - 16, binary, floatBytes);
    try {
        Parser parser(lex, out);
        parser.File();
    } catch (const ParseError& e) {
        *out = XMeshData{};
        if (error) *error = e.why;
        return false;
    } catch (const std::bad_alloc&) {
        *out = XMeshData{};
        if (error) *error = "out of memory";
        return false;
    }
    return true;
}
