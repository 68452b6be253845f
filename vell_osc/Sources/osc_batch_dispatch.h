#pragma once
// Dispatches a batch of waiting commands in their arrival order, each as
// DispatchOscMessage does, except a song change that a later command of the same
// batch makes moot (osc_command_kinds.h): it gets its Notify only, so a burst of
// song changes loads one song, the last one's, whatever song is current. Only a
// play of another existing song of this show than the change's makes it moot (the
// processor tells, NamesSongOfThisShow), so a play of a song that does not exist
// or of another show's song makes nothing moot. When the changes passed over would
// have left the current song and the play that stands for them names it, the song
// is stopped first, so that it plays from its start as it would have after them.
//
// The batch stops once `deadline` has passed, after at least one command and never
// between a passed-over change and the command after it, so a turn of the event
// loop stays short; it returns how many commands it handled. Runs on the caller's
// thread (the GUI thread in the program).
#include <chrono>
#include <cstddef>
#include <vector>

#include "osc_message.h"
#include "osc_proc_interface.h"

namespace vell::osc {

std::size_t DispatchOscBatch(OscProcInterface& processor, const std::vector<OscMessage>& batch,
                             std::chrono::steady_clock::time_point deadline);

}  // namespace vell::osc
