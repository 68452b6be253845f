#pragma once

// The engine's failure lines, bounded as a fault that can repeat at any rate
// must be: the first few of each text are written as they come; after that
// they are counted, and one line a second says how many came and the last
// one's text. A request that was only slow is not a failure and is not said
// here at all. Any thread but an audio thread's normal path.

#include <cstddef>
#include <string>

namespace vell_audio {

inline constexpr std::size_t kFailureLinesOfEachText = 5;

void SayFailure(const std::string& line);
// Says the count of the last second's untold failures once it is over; called
// by threads that wake often (and by SayFailure itself).
void SayFailuresIfDue();

}  // namespace vell_audio
