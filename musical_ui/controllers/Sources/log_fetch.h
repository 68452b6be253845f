#pragma once

// One edit-log version fetched from the web service into the show folder, as
// Download Latest Log and the event-log manager both fetch it, and the one message
// that tells the operator what the fetch did.
//
// The service's file name must pass the naming rule (networking::StoredNameRefusal)
// for the version the service gave; the file arrives as a temporary in the show
// folder, is read as an edit log and only then takes its name, a different local
// copy of that version (and the later minors of its major) kept aside
// (cl/log_folder.h). Nothing is replaced by a fetch that fails.
//
// GUI thread (the download waits in a local event loop). Failures throw
// LogFetchFailed, whose text names the version, the service's file name when known,
// and the reason.

#include <stdexcept>
#include <string>
#include <vector>

#include "cl/log_folder.h"
#include "network_api_records.h"

namespace vell::qt {

class LogFetchFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct FetchedLog {
  std::string versionText;  // "2.0"
  std::string fileName;     // as stored in the show folder
  std::vector<CL::KeptAside> keptAside;
};

// The name the service's file of `link` is stored under; throws LogFetchFailed when
// the record's version is beyond 8 bits or the name breaks the naming rule.
std::string StoredLogName(const networking::ChangelogFullInfo& link);

// Fetches the version of `link` into `showFolder` under `fileName` (StoredLogName).
FetchedLog FetchLogVersion(const std::string& showFolder, const networking::ChangelogFullInfo& link,
                           const std::string& fileName);

// What one fetch did, for its message.
struct FetchReport {
  FetchedLog fetched;
  std::string logInUse;     // the file the player switched to
  std::string savedEdits;   // the version unsaved edits were saved as; empty when none
  std::vector<CL::KeptAside> alsoKeptAside;  // by a pruning after the fetch
  std::string pruningFailure;                // why that pruning stopped; empty when it did not
};

// "Log version 2.0 has been downloaded." and what else happened: the log now in use,
// where unsaved edits went (and whether they were kept aside), what was kept aside,
// and a pruning that failed after the log was loaded.
std::string FetchReportText(const FetchReport& report);

// The sentence about unsaved edits saved before a fetch that then failed; "" when none.
std::string SavedEditsText(const std::string& savedVersion);

}  // namespace vell::qt
