#pragma once

// The header of an edit-log file (its version and update time) read without the
// rest of the log: the event-log manager lists a hundred logs of thousands of
// events each, and parsing them whole would keep the window waiting.
//
// The scan reads the top-level keys of the file's JSON object in order and stops
// once "format", "logVersion" and "updateTime" are known; any other value is
// skipped without being parsed. Plain function, any thread.
//
// Throws CL::ChangeLogFormatError (naming the file) when the file is not an edit
// log (unreadable, not a JSON object, another format, a version or time missing
// or out of range, or larger than CL::kMaxLogFileBytes, which is not read).

#include <string>

#include "cl/change_log.h"

namespace vell::qt {

// A header-only CL::ChangeLog: version and update time set, no content.
CL::ChangeLog ReadChangeLogHeader(const std::string& path);

}  // namespace vell::qt
