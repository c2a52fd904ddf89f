// Result codes: the 32-bit codes of COM and of the saver framework.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

using HRESULT = std::int32_t;

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
constexpr HRESULT MakeResult(std::uint32_t code) { return static_cast<HRESULT>(code); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeResult(0x80004001);
constexpr HRESULT E_NOINTERFACE = MakeResult(0x80004002);
constexpr HRESULT E_POINTER = MakeResult(0x80004003);
constexpr HRESULT E_ABORT = MakeResult(0x80004004);
constexpr HRESULT E_FAIL = MakeResult(0x80004005);
constexpr HRESULT E_UNEXPECTED = MakeResult(0x8000FFFF);
constexpr HRESULT E_OUTOFMEMORY = MakeResult(0x8007000E);
constexpr HRESULT E_INVALIDARG = MakeResult(0x80070057);
constexpr HRESULT CO_E_CLASSSTRING = MakeResult(0x800401F3);

// The saver framework's own codes; each maps to a string-table message (the shell holds the table).
constexpr HRESULT ORV_E_MEDIANOTFOUND = MakeResult(0x8200000B);     // "Could not load required media."

// The scene-load failure as an exception: what the scene loader throws, and what
// the stream raises when a read would leave the block or a count cannot fit.
class HResultError : public std::runtime_error {
public:
    explicit HResultError(HRESULT hr, const std::string& what = {})
        : std::runtime_error(what.empty() ? "HRESULT error" : what), code_(hr) {}
    HRESULT code() const noexcept { return code_; }

private:
    HRESULT code_;
};

[[noreturn]] inline void ThrowSceneLoadFailure(const char* why) {
    throw HResultError(ORV_E_MEDIANOTFOUND, why);
}
