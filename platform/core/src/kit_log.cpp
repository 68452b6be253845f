/*
 * Builds the log lines for calls, their failures and exceptions. Call lines go through CoutBuffer
 * to standard output and exceptions to standard error; both end in WriteLineAtomically, so they
 * share one lock.
 */
#include <atomic>
#include <iostream>

#include "kit/cout_buffer.h"
#include "kit/format.h"
#include "kit/log.h"

namespace kit {
namespace {
std::atomic<bool> verbose{false};
}

void SetCallLoggingVerbose(bool on) { verbose = on; }
bool CallLoggingVerbose() { return verbose; }

void LogFilter(LogStage stage, const char* file, int line, const std::string& text, bool force) {
    // Only attempt and success lines depend on the verbose switch; failures and exceptions are
    // printed regardless.
    if (!force && !verbose) return;
    CoutBuffer out;
    out << (stage == LogAttempt ? "[ATTEMPT] " : "[SUCCESS] ") << (file ? file : "?") << " line " << line << ": "
        << text << endl;
}

std::string FormatCallFailure(const char* file, int line, long code, const std::string& text) {
    if (text.empty()) return format("%s line %d: Error %ld.", file ? file : "?", line, code);
    return format("%s line %d: Error %ld %s.", file ? file : "?", line, code, text.c_str());
}

// The returned message lacks the "[ERROR] " prefix.
std::string LogSystemCallFailure(const char* file, int line, long code, const std::string& text) {
    std::string message = FormatCallFailure(file, line, code, text);
    CoutBuffer out;
    out << "[ERROR] " << message << endl;
    return message;
}

void LogException(const std::string& message, const char* file, int line) {
    WriteLineAtomically(std::cerr, format("[EXCEPTION] %s line %d: %s", file ? file : "?", line, message.c_str()));
}

}  // namespace kit

void VellLogException(const std::string& message, const char* file, int line) {
    kit::LogException(message, file, line);
}
