#pragma once
// Turns one decoded message into calls on a command processor: Notify first,
// then, by the address, one transport, event or sound-effect operation with its
// arguments read by the command table's rules. Exceptions (bad address, bad
// argument, or thrown by the processor) are passed to ReportError with the
// context "Unable to process OSC command"; none escapes. Runs on the caller's
// thread; holds no state.
#include "osc_message.h"
#include "osc_proc_interface.h"

namespace vell::osc {

// Decibel targets are clamped to this range before they become a gain, so every
// gain handed on is finite.
inline constexpr double kMinDecibels = -144.0;
inline constexpr double kMaxDecibels = 24.0;

// 10^(dB/20) in double precision, dB clamped to [kMinDecibels, kMaxDecibels].
double DecibelsToGain(double decibels);

void DispatchOscMessage(OscProcInterface* processor, const OscMessage& message);

}  // namespace vell::osc
