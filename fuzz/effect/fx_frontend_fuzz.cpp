// The .fx front end on arbitrary bytes: include expansion, parsing, state
// resolution. It must refuse bad input with FxError and nothing worse.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/d3dx/effect/effect_state.h"
#include "platform/d3dx/effect/fx_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orv::fx;
    const std::string src(reinterpret_cast<const char*>(data), size);
    // Every include resolves to the input itself, so nesting is exercised too.
    IncludeResolver resolve = [&](const std::string& name) -> std::optional<std::string> {
        if (name.size() % 2) return std::nullopt;
        return src;
    };
    try {
        ParsedEffect e = ParseEffect(ExpandIncludes(src, resolve));
        for (const Parameter& p : e.parameters)
            for (const StateAssignment& s : p.samplerStates) {
                try {
                    ResolveState(s, true);
                } catch (const FxError&) {
                }
            }
        for (const Technique& t : e.techniques)
            for (const Pass& pass : t.passes)
                for (const StateAssignment& s : pass.states) {
                    try {
                        ResolveState(s, false);
                    } catch (const FxError&) {
                    }
                }
    } catch (const FxError&) {
    }
    return 0;
}
