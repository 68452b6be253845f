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
// Functions over their arguments and the file system; any thread, one at a time per show
// folder (ValidateDownloadPlan writes the folder's record of fetched files). Errors of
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
  // What else the list says of the file; with the above, the record of fetched files
  // (fetch_record.h) tells a change of it from this machine's view of its clock.
  std::int64_t file_uploaded = 0;
  std::string checksum;
  std::string checksum_type;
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

// The items that must be fetched into the show folder `dir`: a file missing here, empty,
// or of another size than listed; and one the show folder's record of fetched files
// (fetch_record.h) holds, when the service now lists it otherwise (a change there, at
// whatever time its clock gives) or the file here is no longer the one that fetch left (a
// change by hand). A file with no record (fetched before the record was kept, or put here
// otherwise) is fetched when the service's file is dated later than the file here; else
// it is recorded as it stands, so that later starts judge it by the record. The refused
// items are carried over.
DownloadPlan ValidateDownloadPlan(const DownloadPlan& plan, std::string dir);
