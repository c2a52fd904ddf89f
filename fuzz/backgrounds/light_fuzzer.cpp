// Fuzzes one background light as a slide reads it: class name, version, body. Any input
// must end in a light or the load failure; a light must write back and step its clocks
// and surfaces through a few frames without a device.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "backgrounds/glass_ball_light.h"
#include "backgrounds/water_ring_light.h"
#include "core/stream/io_context.h"
#include "core/stream/memory_writer.h"
#include "scene/document/doc_res_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ResourceBuffer buffer(data, size);
    IOF_ReadContext context(std::make_unique<QS_IOF_Memory>(&buffer));
    QS_DocResManager doc;
    DocResManagerSlot::Set(&doc);
    std::unique_ptr<QS_2D_Light> light;
    try {
        light.reset(context.ReadPolymorphicObject<QS_2D_Light>());
    } catch (const HResultError& e) {
        DocResManagerSlot::Set(nullptr);
        if (e.code() != ORV_E_MEDIANOTFOUND) __builtin_trap();
        return 0;
    }
    QS_IOF_W out;
    IOF_WriteContext writer(&out);
    light->Write(writer);
    if (auto* ring = dynamic_cast<QS_WaterRingLight*>(light.get())) {
        // The surface with the simulation values its settings give, stepped: it must stay
        // finite. It is kept at 16 x 16 (the unit tests take the sizes), so that inputs go
        // quickly.
        RippleGrid& grid = ring->Grid();
        grid.timeStep = ring->GridTimeStep();
        grid.damping = ring->GridDamping();
        grid.dropStrength = ring->GridDropStrength();
        grid.refractionDepth = ring->GridRefractionDepth();
        grid.Resize(0.125f, 30.0f, 30.0f, 1.0f);
        grid.AddDrop();
        for (float t : {0.0f, 0.1f, 0.05f, 3.0f}) ring->UpdateCamera(t);
        for (const RippleVertex& v : grid.Vertices())
            if (!std::isfinite(v.y) || !std::isfinite(v.u) || !std::isfinite(v.v)) __builtin_trap();
    } else {
        for (float t : {0.0f, 0.1f, 0.05f, 3.0f}) light->UpdateCamera(t);
    }
    if (auto* ball = dynamic_cast<QS_GlassBallLight*>(light.get())) {
        // The ball's placement and lens from any stored settings stay finite.
        ball->SetBallTransforms(true);
        const D3DXMATRIX& m = ball->StageOneTextureMatrix();
        for (float v : {m._11, m._22, m._41, m._42, ball->CameraZ(), ball->Wobble()})
            if (!std::isfinite(v)) __builtin_trap();
    }
    light.reset();
    DocResManagerSlot::Set(nullptr);
    return 0;
}
