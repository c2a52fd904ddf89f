// Reading the object stream: many small objects, and large embedded files, each
// beside memcpy of the same bytes in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <list>
#include <memory>
#include <vector>

#include "core/stream/io_context.h"
#include "core/stream/memory_writer.h"

namespace {

// Times reading an object stream against a plain memcpy of the same bytes. SmallObjectStream and
// LargeFileStream each write a whole stream into memory once, before the timed loop starts. The
// reading benchmarks then put a fresh buffer and read context over those bytes in every iteration,
// while the memcpy benchmarks copy out of them. Each benchmark reports its rate from the size of
// the stream, so a reader's bytes per second can be set directly beside its baseline's.
class BenchItem : public QS_IOF_Item {
public:
    WString name;
    DWORD flags = 0;
    float speed = 0;
    int offset = 0;
    UINT size = 0;
    bool enabled = false;
    // The fields must be read in exactly the order Write puts them out. The BenchItem header that
    // Write emits first is not read here, so it must already be consumed when Read starts.
    void Read(IOF_ReadContext& c, unsigned) {
        name = c.ReadWideString();
        flags = c.ReadDword();
        speed = c.ReadFloat();
        offset = c.ReadInt();
        size = c.ReadUInt();
        enabled = c.ReadBool();
        // Consumes the BenchBase header that ends the record; without this the next object would
        // start reading at the wrong place.
        c.ReadBlockHeader();
    }
    void Write(IOF_WriteContext& c) override {
        c.WriteBlockHeader("BenchItem", 1);
        c.WriteWideString(name);
        c.WriteDword(flags);
        c.WriteFloat(speed);
        c.WriteInt(offset);
        c.WriteUInt(size);
        c.WriteBool(enabled);
        c.WriteBlockHeader("BenchBase", 1);
    }
};
ORV_REGISTER_CLASS(BenchItem, BenchItem);

constexpr int kSmallObjects = 10000;

// One item is written over and over through a single context, so a reader has to ask for exactly
// kSmallObjects objects.
std::vector<BYTE> SmallObjectStream() {
    QS_IOF_W w;
    IOF_WriteContext c(&w);
    BenchItem item;
    item.name = u"Particle system 12";
    for (int i = 0; i < kSmallObjects; ++i) item.Write(c);
    return w.TakeBytes();
}

// With 8 << 20 bytes and 4 files the payloads alone take 33,554,432 bytes, beside the names and
// framing.
std::vector<BYTE> LargeFileStream(size_t fileBytes, int files) {
    QS_IOF_W w;
    IOF_WriteContext c(&w);
    std::vector<BYTE> payload(fileBytes, 0x5A);
    EmbeddedFileRecord record;
    record.SetName(u"picture.jpg");
    record.SetData(payload.data(), payload.size());
    std::list<EmbeddedFileRecord> list(files, record);
    c.WriteEmbeddedFileList(list);
    return w.TakeBytes();
}

void BM_SmallObjects(benchmark::State& state) {
    const auto bytes = SmallObjectStream();
    for (auto _ : state) {
        ResourceBuffer buffer(bytes.data(), bytes.size());
        IOF_ReadContext c(new QS_IOF_Memory(&buffer));
        // The caller owns the object it gets. Deleting it at once puts both allocation and release
        // inside the timing and keeps one object alive at a time.
        for (int i = 0; i < kSmallObjects; ++i) delete c.ReadPolymorphicObject<BenchItem>();
    }
    state.SetItemsProcessed(state.iterations() * kSmallObjects);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_SmallObjects);

void BM_SmallObjects_Memcpy(benchmark::State& state) {
    const auto bytes = SmallObjectStream();
    std::vector<BYTE> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_SmallObjects_Memcpy);

void BM_LargeEmbeddedFiles(benchmark::State& state) {
    const auto bytes = LargeFileStream(8 << 20, 4);
    for (auto _ : state) {
        ResourceBuffer buffer(bytes.data(), bytes.size());
        IOF_ReadContext c(new QS_IOF_Memory(&buffer));
        // Declared inside the loop, so that allocating and freeing the file data is timed as well.
        std::list<EmbeddedFileRecord> files;
        c.ReadEmbeddedFileList(files);
        benchmark::DoNotOptimize(files.front().Data());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_LargeEmbeddedFiles)->Unit(benchmark::kMillisecond);

void BM_LargeEmbeddedFiles_Memcpy(benchmark::State& state) {
    const auto bytes = LargeFileStream(8 << 20, 4);
    for (auto _ : state) {
        // The same work the reader must do: one fresh allocation and copy per file,
        // all of them alive together as in the document's file list.
        std::unique_ptr<BYTE[]> copies[4];
        for (int i = 0; i < 4; ++i) {
            copies[i].reset(new BYTE[8 << 20]);
            // The slices ignore the framing between files: copy 3 simply starts at byte
            // 25,165,824. Only the amount of memory moved matters here.
            std::memcpy(copies[i].get(), bytes.data() + size_t(i) * (8 << 20), 8 << 20);
            benchmark::DoNotOptimize(copies[i].get());
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_LargeEmbeddedFiles_Memcpy)->Unit(benchmark::kMillisecond);

// memcpy into memory that is already mapped: the copy alone, without the first
// touch of fresh pages that every new file's bytes cost.
void BM_LargeEmbeddedFiles_MemcpyWarm(benchmark::State& state) {
    const auto bytes = LargeFileStream(8 << 20, 4);
    std::vector<BYTE> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_LargeEmbeddedFiles_MemcpyWarm)->Unit(benchmark::kMillisecond);

}  // namespace
