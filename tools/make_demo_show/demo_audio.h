#pragma once
// Synthesises a song's audio from its show data and writes it as Ogg Vorbis.
//
// What plays, so that tests can measure it: from every beat to the next a sine
// at the tonic of the key in force (220..440 Hz, amplitude 0.2, 5 ms fades at
// both ends), and at every beat a click: 15 ms of a 2000 Hz sine decaying from
// 0.9 (bar starts) or 0.7 (other beats). Both channels carry the same signal.
// The file lasts exactly TickToSeconds(audioEndTick) seconds.
#include <string>

#include "vell/show_data.h"

namespace demo {

// Throws std::runtime_error when encoding or writing fails.
void WriteSongAudio(const vell::ShowSong& song, uint32_t sampleRate, uint32_t channels, const std::string& path);

}  // namespace demo
