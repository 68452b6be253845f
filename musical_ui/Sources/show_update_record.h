#pragma once

// The current-show record and the show updates of the start-up download: the record
// follows the names the service gives the show once its files are the service's under
// them, and a start finishes an update that an earlier run was killed in the middle of
// taking to its place (network_api's show_update_journal.h), saying what it found.
//
// Plain functions; the record is written atomically (vell::WriteCurrentShow) from any
// thread (the download's worker calls the names' keeper).

#include <string>

#include "show_update_journal.h"
#include "vell/current_show.h"

namespace vell::qt {

// Keeps the customer and show names in the current-show record, whose other fields are
// `record`'s; writes nothing when the names are the record's already.
vell_download::KeepShowNames KeepNamesInCurrentShowRecord(const CurrentShow& record);

// A message of the start about an update an earlier run left unfinished.
struct StartMessage {
  std::string title;  // empty: nothing to say
  std::string text;
  int type = 2;       // as DialogController's
};

// Finishes the show update that `record`'s show folder holds a record of, if any, and
// says what it did; the record's names (in the file and in `record`) follow the update.
StartMessage FinishInterruptedShowUpdate(CurrentShow& record);

}  // namespace vell::qt
