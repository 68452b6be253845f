#pragma once

// Named, growable frame buffers of the filter, the fades and the time-stretch
// handler. Storage only grows; growing replaces it with new, uninitialised
// storage (old frames are not kept), so a steady stream of equal requests
// allocates nothing after the first. No locking: a buffer belongs to the thread
// that reads through the filter.

#include <cstdint>
#include <memory>
#include <string>

#include "vell_audio_export.h"

namespace vell_audio {

class VELL_AUDIO_EXPORT DspBufferInterface {
public:
    virtual ~DspBufferInterface();
    // Frame count := n; storage grown to n frames; returns the data.
    virtual unsigned char* SetFrameCount(long long n) = 0;
    // With n other than 0 as SetFrameCount; with 0 the data unchanged.
    virtual unsigned char* GetData(long long n) = 0;
    virtual unsigned char* GetDataAt(long long frame) = 0;
    virtual std::uint32_t GetCapacityFrameCount() const = 0;
    virtual std::uint32_t GetFrameCount() const = 0;
    virtual std::uint32_t GetByteCount() const = 0;
    // Zeros the frames from `frame` to the frame count.
    virtual void ZeroFrom(long long frame) = 0;
    // Frame count := 0; storage grown to n frames.
    virtual void Reserve(long long n) = 0;
    // Frame count := n, storage untouched.
    virtual void SetFrameCountOnly(long long n) = 0;

    void SetBytesPerFrame(std::uint32_t bytesPerFrame) { bytesPerFrame_ = bytesPerFrame; }
    std::uint32_t GetBytesPerFrame() const { return bytesPerFrame_; }
    const std::string& GetName() const { return name_; }

protected:
    explicit DspBufferInterface(std::string name) : name_(std::move(name)) {}
    DspBufferInterface(DspBufferInterface&&) = default;
    DspBufferInterface& operator=(DspBufferInterface&&) = default;

    std::uint32_t bytesPerFrame_ = 4;
    std::string name_;
};

class VELL_AUDIO_EXPORT DspBuffer : public DspBufferInterface {
public:
    explicit DspBuffer(std::string name);
    DspBuffer(DspBuffer&& other) noexcept;
    DspBuffer& operator=(DspBuffer&& other) noexcept;
    DspBuffer(const DspBuffer&) = delete;
    DspBuffer& operator=(const DspBuffer&) = delete;
    ~DspBuffer() override;

    unsigned char* SetFrameCount(long long n) override;
    unsigned char* GetData(long long n) override;
    unsigned char* GetDataAt(long long frame) override;
    std::uint32_t GetCapacityFrameCount() const override;
    std::uint32_t GetFrameCount() const override { return frameCount_; }
    std::uint32_t GetByteCount() const override { return frameCount_ * bytesPerFrame_; }
    void ZeroFrom(long long frame) override;
    void Reserve(long long n) override;
    void SetFrameCountOnly(long long n) override { frameCount_ = static_cast<std::uint32_t>(n); }

    std::uint32_t GetCapacityBytes() const { return capacity_; }

private:
    void Grow(std::uint64_t bytes);

    std::uint32_t frameCount_ = 0;
    std::uint32_t capacity_ = 0;
    std::unique_ptr<unsigned char[]> data_;
};

}  // namespace vell_audio
