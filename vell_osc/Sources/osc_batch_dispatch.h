#pragma once
// Dispatches a batch of waiting commands in their arrival order, each as
// DispatchOscMessage does, except a song change that a later command of the same
// batch makes moot (osc_command_kinds.h): it gets its Notify only, so a burst of
// song changes loads one song, the last. Only a play of another song than the
// change's makes it moot, and only when it would load that song: the processor
// judges this at the time (LoadsAnotherSong), so a play of the current song, of a
// song that does not exist or of another show's song makes nothing moot.
//
// The batch stops once `deadline` has passed, after at least one command, so a
// turn of the event loop stays short; it returns how many commands it handled.
// Runs on the caller's thread (the GUI thread in the program).
#include <chrono>
#include <cstddef>
#include <vector>

#include "osc_message.h"
#include "osc_proc_interface.h"

namespace vell::osc {

std::size_t DispatchOscBatch(OscProcInterface& processor, const std::vector<OscMessage>& batch,
                             std::chrono::steady_clock::time_point deadline);

}  // namespace vell::osc
