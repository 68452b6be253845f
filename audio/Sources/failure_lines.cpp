/*
 * Writes each distinct failure text in full up to a fixed number of times and counts the rest, so
 * a repeating failure does not flood the log. The count is written by the first SayFailure or
 * SayFailuresIfDue call that finds it due. One mutex guards the shared state and is held during
 * WriteLine, which therefore must not call back into either function.
 */
#include "failure_lines.h"

#include <chrono>
#include <mutex>
#include <unordered_map>

#include "audio_diagnostics.h"

namespace vell_audio {

namespace {

// Bounds the map: once it holds 32 texts, a further new text is just counted.
constexpr std::size_t kTextsToldApart = 32;

struct FailureLines {
    std::mutex mutex;
    std::unordered_map<std::string, std::size_t> told;
    unsigned long long uncounted = 0;
    std::string last;
    std::chrono::steady_clock::time_point since;
};

FailureLines& Lines() {
    static FailureLines lines;
    return lines;
}

// Lock held.
void SayCountIfDue(FailureLines& lines) {
    if (lines.uncounted == 0 || std::chrono::steady_clock::now() - lines.since < std::chrono::seconds(1)) return;
    WriteLine(std::to_string(lines.uncounted) + " more sound output failures in the last second, the last: " +
              lines.last);
    lines.uncounted = 0;
}

}  // namespace

void SayFailure(const std::string& line) {
    FailureLines& lines = Lines();
    std::lock_guard<std::mutex> lock(lines.mutex);
    auto told = lines.told.find(line);
    if (told == lines.told.end() && lines.told.size() < kTextsToldApart) told = lines.told.emplace(line, 0).first;
    if (told != lines.told.end() && told->second < kFailureLinesOfEachText) {
        ++told->second;
        WriteLine(line);
        return;
    }
    // The clock starts at the first uncounted failure and is not restarted by later ones, so a
    // steady stream cannot put the summary off.
    if (lines.uncounted++ == 0) lines.since = std::chrono::steady_clock::now();
    lines.last = line;
    SayCountIfDue(lines);
}

void SayFailuresIfDue() {
    FailureLines& lines = Lines();
    std::lock_guard<std::mutex> lock(lines.mutex);
    SayCountIfDue(lines);
}

}  // namespace vell_audio
