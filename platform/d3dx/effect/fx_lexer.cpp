/*
 * Prepares effect text for the parser in two independent steps. ExpandIncludes pastes included
 * files into one string and adds #line directives, and Tokenize cuts such a string into tokens
 * that are views into it, so the string has to outlive them. Size, depth and token limits are
 * checked along the way, and input over a limit ends in an FxError.
 */
#include "platform/d3dx/effect/fx_lexer.h"

#include <cctype>

namespace orv::fx {

namespace {

bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr std::string_view kTwoCharOps[] = {"++", "--", "==", "!=", "<=", ">=", "&&", "||", "<<", ">>",
                                            "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "::"};

std::string ExpandRec(std::string_view source, const IncludeResolver& resolve, int depth) {
    // The outermost source has depth 0, so eight levels of includes fit below it. A file that
    // includes itself also ends here.
    if (depth > kMaxIncludeDepth) throw FxError(0, "#include nested too deeply");
    if (source.size() > kMaxSourceBytes) throw FxError(0, "effect source too large");
    std::string out;
    out.reserve(source.size());
    std::size_t pos = 0;
    int line = 1;
    while (pos < source.size()) {
        std::size_t eol = source.find('\n', pos);
        if (eol == std::string_view::npos) eol = source.size();
        std::string_view text = source.substr(pos, eol - pos);
        std::size_t i = 0;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        bool handled = false;
        if (i < text.size() && text[i] == '#') {
            ++i;
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
            // Only include lines are replaced. Every other line, directives among them, is copied
            // through as it stands.
            if (text.substr(i, 7) == "include") {
                i += 7;
                while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
                if (i >= text.size() || (text[i] != '"' && text[i] != '<'))
                    throw FxError(line, "malformed #include");
                char close = text[i] == '"' ? '"' : '>';
                std::size_t j = text.find(close, i + 1);
                if (j == std::string_view::npos) throw FxError(line, "malformed #include");
                std::string name(text.substr(i + 1, j - i - 1));
                std::optional<std::string> bytes;
                if (resolve) bytes = resolve(name);
                if (!bytes) throw FxError(line, "cannot open include file \"" + name + "\"");
                std::string inner = ExpandRec(*bytes, resolve, depth + 1);
                out += "#line 1\n";
                out += inner;
                if (!inner.empty() && inner.back() != '\n') out += '\n';
                out += "#line " + std::to_string(line + 1);
                // The limit at the top covers one file at a time. This one covers the sum, which
                // can grow when a small file is included many times.
                if (out.size() > kMaxSourceBytes) throw FxError(line, "effect source too large");
                handled = true;
            }
        }
        if (!handled) out.append(text);
        if (eol < source.size()) out += '\n';
        // After a last line without a newline this is one past the size, which ends the loop.
        pos = eol + 1;
        ++line;
    }
    return out;
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string ExpandIncludes(std::string_view source, const IncludeResolver& resolve) {
    return ExpandRec(source, resolve, 0);
}

std::vector<Token> Tokenize(std::string_view src) {
    if (src.size() > kMaxSourceBytes) throw FxError(0, "effect source too large");
    std::vector<Token> toks;
    std::size_t i = 0;
    int line = 1;
    bool lineStart = true;
    // The token keeps its byte offsets as well as its text, because the parser later edits the
    // source by offset.
    auto push = [&](TokKind k, std::size_t b, std::size_t e, int ln) {
        if (toks.size() >= kMaxTokens) throw FxError(ln, "effect has too many tokens");
        toks.push_back(Token{k, src.substr(b, e - b), b, e, ln});
    };
    while (i < src.size()) {
        char c = src[i];
        if (c == '\n') {
            ++line;
            ++i;
            lineStart = true;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
            while (i < src.size() && src[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
            int start = line;
            i += 2;
            // Newlines are counted here as well, or the tokens after a long comment would report
            // too small a line. start keeps the opening line for the error.
            while (i + 1 < src.size() && !(src[i] == '*' && src[i + 1] == '/')) {
                if (src[i] == '\n') ++line;
                ++i;
            }
            if (i + 1 >= src.size()) throw FxError(start, "unterminated comment");
            i += 2;
            continue;
        }
        int ln = line;
        std::size_t b = i;
        // lineStart survives blanks and comments, so an indented # still opens a directive. Once
        // another token has been read on the line, # is ordinary punctuation.
        if (c == '#' && lineStart) {
            // The whole line, with backslash continuations, minus a trailing // comment.
            while (i < src.size() && src[i] != '\n') {
                if (src[i] == '\\' && i + 1 < src.size() && src[i + 1] == '\n') {
                    i += 2;
                    ++line;
                    continue;
                }
                if (src[i] == '/' && i + 1 < src.size() && (src[i + 1] == '/' || src[i + 1] == '*')) break;
                ++i;
            }
            push(TokKind::Directive, b, i, ln);
            continue;
        }
        lineStart = false;
        if (IsIdentStart(c)) {
            while (i < src.size() && IsIdentChar(src[i])) ++i;
            push(TokKind::Ident, b, i, ln);
        } else if (IsDigit(c) || (c == '.' && i + 1 < src.size() && IsDigit(src[i + 1]))) {
            if (c == '0' && i + 1 < src.size() && (src[i + 1] == 'x' || src[i + 1] == 'X')) {
                i += 2;
                while (i < src.size() && std::isxdigit(static_cast<unsigned char>(src[i]))) ++i;
            } else {
                while (i < src.size() && (IsDigit(src[i]) || src[i] == '.')) ++i;
                // An exponent is taken only when a digit follows, with or without a sign: 2.5e-3
                // is one token, while 2.5em splits into 2.5 and the name em.
                if (i < src.size() && (src[i] == 'e' || src[i] == 'E')) {
                    std::size_t j = i + 1;
                    if (j < src.size() && (src[j] == '+' || src[j] == '-')) ++j;
                    if (j < src.size() && IsDigit(src[j])) {
                        i = j;
                        while (i < src.size() && IsDigit(src[i])) ++i;
                    }
                }
            }
            while (i < src.size() && (src[i] == 'f' || src[i] == 'F' || src[i] == 'h' || src[i] == 'H' ||
                                      src[i] == 'u' || src[i] == 'U' || src[i] == 'l' || src[i] == 'L'))
                ++i;
            push(TokKind::Number, b, i, ln);
        } else if (c == '"') {
            ++i;
            while (i < src.size() && src[i] != '"') {
                if (src[i] == '\n') throw FxError(ln, "newline in string");
                // Steps over the escaped character too, so \" does not close the string.
                if (src[i] == '\\' && i + 1 < src.size()) ++i;
                ++i;
            }
            if (i >= src.size()) throw FxError(ln, "unterminated string");
            ++i;
            push(TokKind::String, b, i, ln);
        } else {
            std::size_t len = 1;
            // Longer operators split: <<= becomes << and =. At the last byte substr gives one
            // character, which matches no entry.
            for (std::string_view op : kTwoCharOps)
                if (src.substr(i, 2) == op) len = 2;
            // Strings and comments were consumed above, so other bytes than printable ASCII are
            // accepted only inside them.
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
                throw FxError(ln, "unexpected character in effect");
            i += len;
            push(TokKind::Punct, b, i, ln);
        }
    }
    // Added without push, so it is present even at the token limit. The parser relies on the list
    // never being empty.
    toks.push_back(Token{TokKind::End, src.substr(src.size()), src.size(), src.size(), line});
    return toks;
}

}  // namespace orv::fx
