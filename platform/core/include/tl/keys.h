#pragma once
// Keys::keyNameFromSig: the name of a key signature. `sharpsFlats` counts
// sharps (positive) or flats (negative), -7..7; `mode` is 0 for major, 1 for
// minor. Major keys read "C", "G", "Eb", "F#"; minor keys add "m" ("Am",
// "C#m"). Values out of range give "?". Thread safe.
#include <string>

namespace Keys {

std::string keyNameFromSig(int sharpsFlats, int mode);

}  // namespace Keys
