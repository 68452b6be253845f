#pragma once

// What the operator reads of a failure of the audio engine.
//
// The engine words a failed step as "<source file> line <n>: Error <code> <step>." (or
// "... Error <code>." when the step has no text): a line for the trace, whose file and line
// mean nothing to an operator in the middle of a show. OperatorFailureText gives instead what
// was asked and the step: "Play failed: uncorking the playback stream (error 16).", and writes
// the engine's whole text to standard error. Where that form stands inside a longer text, only
// the form is replaced ("uncorking the playback stream (error 16)."). Any other text, such as
// the player's own sentences, is returned unchanged.
//
// A plain function; any thread.

#include <string>

namespace vell::qt {

// `asked` names what the operator asked for ("Play", "Next song"); empty when unknown.
std::string OperatorFailureText(const std::string& asked, const std::string& text);

}  // namespace vell::qt
