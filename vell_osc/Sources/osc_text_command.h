#pragma once
// Encodes one line of cue text, as an operator types it ("/cue/12/start 5 0.5
// \"Act One\""), into an OSC message: the address up to the first space, then
// space-separated arguments; double quotes make a string argument and may hold
// spaces; an unquoted token is an int32 when it reads as a base-10 32-bit
// integer, else a float32 when it reads as a number, else a string.
// Never throws; empty text gives an empty array. Thread-safe (no state).
#include <QByteArray>
#include <QString>

namespace vell::osc {

QByteArray EncodeTextCommand(const QString& text);

}  // namespace vell::osc
