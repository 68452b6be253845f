#pragma once
// The demo's edit log: markers and one event of every playable kind, made
// through CL::Editor so it passes the editor's checks. Saved as version 1.0.
//
// Song "1": OSC event at bar 2 ("/demo/cue 1" to "demo-osc", 127.0.0.1:53100),
//   vamp bars 5-6 (count 2), marker "Letter A" at bar 9, repeat bars 9-10
//   (count 1), cut bars 21-22, skip bars 25-26, caesura at bar 29 (1000 ms).
// Song "2": click bars 1-4 (count 8), tempo scale bars 5-8 (x1.1),
//   transposition bars 9-12 (+2), marker "Letter B" at bar 13.
// Song "5": marker "Bows" at bar 25.
// With editsPerSong > 0 (load tests), every song also gets that many edits
// (clicks, tempo scales, transpositions, OSC cues, caesuras, spread over the
// song, some off the beat) and one marker per ten edits, and the log ten more
// OSC destinations.
#include <memory>
#include <string>

#include "vell/show_data.h"

namespace demo {

inline constexpr const char* kOscNetworkId = "demo-osc";
inline constexpr int kOscPort = 53100;

// Returns the path of the written log.
std::string WriteEditLog(std::shared_ptr<const vell::ShowData> show, const std::string& folder, const std::string& baseName,
                         int editsPerSong = 0);

}  // namespace demo
