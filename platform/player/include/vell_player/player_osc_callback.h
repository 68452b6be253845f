#pragma once
// vell::PlayerOscCallback: the program's receiver of the show's OSC cue events.
//
// The program makes one, hands it to the player's constructor and so shares its
// ownership with the player (std::shared_ptr). The player calls ExecuteEvent and
// EnqueueOscCommand on its own threads (the fill thread of the audio engine or
// the player's event thread); an implementation must therefore return at once
// without blocking on the network, on a delay or on the GUI thread, and must
// not call back into the player except through GetIsPlaying and GetNetwork.
//
// When the player calls them:
// - EnqueueOscCommand: for the OSC events at the tick where playback will start
//   (a song load, or a seek while stopped). The program holds them and sends
//   them when playback starts.
// - DropQueuedOscCommands: when the transport's Stop returns the playhead to
//   the start of the song, before the events of the start are held.
// - ExecuteEvent: for an OSC event reached while playing, once per pass through
//   it (a vamp or repeat that plays its range twice executes it twice). delayMs
//   is the event's own delay; the receiver waits it out, not the player.

#include "vell_player/core_types.h"

namespace vell {

class PlayerOscCallback {
public:
    virtual ~PlayerOscCallback() = default;
    // Send the event after delayMs milliseconds.
    virtual void ExecuteEvent(CL::Osc& osc, unsigned int delayMs) = 0;
    // Hold the event until playback of its song starts.
    virtual void EnqueueOscCommand(CL::Osc& osc, unsigned int delayMs) = 0;
    // Drop every event held so far: the playhead leaves the place they were held
    // for. Events held after this call are kept.
    virtual void DropQueuedOscCommands() = 0;
    // The port of the fallback destination (127.0.0.1).
    virtual void SetPort(unsigned short port) = 0;
};

}  // namespace vell
