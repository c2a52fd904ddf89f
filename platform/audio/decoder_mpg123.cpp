/*
 * Decodes MP3 data with libmpg123 into interleaved 16-bit stereo at the requested rate. Opening
 * fixes the output format, checks for a decodable stream, scans it for its length and rewinds. The
 * descriptor is taken over in any case: a failed open closes it, and otherwise the decoder does.
 */
#include <mpg123.h>
#include <unistd.h>

#include <mutex>

#include "platform/audio/track_decoder.h"

namespace {

class Mpg123Decoder final : public TrackDecoder {
public:
    Mpg123Decoder(mpg123_handle* handle, int fd, int rate, long long frames) : handle_(handle), fd_(fd) {
        rate_ = rate;
        frames_ = frames;
    }
    ~Mpg123Decoder() override {
        mpg123_close(handle_);
        mpg123_delete(handle_);
        ::close(fd_);
    }

    size_t Read(std::int16_t* out, size_t frames) override {
        size_t got = 0;
        // One library call may deliver less than asked, so reading goes on until the request is
        // filled or the stream ends.
        while (got < frames && !ended_) {
            size_t done = 0;
            // A stereo frame is 2 samples or 4 bytes: with 4 of 10 frames read, the next call
            // writes from sample 8 and asks for 24 bytes.
            const int r = mpg123_read(handle_, reinterpret_cast<unsigned char*>(out + got * 2),
                                      (frames - got) * 4, &done);
            got += done / 4;
            if (r == MPG123_NEW_FORMAT) continue;   // the format is forced; nothing changes
            if (r != MPG123_OK) ended_ = true;     // MPG123_DONE, or a file that cannot go on
            else if (done == 0) ended_ = true;
        }
        return got;
    }

    bool Seek(long long frame) override {
        // Lets Read work again after the end was reached, as when a track is rewound.
        ended_ = false;
        return mpg123_seek(handle_, off_t(frame), SEEK_SET) >= 0;
    }

private:
    mpg123_handle* handle_;
    int fd_;   // mpg123 reads it but leaves closing to us
    bool ended_ = false;
};

}  // namespace

std::unique_ptr<TrackDecoder> OpenMpg123Decoder(int fd, int outputRate) {
#if MPG123_API_VERSION < 46
    static std::once_flag init;
    std::call_once(init, [] { mpg123_init(); });
#endif
    int err = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &err);
    if (!handle) {
        ::close(fd);
        return nullptr;
    }
    // Gapless drops the encoder's delay and padding; quiet keeps damaged files off stderr.
    mpg123_param(handle, MPG123_FLAGS, MPG123_GAPLESS | MPG123_QUIET | MPG123_FORCE_STEREO, 0.0);
    mpg123_param(handle, MPG123_FORCE_RATE, outputRate, 0.0);
    // Clears the accepted formats, leaving the one set next as the sole choice.
    mpg123_format_none(handle);
    if (mpg123_format(handle, outputRate, MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK ||
        mpg123_open_fd(handle, fd) != MPG123_OK) {
        mpg123_delete(handle);
        ::close(fd);
        return nullptr;
    }
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    // A stream without one good frame has no format: not an MP3.
    if (mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || mpg123_scan(handle) != MPG123_OK) {
        mpg123_close(handle);
        mpg123_delete(handle);
        ::close(fd);
        return nullptr;
    }
    // Taken after the scan, which makes the length exact; an unknown length is passed on as 0
    // frames.
    const off_t length = mpg123_length(handle);
    mpg123_seek(handle, 0, SEEK_SET);
    return std::make_unique<Mpg123Decoder>(handle, fd, int(rate), length > 0 ? (long long)length : 0);
}
