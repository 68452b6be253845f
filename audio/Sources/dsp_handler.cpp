/*
 * Runs song frames through the time-stretch kit and hands each read up to the number of output
 * frames it wants. GetRequiredInputSampleCount tells how much input a count needs, and
 * GetProcessedSamples then processes that input. After SetOutput or Reset the first processing
 * call drops the lead-in; later calls serve waiting leftovers before new frames. leftoverFrames_
 * and the leftover buffer's own frame count have to stay in step.
 */
#include "dsp_handler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "audio_diagnostics.h"
#include "audio_sample_output_interface.h"

namespace vell_audio {

namespace {
// Leftovers stay below a few kit blocks in a steady stream; room for more is
// made up front so that growing them is rare.
constexpr long long kLeftoverReserveFrames = 16384;
}  // namespace

DspHandler::DspHandler(TimeStretchKitFactory factory) : dsp_(nullptr, std::move(factory)) {}

void DspHandler::SetOutput(AudioSampleOutputInterface* output) {
    // The frame size is read after the reload, and both buffers need it before Reserve turns
    // frames into bytes.
    dsp_.ReloadDsp(output);
    bytesPerFrame_ = static_cast<unsigned char>(dsp_.GetBytesPerFrame());
    intermediate_.SetBytesPerFrame(bytesPerFrame_);
    leftover_.SetBytesPerFrame(bytesPerFrame_);
    leftover_.Reserve(kLeftoverReserveFrames);
    intermediate_.Reserve(kLeftoverReserveFrames);
    leftoverFrames_ = 0;
    needsLatencySamples_ = true;
}

void DspHandler::Reset() {
    dsp_.Reset(true);
    leftoverFrames_ = 0;
    leftover_.SetFrameCountOnly(0);
    needsLatencySamples_ = true;
}

long long DspHandler::GetOutputLatencyFrameCount(long double t, int) const {
    return dsp_.GetLatencyOutputFrameCount(t);
}

long long DspHandler::GetNextOutputAvailableSampleCount(long long input, long double t, int p) const {
    // Leftovers are not added here because they are zero whenever the flag is set. If the input
    // scales to 2000 output frames and the lead-in takes 500, 1500 are available.
    if (needsLatencySamples_) {
        const long long latency = dsp_.GetLatencyFrameCount();
        if (input < latency) return 0;
        return dsp_.GetScaledSampleCount(t, p, input) - GetOutputLatencyFrameCount(t, p);
    }
    return dsp_.GetScaledSampleCount(t, p, input) + leftoverFrames_;
}

long long DspHandler::GetNextOutputSampleCount(long long input, long long wanted, long double t, int p) const {
    return std::min(wanted, GetNextOutputAvailableSampleCount(input, t, p));
}

long long DspHandler::GetRequiredInputSampleCount(const SampleCountBase& count, int p) const {
    const long double t = count.GetScale();
    long long d = count.GetUnscaled() + (needsLatencySamples_ ? dsp_.GetLatencyFrameCount() : 0);
    const long long wanted = count.GetScaled();
    // Step up towards the smallest sufficient input in strides that never pass it:
    // the kit gives about 1/t output frames per input frame.
    for (int i = 0; i < ZtxDsp::kMaxSearchSteps; ++i) {
        const long long deficit = wanted - GetNextOutputAvailableSampleCount(d, t, p);
        if (deficit <= 0) return d;
        // A deficit of 100 at scale 1.5 gives a stride of 149. A deficit of 1 at scale 0.5 gives
        // -1, so the minimum of 1 keeps the search moving.
        const long long stride = static_cast<long long>(std::floor(static_cast<long double>(deficit) * t)) - 1;
        d += std::max<long long>(1, stride);
    }
    // At the bound, the input returned may still yield too few frames. The flag limits the line to
    // one per handler.
    if (!searchBoundLogged_) {
        searchBoundLogged_ = true;
        WriteLine("DspHandler::GetRequiredInputSampleCount: search bound reached; taking " + std::to_string(d) +
                  " input frames.");
    }
    return d;
}

void DspHandler::TakeFromLeftovers(unsigned char* destination, long long frames) {
    if (frames <= 0) return;
    std::memcpy(destination, leftover_.GetDataAt(0), GetByteCount(frames));
    leftoverFrames_ -= frames;
    // The two ranges can overlap, hence memmove: taking 200 of 500 moves frames 200 to 499 to the
    // front.
    if (leftoverFrames_ > 0) std::memmove(leftover_.GetDataAt(0), leftover_.GetDataAt(frames), GetByteCount(leftoverFrames_));
    leftover_.SetFrameCountOnly(leftoverFrames_);
}

void DspHandler::AppendToLeftovers(const unsigned char* source, long long frames) {
    if (frames <= 0) return;
    const long long needed = leftoverFrames_ + frames;
    if (needed > leftover_.GetCapacityFrameCount()) {
        // Rare: keep what is there across the growth.
        std::unique_ptr<unsigned char[]> keep(new unsigned char[GetByteCount(leftoverFrames_) + 1]);
        std::memcpy(keep.get(), leftover_.GetDataAt(0), GetByteCount(leftoverFrames_));
        // Reserve may swap the storage and zeroes the frame count, which is set again below. With
        // room for 16384, 16000 waiting and 1000 new frames lead to room for 34000, so the next
        // growth is further off.
        leftover_.Reserve(needed * 2);
        std::memcpy(leftover_.GetDataAt(0), keep.get(), GetByteCount(leftoverFrames_));
    }
    std::memcpy(leftover_.GetDataAt(leftoverFrames_), source, GetByteCount(frames));
    leftoverFrames_ = needed;
    leftover_.SetFrameCountOnly(leftoverFrames_);
}

long long DspHandler::GetProcessedSamplesSkipOverLatency(long double t, int p, long long input,
                                                         const SampleCountBase& count, DspBufferInterface& in,
                                                         DspBufferInterface& out) {
    const long long latencyOut = GetOutputLatencyFrameCount(t, p);
    const long long c = dsp_.GetScaledSampleCount(t, p, input);
    const long long wanted = count.GetScaled();
    unsigned char* processed = intermediate_.GetData(std::max<long long>(c, 1));
    const long long written = dsp_.ProcessSamples(t, p, input, in.GetDataAt(0), processed);
    // Cleared after one call, so the input of that call has to cover the whole lead-in.
    needsLatencySamples_ = false;
    const long long e = std::max<long long>(0, written - latencyOut);
    // With 2000 written, a lead-in of 500 and 1024 wanted, frames 500 to 1523 go out and the last
    // 476 become leftovers.
    const long long m = std::min(e, wanted);
    if (m > 0) std::memcpy(out.GetDataAt(0), intermediate_.GetDataAt(latencyOut), GetByteCount(m));
    if (e > m) AppendToLeftovers(intermediate_.GetDataAt(latencyOut + m), e - m);
    return m;
}

long long DspHandler::GetProcessedSamples(long double t, int p, long long input, const SampleCountBase& count,
                                          DspBufferInterface& in, DspBufferInterface& out) {
    if (needsLatencySamples_) return GetProcessedSamplesSkipOverLatency(t, p, input, count, in, out);
    const long long c = dsp_.GetScaledSampleCount(t, p, input);
    const long long wanted = count.GetScaled();
    // Leftovers are older than what the kit gives now, so they go out first. With 300 waiting and
    // 1024 wanted, 724 are still needed; if the kit gives 1000, 276 are kept.
    const long long given = std::min(leftoverFrames_, wanted);
    TakeFromLeftovers(out.GetDataAt(0), given);
    const long long need = wanted - given;
    if (c == 0) return given;
    // c is above zero here, so need is too and the leftovers are used up; writing straight behind
    // them keeps the order.
    if (c <= need) {
        dsp_.ProcessSamples(t, p, input, in.GetDataAt(0), out.GetDataAt(given));
        return given + c;
    }
    // The read takes fewer frames than the kit gives: keep the rest, in order,
    // behind any leftovers still waiting.
    unsigned char* processed = intermediate_.GetData(c);
    dsp_.ProcessSamples(t, p, input, in.GetDataAt(0), processed);
    if (need > 0) std::memcpy(out.GetDataAt(given), processed, GetByteCount(need));
    AppendToLeftovers(intermediate_.GetDataAt(need), c - need);
    return wanted;
}

}  // namespace vell_audio
