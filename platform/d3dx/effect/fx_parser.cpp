/*
 * Parses an effect into parameters, functions and techniques, and produces the HLSL that is left
 * for glslang once the effect-only syntax is gone. The parser walks the tokens once from top to
 * bottom and does not change the source while doing so: it records edits by byte offset, and notes
 * calls and undecided samplers. Later passes over those notes decide sampler dimensions and refuse
 * unknown calls, and the last step applies all edits together. Cut text turns into spaces with its
 * newlines kept, so lines keep their numbers.
 */
#include "platform/d3dx/effect/fx_parser.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string_view>

namespace orv::fx {

// A range test, so it depends on the texture enumerators staying next to each other, from Texture
// to TextureCube. The sampler test below depends on its own range in the same way.
bool IsTextureType(ParamType t) { return t >= ParamType::Texture && t <= ParamType::TextureCube; }
bool IsSamplerType(ParamType t) { return t >= ParamType::Sampler && t <= ParamType::SamplerCube; }

// Counts the components of one element and leaves the array size out. A float3x4 has 3 * 4 = 12; a
// struct adds up its members, and a texture, sampler, string or shader counts as 1.
unsigned Parameter::ComponentsPerElement() const {
    if (cls == ParamClass::Struct) {
        unsigned n = 0;
        for (const Parameter& m : members) n += m.ComponentCount();
        return n;
    }
    if (cls == ParamClass::Object) return 1;
    return rows * columns;
}

namespace {

// Shared by bracket groups, initializers, compile arguments and function bodies. The first two are
// parsed by recursion, so the bound also limits how much call stack an effect can use.
constexpr int kMaxNesting = 64;
// Bounds on what a declaration may describe: struct trees are copied into every
// variable of their type, and parameters get storage for every component.
constexpr std::size_t kMaxStructNodes = 4096;
constexpr std::size_t kMaxComponents = 1u << 16;  // far above the 256 registers of vs_3_0

// Counts members at every level. A struct with one float and one nested struct of three floats has
// 2 + 3 = 5 nodes.
std::size_t NodeCount(const std::vector<Parameter>& members) {
    std::size_t n = members.size();
    for (const Parameter& m : members) n += NodeCount(m.members);
    return n;
}

// DX9 intrinsics glslang's HLSL front end handles. Anything else that is called
// like a function must be a function, struct or macro of the effect: glslang
// crashes on some unknown names (noise), so they never reach it.
const std::set<std::string_view>& Intrinsics() {
    static const std::set<std::string_view> s = {
        "abs", "acos", "all", "any", "asfloat", "asin", "asint", "asuint", "atan", "atan2", "ceil", "clamp",
        "clip", "cos", "cosh", "cross", "D3DCOLORtoUBYTE4", "ddx", "ddy", "degrees", "determinant",
        "distance", "dot", "exp", "exp2", "faceforward", "floor", "fmod", "frac", "frexp", "fwidth",
        "isfinite", "isinf", "isnan", "ldexp", "length", "lerp", "lit", "log", "log10", "log2", "mad", "max",
        "min", "modf", "mul", "normalize", "pow", "radians", "rcp", "reflect", "refract", "round", "rsqrt",
        "saturate", "sign", "sin", "sincos", "sinh", "smoothstep", "sqrt", "step", "tan", "tanh", "transpose",
        "trunc", "tex1D", "tex1Dbias", "tex1Dgrad", "tex1Dlod", "tex1Dproj", "tex2D", "tex2Dbias",
        "tex2Dgrad", "tex2Dlod", "tex2Dproj", "tex3D", "tex3Dbias", "tex3Dgrad", "tex3Dlod", "tex3Dproj",
        "texCUBE", "texCUBEbias", "texCUBEgrad", "texCUBElod", "texCUBEproj",
        // statements and operators that take parentheses
        "if", "for", "while", "switch", "return", "do", "else", "case",
        // D3D10-style resource methods that glslang supports
    };
    return s;
}

// The names accepted after a dot. They are kept apart from Intrinsics, so a free call such as
// Load(...) still has to be defined by the effect.
const std::set<std::string_view>& Methods() {
    static const std::set<std::string_view> s = {"Sample", "SampleLevel", "SampleGrad", "SampleBias",
                                                 "SampleCmp", "SampleCmpLevelZero", "Load", "GetDimensions"};
    return s;
}

// ok is false for a type the parser does not model. When Type() returns such a result, structName
// holds the word from the source and not the name of a known struct.
struct TypeInfo {
    bool ok = false;
    ParamClass cls = ParamClass::Scalar;
    ParamType type = ParamType::Float;
    unsigned rows = 1, columns = 1;
    std::string structName;
    bool blankDecl = false;  // effect-only types: the declaration is cut from the HLSL
};

// Folds the HLSL scalar names into three storage types: uint and dword count as Int, half and
// double as Float. For any other word t is left unset, so callers must look at the result before
// they use it.
bool ScalarType(std::string_view s, ParamType& t) {
    if (s == "bool") t = ParamType::Bool;
    else if (s == "int" || s == "uint" || s == "dword" || s == "DWORD") t = ParamType::Int;
    else if (s == "float" || s == "half" || s == "double" || s == "min16float" || s == "FLOAT") t = ParamType::Float;
    else return false;
    return true;
}

// Splits a name into a scalar base and a size: float is a scalar, float3 a vector with 1 row and 3
// columns, float4x3 a matrix with 4 rows and 3 columns. Sizes run from 1 to 4. A word that only
// begins like a type, such as floats, matches no size and comes back with ok false, so it can
// still be a struct name.
TypeInfo NumericType(std::string_view s) {
    TypeInfo ti;
    for (std::string_view base : {"bool", "int", "uint", "dword", "half", "float", "double", "min16float"}) {
        if (s.substr(0, base.size()) != base) continue;
        std::string_view rest = s.substr(base.size());
        ParamType t;
        // The result can be ignored because every base in the loop is a word ScalarType knows.
        ScalarType(base, t);
        if (rest.empty()) {
            ti = {true, ParamClass::Scalar, t, 1, 1, {}, false};
            return ti;
        }
        if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '4') {
            ti = {true, ParamClass::Vector, t, 1, unsigned(rest[0] - '0'), {}, false};
            return ti;
        }
        if (rest.size() == 3 && rest[1] == 'x' && rest[0] >= '1' && rest[0] <= '4' && rest[2] >= '1' &&
            rest[2] <= '4') {
            ti = {true, ParamClass::MatrixRows, t, unsigned(rest[0] - '0'), unsigned(rest[2] - '0'), {}, false};
            return ti;
        }
    }
    return ti;
}

// Textures, strings and shader variables get blankDecl, so their declarations vanish from the
// HLSL. Samplers do not: the shader code refers to them by name.
TypeInfo ObjectType(std::string_view s) {
    TypeInfo ti;
    ti.cls = ParamClass::Object;
    ti.ok = true;
    if (s == "texture" || s == "Texture") ti.type = ParamType::Texture, ti.blankDecl = true;
    else if (s == "texture1D") ti.type = ParamType::Texture1D, ti.blankDecl = true;
    else if (s == "texture2D") ti.type = ParamType::Texture2D, ti.blankDecl = true;
    else if (s == "texture3D") ti.type = ParamType::Texture3D, ti.blankDecl = true;
    else if (s == "textureCUBE" || s == "textureCube") ti.type = ParamType::TextureCube, ti.blankDecl = true;
    else if (s == "sampler" || s == "sampler_state") ti.type = ParamType::Sampler;
    else if (s == "sampler1D") ti.type = ParamType::Sampler1D;
    else if (s == "sampler2D") ti.type = ParamType::Sampler2D;
    else if (s == "sampler3D") ti.type = ParamType::Sampler3D;
    else if (s == "samplerCUBE" || s == "samplerCube") ti.type = ParamType::SamplerCube;
    else if (EqualsNoCase(s, "vertexshader")) ti.type = ParamType::VertexShader, ti.blankDecl = true;
    else if (EqualsNoCase(s, "pixelshader")) ti.type = ParamType::PixelShader, ti.blankDecl = true;
    else if (s == "string") ti.type = ParamType::String, ti.blankDecl = true;
    else ti.ok = false;
    return ti;
}

bool IsModifier(std::string_view s) {
    static const std::set<std::string_view> m = {"static", "uniform", "extern", "shared", "const", "volatile",
                                                 "row_major", "column_major", "inline", "precise", "in", "out",
                                                 "inout", "linear", "centroid", "nointerpolation",
                                                 "noperspective", "sample", "snorm", "unorm", "groupshared"};
    return m.count(s) != 0;
}

// Drops a suffix first, so 1.5f is read as 1.5. After 0x the letter F is a digit and nothing is
// dropped; strtoull itself stops at a trailing u or L. A float holds 24 significant bits, so
// larger integers may be rounded, which is why StateRhs reads whole integers separately.
float ParseNumber(std::string_view t) {
    std::string s(t);
    while (!s.empty() && std::strchr("fFhHuUlL", s.back()) && !(s.size() > 2 && s[1] == 'x')) s.pop_back();
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        return static_cast<float>(std::strtoull(s.c_str() + 2, nullptr, 16));
    return std::strtof(s.c_str(), nullptr);
}

// One change to the source, in byte offsets of the original text. A blank edit overwrites the
// range with spaces and ignores text; any other edit puts text in its place.
struct Edit {
    std::size_t begin, end;
    std::string text;
    bool blank;
};

// A variable declared as plain sampler whose dimension is not known yet. It keeps an index and not
// a pointer, because the parameter list may still grow and move. The offsets cover only the type
// word, which is all that gets rewritten.
struct PendingSampler {
    std::size_t paramIndex;
    std::size_t typeBegin, typeEnd;
};

// The tokens and src_ are views of the caller's source, which must stay alive until Run returns.
// The token list is not changed after construction, so references from Peek and Next stay valid
// while parsing moves on.
class Parser {
public:
    explicit Parser(std::string_view src) : src_(src), toks_(Tokenize(src)) {}

    // The order matters. Macros come first because array sizes may name them. Sampler dimensions
    // need all parameters and lookups, and calls are checked after the walk because a function may
    // be defined below its first use. ApplyEdits has to be last, since the steps before it still
    // add edits.
    ParsedEffect Run() {
        CollectMacros();
        while (Peek().kind != TokKind::End) TopLevel();
        RenameFaceAndPosition();
        FixSamplerDimensions();
        CheckCalls();
        out_.hlsl = ApplyEdits();
        return std::move(out_);
    }

private:
    // Looking past the end gives the End token, so callers can test two tokens ahead without
    // checking bounds. This needs the End token that Tokenize puts last.
    const Token& Peek(std::size_t ahead = 0) const {
        std::size_t i = std::min(pos_ + ahead, toks_.size() - 1);
        return toks_[i];
    }
    // Stays on End when it is reached, so a loop that only waits for some other token would never
    // finish. That is why the loops below test for End.
    const Token& Next() {
        const Token& t = toks_[pos_];
        if (pos_ + 1 < toks_.size()) ++pos_;
        return t;
    }
    // Reports the current token, so a check should fail before Next moves beyond the token at
    // fault.
    [[noreturn]] void Fail(const std::string& what) const {
        const Token& t = Peek();
        std::string near = t.kind == TokKind::End ? "end of file" : "'" + std::string(t.text) + "'";
        throw FxError(t.line, what + " near " + near);
    }
    void Expect(std::string_view s) {
        if (!Peek().is(s)) Fail("expected '" + std::string(s) + "'");
        Next();
    }
    bool Accept(std::string_view s) {
        if (Peek().is(s)) {
            Next();
            return true;
        }
        return false;
    }
    std::string Ident(const char* what) {
        if (Peek().kind != TokKind::Ident) Fail(std::string("expected ") + what);
        return std::string(Next().text);
    }
    // Only records the range. The source and the token offsets stay as they are until ApplyEdits.
    void Blank(std::size_t b, std::size_t e) { edits_.push_back({b, e, {}, true}); }
    void Replace(std::size_t b, std::size_t e, std::string s) { edits_.push_back({b, e, std::move(s), false}); }

    // Skips a balanced (), {} or [] group starting at the current token.
    void SkipGroup(int depth = 0) {
        // Each nested group is one recursive call, and this test keeps their number bounded.
        if (depth > kMaxNesting) Fail("nesting too deep");
        std::string_view open = Peek().text;
        std::string_view close = open == "(" ? ")" : open == "{" ? "}" : "]";
        Next();
        while (!Peek().is(close)) {
            if (Peek().kind == TokKind::End) Fail("unbalanced brackets");
            if (Peek().is("(") || Peek().is("{") || Peek().is("[")) SkipGroup(depth + 1);
            else Next();
        }
        Next();
    }

    // Reads the #define lines before anything else is parsed. Directives such as #if are not
    // evaluated, so a definition in a branch that is not taken counts too, and of several numeric
    // definitions of one name the last one stays.
    void CollectMacros() {
        for (const Token& t : toks_) {
            if (t.kind != TokKind::Directive) continue;
            std::string_view d = t.text.substr(1);
            std::size_t i = d.find_first_not_of(" \t");
            if (i == std::string_view::npos || d.substr(i, 6) != "define") continue;
            i = d.find_first_not_of(" \t", i + 6);
            if (i == std::string_view::npos) continue;
            std::size_t j = i;
            while (j < d.size() && (std::isalnum(static_cast<unsigned char>(d[j])) || d[j] == '_')) ++j;
            std::string name(d.substr(i, j - i));
            // Only a bracket directly after the name makes the macro function-like. With a space
            // in between, the bracket belongs to the body.
            if (j < d.size() && d[j] == '(') {
                macros_.insert(name);
            } else {
                std::string_view rest = d.substr(j);
                // A body that begins with a digit can serve as an array size: #define N 4 stores 4
                // under N. A body such as (4) begins with a bracket, so its name is not accepted
                // as a size.
                std::size_t k = rest.find_first_not_of(" \t");
                if (k != std::string_view::npos && std::isdigit(static_cast<unsigned char>(rest[k])))
                    constants_[name] = static_cast<int>(SaturateToInt(ParseNumber(rest.substr(k))));
                macros_.insert(name);
            }
            // Calls inside macro bodies are checked like calls in functions.
            std::vector<Token> inner = Tokenize(d.substr(j));
            // The checks below look at the code as written; increments inside macros
            // would escape them.
            for (const Token& m : inner)
                if (m.is("++") || m.is("--")) throw FxError(t.line, "increment operators in macros are not supported");
            // Notes each name that stands directly before a bracket. For #define SQ(x) mul(x, x)
            // the scan starts at the parameter list and finds mul. Names after a dot are left out,
            // so methods in macros are not checked.
            for (std::size_t k = 0; k + 1 < inner.size(); ++k)
                if (inner[k].kind == TokKind::Ident && inner[k + 1].is("(") &&
                    !(k > 0 && inner[k - 1].is(".")))
                    calls_.push_back({std::string(inner[k].text), t.line, false});
        }
    }

    // Handles one item and consumes at least one token or throws, which is what makes the loop in
    // Run end.
    void TopLevel() {
        const Token& t = Peek();
        if (t.kind == TokKind::Directive) {
            Next();
            return;
        }
        if (t.is(";")) {
            Next();
            return;
        }
        if (t.is("technique") || t.is("technique10") || t.is("technique11") || t.is("Technique")) {
            Technique();
            return;
        }
        if (t.is("struct")) {
            Struct();
            return;
        }
        // The new name is not recorded. A variable declared with it later has an unmodelled type,
        // so it stays in the HLSL and does not become a parameter.
        if (t.is("typedef")) {
            while (!Peek().is(";") && Peek().kind != TokKind::End) Next();
            Accept(";");
            return;
        }
        // The whole buffer is stepped over and stays in the HLSL. The variables inside it do not
        // become parameters.
        if (t.is("cbuffer") || t.is("tbuffer")) {
            Next();
            Ident("buffer name");
            while (!Peek().is("{")) {
                if (Peek().kind == TokKind::End) Fail("expected '{'");
                Next();
            }
            SkipGroup();
            return;
        }
        if (t.is("[")) {  // attributes such as [maxvertexcount(3)]
            SkipGroup();
            return;
        }
        Declaration();
    }

    // --- annotations and values ------------------------------------------------

    std::vector<Annotation> Annotations() {
        // Starts at the opening angle bracket and consumes everything up to the closing one. The
        // caller decides from that first token whether there are annotations at all.
        std::vector<Annotation> list;
        std::size_t b = Peek().begin;
        Expect("<");
        while (!Accept(">")) {
            if (Peek().kind == TokKind::End) Fail("unterminated annotation");
            Annotation a;
            while (Peek().kind == TokKind::Ident && IsModifier(Peek().text)) Next();
            std::string type = Ident("annotation type");
            TypeInfo ti = NumericType(type);
            if (!ti.ok) ti = ObjectType(type);
            if (!ti.ok) Fail("unknown annotation type");
            a.type = ti.type;
            a.name = Ident("annotation name");
            while (Peek().is("[")) SkipGroup();
            Expect("=");
            if (Peek().kind == TokKind::String) {
                a.text = Unquote(Next().text);
            } else {
                // The flag is not tested afterwards: an annotation with an expression keeps the
                // numbers that could be read and is not an error. The last argument makes Values
                // stop at '>', which would otherwise count as an operator.
                bool exprOk = true;
                a.values = Values(exprOk, 0, true);
            }
            Expect(";");
            list.push_back(std::move(a));
        }
        // The token before pos_ is the last one consumed, here the closing bracket. Annotations
        // are no HLSL, so the range is cut; the same way to find an end offset is used for the
        // other cuts.
        Blank(b, toks_[pos_ - 1].end);
        return list;
    }

    // Drops the outer quotes and resolves escapes. \n and \t become control characters, and any
    // other escaped character stands for itself, so \" gives a quote. The limits in the loop keep
    // the closing quote out of the result.
    static std::string Unquote(std::string_view s) {
        std::string r;
        for (std::size_t i = 1; i + 1 < s.size(); ++i) {
            if (s[i] == '\\' && i + 2 < s.size()) {
                ++i;
                r += s[i] == 'n' ? '\n' : s[i] == 't' ? '\t' : s[i];
            } else {
                r += s[i];
            }
        }
        return r;
    }

    // Reads an initializer: a number, a brace list, a constructor, true/false.
    // Stops before ',' ';' '>' at depth 0. Clears `ok` on an expression it cannot evaluate.
    std::vector<float> Values(bool& ok, int depth, bool inAnnotation = false) {
        // Braces and constructor arguments each recurse once, so this also bounds the call stack.
        if (depth > kMaxNesting) Fail("initializer nested too deeply");
        std::vector<float> v;
        if (Accept("{")) {
            // Nested lists are flattened in reading order: {{1, 2}, {3, 4}} gives 1, 2, 3, 4. A
            // comma before the closing brace is accepted, because the loop looks for the brace
            // again after it.
            while (!Accept("}")) {
                if (Peek().kind == TokKind::End) Fail("unterminated initializer");
                std::vector<float> inner = Values(ok, depth + 1, inAnnotation);
                v.insert(v.end(), inner.begin(), inner.end());
                if (!Accept(",") && !Peek().is("}")) Fail("expected ',' or '}'");
            }
            return v;
        }
        // More than one term means an expression. In 1 - 2 the minus is taken as the sign of the
        // second term, so no operator is ever seen; the values would be 1 and -2, and only the
        // count of two terms clears ok.
        std::size_t terms = 0;
        for (;;) {
            const Token& t = Peek();
            if (t.kind == TokKind::End || t.is(";") || t.is(",") || t.is("}") || t.is(")") ||
                (inAnnotation && t.is(">")))
                break;
            float sign = 1;
            while (Peek().is("-") || Peek().is("+")) {
                if (Next().text == "-") sign = -sign;
            }
            const Token& u = Peek();
            if (u.kind == TokKind::Number) {
                v.push_back(sign * ParseNumber(Next().text));
            } else if (u.is("true") || u.is("TRUE")) {
                Next();
                v.push_back(1);
            } else if (u.is("false") || u.is("FALSE")) {
                Next();
                v.push_back(0);
            } else if (u.kind == TokKind::Ident && Peek(1).is("(")) {
                Next();  // constructor such as float4(...)
                // Only numeric constructors such as float4(1, 0, 0, 1) count as constants. The
                // arguments of another call are still parsed, so the position ends up behind its
                // closing bracket, but the result is marked as not evaluated.
                if (!NumericType(u.text).ok) ok = false;
                Next();
                while (!Accept(")")) {
                    if (Peek().kind == TokKind::End) Fail("unterminated constructor");
                    std::vector<float> inner = Values(ok, depth + 1, inAnnotation);
                    v.insert(v.end(), inner.begin(), inner.end());
                    if (!Accept(",") && !Peek().is(")")) Fail("expected ',' or ')'");
                }
            } else if (u.is("(")) {
                Next();
                std::vector<float> inner = Values(ok, depth + 1, inAnnotation);
                v.insert(v.end(), inner.begin(), inner.end());
                Expect(")");
            } else if (u.kind == TokKind::Punct && !u.is("{")) {
                // The operator is consumed even though it is not evaluated, so reading goes on to
                // the end of the initializer.
                Next();  // a binary operator: not evaluated
                ok = false;
            } else if (u.kind == TokKind::Ident || u.kind == TokKind::String) {
                Next();
                ok = false;
            } else {
                Fail("unexpected token in initializer");
            }
            ++terms;
            if (terms > 1) ok = false;
        }
        return v;
    }

    // --- state assignments -------------------------------------------------------

    StateValue StateRhs() {
        // Tries the forms in turn: compile, NULL, a parameter in angle or round brackets, words
        // joined by |, and last a constant. The semicolon after the value is left for the caller.
        StateValue sv;
        const Token& t = Peek();
        if (t.is("compile")) {
            Next();
            sv.kind = StateValue::Kind::Compile;
            sv.profile = Ident("shader profile");
            sv.entry = Ident("entry point");
            Expect("(");
            // The arguments are kept as text, with a space between tokens, and split at commas
            // outside inner brackets. For main(float4(1, 0, 0, 1), 2) the list becomes "float4 ( 1
            // , 0 , 0 , 1 )" and "2". With empty brackets no argument is added.
            std::string arg;
            int depth = 0;
            while (depth > 0 || !Peek().is(")")) {
                const Token& a = Peek();
                if (a.kind == TokKind::End) Fail("unterminated compile arguments");
                if (a.is("(")) ++depth;
                if (a.is(")")) --depth;
                if (depth > kMaxNesting) Fail("nesting too deep");
                if (depth == 0 && a.is(",")) {
                    sv.args.push_back(arg);
                    arg.clear();
                } else {
                    if (!arg.empty()) arg += ' ';
                    arg += a.text;
                }
                Next();
            }
            Next();
            if (!arg.empty()) sv.args.push_back(arg);
            return sv;
        }
        if (t.is("asm")) Fail("assembly shaders are not supported");
        if (t.is("CompileShader") || t.is("SetVertexShader") || t.is("SetPixelShader"))
            Fail("Direct3D 10 pass syntax is not supported");
        if (t.is("NULL") || t.is("null")) {
            Next();
            sv.kind = StateValue::Kind::Null;
            return sv;
        }
        if (t.is("<") && Peek(1).kind == TokKind::Ident && Peek(2).is(">")) {
            Next();
            sv.kind = StateValue::Kind::Reference;
            sv.reference = Ident("name");
            Next();
            return sv;
        }
        // (Tex) names a parameter just as <Tex> does. true and false are excluded because they are
        // constants in brackets, which Values reads further down.
        if (t.is("(") && Peek(1).kind == TokKind::Ident && Peek(2).is(")") &&
            !NumericType(Peek(1).text).ok && !Peek(1).is("true") && !Peek(1).is("false")) {
            Next();
            sv.kind = StateValue::Kind::Reference;
            sv.reference = Ident("name");
            Next();
            return sv;
        }
        // A word before a bracket is a constructor and goes to Values. true and false go there too
        // and arrive as the numbers 1 and 0, while a spelling such as True becomes a name that
        // ResolveState looks up without regard to case.
        if (t.kind == TokKind::Ident && !Peek(1).is("(") && !t.is("true") && !t.is("false") &&
            !t.is("TRUE") && !t.is("FALSE")) {
            sv.kind = StateValue::Kind::Names;
            sv.names.push_back(Ident("state value"));
            while (Accept("|")) sv.names.push_back(Ident("state value"));
            return sv;
        }
        bool ok = true;
        sv.kind = StateValue::Kind::Numbers;
        // A lone integer literal keeps all 32 bits (colours such as 0xFF804020).
        if (Peek().kind == TokKind::Number && (Peek(1).is(";") || Peek(1).is("}") || Peek(1).is(","))) {
            // Only integer suffixes are removed here. With 1.5 or 1f strtoull stops before the end
            // of the text, so the value stays an ordinary float.
            std::string lit(Peek().text);
            while (!lit.empty() && std::strchr("uUlL", lit.back())) lit.pop_back();
            char* end = nullptr;
            unsigned long long v = std::strtoull(lit.c_str(), &end, 0);
            // The whole literal must have been read and must fit in 32 bits. A number too large
            // for strtoull comes back as its maximum and fails the second test.
            if (end && *end == '\0' && v <= 0xFFFFFFFFull) {
                sv.exactInt = true;
                sv.intValue = static_cast<std::uint32_t>(v);
            }
        }
        // Runs for exact integers too. It moves past the literal and fills numbers, which
        // ResolveState reads when the state takes a float.
        sv.numbers = Values(ok, 0);
        if (!ok) Fail("state value is not a constant");
        return sv;
    }

    // Reads the body of a pass or of a sampler_state; which states are allowed in each is decided
    // later by ResolveState. Stray semicolons are skipped, but each assignment needs its own, the
    // last one included.
    std::vector<StateAssignment> StateBlock() {
        std::vector<StateAssignment> states;
        Expect("{");
        while (!Accept("}")) {
            if (Peek().kind == TokKind::End) Fail("unterminated state block");
            if (Accept(";")) continue;
            StateAssignment s;
            s.line = Peek().line;
            s.name = Ident("state name");
            if (Accept("[")) {
                if (Peek().kind != TokKind::Number) Fail("expected a state index");
                s.index = static_cast<int>(SaturateToInt(ParseNumber(Next().text)));
                // A wide first limit that lets world matrices be addressed up to 255. ResolveState
                // narrows it for the kinds with fewer slots.
                if (s.index < 0 || s.index > 255) Fail("state index out of range");
                Expect("]");
            }
            Expect("=");
            s.value = StateRhs();
            Expect(";");
            states.push_back(std::move(s));
        }
        return states;
    }

    void Technique() {
        std::size_t b = Peek().begin;
        Next();
        // The method has the same name as the type and hides it inside the class, so the namespace
        // is needed here.
        fx::Technique tech;
        if (Peek().kind == TokKind::Ident) tech.name = Ident("technique name");
        if (Peek().is("<")) tech.annotations = Annotations();
        Expect("{");
        while (!Accept("}")) {
            if (Peek().kind == TokKind::End) Fail("unterminated technique");
            if (!Peek().is("pass")) Fail("expected 'pass'");
            Next();
            Pass pass;
            if (Peek().kind == TokKind::Ident) pass.name = Ident("pass name");
            if (Peek().is("<")) pass.annotations = Annotations();
            // Shaders are taken out of the list into fields of their own, whatever the case of the
            // name. If a pass assigns one twice, the later assignment wins. The order of the
            // remaining states is kept.
            for (StateAssignment& s : StateBlock()) {
                if (EqualsNoCase(s.name, "VertexShader")) {
                    pass.hasVertexShader = true;
                    pass.vertexShader = std::move(s.value);
                } else if (EqualsNoCase(s.name, "PixelShader")) {
                    pass.hasPixelShader = true;
                    pass.pixelShader = std::move(s.value);
                } else {
                    pass.states.push_back(std::move(s));
                }
            }
            tech.passes.push_back(std::move(pass));
        }
        Accept(";");
        // Cuts the technique together with its closing semicolon. Annotations inside it have
        // recorded cuts of their own, which ApplyEdits then finds already covered.
        Blank(b, toks_[pos_ - 1].end);
        out_.techniques.push_back(std::move(tech));
    }

    // --- declarations ------------------------------------------------------------

    TypeInfo Type() {
        // Consumes one type and describes it. Built-in numeric types are tried first, then object
        // types, then the structs declared so far, so a struct has to appear above its first use.
        const Token& t = Peek();
        if (t.kind != TokKind::Ident) Fail("expected a type");
        std::string_view s = t.text;
        if ((s == "vector" || s == "matrix") && Peek(1).is("<")) {
            Next();
            Next();
            ParamType base;
            if (!ScalarType(Ident("component type"), base)) Fail("bad component type");
            // A dimension that is not written stays 1. vector<float, 3> becomes 1 row and 3
            // columns, as float3 does, and matrix<float, 2, 3> becomes 2 rows and 3 columns.
            unsigned dims[2] = {1, 1};
            int n = 0;
            while (Accept(",")) {
                if (Peek().kind != TokKind::Number || n >= 2) Fail("bad dimension");
                // The value is clamped before the conversion to unsigned; the test after the
                // closing bracket then refuses whatever is not 1 to 4.
                dims[n++] = static_cast<unsigned>(SaturateToInt(ParseNumber(Next().text), 0, 1000));
            }
            Expect(">");
            if (dims[0] < 1 || dims[0] > 4 || dims[1] < 1 || dims[1] > 4) Fail("bad dimension");
            TypeInfo ti{true, ParamClass::Vector, base, 1, dims[0], {}, false};
            if (s == "matrix") ti = {true, ParamClass::MatrixRows, base, dims[0], dims[1], {}, false};
            return ti;
        }
        Next();
        // Without angle brackets HLSL defines vector as float4 and matrix as float4x4.
        if (s == "vector") return {true, ParamClass::Vector, ParamType::Float, 1, 4, {}, false};
        if (s == "matrix") return {true, ParamClass::MatrixRows, ParamType::Float, 4, 4, {}, false};
        if (s == "void") return {true, ParamClass::Scalar, ParamType::Void, 1, 1, {}, false};
        TypeInfo ti = NumericType(s);
        if (ti.ok) return ti;
        ti = ObjectType(s);
        if (ti.ok) return ti;
        auto it = structs_.find(std::string(s));
        if (it != structs_.end()) {
            ti = {true, ParamClass::Struct, ParamType::Struct, 1, 1, std::string(s), false};
            return ti;
        }
        // D3D10 objects and other types glslang knows are left to it.
        ti.ok = false;
        ti.structName = std::string(s);
        return ti;
    }

    unsigned ArrayDims() {
        // Returns 0 for a variable that is no array, which callers turn into one element with
        // max(1u, ...). Several dimensions are flattened into one count: a[2][3] gives 6.
        unsigned total = 0;
        while (Accept("[")) {
            unsigned n = 0;
            if (Peek().kind == TokKind::Number) {
                n = static_cast<unsigned>(SaturateToInt(ParseNumber(Next().text), 0, 1u << 30));
            } else if (Peek().kind == TokKind::Ident && constants_.count(std::string(Peek().text))) {
                // The size came from a #define seen by CollectMacros. A negative value is turned
                // into 0 and refused by the range test below.
                int c = constants_[std::string(Next().text)];
                n = c > 0 ? static_cast<unsigned>(c) : 0;
            } else {
                Fail("array size must be a number");
            }
            Expect("]");
            if (n == 0 || n > 65536) Fail("bad array size");
            total = total ? total * n : n;
            if (total > 65536) Fail("array too large");
        }
        return total;
    }

    std::string Semantic() {
        // Register and packoffset clauses may stand before or after the semantic; they are stepped
        // over and stay in the HLSL. The name is put in upper case, so position and POSITION are
        // equal to later code. Without a semantic the result is empty.
        std::string sem;
        while (Accept(":")) {
            if (Peek().is("register") || Peek().is("packoffset")) {
                Next();
                if (!Peek().is("(")) Fail("expected '('");
                SkipGroup();
                continue;
            }
            std::string s = Ident("semantic");
            for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            sem = s;
        }
        return sem;
    }

    // Fills in what follows from the type alone. The array size, semantic, annotations and default
    // are added by the caller as it reads on.
    Parameter MakeParam(const TypeInfo& ti, std::string name, int line) {
        Parameter p;
        p.name = std::move(name);
        p.cls = ti.cls;
        p.type = ti.type;
        p.rows = ti.rows;
        p.columns = ti.columns;
        p.line = line;
        if (ti.cls == ParamClass::Struct) {
            p.structName = ti.structName;
            // Type() reports a struct only when its name is in the map, so this finds an existing
            // entry and does not create an empty one.
            p.members = structs_[ti.structName];
        }
        return p;
    }

    // Records the layout so that later variables can be measured and described. No edit is made,
    // because glslang needs the declaration as well.
    void Struct() {
        std::size_t declBegin = Peek().begin;
        Next();
        std::string name = Ident("struct name");
        Expect("{");
        std::vector<Parameter> members;
        while (!Accept("}")) {
            if (Peek().kind == TokKind::End) Fail("unterminated struct");
            while (Peek().kind == TokKind::Ident && IsModifier(Peek().text)) Next();
            int line = Peek().line;
            TypeInfo ti = Type();
            // Textures, samplers, strings and unknown types are refused here. The name of the
            // struct itself is unknown as well until its body has been read, so a first
            // declaration cannot contain itself.
            if (!ti.ok || ti.cls == ParamClass::Object) Fail("unsupported struct member type");
            do {
                Parameter m = MakeParam(ti, Ident("member name"), line);
                m.elements = ArrayDims();
                // The product is formed in 64 bits so that it cannot wrap. float4x4 m[4096] has 16
                // * 4096 = 65536 components and just passes; m[4097] is refused.
                if (static_cast<std::uint64_t>(m.ComponentsPerElement()) * std::max(1u, m.elements) > kMaxComponents)
                    Fail("member too large");
                m.semantic = Semantic();
                members.push_back(std::move(m));
            } while (Accept(","));
            Expect(";");
        }
        // Members that each pass the test above can still be too many together, so the node count
        // and the sum of components are checked for the whole struct.
        if (NodeCount(members) > kMaxStructNodes) Fail("struct too large");
        std::size_t components = 0;
        for (const Parameter& m : members) components += m.ComponentCount();
        if (components > kMaxComponents) Fail("struct too large");
        structs_[name] = std::move(members);
        (void)declBegin;
        if (Peek().kind == TokKind::Ident) Fail("struct variables must be declared separately");
        Expect(";");
    }

    // Called with the opening bracket of the parameter list as the current token. It reads the
    // parameters, then either stops at a prototype or scans the body for calls. No text is cut, so
    // glslang sees the function as written apart from semantics renamed later.
    void FunctionDecl(const TypeInfo& ret, const std::string& name) {
        fx::Function fn;
        fn.name = name;
        // Parameters: note the names of the `uniform` ones, in order.
        Next();
        int depth = 1;
        // While this is above 0 a comma separates template arguments and not parameters, as in
        // vector<float, 4> v.
        int angle = 0;  // vector<float, 4>
        bool isUniform = false;
        std::string last;
        bool named = false;
        int idents = 0;  // type and name; glslang crashes on a parameter without a name
        bool any = false;
        while (depth > 0) {
            const Token& t = Peek();
            if (t.kind == TokKind::End) Fail("unterminated parameter list");
            if (t.is("(") || t.is("[") || t.is("{")) ++depth;
            if (t.is(")") || t.is("]") || t.is("}")) --depth;
            if (depth > kMaxNesting) Fail("nesting too deep");
            if (depth == 1 && t.is("<") && (last == "vector" || last == "matrix")) ++angle;
            if (depth == 1 && t.is(">") && angle > 0) --angle;
            // What follows a colon or an equals sign is a semantic or a default and no longer the
            // name. In float4 p : POSITION the last word therefore stays p.
            if (depth == 1 && angle == 0 && (t.is(":") || t.is("="))) named = true;
            if (depth == 1 && angle == 0 && t.kind == TokKind::Ident && !named) {
                if (t.is("uniform")) isUniform = true;
                if (!IsModifier(t.text)) ++idents;
                last = std::string(t.text);
            }
            if (depth >= 1 && !t.is(",") && !(depth == 1 && t.is("("))) any = true;
            // A parameter ends at a comma outside inner brackets or at the closing bracket. float4
            // p counts two words and passes, a lone float4 counts one and fails. An empty list and
            // (void) are let through. Everything gathered is reset for the next parameter.
            if ((depth == 1 && angle == 0 && t.is(",")) || depth == 0) {
                if (any && idents < 2 && !(idents == 1 && last == "void" && depth == 0))
                    Fail("function parameter without a type and a name");
                if (isUniform && !last.empty()) fn.uniformParams.push_back(last);
                isUniform = false;
                named = false;
                last.clear();
                idents = 0;
                any = false;
            }
            Next();
        }
        // Added before the body is read, and for prototypes too, so CheckCalls knows the name in
        // either case.
        out_.functions.push_back(std::move(fn));
        // The return semantic is only stepped over; its name is not kept.
        Semantic();
        if (Accept(";")) return;
        if (!Peek().is("{")) Fail("expected a function body");
        // Body: note every call for the intrinsic check. glslang parses nested
        // brackets recursively, so their depth is bounded here.
        depth = 0;
        int brackets = 0;
        bool inReturn = false;
        // One entry for each open round or square bracket, true when it belongs to a call. The
        // stack is needed because a call can lie further out than the innermost bracket.
        std::vector<bool> callParens;
        do {
            const Token& t = Peek();
            if (t.kind == TokKind::End) Fail("unterminated function body");
            if (t.is("{")) ++depth;
            if (t.is("}")) --depth;
            if (t.is("(") || t.is("[")) {
                ++brackets;
                const Token& prev = toks_[pos_ - 1];
                const bool call = t.is("(") && prev.kind == TokKind::Ident && !prev.is("for") &&
                                  !prev.is("while") && !prev.is("if") && !prev.is("switch") && !prev.is("return");
                callParens.push_back(call);
            }
            if (t.is(")") || t.is("]")) {
                --brackets;
                if (!callParens.empty()) callParens.pop_back();
            }
            if (depth > kMaxNesting || brackets > 2 * kMaxNesting) Fail("nesting too deep");
            // glslang crashes on a postfix ++ or -- whose operand it rejects when it
            // stands in a return statement or a call argument: refused there.
            if (t.is("return")) inReturn = true;
            if (t.is(";")) inReturn = false;
            if (t.is("++") || t.is("--")) {
                const Token& prev = toks_[pos_ - 1];
                const bool keyword = prev.is("return") || prev.is("else") || prev.is("do") || prev.is("case");
                // The token before the operator decides: a name, number or closing bracket makes
                // it postfix, as in i++. After return or else it is a prefix operator, and return
                // ++i passes.
                const bool postfix = (prev.kind == TokKind::Ident && !keyword) || prev.kind == TokKind::Number ||
                                     prev.is(")") || prev.is("]");
                bool inCall = false;
                // Any enclosing call counts. In f(a[i++]) the innermost bracket is an index, but
                // the one of f is still open, so it is refused. The i++ of a for header is
                // accepted, since that bracket is not marked as a call.
                for (bool c : callParens) inCall = inCall || c;
                if (postfix && (inReturn || inCall))
                    Fail("postfix " + std::string(t.text) + " in a return value or a call argument is not supported");
            }
            if (t.kind == TokKind::Ident && Peek(1).is("(")) {
                bool method = pos_ > 0 && toks_[pos_ - 1].is(".");
                calls_.push_back({std::string(t.text), t.line, method});
                // The token index is kept so that FixSamplerDimensions can look at the first
                // argument, two tokens further on.
                callTokens_.push_back(pos_);
            }
            Next();
        } while (depth > 0);
        (void)ret;
    }

    // Handles a global function or variable. All declarators of one statement share the type and
    // its modifiers, and each becomes a parameter of its own unless it is static.
    void Declaration() {
        std::size_t declBegin = Peek().begin;
        bool isStatic = false;
        while (Peek().kind == TokKind::Ident && IsModifier(Peek().text)) {
            if (Peek().is("static")) isStatic = true;
            Next();
        }
        // Remembered so that the type word of a plain sampler can be replaced later.
        std::size_t typeTok = pos_;
        int line = Peek().line;
        TypeInfo ti = Type();
        if (Peek().kind != TokKind::Ident) Fail("expected a name");
        std::string name = Ident("name");
        // Tested before ti.ok, so functions that return a type the parser does not model still
        // have their bodies checked.
        if (Peek().is("(")) {
            FunctionDecl(ti, name);
            return;
        }
        if (!ti.ok) {
            // A type the front end does not model (D3D10 objects): leave it to glslang.
            while (!Peek().is(";")) {
                if (Peek().kind == TokKind::End) Fail("expected ';'");
                // Groups are skipped as a whole, because a semicolon inside braces, as in
                // SamplerState s { Filter = X; };, does not end the declaration.
                if (Peek().is("{") || Peek().is("(") || Peek().is("[")) SkipGroup();
                else Next();
            }
            Next();
            return;
        }
        if (ti.type == ParamType::Void) Fail("variable of type void");
        bool blankAll = ti.blankDecl;
        for (;;) {
            // A second global of one name is an error (glslang crashes on it).
            if (!globals_.insert(name).second) Fail("redefinition of '" + name + "'");
            Parameter p = MakeParam(ti, name, line);
            p.elements = ArrayDims();
            if (static_cast<std::uint64_t>(p.ComponentsPerElement()) * std::max(1u, p.elements) > kMaxComponents)
                Fail("variable too large");
            p.semantic = Semantic();
            if (Peek().is("<")) p.annotations = Annotations();
            if (Peek().is("=")) {
                std::size_t eq = Peek().begin;
                Next();
                if (Peek().is("sampler_state")) {
                    if (!IsSamplerType(ti.type)) Fail("sampler_state on a non-sampler");
                    Next();
                    p.samplerStates = StateBlock();
                    // Picks out the texture the sampler names in brackets; its declared type may
                    // later settle the dimension of a plain sampler.
                    for (const StateAssignment& s : p.samplerStates)
                        if (EqualsNoCase(s.name, "Texture") && s.value.kind == StateValue::Kind::Reference)
                            p.samplerTexture = s.value.reference;
                    // Cuts from the equals sign to the closing brace, which leaves a bare sampler
                    // declaration that is valid HLSL.
                    Blank(eq, toks_[pos_ - 1].end);
                } else if (ti.type == ParamType::VertexShader || ti.type == ParamType::PixelShader) {
                    StateValue v = StateRhs();
                    (void)v;
                } else if (ti.type == ParamType::String) {
                    if (Peek().kind != TokKind::String) Fail("expected a string");
                    p.text = Unquote(Next().text);
                } else if (IsTextureType(ti.type) || IsSamplerType(ti.type)) {
                    Fail("unexpected initializer");
                } else {
                    bool ok = true;
                    std::vector<float> v = Values(ok, 0);
                    unsigned n = p.ComponentCount();
                    // An initializer that is not constant is no error here, unlike a state value.
                    // The parameter simply has no default, and the expression stays in the HLSL.
                    if (ok && !v.empty()) {
                        // A single number fills all components: float4 c = 1 gives 1, 1, 1, 1. A
                        // longer list is padded with zeros or cut, so {1, 2} gives 1, 2, 0, 0.
                        if (v.size() == 1 && n > 1) v.assign(n, v[0]);
                        v.resize(n, 0.0f);
                        p.defaults = std::move(v);
                        p.hasDefault = true;
                    }
                }
            }
            if (ti.cls == ParamClass::Object && IsSamplerType(ti.type) && ti.type == ParamType::Sampler)
                pendingSamplers_.push_back({out_.parameters.size(), toks_[typeTok].begin, toks_[typeTok].end});
            // A static global belongs to the shader code alone, so it is not offered as a
            // parameter. Its name was still entered in globals_ above.
            if (!isStatic) {
                if (out_.parameters.size() >= 65536) Fail("too many parameters");
                out_.parameters.push_back(std::move(p));
            }
            if (!Accept(",")) break;
            name = Ident("name");
        }
        if (!Peek().is(";")) Fail("expected ';'");
        Next();
        // One cut for the entire statement, modifiers and all declarators included, since the
        // decision depends on the type they share.
        if (blankAll) Blank(declBegin, toks_[pos_ - 1].end);
    }

    // --- rewrites ----------------------------------------------------------------

    // VPOS and VFACE become plain inputs that the generated main() fills in.
    void RenameFaceAndPosition() {
        // Works on tokens and not on parsed parameters, so struct members and function parameters
        // are both covered. The colon in front marks the word as a semantic.
        for (std::size_t i = 0; i + 1 < toks_.size(); ++i) {
            if (!toks_[i].is(":") || toks_[i + 1].kind != TokKind::Ident) continue;
            const Token& s = toks_[i + 1];
            if (EqualsNoCase(s.text, "VPOS")) Replace(s.begin, s.end, "FX_VPOS");
            else if (EqualsNoCase(s.text, "VFACE")) Replace(s.begin, s.end, "FX_VFACE");
        }
    }

    // Gives null when no parameter has the name. That includes the empty name of a sampler without
    // a texture, since parsed names are never empty.
    const Parameter* FindParam(const std::string& name) const {
        for (const Parameter& p : out_.parameters)
            if (p.name == name) return &p;
        return nullptr;
    }

    // A plain `sampler` is 2D to glslang; give it the dimension of its texture
    // or of the first lookup that uses it.
    void FixSamplerDimensions() {
        for (const PendingSampler& ps : pendingSamplers_) {
            Parameter& p = out_.parameters[ps.paramIndex];
            ParamType t = ParamType::Sampler;
            // The declared texture type comes first. The general type texture and texture2D decide
            // nothing here and leave the question to the lookups below.
            if (const Parameter* tex = FindParam(p.samplerTexture)) {
                if (tex->type == ParamType::TextureCube) t = ParamType::SamplerCube;
                else if (tex->type == ParamType::Texture3D) t = ParamType::Sampler3D;
                else if (tex->type == ParamType::Texture1D) t = ParamType::Sampler1D;
            }
            if (t == ParamType::Sampler) {
                for (std::size_t ti : callTokens_) {
                    // The tokens of texCUBE(Env, dir) are the function, the bracket and then Env,
                    // so the sampler stands at ti + 2. Comparing prefixes covers variants such as
                    // texCUBElod. A call that is no texture lookup is passed over, and the first
                    // real lookup in the source decides.
                    if (ti + 2 >= toks_.size() || toks_[ti + 2].text != p.name) continue;
                    std::string_view fn = toks_[ti].text;
                    if (fn.substr(0, 7) == "texCUBE") t = ParamType::SamplerCube;
                    else if (fn.substr(0, 5) == "tex3D") t = ParamType::Sampler3D;
                    else if (fn.substr(0, 5) == "tex1D") t = ParamType::Sampler1D;
                    else if (fn.substr(0, 5) == "tex2D") t = ParamType::Sampler2D;
                    else continue;
                    break;
                }
            }
            if (t == ParamType::SamplerCube) Replace(ps.typeBegin, ps.typeEnd, "samplerCUBE");
            else if (t == ParamType::Sampler3D) Replace(ps.typeBegin, ps.typeEnd, "sampler3D");
            else if (t == ParamType::Sampler1D) Replace(ps.typeBegin, ps.typeEnd, "sampler1D");
            // With neither a typed texture nor a lookup the sampler counts as 2D, which is also
            // how glslang reads the plain type, so no text changes. The parameter reports the same
            // dimension as the HLSL.
            p.type = t == ParamType::Sampler ? ParamType::Sampler2D : t;
        }
    }

    void CheckCalls() {
        // Struct names are included because a name before a bracket may be a type. Macro names are
        // tested separately in the loop.
        std::set<std::string> known;
        for (const fx::Function& f : out_.functions) known.insert(f.name);
        for (const auto& [name, members] : structs_) known.insert(name);
        for (const Call& c : calls_) {
            if (c.method) {
                if (!Methods().count(c.name)) throw FxError(c.line, "unsupported method '" + c.name + "'");
                continue;
            }
            if (Intrinsics().count(c.name) || known.count(c.name) || macros_.count(c.name)) continue;
            // float4(...) and similar constructors look like calls and are let through.
            if (NumericType(c.name).ok || c.name == "vector" || c.name == "matrix") continue;
            throw FxError(c.line, "unknown function '" + c.name + "'");
        }
        // glslang crashes on mul() with a one-component vector, and which argument
        // is one cannot be told without typing the code: such effects are refused.
        bool usesMul = false;
        // Calls noted in macro bodies count as well, so mul hidden in a #define is found.
        for (const Call& c : calls_) usesMul = usesMul || c.name == "mul";
        if (!usesMul) return;
        for (const Token& t : toks_) {
            // Removes the final 1 and asks whether a scalar type remains: float1 leaves float and
            // is refused, float4x1 leaves float4x and passes. The shortest such name is int1,
            // hence the minimum of 4.
            if (t.kind != TokKind::Ident || t.text.size() < 4 || t.text.back() != '1') continue;
            ParamType pt;
            std::string_view base = t.text.substr(0, t.text.size() - 1);
            if (ScalarType(base, pt) || base == "min16float")
                throw FxError(t.line, "one-component vectors cannot be used with mul()");
        }
    }

    std::string ApplyEdits() {
        // Edits arrive in the order they were found, and an enclosing cut is recorded after those
        // inside it. Sorting by start puts the outer one first. Among equal starts the sort keeps
        // the recorded order, so the earlier edit is the one applied.
        std::stable_sort(edits_.begin(), edits_.end(),
                         [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
        std::string out;
        out.reserve(src_.size() + 64);
        std::size_t cur = 0;
        for (const Edit& e : edits_) {
            // cur is the end of the source already handled. With a technique at 10 to 90 and an
            // annotation at 20 to 40, cur is 90 when the annotation comes up, and it is dropped.
            if (e.begin < cur) {
                // Inside a region already cut: a blank covers it anyway.
                if (e.end > cur && e.blank) {
                    for (std::size_t i = cur; i < e.end; ++i) out += src_[i] == '\n' ? '\n' : ' ';
                    cur = e.end;
                }
                continue;
            }
            out.append(src_.substr(cur, e.begin - cur));
            if (e.blank) {
                // Newlines survive the cut, so a line in the HLSL has the same number as in the
                // source.
                for (std::size_t i = e.begin; i < e.end; ++i) out += src_[i] == '\n' ? '\n' : ' ';
            } else {
                out += e.text;
            }
            cur = e.end;
        }
        out.append(src_.substr(cur));
        return out;
    }

    // A call to be judged by CheckCalls once all definitions are known. method is true when a dot
    // stands before the name, which selects the other list of accepted names.
    struct Call {
        std::string name;
        int line;
        bool method;
    };

    std::string_view src_;
    std::vector<Token> toks_;
    std::size_t pos_ = 0;
    ParsedEffect out_;
    std::vector<Edit> edits_;
    // Member lists by struct name, filled by Struct and copied into each variable of that type.
    std::map<std::string, std::vector<Parameter>> structs_;
    std::set<std::string> macros_;
    std::set<std::string> globals_;
    // Macros whose body begins with a number, for use as array sizes. Their names are in macros_
    // as well.
    std::map<std::string, int> constants_;
    std::vector<Call> calls_;
    std::vector<std::size_t> callTokens_;
    std::vector<PendingSampler> pendingSamplers_;
};

}  // namespace

// Each call needs a new Parser, because Run moves its result out and leaves the parser used up.
ParsedEffect ParseEffect(std::string_view source) { return Parser(source).Run(); }

}  // namespace orv::fx
