// Arbitrary bytes through the memory RIFF reader, the way a WAV item reads
// them (form, "fmt ", rewind, "data"), plus a walk over every chunk.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/audio/riff_reader.h"
#include "platform/audio/wave_format.h"

namespace {

void ReadLikeWavItem(HMMIO file) {
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    MMCKINFO chunk{};
    chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
    WAVEFORMATEX format{};
    if (mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) return;
    if (mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return;
    if (mmioRead(file, reinterpret_cast<HPSTR>(&format), sizeof format) != LONG(sizeof format)) return;
    mmioSeek(file, 0, SEEK_SET);
    if (mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) return;
    chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if (mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return;
    // A found chunk lies inside the block, so its size is no bigger than the input.
    std::vector<char> data(chunk.cksize);
    if (mmioRead(file, data.data(), LONG(chunk.cksize)) != LONG(chunk.cksize)) __builtin_trap();
}

void WalkChunks(HMMIO file, const MMCKINFO* parent, int depth) {
    MMCKINFO ck{};
    for (int n = 0; n < 64 && mmioDescend(file, &ck, parent, 0) == MMSYSERR_NOERROR; ++n) {
        if (depth < 4 && (ck.ckid == FOURCC_RIFF || ck.ckid == FOURCC_LIST)) WalkChunks(file, &ck, depth + 1);
        if (mmioAscend(file, &ck, 0) != MMSYSERR_NOERROR) break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    std::vector<char> copy(bytes, bytes + size);
    MMIOINFO info{};
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = copy.data();
    info.cchBuffer = LONG(size);
    HMMIO file = mmioOpen(nullptr, &info, MMIO_READ);
    if (!file) return 0;
    ReadLikeWavItem(file);
    mmioSeek(file, 0, SEEK_SET);
    WalkChunks(file, nullptr, 0);
    mmioClose(file, 0);
    return 0;
}
