#pragma once
// codes::editNameByVellEventCode: the display name of each event kind by its
// code ('@' "Vamp", 'A' "Repeat", 'B' "Cut", 'C' "Transpose", 'D' "TempoScale",
// 'E' "Marker", 'L' "Click", 'M' "Fermata" (the skip kind), 'N' "Caesura",
// 'S' "OSC", 'Q' "Sfx", 'R' "Ambient Sfx"). A global table, read and extended
// on the GUI thread only.
#include <map>
#include <string>

namespace codes {

extern std::map<unsigned char, std::string> editNameByVellEventCode;

// The name of `code`; a code without an entry is added with an empty name.
const std::string& EditNameOrAdd(unsigned char code);

}  // namespace codes
