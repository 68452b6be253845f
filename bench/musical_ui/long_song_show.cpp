/*
 * Builds the show folder the timeline and edit benches run on, and supplies their timing
 * arithmetic. WriteLongShow drives the rest: it takes each song from LongSong, writes one silent
 * recording that they all share, and fills one change log with what SpreadEvents returns for each
 * song. Nothing is random, so the same arguments give the same songs and events on every run.
 */
#include "long_song_show.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>

#include "cl/change_log.h"
#include "cl/events.h"
#include "ogg_writer.h"

namespace bench_long_song {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double LoadAverage() {
  QFile file("/proc/loadavg");
  if (!file.open(QIODevice::ReadOnly)) return -1;
  return file.readAll().split(' ').value(0).toDouble();
}

// Nearest rank, so the result is a measured value and never an interpolated one: 20 values at p
// 0.95 give rank 19, index 18, the second largest. No values give 0.
double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(values.size())));
  return values[std::min(values.size() - 1, rank == 0 ? 0 : rank - 1)];
}

// With an even count this is the lower of the two middle values, the 10th of 20.
double Median(std::vector<double> values) { return Percentile(std::move(values), 0.5); }

vell::ShowSong LongSong(const std::string& number) {
  vell::ShowSong song;
  song.number = number;
  song.title = "Long " + number;
  song.audioFile = "long.ogg";
  song.ticksPerQuarter = kTicksPerQuarter;
  std::vector<TL::KeySignature> keys;
  std::vector<TL::Tempo> tempos;
  std::vector<TL::Meter> meters;
  for (int bar = 0; bar < kBars; ++bar) {
    const uint32_t tick = static_cast<uint32_t>(bar) * kTicksPerBar;
    if (bar % 10 == 0) {
      const int step = bar / 10;
      // The key value cycles through -3 to 3, and the tempo alternates between 500 and 480 BPM.
      keys.push_back({tick, static_cast<uint16_t>(step % 2), static_cast<int16_t>(step % 7 - 3)});
      tempos.push_back(TL::Tempo::FromBpm(tick, step % 2 ? 480.0 : 500.0));
      // Every third change to three beats: the click tool's counts follow the meter.
      meters.push_back({tick, static_cast<uint8_t>(step % 3 == 2 ? 3 : 4), static_cast<uint8_t>(step % 2 ? 4 : 8)});
    }
    // Four beats are listed for every bar, also where the meter above has three, so a bar is
    // kTicksPerBar long throughout.
    for (uint32_t beat = 1; beat <= 4; ++beat)
      song.barsBeats.emplace_back(tick + (beat - 1) * kTicksPerQuarter, std::to_string(bar + 1), beat);
  }
  song.timeline = TL::Timeline(keys, tempos, meters);
  song.lengthTicks = kBars * kTicksPerBar;
  song.audioEndTick = song.lengthTicks;
  song.pages = {{1, 0}};
  return song;
}

std::vector<std::shared_ptr<cmn::VellEvent>> SpreadEvents(int count) {
  std::vector<std::shared_ptr<cmn::VellEvent>> events;
  const uint32_t total = (kBars - 1) * kTicksPerBar;
  // The count must be above 0, as it divides here. 2,223 events over 399 bars (766,080 ticks) get
  // slots of 344 ticks.
  const uint32_t slot = total / static_cast<uint32_t>(count);
  for (int i = 0; i < count; ++i) {
    const uint32_t start = static_cast<uint32_t>(i) * slot;
    // A range covers four fifths of its slot, 275 of 344 ticks, which leaves a gap before the next
    // event.
    const uint32_t end = start + slot * 4 / 5;
    const std::string id = "bench-" + std::to_string(i);
    switch (i % 10) {
      case 0: events.push_back(std::make_shared<CL::Fermata>(start, end, id)); break;
      case 1: events.push_back(std::make_shared<CL::Vamp>(start, end, id, 2)); break;
      case 2: events.push_back(std::make_shared<CL::Cut>(start, end, id)); break;
      case 3: events.push_back(std::make_shared<CL::Repeat>(start, end, id, 1)); break;
      case 4: events.push_back(std::make_shared<CL::Caesura>(start, id, 100)); break;
      case 5: events.push_back(std::make_shared<CL::Marker>(start, "Marker " + std::to_string(i), id)); break;
      case 6: events.push_back(std::make_shared<CL::Transpose>(start, end, id, 1)); break;
      case 7: events.push_back(std::make_shared<CL::Click>(start, end, id, 2)); break;
      case 8: events.push_back(std::make_shared<CL::TempoScale>(start, end, id, 1.05)); break;
      default:
        events.push_back(std::make_shared<CL::Osc>(start, id, CL::OscProperties("/bench", kNetworkId)));
        break;
    }
  }
  return events;
}

void WriteLongShow(const QString& folder, const std::string& showName,
                   const std::vector<std::pair<std::string, int>>& songs) {
  QDir().mkpath(folder + "/data");
  vell::ShowData show;
  show.showName = showName;
  show.customerName = "Bench";
  show.sampleRate = kSampleRate;
  show.channels = 2;
  for (const auto& song : songs) show.songs.push_back(LongSong(song.first));
  // The list of songs must not be empty. The first song's length serves for all, since LongSong
  // gives each the same bars and tempos; the extra second keeps the audio from ending before the
  // song.
  const double seconds = show.songs[0].TickToSeconds(show.songs[0].lengthTicks) + 1.0;
  std::vector<short> silence(static_cast<size_t>(seconds * kSampleRate) * 2, 0);
  vell_test::WriteOggVorbis((folder + "/data/long.ogg").toStdString(), silence, 2, kSampleRate, 0.1f);
  vell::WriteShowData(show, (folder + "/bench.showdata").toStdString());

  CL::ChangeLog log;
  // The log has to carry the network that the Osc events name by its id.
  log.networks = {CL::NetworkPath(kNetworkId, "Bench", "127.0.0.1", 9, 0)};
  for (const auto& song : songs)
    if (song.second > 0)
      for (auto& event : SpreadEvents(song.second)) log.SongLogFor(song.first).Append(event);
  // Set before saving, because the file name is made from the version.
  log.version = cmn::VELLVersion(1, 0);
  log.SaveToFile(
      (folder + "/" + QString::fromStdString(CL::ChangeLogFileName("Bench", log.version))).toStdString());
}

}  // namespace bench_long_song
