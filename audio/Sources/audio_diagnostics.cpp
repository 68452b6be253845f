#include "audio_diagnostics.h"

#include <cstdio>
#include <iostream>

namespace vell_audio {

std::string FormatStepError(const char* file, int line, long long code, const std::string& text) {
    char buffer[1024];
    if (text.empty()) {
        std::snprintf(buffer, sizeof buffer, "%s line %d: Error %lld.", file, line, code);
    } else {
        std::snprintf(buffer, sizeof buffer, "%s line %d: Error %lld %s.", file, line, code, text.c_str());
    }
    return buffer;
}

void LogAttempt(const char*, int, const std::string&) {}

void LogSuccess(const char*, int, const std::string&) {}

void WriteLine(const std::string& line) { std::cout << line << std::endl; }

}  // namespace vell_audio
