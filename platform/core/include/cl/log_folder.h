#pragma once
// The edit logs of a show folder as a whole: which one a show opens with, and how
// a log fetched from the web service takes its place among them without costing
// a local edit.
//
// Rules shared by every path that opens or stores a log (the player's start, the
// program's Download Latest Log, its event-log manager and the start-up download):
// - A "*.logdata" entry that is not a regular file (a FIFO, a folder, a dangling
//   link) is never opened, replaced or deleted.
// - The newest log that reads is the one in use; a newer one that does not read
//   (a format error, or an entry that is no regular file) is passed over and named.
//   A newer one written by a newer program is not passed over: it stops the open.
//   A log larger than CL::kMaxLogFileBytes is passed over by its size, unread.
// - A fetched file counts only once it has read as an edit log (one of a newer minor
//   revision, read-only here, counts; one that needs a newer program does not); a
//   local log whose bytes differ from the fetched one is renamed aside
//   ("<name>.kept-<stamp>", vell::KeepFileAside), never overwritten or deleted.
//
// Plain functions over the file system; any thread (the start-up download calls
// AdoptFetchedLog from its file threads). Errors are std::runtime_error subclasses
// whose text names the file and the reason.

#include <stdexcept>
#include <string>
#include <vector>

#include "cl/change_log.h"
#include "cmn/version.h"

namespace CL {

// A log the newest-log rule passed over, and why.
struct SkippedLog {
    std::string fileName;
    std::string reason;
};

struct ReadableLog {
    std::string fileName;              // empty: the folder holds no log that could be opened
    ChangeLog log;                     // the log as read (empty without one)
    std::vector<SkippedLog> skipped;   // newer entries passed over, newest first
};

// The newest log of the folder that reads as an edit log. Throws
// ChangeLogVersionError when that log needs a newer program, and the newest
// log's ChangeLogFormatError when logs are there but none reads.
ReadableLog FindNewestReadableLog(const std::string& folder);

// A fetched file that is not an edit log; the reason is fit for the operator.
class FetchedLogRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A local log moved out of the way by AdoptFetchedLog: its name and the name it
// now has (file names, not paths).
struct KeptAside {
    std::string fileName;
    std::string keptAs;
};

// Takes the fetched file `temporaryPath` (complete, in `folder`) as the log
// `fileName` of `version`:
// 1. It must read as an edit log (one of a newer minor revision is taken as it is);
//    otherwise, or when it needs a newer program, it is removed and
//    FetchedLogRefused says why, before any local file is moved.
// 2. Every local log of the same version whose bytes differ is kept aside, and
//    with them the later minor versions of that major (except those listed in
//    `fetchedWithIt`, which arrive in the same download), so that the fetched
//    log is the newest of its major. Equal files stay or are replaced.
// 3. The file is renamed to `fileName`.
// When a rename fails, the renames already made are undone, the temporary is
// removed and std::runtime_error gives the reason: nothing was replaced. The
// temporary is gone whenever the call returns or throws. Returns what was kept aside.
std::vector<KeptAside> AdoptFetchedLog(const std::string& folder, const std::string& temporaryPath,
                                       const std::string& fileName, const cmn::VELLVersion& version,
                                       const std::vector<cmn::VELLVersion>& fetchedWithIt = {});

// True for a folder entry that may be opened as a log: a regular file (links followed).
bool IsRegularLogEntry(const std::string& path);

}  // namespace CL
