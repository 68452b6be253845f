/*
 * Keeps the frame count apart from the storage capacity, so a smaller request leaves the storage
 * in place and Grow swaps it when more bytes are needed. Pointers handed out earlier dangle after
 * such a swap. Offsets and sizes come from bytesPerFrame_, which therefore has to be set before a
 * buffer is sized.
 */
#include "dsp_buffer.h"

#include <cstring>

namespace vell_audio {

DspBufferInterface::~DspBufferInterface() = default;

DspBuffer::DspBuffer(std::string name) : DspBufferInterface(std::move(name)) {}

DspBuffer::DspBuffer(DspBuffer&& other) noexcept
    : DspBufferInterface(std::move(other)), frameCount_(other.frameCount_), capacity_(other.capacity_),
      data_(std::move(other.data_)) {
    // The capacity must fall to zero along with the storage moved away, or a later Grow on the
    // source would skip the allocation and leave a null pointer.
    other.frameCount_ = 0;
    other.capacity_ = 0;
}

DspBuffer& DspBuffer::operator=(DspBuffer&& other) noexcept {
    // Without this check a self-assignment would end with the frame count and capacity at zero.
    if (this == &other) return *this;
    DspBufferInterface::operator=(std::move(other));
    frameCount_ = other.frameCount_;
    capacity_ = other.capacity_;
    data_ = std::move(other.data_);
    other.frameCount_ = 0;
    other.capacity_ = 0;
    return *this;
}

DspBuffer::~DspBuffer() = default;

void DspBuffer::Grow(std::uint64_t bytes) {
    if (bytes <= capacity_) return;
    data_.reset(new unsigned char[bytes]);
    capacity_ = static_cast<std::uint32_t>(bytes);
}

unsigned char* DspBuffer::SetFrameCount(long long n) {
    if (n < 0) n = 0;
    frameCount_ = static_cast<std::uint32_t>(n);
    Grow(static_cast<std::uint64_t>(n) * bytesPerFrame_);
    return data_.get();
}

unsigned char* DspBuffer::GetData(long long n) {
    if (n != 0) return SetFrameCount(n);
    return data_.get();
}

unsigned char* DspBuffer::GetDataAt(long long frame) {
    return data_.get() + static_cast<std::uint64_t>(frame) * bytesPerFrame_;
}

std::uint32_t DspBuffer::GetCapacityFrameCount() const { return bytesPerFrame_ == 0 ? 0 : capacity_ / bytesPerFrame_; }

void DspBuffer::ZeroFrom(long long frame) {
    if (frame < 0) frame = 0;
    if (frame >= frameCount_) return;
    std::memset(GetDataAt(frame), 0, static_cast<size_t>(frameCount_ - frame) * bytesPerFrame_);
}

void DspBuffer::Reserve(long long n) {
    frameCount_ = 0;
    if (n > 0) Grow(static_cast<std::uint64_t>(n) * bytesPerFrame_);
}

}  // namespace vell_audio
