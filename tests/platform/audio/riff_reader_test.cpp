// The RIFF reader through the steps a WAV item takes: open the bytes with the
// "MEM " procedure, find the WAVE form and its "fmt " chunk, read 18 bytes of
// format, rewind, find the "data" chunk and read it whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/audio/riff_reader.h"
#include "platform/audio/wave_format.h"
#include "tests/platform/audio/audio_fixtures.h"

using namespace audio_test;

namespace {

struct ReadWave {
    WAVEFORMATEX format{};
    std::vector<std::uint8_t> data;
};

// The reading steps as the sound item performs them; nullopt where a step fails.
std::optional<ReadWave> ReadLikeWavItem(std::vector<std::uint8_t> bytes) {
    MMIOINFO info{};
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = reinterpret_cast<HPSTR>(bytes.data());
    info.cchBuffer = LONG(bytes.size());
    HMMIO file = mmioOpen(nullptr, &info, MMIO_READ);
    if (!file) return std::nullopt;
    ReadWave out;
    bool ok = false;
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    MMCKINFO chunk{};
    chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
    if (mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) == MMSYSERR_NOERROR &&
        mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR &&
        mmioRead(file, reinterpret_cast<HPSTR>(&out.format), 18) == 18 && mmioSeek(file, 0, SEEK_SET) == 0 &&
        mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) == MMSYSERR_NOERROR) {
        chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
        if (mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR) {
            out.data.resize(chunk.cksize);
            ok = mmioRead(file, reinterpret_cast<HPSTR>(out.data.data()), LONG(chunk.cksize)) == LONG(chunk.cksize);
        }
    }
    mmioClose(file, 0);
    if (!ok) return std::nullopt;
    return out;
}

}  // namespace

TEST(RiffReader, ReadsFormatAndDataPastOtherChunks) {
    // A LIST chunk first, an odd-sized chunk with its pad byte, and a
    // fmt chunk with the extra-size field.
    std::vector<std::uint8_t> fmt = FmtBody(1, 2, 22050, 16);
    fmt.push_back(0);
    fmt.push_back(0);
    const std::vector<std::uint8_t> pcm = {1, 2, 3, 4, 5, 6, 7, 8};
    const auto bytes = Riff({{"LIST", {'I', 'N', 'F', 'O'}}, {"junk", {9, 9, 9}}, {"fmt ", fmt}, {"data", pcm}});

    const auto wave = ReadLikeWavItem(bytes);
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(wave->format.nChannels, 2);
    EXPECT_EQ(wave->format.nSamplesPerSec, 22050u);
    EXPECT_EQ(wave->format.nAvgBytesPerSec, 88200u);
    EXPECT_EQ(wave->format.nBlockAlign, 4);
    EXPECT_EQ(wave->format.wBitsPerSample, 16);
    EXPECT_EQ(wave->data, pcm);
}

TEST(RiffReader, DescendReportsChunkGeometry) {
    const auto bytes = Riff({{"fmt ", FmtBody(1, 1, 8000, 8)}, {"data", {1, 2, 3}}});
    MMIOINFO info{};
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = reinterpret_cast<HPSTR>(const_cast<std::uint8_t*>(bytes.data()));
    info.cchBuffer = LONG(bytes.size());
    HMMIO file = mmioOpen(nullptr, &info, MMIO_READ);
    ASSERT_NE(file, nullptr);
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    ASSERT_EQ(mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
    EXPECT_EQ(riff.ckid, FOURCC_RIFF);
    EXPECT_EQ(riff.cksize, bytes.size() - 8);
    EXPECT_EQ(riff.dwDataOffset, 12u);
    MMCKINFO data{};
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    ASSERT_EQ(mmioDescend(file, &data, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
    EXPECT_EQ(data.cksize, 3u);
    EXPECT_EQ(data.dwDataOffset, 12u + 8 + 16 + 8);
    // Ascending skips the pad byte and ends the file.
    ASSERT_EQ(mmioAscend(file, &data, 0), MMSYSERR_NOERROR);
    char c;
    EXPECT_EQ(mmioRead(file, &c, 1), 0);
    // Reads stop at the end of the block; seeks may not leave it.
    EXPECT_EQ(mmioSeek(file, -2, SEEK_END), LONG(bytes.size() - 2));
    char two[8];
    EXPECT_EQ(mmioRead(file, two, 8), 2);
    EXPECT_EQ(mmioSeek(file, 1, SEEK_END), -1);
    EXPECT_EQ(mmioSeek(file, -1, SEEK_SET), -1);
    mmioClose(file, 0);
}

TEST(RiffReader, OpensOnlyMemoryFilesForReading) {
    std::uint8_t bytes[12] = {};
    MMIOINFO info{};
    info.pchBuffer = reinterpret_cast<HPSTR>(bytes);
    info.cchBuffer = 12;
    EXPECT_EQ(mmioOpen("file.wav", &info, MMIO_READ), nullptr);
    EXPECT_EQ(info.wErrorRet, MMIOERR_CANNOTOPEN);
    info.fccIOProc = FOURCC_MEM;
    info.cchBuffer = -1;
    EXPECT_EQ(mmioOpen(nullptr, &info, MMIO_READ), nullptr);
    EXPECT_EQ(mmioOpen(nullptr, nullptr, MMIO_READ), nullptr);
}

// Every damaged file is refused at some step; none is read out of bounds
// (the sanitizer build checks the last part).
TEST(RiffReader, DamagedWavesAreRefused) {
    const auto fmt = FmtBody(1, 1, 8000, 16);
    const std::vector<std::uint8_t> pcm(10, 7);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"header only", {'R', 'I', 'F', 'F'}},
        {"no fmt", Riff({{"data", pcm}})},
        {"no data", Riff({{"fmt ", fmt}})},
        {"other form", Riff({{"fmt ", fmt}, {"data", pcm}}, -1, "AVI ")},
        {"data past its parent", Riff({{"fmt ", fmt}, {"data", pcm, 4000}})},
        {"data size at the limit", Riff({{"fmt ", fmt}, {"data", pcm, 0xFFFFFFFF}})},
        {"riff past the block", Riff({{"fmt ", fmt}, {"data", pcm}}, 100000)},
        {"riff too small for its form", Riff({}, 2)},
    };
    auto cut = Riff({{"fmt ", fmt}, {"data", pcm}});
    cut.resize(cut.size() - 3);
    cases.push_back({"truncated data", cut});
    for (const Case& c : cases) EXPECT_FALSE(ReadLikeWavItem(c.bytes)) << c.what;
}

TEST(RiffReader, ChildSearchStaysInsideTheParent) {
    // The data chunk lies after the RIFF chunk's end: it is not the form's.
    auto bytes = Riff({{"fmt ", FmtBody(1, 1, 8000, 16)}});
    ByteBuilder extra;
    Tag(extra, "data");
    extra.u32(2).u16(0x1234);
    bytes.insert(bytes.end(), extra.data().begin(), extra.data().end());
    EXPECT_FALSE(ReadLikeWavItem(bytes));
}
