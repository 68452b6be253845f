#include "osc_batch_dispatch.h"

#include <stdexcept>

#include "osc_command_kinds.h"
#include "osc_dispatch.h"

namespace vell::osc {

namespace {

// Whether a later command of the batch loads another song before anything that
// keeps the song change at `index` comes. A later play of the same song does not
// count: in arrival order it plays the song the change loaded (a desk repeating a
// play is heard, and each of its failures told, as before).
bool MadeMoot(OscProcInterface& processor, const std::vector<SongCommand>& kinds, std::size_t index) {
  for (std::size_t later = index + 1; later < kinds.size(); ++later) {
    const SongCommand& kind = kinds[later];
    if (kind.keepsEarlierSongChange) return false;
    if (kind.playsNamedSong && kind.song != kinds[index].song && processor.LoadsAnotherSong(kind.show, kind.song))
      return true;
  }
  return false;
}

}  // namespace

std::size_t DispatchOscBatch(OscProcInterface& processor, const std::vector<OscMessage>& batch,
                             std::chrono::steady_clock::time_point deadline) {
  std::vector<SongCommand> kinds;
  kinds.reserve(batch.size());
  for (const OscMessage& message : batch) kinds.push_back(SongCommandOf(message.address));

  std::size_t handled = 0;
  for (; handled < batch.size(); ++handled) {
    if (handled > 0 && std::chrono::steady_clock::now() >= deadline) break;
    const OscMessage& message = batch[handled];
    if (!kinds[handled].changesSong || !MadeMoot(processor, kinds, handled)) {
      DispatchOscMessage(&processor, message);
      continue;
    }
    try {
      processor.Notify(message);  // the operator still sees that it came
    } catch (const std::exception& e) {
      processor.ReportError(e.what(), "Unable to process OSC command");
    }
  }
  return handled;
}

}  // namespace vell::osc
