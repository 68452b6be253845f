#pragma once

// The summary of a start-up download plan that the launcher writes to standard
// error while the program has no download window: how many of the show's files
// are missing or outdated here, their total size, and one line per file (with
// the reason when a file's name from the server was refused). Plain function;
// any thread.

#include <string>

struct DownloadPlan;

namespace vell::qt {

// Empty for an empty plan; otherwise lines that each end with a line break.
std::string DownloadPlanSummary(const DownloadPlan& plan, const std::string& showFolder);

}  // namespace vell::qt
