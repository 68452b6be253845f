#pragma once
// std_midi::sb::status_names: MIDI channel-voice status values (high nibble
// form, 0x80..0xE0) and system bytes to their names. std::map::at throws for
// a missing key. Read-only after start.
#include <map>
#include <string>

namespace std_midi::sb {

extern const std::map<unsigned char, std::string> status_names;

}  // namespace std_midi::sb
