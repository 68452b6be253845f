#pragma once

// The staging buffer of one device segment as the output base sees it. The
// device class owns the buffers and allocates them once.

#include <cstdint>
#include <memory>

#include "vell_audio_export.h"

namespace vell_audio {

class VELL_AUDIO_EXPORT VellAudioBuffer {
public:
    virtual ~VellAudioBuffer();
    virtual unsigned char* GetData() = 0;
    virtual std::uint32_t GetCapacity() const = 0;
    virtual std::uint32_t GetUsedByteCount() const = 0;
    virtual void SetUsedByteCount(std::uint32_t bytes) = 0;
};

class VELL_AUDIO_EXPORT VellAudioBufferImpl : public VellAudioBuffer {
public:
    VellAudioBufferImpl(std::uint32_t capacity, std::uint8_t segmentIndex);
    unsigned char* GetData() override { return data_.get(); }
    std::uint32_t GetCapacity() const override { return capacity_; }
    std::uint32_t GetUsedByteCount() const override { return used_; }
    void SetUsedByteCount(std::uint32_t bytes) override { used_ = bytes; }
    std::uint8_t GetSegmentIndex() const { return segmentIndex_; }

private:
    std::unique_ptr<unsigned char[]> data_;
    std::uint32_t capacity_;
    std::uint32_t used_ = 0;
    std::uint8_t segmentIndex_;
};

}  // namespace vell_audio
