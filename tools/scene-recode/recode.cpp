/*
 * Decodes a scene into objects and encodes them again: a wide-string header, then one block per
 * SceneStreamLayout entry, in that order. A listener logs the blocks into the result during
 * reading. Writing starts only once all objects are read, and ok is set last.
 */
#include "recode.h"

#include "core/stream/memory_writer.h"

RecodeResult RecodeScene(const std::vector<BYTE>& scene) {
    RecodeResult result;
    // An empty vector's data() may be null; this gives the buffer a real address with size 0.
    static const BYTE kEmpty = 0;
    ResourceBuffer buffer(scene.empty() ? &kEmpty : scene.data(), scene.size());
    try {
        WString header;
        buffer.ReadWideString(&header);
        result.blocks.push_back("header \"" + WideToUtf8(header) + "\"");

        IOF_ReadContext context(new QS_IOF_Memory(&buffer));
        context.SetBlockListener([&](const WString& name, DWORD version) {
            result.blocks.push_back(WideToUtf8(name) + " v" + std::to_string(version));
        });
        // Keeps the objects alive until they are written: the document's reader leaves a raw
        // pointer to it in DocResManagerSlot for the slides' links.
        std::vector<std::unique_ptr<QS_IOF_Item>> objects;
        for (const auto& fixed : SceneStreamLayout()) {
            // The player reads these blocks by their place and never compares the class
            // name, so neither does the tool (the listener lists the name read).
            const DWORD version = context.ReadBlockHeader();
            objects.push_back(fixed.read(context, version));
        }
        if (SceneStreamLayout().empty()) {
            result.error = "this build knows no scene classes yet";
            return result;
        }
        // Trailing bytes are listed but neither fail the run nor reach rewritten.
        if (buffer.Remaining() != 0)
            result.blocks.push_back(std::to_string(buffer.Remaining()) + " bytes after the document");

        QS_IOF_W writer;
        writer.WriteWideString(&header);
        IOF_WriteContext out(&writer);
        for (const auto& object : objects) object->Write(out);
        result.rewritten = writer.TakeBytes();
        result.ok = true;
    } catch (const HResultError& e) {
        result.error = e.what();
    } catch (const std::bad_alloc&) {
        result.error = "out of memory";
    }
    return result;
}
