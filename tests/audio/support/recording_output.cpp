/*
 * Simulates playback through a ring of three segments, each a tenth of a second long, that moves
 * only when the test calls PlaySegment. Each step appends the segment to heard_, then either
 * refills it through FillOutputBuffer or stops the device. Enqueue calls set lastEnqueued_, which
 * decides where playback ends, and silence_ turns later refills into zeros.
 */
#include "recording_output.h"

#include <algorithm>
#include <cstring>

namespace vell_audio_test {

RecordingOutput::RecordingOutput(vell_audio::AudioPlayerOutputInterface& player, unsigned int rate, int channels)
    : AudioSampleOutput(player), rate_(rate), channels_(channels) {
    // At 44100 Hz stereo a segment holds 4410 frames, or 8820 shorts. The buffers keep references
    // to these vectors, so segments_ must not be resized afterwards.
    segments_.assign(3, std::vector<short>(static_cast<size_t>(rate / 10 * channels), 0));
    for (int i = 0; i < 3; ++i) buffers_.emplace_back(segments_[static_cast<size_t>(i)], i);
}

void RecordingOutput::DoOutputEnqueueBuffer(vell_audio::VellAudioBuffer& buffer) {
    lastEnqueued_ = static_cast<Buffer&>(buffer).index();
    ++enqueued_;
}

void RecordingOutput::FillSegment(int index, bool silence) {
    Buffer& buffer = buffers_[static_cast<size_t>(index)];
    std::vector<short>& data = segments_[static_cast<size_t>(index)];
    if (silence) {
        std::fill(data.begin(), data.end(), 0);
        return;
    }
    // With the count cleared first, a fill that sets no byte count leaves a fully silent segment
    // instead of replaying old samples.
    if (!keepStale_) buffer.SetUsedByteCount(0);
    FillOutputBuffer(buffer);
    if (!keepStale_) {
        const size_t used = std::min<size_t>(buffer.GetUsedByteCount() / 2, data.size());
        std::fill(data.begin() + static_cast<long>(used), data.end(), 0);
    }
}

void RecordingOutput::DoOutputFillBuffers() {
    for (int i = 0; i < 3; ++i) FillSegment(i, false);
}

void RecordingOutput::DoOutputPause() {
    if (GetOutputIsRunning()) StopDevice(false, false);
}

void RecordingOutput::DoOutputReset() { StopDevice(true, true); }

void RecordingOutput::DoOutputStart() {
    silence_ = false;
    devicePlaying_ = true;
    OnActualPlaybackStart();
}

void RecordingOutput::StopAudioOutputQueue(bool wait) {
    // Silent refills enqueue nothing, so lastEnqueued_ stays fixed and the audio already in the
    // ring plays out before the device stops.
    if (wait) StopDevice(true, true);
    else silence_ = true;
}

void RecordingOutput::StopDevice(bool reset, bool notify) {
    devicePlaying_ = false;
    silence_ = true;
    // A pause skips this reset and so resumes at the same segment with its elapsed count intact.
    if (reset) {
        nextToPlay_ = 0;
        playedFrames_ = 0;
    }
    if (notify && GetOutputIsRunning()) OnActualPlaybackStop();
}

bool RecordingOutput::PlaySegment() {
    if (!devicePlaying_) return false;
    const int index = nextToPlay_;
    const std::vector<short>& data = segments_[static_cast<size_t>(index)];
    heard_.insert(heard_.end(), data.begin(), data.end());
    playedFrames_ += SegmentFrames();
    nextToPlay_ = (nextToPlay_ + 1) % 3;
    // If segment 1 was the last enqueued, segments 2 and 0 still play, then 1 plays and ends
    // playback.
    if (index == lastEnqueued_) {
        StopDevice(false, true);
    } else {
        FillSegment(index, silence_);
    }
    return true;
}

int RecordingOutput::PlayUntilStopped(int limit) {
    int played = 0;
    while (played < limit && PlaySegment()) ++played;
    return played;
}

}  // namespace vell_audio_test
