#pragma once
// Logging around system calls and exceptions.
//
// A logged system call: LogFilter(LogAttempt, __FILE__, __LINE__, text, false)
// before the call, LogFilter(LogSuccess, ...) after a successful call, and on
// failure LogSystemCallFailure(__FILE__, __LINE__, code, text), which writes
// "[ERROR] " + the message to standard output as one line and returns the
// message "%s line %d: Error %d %s." (or "%s line %d: Error %d." for an empty
// text) for the caller's exception. Attempts and successes are printed only
// when verbose call logging is on (SetCallLoggingVerbose) or `force` is true.
// Everything here is thread safe and may be called from audio threads outside
// their real-time paths (it allocates and writes to the console).
#include <stdexcept>
#include <string>

namespace kit {

enum LogStage { LogAttempt = 0, LogSuccess = 1 };

void LogFilter(LogStage stage, const char* file, int line, const std::string& text, bool force);
void SetCallLoggingVerbose(bool verbose);
bool CallLoggingVerbose();

// "%s line %d: Error %d %s." ("%s line %d: Error %d." when text is empty).
std::string FormatCallFailure(const char* file, int line, long code, const std::string& text);
// Writes "[ERROR] " + FormatCallFailure(...) as one standard-output line and returns the message.
std::string LogSystemCallFailure(const char* file, int line, long code, const std::string& text);

// Writes "[EXCEPTION] <file> line <line>: <message>" as one standard-error line.
void LogException(const std::string& message, const char* file, int line);

// Error of a broken internal assumption (kept distinct so handlers can name it).
class KitAssertionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace kit

// Records an exception that ended a worker thread (same line form as kit::LogException).
void VellLogException(const std::string& message, const char* file, int line);
