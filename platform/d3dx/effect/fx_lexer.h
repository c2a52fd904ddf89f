// Tokens of an .fx file and the #include expansion that comes before them.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orv::fx {

// What the front end throws on input it refuses; `line` is 1-based, 0 when unknown.
class FxError : public std::runtime_error {
public:
    FxError(int line, const std::string& what) : std::runtime_error(what), line_(line) {}
    int line() const noexcept { return line_; }

private:
    int line_;
};

enum class TokKind { End, Ident, Number, String, Punct, Directive };

struct Token {
    TokKind kind = TokKind::End;
    std::string_view text;  // view into the tokenized source
    std::size_t begin = 0;  // byte offsets into the source
    std::size_t end = 0;
    int line = 1;

    bool is(std::string_view s) const { return (kind == TokKind::Punct || kind == TokKind::Ident) && text == s; }
};

// Limits that keep untrusted effects from exhausting the process.
constexpr std::size_t kMaxSourceBytes = 4u << 20;
constexpr std::size_t kMaxTokens = 1u << 20;
constexpr int kMaxIncludeDepth = 8;

// Splits the source into tokens. Comments vanish; each preprocessor line is one
// Directive token. The last token is always End. Throws FxError.
std::vector<Token> Tokenize(std::string_view source);

// Resolves an #include name to the bytes of that file; nullopt when it cannot be found.
using IncludeResolver = std::function<std::optional<std::string>(const std::string& name)>;

// Replaces every `#include "name"` line with the file's text, framed by #line
// directives so that line numbers outside the included text stay those of the
// source. Without a resolver an #include is an error. Throws FxError.
std::string ExpandIncludes(std::string_view source, const IncludeResolver& resolve);

bool EqualsNoCase(std::string_view a, std::string_view b);

// Float to int without undefined behaviour: NaN is 0, out-of-range values saturate.
inline long long SaturateToInt(double v, long long lo = -2147483648LL, long long hi = 2147483647LL) {
    if (!(v == v)) return 0;
    if (v <= static_cast<double>(lo)) return lo;
    if (v >= static_cast<double>(hi)) return hi;
    return static_cast<long long>(v);
}

}  // namespace orv::fx
