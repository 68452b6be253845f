#pragma once

// Whether the edit-log versions the show folder's record names as not shared
// (cl/unshared_logs.h) are, after all, on the web service as this station's share, and
// where this station's edits are when the start-up download put another log in their place.
//
// The service's list gives only version numbers, and another station may have shared edits of
// its own under the number of a share that failed here; so a recorded version N counts as
// shared only when the service's copy of N.0 is byte for byte this station's N.0: the copy
// whose checksum the record keeps, wherever it is now (under its own name, or kept aside by a
// fetch that put the service's N.0 in its place), never the file that took its name. A
// version recorded without a checksum (by an older program) is judged by the N.0 that was
// here before this start's download. Those copies are fetched for the recorded versions the
// service lists, and for nothing else: an ordinary start, whose record is empty, asks nothing
// more of the service.
//
// A copy that cannot be fetched, a cancel, or no copy of this station's leaves N not shared (a
// needless share costs a version number; a missed one costs the edits); a line on standard
// error says why.
//
// When this start's download kept aside or replaced the log that was in use before it, and
// that log holds edits of a version recorded as not shared (and not found shared), they are
// taken back into use: saved as the next minor version above the newest log, which the show
// opens; the kept-aside copy stays.
//
// The start-up window's worker runs the three steps: StationEditsBeforeDownload ahead of the
// transfers, CheckRecordedShares and TakeBackDisplacedEdits after them (the requests wait in
// local event loops there). Every request ends at once on the cancel flag. Nothing throws
// but allocation.

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "log_version_files.h"

namespace vell::networking {
class NetworkApiInterface;
}

namespace vell::qt {

// What the show folder held of this station's edits before the start-up download.
struct StationEdits {
  // The recorded versions the service lists, to be checked.
  std::set<int> toCheck;
  // This station's N.0 by its checksum: the record's, else the N.0 here before the download.
  std::map<int, std::string> savedChecksums;
  // The log in use before the download, when its major version is recorded as not shared.
  std::string inUseFile;
  LogFileVersion inUseVersion;
  std::string inUseChecksum;
};

// The recorded versions the service lists (`serviceMajors`): those the start checks.
std::set<int> RecordedVersionsListed(const std::string& showFolder, const std::set<int>& serviceMajors);

// `toCheck`: RecordedVersionsListed.
StationEdits StationEditsBeforeDownload(const std::string& showFolder, const std::set<int>& toCheck);

struct RecordedShareCheck {
  // Recorded versions whose copy on the service was found to be this station's.
  std::set<int> sharedMajors;
  // Recorded versions under which the service holds other edits than this station's.
  std::vector<int> heldByAnotherStation;
  // Where this station's N.0 was found, when not under its own name (a kept-aside copy).
  std::map<int, std::string> keptAsideCopies;
  // Set when this station's edits were taken back into use.
  struct TakenBack {
    int recordedMajor = 0;
    std::string fromVersion;   // the version that held them before the download
    std::string from;          // the kept-aside copy they were taken from
    std::string savedVersion;  // the version that holds them now, in use
    std::string savedAs;       // its file
  };
  std::optional<TakenBack> takenBack;
  // Displaced edits that could not be taken back, and why (said to the operator).
  std::string notTakenBack;
};

// `status` hears each phase as the window shows it. `api` carries the show's credentials;
// the cancel flag is set on it and on the downloads here.
RecordedShareCheck CheckRecordedShares(const std::string& showFolder, const StationEdits& before,
                                       networking::NetworkApiInterface& api, const std::atomic<bool>& cancel,
                                       const std::function<void(const std::string&)>& status);

// Takes the edits in use before the download back into use when it displaced them (above).
void TakeBackDisplacedEdits(const std::string& showFolder, const StationEdits& before, RecordedShareCheck& check);

// What the operator is told in "Edits Not Shared"; "" when there is nothing to tell.
std::string EditsNotSharedText(const RecordedShareCheck& check);

}  // namespace vell::qt
