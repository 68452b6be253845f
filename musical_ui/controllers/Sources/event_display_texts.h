#pragma once

// The short texts under which the edit lists and the report show one edit:
// its value ("2x", "+2", "105%", "▶ Rain"), the display text of an OSC
// message and the name of an edit kind; and the edit-list row of an edit.
// Plain computation on the GUI thread; nothing here throws of its own accord.

#include <QString>

#include <string>

#include "cmn/vell_event.h"
#include "event_info_item.h"

namespace vell::qt {

// The value text of an edit by its code; empty for kinds without a value.
QString EventValueText(const cmn::VellEvent& event);

// A tempo factor as a whole percent, rounded half away from zero in single
// precision ("105%" for 1.05); empty when it is not a finite number or does
// not fit a signed 32-bit integer.
QString TempoPercentText(float factor);

// "▶ Rain" for "/vell/sfx/Rain/play", "Volume Change", "Fade To...", or the
// trimmed message itself.
QString OscMessageDisplayText(const std::string& message);

// The display name of an edit kind ("Skip" for the table's "Fermata"); empty
// for a code without a name.
QString EventTypeName(unsigned char code);

// The edit-list row of an edit.
EventInfoItem MakeEventInfoItem(const cmn::VellEvent& event);

}  // namespace vell::qt
