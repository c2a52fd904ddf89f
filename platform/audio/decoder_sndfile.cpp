/*
 * Picks a decoder from a file's first four bytes and implements the one based on libsndfile. Known
 * container tags lead to libsndfile, and everything else is tried as MP3. The chosen opener takes
 * over the descriptor. Output is 16-bit stereo, but here at the file's own rate, since outputRate
 * reaches just the MP3 decoder.
 */
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/audio/track_decoder.h"
#include "platform/win/files.h"

namespace {

class SndfileDecoder final : public TrackDecoder {
public:
    SndfileDecoder(SNDFILE* file, const SF_INFO& info) : file_(file), channels_(info.channels) {
        rate_ = info.samplerate;
        frames_ = info.frames;
    }
    ~SndfileDecoder() override { sf_close(file_); }

    size_t Read(std::int16_t* out, size_t frames) override {
        // Stereo already has the wanted layout and needs no scratch copy; a negative result
        // becomes 0 frames.
        if (channels_ == 2) return size_t(std::max<sf_count_t>(sf_readf_short(file_, out, sf_count_t(frames)), 0));
        // Mono plays on both sides; of more channels the first two are kept.
        scratch_.resize(frames * size_t(channels_));
        const sf_count_t got = std::max<sf_count_t>(sf_readf_short(file_, scratch_.data(), sf_count_t(frames)), 0);
        for (sf_count_t i = 0; i < got; ++i) {
            // With 6 channels, frame 2 starts at sample 12, and samples 12 and 13 are kept.
            const std::int16_t* frame = &scratch_[size_t(i) * size_t(channels_)];
            out[i * 2] = frame[0];
            out[i * 2 + 1] = channels_ == 1 ? frame[0] : frame[1];
        }
        return size_t(got);
    }

    bool Seek(long long frame) override { return sf_seek(file_, sf_count_t(frame), SEEK_SET) >= 0; }

private:
    SNDFILE* file_;
    int channels_;
    std::vector<std::int16_t> scratch_;
};

}  // namespace

std::unique_ptr<TrackDecoder> OpenSndfileDecoder(int fd) {
    SF_INFO info{};
    SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    if (info.channels < 1 || info.samplerate < 1000 || info.samplerate > 384000 || info.frames < 0) {
        // Closes the descriptor too, because SF_TRUE above handed it to libsndfile.
        sf_close(file);
        return nullptr;
    }
    return std::make_unique<SndfileDecoder>(file, info);
}

std::unique_ptr<TrackDecoder> OpenTrackDecoder(const std::string& path, int outputRate) {
    const int fd = OpenRegularFile(path, kMaxTrackFileBytes);
    if (fd < 0) return nullptr;
    unsigned char magic[4] = {};
    // pread leaves the file offset alone, so the decoder still starts at the first byte. Files
    // shorter than four bytes are refused.
    if (::pread(fd, magic, 4, 0) != 4) {
        ::close(fd);
        return nullptr;
    }
    const auto is = [&](const char* m) { return std::memcmp(magic, m, 4) == 0; };
    if (is("RIFF") || is("OggS") || is("fLaC") || is("FORM") || is("RIFX")) return OpenSndfileDecoder(fd);
    return OpenMpg123Decoder(fd, outputRate);
}
