// Shared pieces of the scene runtime's tests: readers over fixture bytes, a current
// render context, and the stored blocks the fixtures are made of.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/stream/io_context.h"
#include "core/stream/memory_writer.h"
#include "scene/render/render_context.h"
#include "support/byte_builder.h"
#include "support/stream_fixture.h"

namespace runtime_test {

using test_support::Reader;

using test_support::Written;

// A render context made current for the test's lifetime.
class ScopedContext {
public:
    ScopedContext() : previous_(RenderContextSlot::Get()) { RenderContextSlot::Set(&context); }
    ~ScopedContext() { RenderContextSlot::Set(previous_); }
    RenderContext context;

private:
    RenderContext* previous_;
};

inline bool Finite(const D3DXMATRIX& m) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!std::isfinite(m.m[r][c])) return false;
    return true;
}

// A camera point record, version 1.
inline ByteBuilder& CamPoint(ByteBuilder& b, float x, float y, float travel, std::uint32_t zoom) {
    return b.i32(1).f32(x).f32(y).f32(0).f32(travel).u32(zoom);
}

// "QS_2D_Light" version 3 with its camera: mode off, no points, the default zoom and speed.
inline ByteBuilder& PlainLight(ByteBuilder& b, const std::string& picture = "Parvenna.dll", std::int64_t stamp = 5) {
    b.block("QS_2D_Light", 3).wstr(picture).i64(stamp);
    return b.block("QSM_Camera", 3).i32(0).u32(0).u32(0).u32(0).u32(120).u32(50).wstr("Parvenna.dll").i64(6);
}

// "QS_SlideContainer" version 6 with the given timing and a plain light, no items.
inline ByteBuilder& Slide(ByteBuilder& b, int mode, float fadeIn, float fadeOut, float display,
                          const std::string& name = "s") {
    b.block("QS_SlideContainer", 6).i32(mode).f32(fadeIn).f32(fadeOut).f32(display).i32(0).wstr(name);
    PlainLight(b);
    return b.u32(0).u32(0);
}

}  // namespace runtime_test
