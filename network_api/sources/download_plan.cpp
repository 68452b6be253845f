#include "download_plan.h"

#include "show_file_names.h"
#include "vell/file_helpers.h"

#include <filesystem>
#include <iostream>

namespace {

std::string FileNameFor(const vell::networking::ShowFileRecord& record,
                        const vell::networking::FileInfoList& list) {
  const std::string stem = vell::ForceAllowed(list.customer_name) + "-" + vell::ForceAllowed(list.show_name);
  if (record.file_type == "SHOWDATA") return stem + ".showdata";
  if (record.file_type == "SCORE") return stem + ".score";
  if (record.file_type == "ARTWORK") return "AlbumArtwork.jpg";
  return record.recommended_filename;
}

DownloadPlanItem PlanItem(const vell::networking::ShowFileRecord& record,
                          const vell::networking::FileInfoList& list) {
  DownloadPlanItem item;
  item.file_type = record.file_type;
  item.cloud_id = record.cloud_id;
  item.original_file_created = static_cast<std::uint64_t>(record.original_file_created);
  item.size = static_cast<std::uint64_t>(record.size);
  item.major_version = record.major_version;
  item.minor_version = record.minor_version;
  item.link = record.link;

  const std::string name = FileNameFor(record, list);
  const std::filesystem::path folder = record.file_type == "SONG" ? "data" : "";
  const std::filesystem::path relative = folder.empty() ? std::filesystem::path(name) : folder / name;
  item.relative_path = relative.string();
  if (!vell::networking::IsPlainFileName(name)) {
    item.refused = "Refused the file name \"" + name + "\" of " + (record.cloud_id.empty() ? "a file" : record.cloud_id) +
                   " from the server: it is not a plain file name inside the show folder.";
  } else if (!vell::networking::IsInsideFolder("show", relative)) {
    item.refused = "Refused the file name \"" + name + "\": it leads outside the show folder.";
  }
  return item;
}

}  // namespace

DownloadPlan GetDownloadPlan(const vell::networking::FileInfoList& list) {
  DownloadPlan plan;
  try {
    for (const auto& record : list.files) plan.items.push_back(PlanItem(record, list));
  } catch (const std::exception& error) {
    std::cerr << error.what() << std::endl;
    throw;
  }
  return plan;
}

DownloadPlan ValidateDownloadPlan(const DownloadPlan& plan, std::string dir) {
  DownloadPlan needed;
  for (const DownloadPlanItem& item : plan.items) {
    if (!item.refused.empty()) {
      needed.items.push_back(item);
      continue;
    }
    const std::filesystem::path full = std::filesystem::path(dir) / item.relative_path;
    if (!std::filesystem::exists(full)) {
      needed.items.push_back(item);
      continue;
    }
    const std::uint64_t size = std::filesystem::file_size(full);
    const std::uint64_t modified = vell::GetFileLastModifiedTime(full.string());
    if (size == 0 || size != item.size || item.original_file_created > modified) {
      needed.items.push_back(item);
    }
  }
  return needed;
}
