#pragma once
// The show download plan: one item per file of the server's list, with the path under
// which it is stored in the show folder, and the check of the plan against the folder.
//
// Names from the server never reach the disk unchecked: every item's name must pass
// the one naming rule (StoredNameRefusal: a plain, not too long name that is none of
// the program's own, a log's name carrying its version) and its destination must lie
// inside the show folder. An item refused for its name is left out of `items`: it
// goes to `refused` with the reason (and a line on standard error), is never fetched,
// and the show download names it at its end. ValidateDownloadPlan also leaves out an
// item whose place in the show folder is taken by something that is not a regular
// file (a folder, a FIFO), which is never replaced.
//
// Pure functions over their arguments and the file system; any thread. Errors of
// file-system queries pass through as std::filesystem::filesystem_error.

#include "network_api_records.h"

#include <cstdint>
#include <string>
#include <vector>

struct DownloadPlanItem {
  std::string file_type;
  std::string relative_path;
  std::string cloud_id;
  std::uint64_t original_file_created = 0;
  std::uint64_t size = 0;
  std::int32_t major_version = 0;
  std::int32_t minor_version = 0;
  std::string link;
  // Why the item may not be written (its name, or what stands at its place), naming
  // the item; empty when it may.
  std::string refused;
};

struct DownloadPlan {
  std::vector<DownloadPlanItem> items;
  // Left out, each with `refused` set: nothing is fetched for them.
  std::vector<DownloadPlanItem> refused;
};

// One item per entry of `list.files`, in order. Show data and score are named
// "<customer>-<show>.showdata" / ".score" (each part made file-name safe), artwork
// "AlbumArtwork.jpg", songs "data/<recommended name>", anything else its recommended name.
DownloadPlan GetDownloadPlan(const vell::networking::FileInfoList& list);

// The items that must be fetched into the show folder `dir`: missing, empty, of
// another size, or older than the server's file. The refused items are carried over.
DownloadPlan ValidateDownloadPlan(const DownloadPlan& plan, std::string dir);
