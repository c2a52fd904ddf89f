// Music streamed through an OpenAL queue: tracks are decoded a little ahead
// into a short queue of buffers on an L and an R source, refilled from
// Update(), which the frame loop calls; the program needs no thread of its
// own. A track queued behind the current one follows it without a gap
// (tracks at another rate than the one playing wait for the queue to drain).
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/audio/al_device.h"
#include "platform/audio/al_sources.h"
#include "platform/audio/track_decoder.h"

class MusicStream {
public:
    enum class State { Stopped, Paused, Running };

    explicit MusicStream(std::shared_ptr<AlDevice> device);
    ~MusicStream();
    MusicStream(const MusicStream&) = delete;
    MusicStream& operator=(const MusicStream&) = delete;

    bool Valid() const { return sources_.Valid() && !allBuffers_.empty(); }

    // The track to play from now on, at its start; queued tracks are dropped.
    // Null leaves nothing to play.
    void SetTrack(std::shared_ptr<TrackDecoder> track);
    // Plays after the current track (or the last queued one) without a gap.
    void QueueTrack(std::shared_ptr<TrackDecoder> track);
    bool HasTrack() const { return !tracks_.empty(); }

    void Run();
    void Pause();
    // Keeps the position.
    void Stop();
    State GetState() const { return state_; }

    // Of the track being heard, in its frames.
    long long Position() const;
    long long Duration() const;
    int Rate() const;
    // Moves within the track being heard; the tracks queued behind it go back to their start.
    void Seek(long long frame);
    // Where the track being heard ends (its length unless set).
    void SetStopFrame(long long frame);
    long long StopFrame() const;

    void SetGains(float left, float right) { sources_.SetGains(left, right); }

    // Reclaims played buffers, reports each track that has been heard to its
    // end through onTrackEnd, refills the queue and restarts it after an underrun.
    void Update(const std::function<void()>& onTrackEnd);

    int Underruns() const { return underruns_; }

    static constexpr int kQueueLength = 6;
    static constexpr int kBufferFrames = 4096;

private:
    struct Track {
        std::shared_ptr<TrackDecoder> decoder;
        long long decodePos = 0;   // next frame the decoder gives
        long long stopFrame = -1;  // -1: the end of the file
        bool decodedAll = false;
        long long restPos = 0;     // the heard position while nothing of the track is queued
        bool ended = false;        // heard to its end and reported
    };
    struct Queued {
        Track* track;
        long long start;
        long long frames;
        int ends;                  // tracks that end with this buffer (empty ones included)
        unsigned buffers[2];
    };

    void Flush();
    void Fill();
    long long StopOf(const Track& t) const;
    // Returns the number of track ends heard.
    int Reap();
    void EndHeardTrack();
    void ResetTracks(long long heardFrame);

    std::shared_ptr<AlDevice> device_;
    AlSourcePair sources_;
    std::vector<unsigned> allBuffers_;
    std::vector<unsigned> freeBuffers_;
    std::deque<std::unique_ptr<Track>> tracks_;   // [0] is heard, the rest follow
    std::deque<Queued> queued_;
    size_t fillIndex_ = 0;
    int queueRate_ = 0;
    int pendingEnds_ = 0;   // ends found while nothing of the track was queued
    State state_ = State::Stopped;
    int underruns_ = 0;
    std::vector<std::int16_t> pcm_;
    std::vector<std::int16_t> channel_;
};
