// Fuzzes the document block: class name and version, then the body, as the scene
// loader reads it. Any input must end in a loaded document or the load failure, and
// the loaded document must write back and answer lookups.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/stream/io_context.h"
#include "core/stream/memory_writer.h"
#include "scene/document/doc_res_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ResourceBuffer buffer(data, size);
    IOF_ReadContext context(std::make_unique<QS_IOF_Memory>(&buffer));
    QS_DocResManager doc;
    try {
        const DWORD version = context.ReadBlockHeader();
        doc.ReadBody(context, version);
    } catch (const HResultError& e) {
        if (e.code() != ORV_E_MEDIANOTFOUND) __builtin_trap();
        return 0;
    }
    for (const auto& [key, records] : doc.Tables().embeddedFiles) {
        const QS_FileLink3 link{FileLinkKey(key)};
        doc.CollectImageLink(link);
        doc.CollectFileLink(link);
    }
    QS_IOF_W out;
    IOF_WriteContext writer(&out);
    doc.Write(writer);
    return 0;
}
