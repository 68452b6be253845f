#pragma once
// The show download plan: one item per file of the server's list, with the path under
// which it is stored in the show folder, and the check of the plan against the folder.
//
// Names from the server never reach the disk unchecked: a recommended file name is
// accepted only when it is a plain file name (see IsPlainFileName) and the item's
// destination lies inside the show folder. A refused item stays in the plan with
// `refused` set to the reason; ValidateDownloadPlan keeps it without touching the
// disk, and the show download fails its transfer before any request.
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
  // Why the item may not be written (an unsafe name from the server); empty when safe.
  std::string refused;
};

struct DownloadPlan {
  std::vector<DownloadPlanItem> items;
};

// One item per entry of `list.files`, in order. Show data and score are named
// "<customer>-<show>.showdata" / ".score" (each part made file-name safe), artwork
// "AlbumArtwork.jpg", songs "data/<recommended name>", anything else its recommended name.
DownloadPlan GetDownloadPlan(const vell::networking::FileInfoList& list);

// The items that must be fetched into the show folder `dir`: missing, empty, of
// another size, or older than the server's file; refused items always stay.
DownloadPlan ValidateDownloadPlan(const DownloadPlan& plan, std::string dir);
