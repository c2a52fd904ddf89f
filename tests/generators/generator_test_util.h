// Concrete stand-ins for the abstract generator kinds (they draw what the test tells
// them to) and the stored blocks the generator fixtures share.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/stream/io_context.h"
#include "core/timing/timing.h"
#include "generators/generator_kinds.h"
#include "generators/particles_obj.h"
#include "support/byte_builder.h"
#include "support/stream_fixture.h"

namespace gen_test {

using test_support::Reader;
using test_support::Written;

// A kind made drawable: Write is the kind's block, DrawParticles runs `draw`.
template <class Kind>
class Drawn : public Kind {
public:
    std::function<void(Drawn&, QS_ABRender&, QS_ParticlesObj&)> draw;
    void Write(IOF_WriteContext& context) override { Kind::WriteBlock(context); }
    void DrawParticles(QS_ABRender& renderer, QS_ParticlesObj& obj) override {
        if (draw) draw(*this, renderer, obj);
    }
    QS_ABObj_Constructor* Clone() const override { return new Drawn(*this); }
    // Reads a block that starts with its header.
    void ReadWhole(IOF_ReadContext& context) { Kind::Read(context, context.ReadBlockHeader()); }
};

// A timeline whose value the test sets.
class FixedTimeline : public KZI_Timing {
public:
    explicit FixedTimeline(float v) { value_ = v; }
    void SetValue(float v) { value_ = v; }
};

// The scene-item base in its oldest form: the name only.
inline ByteBuilder& ItemBase(ByteBuilder& b, const std::string& name = "gen") {
    return b.block("QS_ABObj_Constructor", 1).wstr(name);
}

// "QS_ParticleGenerator" of a version, with two origins from version 2 and the
// settings 5, 12, 3, 40 and emitting 1 from version 3.
inline ByteBuilder& GeneratorBlock(ByteBuilder& b, std::uint32_t version) {
    b.block("QS_ParticleGenerator", version);
    if (version >= 2) b.u32(2).f32(10).f32(20).f32(0).f32(30).f32(40).f32(1);
    if (version >= 3) b.u32(5).u32(12).u32(3).u32(40).i32(1);
    return ItemBase(b);
}

// "QS_TexParticleGenerator" of a version over the newest generator block.
inline ByteBuilder& TexBlock(ByteBuilder& b, std::uint32_t version, std::uint32_t generatorVersion = 3) {
    b.block("QS_TexParticleGenerator", version);
    b.u32(2).wstr("Parvenna.dll").i64(300).wstr("spark.png").i64(77);
    b.wstr("Parvenna.dll").i64(301);
    b.u32(0x000080FF).u32(50).u32(0x00112233).u32(0).i32(2);
    if (version >= 2) b.i32(1).i32(0);
    if (version >= 3) b.i32(1);
    return GeneratorBlock(b, generatorVersion);
}

}  // namespace gen_test
