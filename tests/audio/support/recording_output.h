#pragma once

// A device output without a device, for tests: the same three-segment ring,
// refills and draining stop as the PulseAudio output, driven by the test one
// "segment played" at a time, recording every frame that would have been heard.

#include <vector>

#include "audio_sample_content.h"
#include "audio_sample_output.h"

namespace vell_audio_test {

class RecordingOutput : public vell_audio::AudioSampleOutput {
public:
    RecordingOutput(vell_audio::AudioPlayerOutputInterface& player, unsigned int rate, int channels);

    unsigned int GetSampleRateHz() const override { return rate_; }
    unsigned char GetChannelCount() const override { return static_cast<unsigned char>(channels_); }
    unsigned char GetBitsPerChannel() const override { return 16; }
    unsigned char GetBytesPerSample() const override { return static_cast<unsigned char>(channels_ * 2); }

    long long GetElapsedSampleCountImpl() const override { return playedFrames_; }
    void DoOutputEnqueueBuffer(vell_audio::VellAudioBuffer& buffer) override;
    void DoOutputFillBuffers() override;
    void DoOutputPause() override;
    void DoOutputReset() override;
    void DoOutputStart() override;
    void StopAudioOutputQueue(bool wait) override;

    // The device finished playing its next segment: record it, then refill it
    // (or stop when it was the last one filled with audio). False when stopped.
    bool PlaySegment();
    // Plays segments until the device stops or `limit` segments have played.
    int PlayUntilStopped(int limit = 100000);
    // Fills one segment straight from the player (the fill path alone).
    void FillSegmentForTest(int index) { FillSegment(index, false); }

    const std::vector<short>& Heard() const { return heard_; }
    std::vector<short>& Segment(int index) { return segments_[static_cast<size_t>(index)]; }
    int Enqueued() const { return enqueued_; }
    bool DevicePlaying() const { return devicePlaying_; }
    int SegmentFrames() const { return static_cast<int>(rate_ / 10); }
    void SetNoticeFault3(bool keepStaleAudio) { keepStale_ = keepStaleAudio; }

private:
    class Buffer : public vell_audio::VellAudioBuffer {
    public:
        Buffer(std::vector<short>& data, int index) : data_(data), index_(index) {}
        unsigned char* GetData() override { return reinterpret_cast<unsigned char*>(data_.data()); }
        std::uint32_t GetCapacity() const override { return static_cast<std::uint32_t>(data_.size() * 2); }
        std::uint32_t GetUsedByteCount() const override { return used_; }
        void SetUsedByteCount(std::uint32_t bytes) override { used_ = bytes; }
        int index() const { return index_; }

    private:
        std::vector<short>& data_;
        int index_;
        std::uint32_t used_ = 0;
    };

    void FillSegment(int index, bool silence);
    void StopDevice(bool reset, bool notify);

    unsigned int rate_;
    int channels_;
    std::vector<std::vector<short>> segments_;
    std::vector<Buffer> buffers_;
    std::vector<short> heard_;
    int nextToPlay_ = 0;
    int lastEnqueued_ = 0;
    int enqueued_ = 0;
    bool silence_ = true;
    bool devicePlaying_ = false;
    bool keepStale_ = false;
    long long playedFrames_ = 0;
};

}  // namespace vell_audio_test
