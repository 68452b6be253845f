#include "osc_batch_dispatch.h"

#include <stdexcept>

#include "osc_command_kinds.h"
#include "osc_dispatch.h"

namespace vell::osc {

namespace {

// Whether a later command of the batch names another song of this show before
// anything that keeps the song change at `index` comes: that play decides which
// song is current afterwards, whichever song is current now. A later play of the
// same song does not count: in arrival order it plays the song the change loaded
// (a desk repeating a play is heard, and each of its failures told, as before).
bool MadeMoot(OscProcInterface& processor, const std::vector<SongCommand>& kinds, std::size_t index) {
  for (std::size_t later = index + 1; later < kinds.size(); ++later) {
    const SongCommand& kind = kinds[later];
    if (kind.keepsEarlierSongChange) return false;
    if (kind.playsNamedSong && kind.song != kinds[index].song && processor.NamesSongOfThisShow(kind.show, kind.song))
      return true;
  }
  return false;
}

// Whether the song change would have left the current song, had it run now.
bool WouldLeaveCurrentSong(OscProcInterface& processor, const SongCommand& kind) {
  return !kind.playsNamedSong || processor.LoadsAnotherSong(kind.show, kind.song);
}

void Notify(OscProcInterface& processor, const OscMessage& message) {
  try {
    processor.Notify(message);  // the operator still sees that it came
  } catch (const std::exception& e) {
    processor.ReportError(e.what(), "Unable to process OSC command");
  }
}

}  // namespace

std::size_t DispatchOscBatch(OscProcInterface& processor, const std::vector<OscMessage>& batch,
                             std::chrono::steady_clock::time_point deadline) {
  std::vector<SongCommand> kinds;
  kinds.reserve(batch.size());
  for (const OscMessage& message : batch) kinds.push_back(SongCommandOf(message.address));

  // A song change was passed over that would have left the current song: a play of
  // the current song that stands for it starts the song afresh, as the changes in
  // arrival order would have.
  bool leftCurrentSong = false;
  bool lastPassedOver = false;
  std::size_t handled = 0;
  for (; handled < batch.size(); ++handled) {
    // The play that stands for the changes passed over runs with them.
    if (handled > 0 && !lastPassedOver && std::chrono::steady_clock::now() >= deadline) break;
    const OscMessage& message = batch[handled];
    const SongCommand& kind = kinds[handled];
    lastPassedOver = kind.changesSong && MadeMoot(processor, kinds, handled);
    if (lastPassedOver) {
      leftCurrentSong = leftCurrentSong || WouldLeaveCurrentSong(processor, kind);
      Notify(processor, message);
      continue;
    }
    if (kind.changesSong) {
      if (leftCurrentSong && kind.playsNamedSong && !processor.LoadsAnotherSong(kind.show, kind.song) &&
          processor.NamesSongOfThisShow(kind.show, kind.song)) {
        try {
          processor.Stop(kind.show, kind.song);
        } catch (const std::exception& e) {
          processor.ReportError(e.what(), "Unable to process OSC command");
        }
      }
      leftCurrentSong = false;
    }
    DispatchOscMessage(&processor, message);
  }
  return handled;
}

}  // namespace vell::osc
