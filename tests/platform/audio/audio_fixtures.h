// Sound fixtures for the audio tests: WAV bytes written chunk by chunk from
// the RIFF layout, files in a scratch folder, and rendering through the
// loopback device.
#pragma once

#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/audio/al_device.h"
#include "tests/support/byte_builder.h"

namespace audio_test {

inline void Tag(ByteBuilder& b, const char* fourcc) {
    for (int i = 0; i < 4; ++i) b.u8(std::uint8_t(fourcc[i]));
}

// "fmt " chunk body of 16 bytes (no extra-size field, as most files have it).
inline std::vector<std::uint8_t> FmtBody(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                                         std::uint16_t bits) {
    ByteBuilder b;
    const std::uint16_t align = std::uint16_t(channels * bits / 8);
    b.u16(tag).u16(channels).u32(rate).u32(rate * align).u16(align).u16(bits);
    return b.data();
}

struct Chunk {
    std::string id;
    std::vector<std::uint8_t> body;
    std::int64_t sizeField = -1;   // what the header claims; -1: the body's size
};

// RIFF "WAVE" with the given chunks, pad bytes after odd bodies.
inline std::vector<std::uint8_t> Riff(const std::vector<Chunk>& chunks, std::int64_t riffSize = -1,
                                      const char* form = "WAVE") {
    ByteBuilder inner;
    Tag(inner, form);
    for (const Chunk& c : chunks) {
        Tag(inner, c.id.c_str());
        inner.u32(std::uint32_t(c.sizeField >= 0 ? c.sizeField : std::int64_t(c.body.size())));
        inner.raw(c.body.data(), c.body.size());
        if (c.body.size() & 1) inner.u8(0);
    }
    ByteBuilder b;
    Tag(b, "RIFF");
    b.u32(std::uint32_t(riffSize >= 0 ? riffSize : std::int64_t(inner.size())));
    b.raw(inner.data().data(), inner.size());
    return b.data();
}

inline std::vector<std::uint8_t> Pcm16Bytes(const std::vector<std::int16_t>& samples) {
    ByteBuilder b;
    for (std::int16_t s : samples) b.u16(std::uint16_t(s));
    return b.data();
}

inline std::vector<std::uint8_t> Wav16(std::uint16_t channels, std::uint32_t rate,
                                       const std::vector<std::int16_t>& samples) {
    return Riff({{"fmt ", FmtBody(1, channels, rate, 16)}, {"data", Pcm16Bytes(samples)}});
}

// Interleaved stereo: a sine on the left, another on the right, different per seed.
inline std::vector<std::int16_t> StereoTone(int frames, int seed) {
    std::vector<std::int16_t> s(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        s[size_t(i) * 2] = std::int16_t(9000 * std::sin(0.031 * (i + 1) * (seed + 1)));
        s[size_t(i) * 2 + 1] = std::int16_t(7000 * std::sin(0.047 * (i + 3) * (seed + 2)));
    }
    return s;
}

inline float ToFloat(std::int16_t s) { return float(s) / 32768.0f; }

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orv-audio-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        const std::string p = (std::filesystem::path(path_) / name).string();
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p;
    }
    std::string Path(const std::string& name) const { return (std::filesystem::path(path_) / name).string(); }

private:
    std::string path_;
};

// An MP3 of the samples, encoded by libsndfile (LAME inside; the header carries
// the encoder delay and padding, so a gapless decode gives back the frames).
inline std::vector<std::uint8_t> EncodeMp3(const std::vector<std::int16_t>& stereo, int rate) {
    const std::string path =
        std::filesystem::temp_directory_path() / ("orv-mp3-" + std::to_string(::getpid()) + ".mp3");
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return {};
    sf_writef_short(f, stereo.data(), sf_count_t(stereo.size() / 2));
    sf_close(f);
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
}

}  // namespace audio_test
