// Arbitrary bytes as a sound item's block, read through the scene-item registry
// as a slide reads it: the read ends in an item or the load failure, and an item
// read is written back and prepared, ticked and stopped (silent without an
// output device). The same bytes also go through the WAV reader.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/stream/io_context.h"
#include "core/stream/memory_writer.h"
#include "shell/sound/sound_items.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    WavContents wav;
    if (ReadWavContents(data, DWORD(size), wav)) {
        if (wav.data.size() > size) __builtin_trap();
        WavLengthHundredths(DWORD(wav.data.size()), wav.format);
    }

    ResourceBuffer buffer(data, size);
    IOF_ReadContext context(std::make_unique<QS_IOF_Memory>(&buffer));
    std::unique_ptr<QS_ABObj_Constructor> item;
    try {
        item.reset(context.ReadPolymorphicObject<QS_ABObj_Constructor>());
    } catch (const HResultError& e) {
        if (e.code() != ORV_E_MEDIANOTFOUND) __builtin_trap();
        return 0;
    }
    auto* sound = dynamic_cast<QS_Sound_Ctrl*>(item.get());
    if (!sound) return 0;
    QS_IOF_W out;
    IOF_WriteContext writer(&out);
    sound->Write(writer);
    std::unique_ptr<QS_ABObj> run(sound->CreateRenderObj());
    run->Tick(0.5f);
    run->SetEnabled(false);
    return 0;
}
