/*
 * Turns interleaved 16-bit song frames into an exact number of stretched output frames per call.
 * Samples pass from the caller into planar float buffers, through the stretcher, and then through
 * Collect into a ring of interleaved shorts that PopTo empties. The ring absorbs the difference
 * between the library's uneven blocks and the count asked for. The first call after a reset must
 * prime the library and queue the lead-in before song audio goes in.
 */
#include "rubber_band_kit.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vell_audio {

namespace {

// Bounds one retrieve call, so it is also the length of each channel's plane in outPlanar_.
constexpr long long kRetrieveFrames = 4096;

// Clamps before rounding because full scale does not fit a short: 1.0 scales to 32768 and becomes
// 32767, while -1.0 gives -32768 exactly.
short ToSample(float value) {
    const float scaled = value * 32768.0f;
    if (scaled >= 32767.0f) return 32767;
    if (scaled <= -32768.0f) return -32768;
    return static_cast<short>(std::lrintf(scaled));
}

}  // namespace

std::unique_ptr<TimeStretchKit> MakeRubberBandKit(unsigned int sampleRateHz, unsigned int channelCount) {
    return std::make_unique<RubberBandKit>(sampleRateHz, channelCount);
}

long long RubberBandKit::LatencyForRate(unsigned int sampleRateHz) {
    // The library's block sizes double with the rate class; so does the bound.
    if (sampleRateHz <= 50000) return 10240;
    if (sampleRateHz <= 100000) return 20480;
    return 40960;
}

// A channel count of 0 is taken as 1, so the buffers and the frame stride are never empty.
RubberBandKit::RubberBandKit(unsigned int sampleRateHz, unsigned int channelCount)
    : TimeStretchKit(LatencyForRate(sampleRateHz)), channels_(channelCount == 0 ? 1 : channelCount) {
    using RB = RubberBand::RubberBandStretcher;
    const RB::Options options = RB::OptionProcessRealTime | RB::OptionEngineFiner | RB::OptionThreadingNever |
                                RB::OptionPitchHighQuality | RB::OptionChannelsTogether;
    stretcher_ = std::make_unique<RB>(sampleRateHz, channels_, options, 1.0, 1.0);
    // Feed must therefore never be given more than kChunkFrames at once.
    stretcher_->setMaxProcessSize(kChunkFrames);
    inPlanar_.assign(static_cast<size_t>(kChunkFrames) * channels_, 0.0f);
    outPlanar_.assign(static_cast<size_t>(kRetrieveFrames) * channels_, 0.0f);
    // These pointers reach into the two planar vectors, which must not be resized afterwards.
    for (unsigned c = 0; c < channels_; ++c) {
        inPointers_.push_back(inPlanar_.data() + static_cast<size_t>(c) * kChunkFrames);
        outPointers_.push_back(outPlanar_.data() + static_cast<size_t>(c) * kRetrieveFrames);
    }
    // Room for the lead-in at the slowest tempo plus what one call can leave over.
    fifoCapacity_ = LatencyFrames() * 4 + 8 * kRetrieveFrames + 8 * kChunkFrames;
    // With a latency of 10240 frames the ring holds 40960 + 32768 + 8192 = 81920 frames.
    fifo_.assign(static_cast<size_t>(fifoCapacity_) * channels_, 0);
}

// Defined here because the header only forward-declares the stretcher, and unique_ptr needs the
// complete type to delete it.
RubberBandKit::~RubberBandKit() = default;

long long RubberBandKit::LibraryStartDelay() const { return static_cast<long long>(stretcher_->getStartDelay()); }

// Only a changed factor reaches the library. The cached values start at 1.0, matching the ratios
// given to its constructor.
void RubberBandKit::SetFactors(double timeFactor, double pitchFactor) {
    if (timeFactor != timeFactor_) {
        stretcher_->setTimeRatio(timeFactor);
        timeFactor_ = timeFactor;
    }
    if (pitchFactor != pitchFactor_) {
        stretcher_->setPitchScale(pitchFactor);
        pitchFactor_ = pitchFactor;
    }
}

// Clamped to the free room, so frames still waiting in the ring are never overwritten.
void RubberBandKit::PushSilence(long long frames) {
    frames = std::min(frames, fifoCapacity_ - fifoFrames_);
    for (long long i = 0; i < frames; ++i) {
        const long long slot = (fifoHead_ + fifoFrames_) % fifoCapacity_;
        std::memset(&fifo_[static_cast<size_t>(slot) * channels_], 0, sizeof(short) * channels_);
        ++fifoFrames_;
    }
}

void RubberBandKit::Collect() {
    for (;;) {
        const int available = stretcher_->available();
        if (available <= 0) return;
        const size_t got =
            stretcher_->retrieve(outPointers_.data(), static_cast<size_t>(std::min<long long>(available, kRetrieveFrames)));
        if (got == 0) return;
        long long start = 0;
        // The start delay can span several retrievals: with 5000 frames to drop, a block of 4096
        // goes whole and the next loses its first 904.
        if (dropFrames_ > 0) {
            start = std::min<long long>(dropFrames_, static_cast<long long>(got));
            dropFrames_ -= start;
        }
        for (long long i = start; i < static_cast<long long>(got); ++i) {
            if (fifoFrames_ == fifoCapacity_) {
                ++underflowFrames_;  // cannot happen within the bound; counted, never blocks
                continue;
            }
            const long long slot = (fifoHead_ + fifoFrames_) % fifoCapacity_;
            short* frame = &fifo_[static_cast<size_t>(slot) * channels_];
            for (unsigned c = 0; c < channels_; ++c) frame[c] = ToSample(outPointers_[c][i]);
            ++fifoFrames_;
        }
    }
}

// The false says that more input follows, so the stream is never closed. Draining after each chunk
// keeps output from piling up in the library.
void RubberBandKit::Feed(const float* const* planar, long long frames) {
    stretcher_->process(planar, static_cast<size_t>(frames), false);
    Collect();
}

// Copies in at most two runs, split where the ring wraps: with capacity 81920, head 81000 and 1500
// frames wanted, it copies 920 and then 580. Returns fewer than asked when the ring runs short.
long long RubberBandKit::PopTo(short* out, long long frames) {
    const long long n = std::min(frames, fifoFrames_);
    long long done = 0;
    while (done < n) {
        const long long run = std::min(n - done, fifoCapacity_ - fifoHead_);
        std::memcpy(out + done * channels_, &fifo_[static_cast<size_t>(fifoHead_) * channels_],
                    sizeof(short) * static_cast<size_t>(run) * channels_);
        fifoHead_ = (fifoHead_ + run) % fifoCapacity_;
        fifoFrames_ -= run;
        done += run;
    }
    return n;
}

void RubberBandKit::ProcessExact(double timeFactor, double pitchFactor, const short* in, long long frames,
                                 short* out, long long outputFrames, bool firstSinceReset) {
    // Comes first because the start pad and start delay read below depend on the factors.
    SetFactors(timeFactor, pitchFactor);
    if (firstSinceReset) {
        long long pad = static_cast<long long>(stretcher_->getPreferredStartPad());
        // Set before the padding is fed, since Feed already collects output and must know what to
        // drop.
        dropFrames_ = static_cast<long long>(stretcher_->getStartDelay());
        std::fill(inPlanar_.begin(), inPlanar_.end(), 0.0f);
        while (pad > 0) {
            const long long n = std::min(pad, kChunkFrames);
            Feed(inPointers_.data(), n);
            pad -= n;
        }
        PushSilence(LatencyOutputCount(timeFactor));
    }
    // Frames left over from earlier calls, or the lead-in, go out first, which also frees room for
    // what the new input produces.
    long long written = PopTo(out, outputFrames);
    for (long long done = 0; done < frames;) {
        const long long n = std::min(frames - done, kChunkFrames);
        const short* src = in + done * channels_;
        for (long long i = 0; i < n; ++i)
            for (unsigned c = 0; c < channels_; ++c) inPointers_[c][i] = src[i * channels_ + c] * (1.0f / 32768.0f);
        Feed(inPointers_.data(), n);
        written += PopTo(out + written * channels_, outputFrames - written);
        done += n;
    }
    // The caller gets outputFrames frames even when the library has produced too few; the silent
    // remainder is counted.
    if (written < outputFrames) {
        std::memset(out + written * channels_, 0, sizeof(short) * static_cast<size_t>(outputFrames - written) * channels_);
        underflowFrames_ += outputFrames - written;
    }
}

// The cached factors stay, because the library's reset keeps its time and pitch ratios. Old
// samples may stay in the ring too, since only counted frames are read.
void RubberBandKit::ResetImpl() {
    stretcher_->reset();
    fifoHead_ = 0;
    fifoFrames_ = 0;
    dropFrames_ = 0;
}

}  // namespace vell_audio
