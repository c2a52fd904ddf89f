// Reading the document block: many small file records and a few large raw frames,
// beside memcpy of the same bytes in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/stream/io_context.h"
#include "scene/document/doc_res_manager.h"
#include "support/byte_builder.h"

namespace {

// Writes the fields in the order ReadBody consumes them, so a change to the format must be made
// here too. Even with rawFrames at zero, the entry for the animation is written, with no frames
// after it.
std::vector<std::uint8_t> Block(int records, int rawFrames, std::uint32_t frameBytes) {
    ByteBuilder b;
    b.block("QS_DocResManager", 4);
    b.u32(0).u32(0);   // no pictures: nothing to decode
    b.u32(static_cast<std::uint32_t>(records));
    const std::vector<std::uint8_t> payload(64, 0xAB);
    for (int i = 0; i < records; ++i) {
        b.wstr("C:\\sounds\\s" + std::to_string(i) + ".wav").i64(i).u32(1);
        // The 64 written here must equal the payload size, or the reader would lose its place in
        // the stream.
        b.u32(0).wstr("").u32(64).raw(payload.data(), payload.size()).wstr("s.wav");
    }
    b.u32(0);
    b.u32(1).wstr("C:\\anim.gif").i64(1).u32(static_cast<std::uint32_t>(rawFrames));
    const std::vector<std::uint8_t> frame(frameBytes, 0xCD);
    for (int i = 0; i < rawFrames; ++i) b.i32(1).u32(frameBytes).raw(frame.data(), frame.size()).f32(0.1f);
    return b.data();
}

// The context, the document and its tables are built and destroyed inside the loop, so their
// allocations count as reading cost. The buffer is declared first because the stream keeps a
// pointer to it.
void ReadDocument(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
    for (auto _ : state) {
        ResourceBuffer buffer(bytes.data(), bytes.size());
        IOF_ReadContext context(std::make_unique<QS_IOF_Memory>(&buffer));
        QS_DocResManager doc;
        doc.ReadBody(context, context.ReadBlockHeader());
        benchmark::DoNotOptimize(doc.Tables().embeddedFiles.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// The target is allocated once, outside the timing, so this measures the bare copy.
void CopyBaseline(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// Built once during static initialisation, before any benchmark runs. The second block carries 8
// frames of 1,048,576 bytes, each with 12 bytes of fields around it.
const std::vector<std::uint8_t> kManyRecords = Block(2000, 0, 0);
const std::vector<std::uint8_t> kLargeFrames = Block(0, 8, 1u << 20);

void BM_DocumentManyRecords(benchmark::State& s) { ReadDocument(s, kManyRecords); }
void BM_MemcpyManyRecords(benchmark::State& s) { CopyBaseline(s, kManyRecords); }
void BM_DocumentLargeFrames(benchmark::State& s) { ReadDocument(s, kLargeFrames); }
void BM_MemcpyLargeFrames(benchmark::State& s) { CopyBaseline(s, kLargeFrames); }

BENCHMARK(BM_DocumentManyRecords);
BENCHMARK(BM_MemcpyManyRecords);
BENCHMARK(BM_DocumentLargeFrames);
BENCHMARK(BM_MemcpyLargeFrames);

}  // namespace
