// Fuzzes the stored blocks of the generator bases and placement kinds as the effects
// built on them read them: class name, version, body. Any input must end in a generator
// or the load failure; a generator must write back, clone into its run-time object,
// emit, step and launch through a few frames without a device.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/stream/io_context.h"
#include "core/stream/memory_writer.h"
#include "generators/generator_kinds.h"
#include "generators/particles_obj.h"
#include "scene/document/doc_res_manager.h"

namespace {

// A kind made concrete: it emits from its origins every frame and draws nothing.
template <class Kind>
class Standin : public Kind {
public:
    void Write(IOF_WriteContext& context) override { Kind::WriteBlock(context); }
    void DrawParticles(QS_ABRender&, QS_ParticlesObj&) override {}
    void UpdateParticles(float t, QS_ParticlesObj& obj) override {
        Kind::UpdateParticles(t, obj);
        this->EmitFromOrigins(this->speed.Total());
    }
    QS_ABObj_Constructor* Clone() const override { return new Standin(*this); }
};

template <class Kind>
QS_ParticleGenerator* Read(IOF_ReadContext& context, DWORD version) {
    auto g = std::make_unique<Standin<Kind>>();
    g->Read(context, version);
    return g.release();
}

QS_ParticleGenerator* ReadAny(IOF_ReadContext& context) {
    WString name;
    const DWORD version = context.ReadBlockHeader(&name);
    if (name == u"QS_TexParticleGenerator") return Read<QS_TexParticleGenerator>(context, version);
    if (name == u"QS_StaticGenerator") return Read<QS_StaticGenerator>(context, version);
    if (name == u"QS_ParticleRctRgnGenerator") return Read<QS_ParticleRctRgnGenerator>(context, version);
    if (name == u"QS_ParticleOriginGenerator") return Read<QS_ParticleOriginGenerator>(context, version);
    if (name == u"QS_SingleRectGN") return Read<QS_SingleRectGN>(context, version);
    if (name == u"QS_PathGenerator") return Read<QS_PathGenerator>(context, version);
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ResourceBuffer buffer(data, size);
    IOF_ReadContext context(std::make_unique<QS_IOF_Memory>(&buffer));
    QS_DocResManager doc;
    doc.ViewInfo().pictureWidth = 640;
    doc.ViewInfo().pictureHeight = 480;
    DocResManagerSlot::Set(&doc);
    std::unique_ptr<QS_ParticleGenerator> generator;
    try {
        generator.reset(ReadAny(context));
    } catch (const HResultError& e) {
        DocResManagerSlot::Set(nullptr);
        if (e.code() != ORV_E_MEDIANOTFOUND) __builtin_trap();
        return 0;
    }
    if (generator) {
        QS_IOF_W out;
        IOF_WriteContext writer(&out);
        generator->Write(writer);
        std::unique_ptr<QS_ABObj> object(generator->CreateRenderObj());
        for (float t : {0.0f, 0.1f, 0.05f, 0.3f, 3.0f}) object->Update(t);
    }
    DocResManagerSlot::Set(nullptr);
    return 0;
}
