#pragma once

// Diagnostic lines of the engine: logged steps (attempt, success), the step
// failure text "%s line %d: Error %d %s." and single console lines. Never called
// on an audio thread's normal path; only where something failed or changed.

#include <string>

namespace vell_audio {

std::string FormatStepError(const char* file, int line, long long code, const std::string& text);
void LogAttempt(const char* file, int line, const std::string& text);
void LogSuccess(const char* file, int line, const std::string& text);
void WriteLine(const std::string& line);

}  // namespace vell_audio
