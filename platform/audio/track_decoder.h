// Decoders of music files into 16-bit stereo frames: mpg123 for MP3,
// libsndfile for WAV, OGG and FLAC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class TrackDecoder {
public:
    virtual ~TrackDecoder() = default;

    int Rate() const { return rate_; }
    // Frames in the whole track, as far as the file tells.
    long long Frames() const { return frames_; }

    // Up to `frames` interleaved L, R frames; 0 at the end or when the rest
    // of the file cannot be decoded.
    virtual size_t Read(std::int16_t* out, size_t frames) = 0;
    virtual bool Seek(long long frame) = 0;

protected:
    int rate_ = 0;
    long long frames_ = 0;
};

// By the file's first bytes: RIFF, Ogg, FLAC and AIFF go to libsndfile,
// everything else to mpg123. MP3s are decoded at outputRate (gapless), so
// one queue can carry them all. Null when the path is not a regular file (a
// FIFO or a device is never opened for reading), or the file holds no sound
// that either library knows.
std::unique_ptr<TrackDecoder> OpenTrackDecoder(const std::string& path, int outputRate);

// Largest music file opened.
constexpr std::size_t kMaxTrackFileBytes = std::size_t(4) << 30;

// Both take over fd, an open regular file, and close it when done or on failure.
std::unique_ptr<TrackDecoder> OpenMpg123Decoder(int fd, int outputRate);
std::unique_ptr<TrackDecoder> OpenSndfileDecoder(int fd);
