#pragma once
// One song of a show made long, for song-change tests and benches: its audio
// becomes a steady 440 Hz tone of that many minutes at the show's rate, and its
// bars run on to the end at its last bar's meter and tempo (bars "L1", "L2", ...),
// as a long song's bars would. The show data file is written back. Throws
// std::runtime_error when the show has no such song or no bars for it.

#include <QDir>
#include <QString>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "ogg_writer.h"
#include "vell/show_data.h"

namespace vell_test {

inline void MakeSongLong(const QString& showFolder, size_t songIndex, int minutes) {
  const std::string file = vell::FindShowDataFile(showFolder.toStdString());
  if (file.empty()) throw std::runtime_error("no show data in " + showFolder.toStdString());
  vell::ShowData show = vell::ReadShowData(file);
  if (songIndex >= show.songs.size() || show.songs[songIndex].barsBeats.empty())
    throw std::runtime_error("the show has no song with bars at that place");
  const int rate = int(show.sampleRate);
  std::vector<short> clip(size_t(rate) * 4 * 2);
  for (size_t i = 0; i < clip.size() / 2; ++i)
    clip[2 * i] = clip[2 * i + 1] = short(std::lround(0.4 * 32767 * std::sin(2 * M_PI * 440.0 * double(i) / rate)));
  vell::ShowSong& song = show.songs[songIndex];
  const QString audio = QDir(showFolder).filePath("data/" + QString::fromStdString(song.audioFile));
  WriteRepeatedOggVorbis(audio.toStdString(), clip, 2, rate, minutes * 60LL * rate);
  const uint32_t beatsPerBar = song.barsBeats.back().beat;
  uint32_t tick = song.lengthTicks;
  for (int bar = 1; song.TickToSeconds(tick + beatsPerBar * song.ticksPerQuarter) <= minutes * 60.0; ++bar)
    for (uint32_t beat = 1; beat <= beatsPerBar; ++beat, tick += song.ticksPerQuarter)
      song.barsBeats.emplace_back(tick, "L" + std::to_string(bar), beat);
  song.lengthTicks = song.audioEndTick = tick;
  vell::WriteShowData(show, file);
}

}  // namespace vell_test
