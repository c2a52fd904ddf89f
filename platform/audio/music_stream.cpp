/*
 * Keeps up to six pairs of mono buffers queued on a left and a right OpenAL source, decoding each
 * track a block at a time. Fill() turns decoded blocks into queued pairs, and Reap() takes back
 * the played ones and finds which tracks have been heard to their end. Two places in the track
 * list matter: the front is the track being heard, while fillIndex_ marks the one being decoded,
 * which may be further on. Queue entries hold raw pointers to tracks, so a track may go only once
 * its buffers are out of the queue. Stop and seek empty the queue and set the decoders back to
 * match what was heard.
 */
#include "platform/audio/music_stream.h"

#include <AL/al.h>

#include <algorithm>

MusicStream::MusicStream(std::shared_ptr<AlDevice> device) : device_(device), sources_(device) {
    if (!sources_.Valid()) return;
    // Two buffers (L and R) for every place in the queue.
    allBuffers_.resize(kQueueLength * 2);
    // Clears an error left by an earlier call, so the check below sees only this allocation.
    alGetError();
    alGenBuffers(ALsizei(allBuffers_.size()), allBuffers_.data());
    if (alGetError() != AL_NO_ERROR) {
        // An empty list is what makes Valid() false, and it keeps the destructor from deleting ids
        // that were not generated.
        allBuffers_.clear();
        return;
    }
    freeBuffers_ = allBuffers_;
    pcm_.resize(size_t(kBufferFrames) * 2);
    channel_.resize(kBufferFrames);
}

MusicStream::~MusicStream() {
    if (sources_.Valid()) {
        sources_.Stop();
        // OpenAL refuses to delete a buffer that is still attached to a source, so both are
        // detached first.
        alSourcei(sources_.Left(), AL_BUFFER, 0);
        alSourcei(sources_.Right(), AL_BUFFER, 0);
    }
    if (!allBuffers_.empty()) alDeleteBuffers(ALsizei(allBuffers_.size()), allBuffers_.data());
}

// The stop frame is capped by the length: a stop of 5000 in a track of 3000 frames gives 3000.
long long MusicStream::StopOf(const Track& t) const {
    const long long length = std::max<long long>(t.decoder->Frames(), 0);
    return t.stopFrame >= 0 ? std::min(t.stopFrame, length) : length;
}

void MusicStream::Flush() {
    if (!Valid()) return;
    sources_.Stop();
    // Setting buffer 0 releases the whole queue, unplayed buffers included, but OpenAL allows it
    // only on a source that is not playing, hence the stop before it.
    alSourcei(sources_.Left(), AL_BUFFER, 0);
    alSourcei(sources_.Right(), AL_BUFFER, 0);
    for (const Queued& q : queued_) {
        freeBuffers_.push_back(q.buffers[0]);
        freeBuffers_.push_back(q.buffers[1]);
    }
    queued_.clear();
    pendingEnds_ = 0;
}

void MusicStream::ResetTracks(long long heardFrame) {
    Flush();
    for (size_t i = 0; i < tracks_.size(); ++i) {
        Track& t = *tracks_[i];
        // Only the heard track keeps a position, held within its length; those behind it may have
        // been decoded ahead and start over.
        const long long frame = i == 0 ? std::clamp<long long>(heardFrame, 0, std::max<long long>(t.decoder->Frames(), 0)) : 0;
        t.decoder->Seek(frame);
        t.decodePos = frame;
        t.restPos = frame;
        t.decodedAll = false;
        t.ended = false;
    }
    fillIndex_ = 0;
}

void MusicStream::SetTrack(std::shared_ptr<TrackDecoder> track) {
    // Must come before the tracks are cleared, since queue entries point into them.
    Flush();
    tracks_.clear();
    fillIndex_ = 0;
    if (track) QueueTrack(std::move(track));
}

void MusicStream::QueueTrack(std::shared_ptr<TrackDecoder> track) {
    if (!track) return;
    // A track heard to its end gives way to the new one at once.
    if (tracks_.size() == 1 && tracks_[0]->ended && queued_.empty()) {
        tracks_.clear();
        fillIndex_ = 0;
    }
    auto t = std::make_unique<Track>();
    t->decoder = std::move(track);
    t->decoder->Seek(0);
    tracks_.push_back(std::move(t));
    // While paused or stopped the track just waits in the list; Run() does the filling.
    if (state_ == State::Running) {
        Fill();
        if (!queued_.empty() && sources_.State() != AL_PLAYING) sources_.Play();
    }
}

void MusicStream::Fill() {
    if (!Valid()) return;
    while (queued_.size() < size_t(kQueueLength) && fillIndex_ < tracks_.size()) {
        Track& t = *tracks_[fillIndex_];
        if (t.decodedAll) {
            ++fillIndex_;
            continue;
        }
        const int rate = t.decoder->Rate();
        if (!queued_.empty() && rate != queueRate_) break;   // one queue, one rate: wait until it drains
        // Never reads past the stop: with a stop at 10000 the blocks are 4096, 4096 and 1808
        // frames, and the third carries the end.
        const long long want = std::clamp<long long>(StopOf(t) - t.decodePos, 0, kBufferFrames);
        const size_t got = want > 0 ? t.decoder->Read(pcm_.data(), size_t(want)) : 0;
        if (got == 0) {
            t.decodedAll = true;
            ++fillIndex_;
            // The end is heard when the last queued buffer is. If that buffer already closes one
            // track and an empty track follows, its count becomes 2.
            if (!queued_.empty()) ++queued_.back().ends;
            else ++pendingEnds_;
            continue;
        }
        queueRate_ = rate;
        Queued q{&t, t.decodePos, (long long)got, 0, {}};
        // Two ids are always free here: 12 exist and at most five queued pairs hold 10.
        q.buffers[0] = freeBuffers_.back();
        freeBuffers_.pop_back();
        q.buffers[1] = freeBuffers_.back();
        freeBuffers_.pop_back();
        for (int c = 0; c < 2; ++c) {
            // Picks one channel out of the interleaved samples: indexes 0, 2, 4 for the left, 1,
            // 3, 5 for the right.
            for (size_t i = 0; i < got; ++i) channel_[i] = pcm_[i * 2 + size_t(c)];
            alBufferData(q.buffers[c], AL_FORMAT_MONO16, channel_.data(), ALsizei(got * 2), rate);
        }
        alSourceQueueBuffers(sources_.Left(), 1, &q.buffers[0]);
        alSourceQueueBuffers(sources_.Right(), 1, &q.buffers[1]);
        t.decodePos += (long long)got;
        // A short read is the end of the file; the stop frame is an end too.
        if ((long long)got < want || t.decodePos >= StopOf(t)) {
            t.decodedAll = true;
            q.ends = 1;
            ++fillIndex_;
        }
        queued_.push_back(q);
    }
}

// Dropping the front shifts the list, so fillIndex_ moves down with it. The last track stays,
// marked as ended, so that position and duration can still be asked for.
void MusicStream::EndHeardTrack() {
    if (tracks_.empty()) return;
    if (tracks_.size() > 1) {
        tracks_.pop_front();
        if (fillIndex_ > 0) --fillIndex_;
    } else {
        tracks_[0]->ended = true;
    }
}

int MusicStream::Reap() {
    ALint processedL = 0;
    ALint processedR = 0;
    alGetSourcei(sources_.Left(), AL_BUFFERS_PROCESSED, &processedL);
    alGetSourcei(sources_.Right(), AL_BUFFERS_PROCESSED, &processedR);
    int ends = 0;
    // A pair is reclaimed only when both sources are done with it: 3 processed on the left and 2
    // on the right give 2 pairs.
    for (ALint i = 0; i < std::min(processedL, processedR) && !queued_.empty(); ++i) {
        Queued q = queued_.front();
        queued_.pop_front();
        alSourceUnqueueBuffers(sources_.Left(), 1, &q.buffers[0]);
        alSourceUnqueueBuffers(sources_.Right(), 1, &q.buffers[1]);
        freeBuffers_.push_back(q.buffers[0]);
        freeBuffers_.push_back(q.buffers[1]);
        // Set before the loop below, which may free this track.
        q.track->restPos = q.start + q.frames;
        for (int e = 0; e < q.ends; ++e) {
            EndHeardTrack();
            ++ends;
        }
    }
    if (queued_.empty()) {
        for (; pendingEnds_ > 0; --pendingEnds_) {
            EndHeardTrack();
            ++ends;
        }
    }
    return ends;
}

void MusicStream::Update(const std::function<void()>& onTrackEnd) {
    if (state_ != State::Running || !Valid()) return;
    // Reaping comes before filling because it frees the places, and because a stopped source
    // restarts at the head of its queue, where played buffers would be heard again.
    const int ends = Reap();
    Fill();
    if (!queued_.empty()) {
        const int s = sources_.State();
        if (s != AL_PLAYING) {
            if (s == AL_STOPPED) ++underruns_;
            sources_.Play();
        }
    }
    // Callbacks come last, when the queue is already refilled and the count is held in a local, so
    // one may change the track.
    for (int i = 0; i < ends; ++i)
        if (onTrackEnd) onTrackEnd();
}

void MusicStream::Run() {
    if (!Valid()) return;
    const State before = state_;
    state_ = State::Running;
    if (before == State::Running) return;
    Fill();
    if (!queued_.empty()) sources_.Play();   // resumes a paused queue
}

void MusicStream::Pause() {
    if (!Valid()) return;
    // Pausing from stopped fills the queue ahead, so a later Run() has buffers ready.
    if (state_ == State::Running) sources_.Pause();
    else if (state_ == State::Stopped) Fill();
    state_ = State::Paused;
}

void MusicStream::Stop() {
    if (!Valid()) return;
    // Read before the reset, which empties the queue this is worked out from. The decoder can be
    // up to 24576 frames ahead of what is heard.
    const long long pos = Position();
    ResetTracks(pos);
    state_ = State::Stopped;
}

void MusicStream::Seek(long long frame) {
    if (!Valid() || tracks_.empty()) return;
    ResetTracks(frame);
    if (state_ != State::Stopped) {
        Fill();
        if (state_ == State::Running && !queued_.empty()) sources_.Play();
    }
}

void MusicStream::SetStopFrame(long long frame) {
    if (tracks_.empty()) return;
    // Fill() reads this when it next decodes; buffers already queued stay as they are.
    tracks_[0]->stopFrame = frame;
}

long long MusicStream::StopFrame() const { return tracks_.empty() ? 0 : StopOf(*tracks_[0]); }

long long MusicStream::Duration() const {
    return tracks_.empty() ? 0 : std::max<long long>(tracks_[0]->decoder->Frames(), 0);
}

int MusicStream::Rate() const { return tracks_.empty() ? 0 : tracks_[0]->decoder->Rate(); }

long long MusicStream::Position() const {
    if (tracks_.empty()) return 0;
    const Track* heard = tracks_[0].get();
    if (queued_.empty() || !Valid()) return heard->restPos;
    // Frames consumed from the front of the queue, processed buffers included.
    long long consumed = 0;
    const int s = sources_.State();
    if (s == AL_PLAYING || s == AL_PAUSED) {
        consumed = sources_.SampleOffset();
    } else {
        ALint processed = 0;
        alGetSourcei(sources_.Left(), AL_BUFFERS_PROCESSED, &processed);
        for (ALint i = 0; i < processed && size_t(i) < queued_.size(); ++i) consumed += queued_[size_t(i)].frames;
    }
    long long last = heard->restPos;
    for (const Queued& q : queued_) {
        // Frames of the next track do not count: until Reap() moves on, the position rests at the
        // end of the heard one.
        if (q.track != heard) break;
        // With two buffers of 4096 frames starting at 8192 and 12288, 5000 consumed frames use up
        // the first and leave 904, giving 13192.
        if (consumed < q.frames) return q.start + consumed;
        consumed -= q.frames;
        last = q.start + q.frames;
    }
    return last;
}
