/*
 * Collects streamed text in a buffer and writes it to the target stream as one whole line under a
 * process-wide mutex, so lines from different threads do not mix.
 */
#include <iostream>
#include <mutex>

#include "kit/cout_buffer.h"
#include "kit/log.h"

namespace kit {
namespace {
std::mutex& ConsoleMutex() {
    static std::mutex mutex;
    return mutex;
}
}  // namespace

void WriteLineAtomically(std::ostream& target, const std::string& text) {
    std::lock_guard<std::mutex> lock(ConsoleMutex());
    target << text << '\n';
    target.flush();
}

CoutBuffer::CoutBuffer() : target_(&std::cout) {}
CoutBuffer::CoutBuffer(std::ostream& target) : target_(&target) {}

CoutBuffer::~CoutBuffer() {
    // Text left without a closing endl is still written, while an empty buffer adds no blank line.
    if (line_.tellp() > 0) Flush();
}

CoutBuffer& CoutBuffer::operator<<(std::ostream& (*manipulator)(std::ostream&)) {
    // std::endl ends the line like kit::endl; other manipulators go to the stream.
    if (manipulator == static_cast<std::ostream& (*)(std::ostream&)>(std::endl)) {
        Flush();
    } else {
        manipulator(line_);
    }
    return *this;
}

void CoutBuffer::Flush() {
    WriteLineAtomically(*target_, line_.str());
    // str() drops the text and clear() resets the stream's error flags; reuse needs both.
    line_.str(std::string());
    line_.clear();
}

CoutBuffer& endl(CoutBuffer& buffer) {
    buffer.Flush();
    return buffer;
}

}  // namespace kit
