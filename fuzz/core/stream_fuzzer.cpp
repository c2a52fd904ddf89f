// Fuzzes the object stream over memory: the first bytes choose a program of reads,
// the rest is the stream. Any input must end in values or the load failure.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "core/stream/io_context.h"

namespace {

class FuzzNode : public QS_IOF_Item {
public:
    std::vector<DWORD> values;
    std::list<EmbeddedFileRecord> files;
    std::unique_ptr<FuzzNode> child;
    void Read(IOF_ReadContext& c, unsigned version) {
        if (version & 1) c.ReadDwordVector(values);
        if (version & 2) c.ReadEmbeddedFileList(files);
        if (version & 4) child.reset(c.ReadPolymorphicObject<FuzzNode>());
        if (version & 8) c.ReadBlockHeader();
    }
    void Write(IOF_WriteContext&) override {}
};
ORV_REGISTER_CLASS(FuzzNode, FuzzNode);

void Step(IOF_ReadContext& c, ResourceBuffer& buffer, std::uint8_t op) {
    auto& s = c.Stream();
    switch (op % 14) {
        case 0: c.ReadDword(); break;
        case 1: c.ReadWideString(); break;
        case 2: { NamedBlob b; s.ReadNamedBlob(&b); break; }
        case 3: c.ReadEmbeddedFile(); break;
        case 4: { std::vector<DWORD> v; c.ReadDwordVector(v); break; }
        case 5: { std::list<EmbeddedFileRecord> l; c.ReadEmbeddedFileList(l); break; }
        case 6: { GUID g; c.ReadGuid(g); break; }
        case 7: delete c.ReadPolymorphicObject<FuzzNode>(); break;
        case 8: { std::vector<float> v; buffer.ReadUIntVector(&v); break; }
        case 9: { std::vector<EmbeddedFileRecord> v; buffer.ReadEmbeddedFileVector(&v); break; }
        case 10: c.ReadPoint(); break;
        case 11: { BYTE raw[17]; s.ReadBytes(op % 17, raw); break; }
        case 12: c.ReadInt64(); break;
        default: c.ReadBool(); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size < 8) return 0;
    const std::uint8_t* program = data;
    // The stream gets its own exact-size copy so that any overread is caught.
    std::vector<std::uint8_t> bytes(data + 8, data + size);
    static const std::uint8_t kEmpty = 0;
    ResourceBuffer buffer(bytes.empty() ? &kEmpty : bytes.data(), bytes.size());
    IOF_ReadContext context(new QS_IOF_Memory(&buffer));
    try {
        for (int i = 0; i < 4096 && buffer.Remaining() > 0; ++i) Step(context, buffer, program[i % 8]);
    } catch (const HResultError&) {
    }
    return 0;
}
