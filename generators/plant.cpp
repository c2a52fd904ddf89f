/*
 * Saves and loads the plant's settings and, for each draw, hands the effect the running time, the
 * three sway numbers, the picture and a colour. No vertices are written here: layer 0 is drawn as
 * it stands, and only the changing parameters differ from frame to frame.
 */
#include "generators/plant.h"

#include "core/stream/io_context.h"
#include "generators/particles_obj.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_Plant);

void QS_Plant::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_Plant", kVersion);
    context.WriteDword(timeClock.Get());
    context.WriteDword(frequency.Get());
    context.WriteDword(wMagnitude.Get());
    context.WriteDword(bMagnitude.Get());
    QS_SingleRectGN::WriteBlock(context);
}

void QS_Plant::Read(IOF_ReadContext& context, unsigned version) {
    // The reads must keep the order of Write, since the fields carry no marks; the base block
    // follows with a header of its own.
    RejectNewerBlock(version, kVersion, "QS_Plant");
    timeClock.Ref() = context.ReadDword();
    timeClock.Recompute();
    frequency.Set(context.ReadDword());
    wMagnitude.Set(context.ReadDword());
    bMagnitude.Set(context.ReadDword());
    QS_SingleRectGN::Read(context, context.ReadBlockHeader());
}

void QS_Plant::DrawParticles(QS_ABRender& renderer, QS_ParticlesObj& obj) {
    ID3DXEffect* e = effect.Get();
    // The layer test guards the access to layers[0] and quadCounts[0] at the end.
    if (!e || obj.LayerCount() == 0) return;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // In time mode 1 the timeline becomes the alpha: a value of 0.25 gives (1, 1, 1, 0.25). Other
    // modes stay at 1.
    if (timing.timeMode.Get() == 1) colour[3] = TimelineValue();
    if (D3DXHANDLE h = e->GetTechniqueByName("Main")) e->SetTechnique(h);
    if (D3DXHANDLE h = e->GetParameterByName(nullptr, "Texture")) e->SetTexture(h, PictureFrame(0));
    const std::pair<const char*, float> floats[] = {{"Time", timeClock.Total()},
                                                    {"Frequency", frequency.Result()},
                                                    {"WMagnitude", wMagnitude.Result()},
                                                    {"BMagnitude", bMagnitude.Result()}};
    for (const auto& [name, value] : floats)
        if (D3DXHANDLE h = e->GetParameterByName(nullptr, name)) e->SetFloat(h, value);
    if (D3DXHANDLE h = e->GetParameterByName(nullptr, "color")) e->SetFloatArray(h, colour, 4);
    renderer.DrawQuadRange(obj.layers[0], effect.GetAddressOf(), 0, int(obj.quadCounts[0]));
}
