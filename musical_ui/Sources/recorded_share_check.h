#pragma once

// Whether the edit-log versions the show folder's record names as not shared
// (cl/unshared_logs.h) are, after all, on the web service as this station's share. The
// service's list gives only version numbers, and another station may have shared edits of
// its own under the number of a share that failed here; so a recorded version N counts as
// shared only when the service's copy of N.0 is byte for byte the local N.0. Those copies
// are fetched for the recorded versions the service lists, and for nothing else: an
// ordinary start, whose record is empty, asks nothing more of the service.
//
// A copy that cannot be fetched, or a local N.0 that is not there, leaves N not shared (a
// needless share costs a version number; a missed one costs the edits); a line on
// standard error says why.
//
// GUI thread (the requests wait in local event loops). Nothing throws but allocation.

#include <set>
#include <string>
#include <vector>

namespace vell::networking {
class NetworkApiInterface;
}

namespace vell::qt {

struct RecordedShareCheck {
  // The service's major versions that count as this station's shares: the listed ones,
  // less the recorded ones whose copy on the service was not found to be the local one.
  std::set<int> sharedMajors;
  // Recorded versions under which the service holds other edits than this station's.
  std::vector<int> heldByAnotherStation;
};

RecordedShareCheck CheckRecordedShares(const std::string& showFolder, const std::set<int>& serviceMajors,
                                       networking::NetworkApiInterface& api);

// What the operator is told of versions held by another station; "" when there are none.
std::string AnotherStationsVersionsText(const std::vector<int>& majors);

}  // namespace vell::qt
