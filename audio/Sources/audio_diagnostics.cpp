/*
 * Passes diagnostic text on to the kit library, holding no state of its own. FormatStepError only
 * builds and returns a string; the other functions write.
 */
#include "audio_diagnostics.h"

#include <kit/cout_buffer.h>
#include <kit/log.h>

namespace vell_audio {

std::string FormatStepError(const char* file, int line, long long code, const std::string& text) {
    // Narrowing to long keeps the full code where long is 64 bits wide.
    return kit::FormatCallFailure(file, line, static_cast<long>(code), text);
}

void LogAttempt(const char* file, int line, const std::string& text) {
    kit::LogFilter(kit::LogAttempt, file, line, text, false);
}

void LogSuccess(const char* file, int line, const std::string& text) {
    kit::LogFilter(kit::LogSuccess, file, line, text, false);
}

void WriteLine(const std::string& line) {
    kit::CoutBuffer out;
    out << line << kit::endl;
}

}  // namespace vell_audio
