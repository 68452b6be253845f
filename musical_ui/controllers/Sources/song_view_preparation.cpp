/*
 * Lays out a song's bar row as a task on a one-thread pool and brings the result back by a queued
 * call to this object's thread. generation_ ties the two ends together: Start and Abandon raise
 * it, the task carries the value it was started with, and the result is handed over only if the
 * two still match.
 */
#include "song_view_preparation.h"

#include <QFontMetricsF>
#include <QMetaObject>

#include <unordered_map>
#include <utility>

#include "vell_player/interface.h"

namespace vell::qt {

SongViewPreparation::SongViewPreparation(std::shared_ptr<Interface> player, const QFont& labelFont,
                                         double ticksPerUnit)
    : player_(std::move(player)), labelFont_(labelFont), ticksPerUnit_(ticksPerUnit) {
  // With one thread, a superseded task that has already begun runs to its end before the next one
  // starts.
  pool_.setMaxThreadCount(1);
}

SongViewPreparation::~SongViewPreparation() {
  // Clearing first leaves only the running task to wait for, which must end before the members go
  // because it posts its result to this object.
  pool_.clear();
  pool_.waitForDone();
}

void SongViewPreparation::Abandon() {
  ++generation_;
  pool_.clear();
}

void SongViewPreparation::Start(const std::string& songNumber,
                                std::function<void(std::optional<PreparedSongView>)> ready) {
  Abandon();
  const unsigned int generation = generation_;
  // The task works on copies of the members, so the pool's thread does not read generation_ while
  // the owning thread may be raising it.
  pool_.start([this, player = player_, font = labelFont_, ticksPerUnit = ticksPerUnit_, songNumber, generation,
               ready = std::move(ready)]() mutable {
    std::optional<PreparedSongView> view;
    try {
      auto index = std::make_shared<TL::TimelineSequence<TL::BarsBeats>>(player->GetBarsBeats(songNumber));
      const unsigned int songLength = player->GetSongLength(songNumber);
      const QFontMetricsF metrics(font);
      // A song's beat labels repeat from bar to bar.
      std::unordered_map<std::string, int> widths;
      const auto width = [&](const std::string& label) {
        auto [at, added] = widths.try_emplace(label, 0);
        if (added) at->second = BarLabelWidth(metrics, label);
        return at->second;
      };
      view = PreparedSongView{songNumber, MakeBarRowLayout(std::move(index), songLength, ticksPerUnit, width)};
    } catch (...) {
      view.reset();  // the caller reads the bars itself and says what fails
    }
    // Dropped with this object, or when a later Start came meanwhile.
    QMetaObject::invokeMethod(
        this,
        [this, generation, ready = std::move(ready), view = std::move(view)]() mutable {
          // Compared on the thread that also writes generation_, so no lock is needed. A result
          // carrying 4 is dropped once another Start has made it 5.
          if (generation == generation_) ready(std::move(view));
        },
        Qt::QueuedConnection);
  });
}

}  // namespace vell::qt
