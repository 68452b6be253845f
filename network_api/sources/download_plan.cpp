/*
 * Turns the service's file list into items that are either to be fetched or refused with a reason,
 * then narrows them to those the show folder needs. PlanItem names and tests one record, and
 * GetDownloadPlan sorts the results by whether `refused` is set. ValidateDownloadPlan then holds
 * each destination against the disk and the folder's FetchRecord, which it writes back only when
 * it has added entries.
 */
#include "download_plan.h"

#include "fetch_record.h"
#include "show_file_names.h"
#include "vell/file_helpers.h"
#include "vell/show_data.h"

#include <filesystem>
#include <iostream>

namespace {

std::string FileNameFor(const vell::networking::ShowFileRecord& record,
                        const vell::networking::FileInfoList& list) {
  const std::string stem = vell::ShowFileBaseName(list.customer_name, list.show_name);
  if (record.file_type == "SHOWDATA") return stem + ".showdata";
  if (record.file_type == "SCORE") return stem + ".score";
  if (record.file_type == "ARTWORK") return "AlbumArtwork.jpg";
  return record.recommended_filename;
}

// The reason a refused item is named with: its file and what was wrong. The service's
// texts are cut short, as a hostile one may run to thousands of bytes.
std::string RefusalText(const vell::networking::ShowFileRecord& record, const std::string& reason) {
  // Counts bytes: a text of 80 stays whole, one of 81 becomes its first 80 and "...".
  const auto shortened = [](const std::string& text) { return text.size() > 80 ? text.substr(0, 80) + "..." : text; };
  const std::string what = record.cloud_id.empty() ? "a " + shortened(record.file_type) + " file"
                                                   : shortened(record.file_type) + " file " + shortened(record.cloud_id);
  return "Refused the file name of " + what + " from the service: " + reason + ".";
}

// The fields are copied before the name is judged, so a refused item still says which file it was.
// Its `relative_path` stays empty when the name itself was refused.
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
  item.file_uploaded = record.file_uploaded;
  item.checksum = record.checksum;
  item.checksum_type = record.checksum_type;

  const std::string name = FileNameFor(record, list);
  const std::filesystem::path folder = record.file_type == "SONG" ? "data" : "";
  std::string reason =
      vell::networking::StoredNameRefusal(record.file_type, name, record.major_version, record.minor_version);
  if (reason.empty()) {
    // An absolute name on the right of `/` would replace "data" altogether, so the joined path is
    // tested below and not the name alone.
    const std::filesystem::path relative = folder.empty() ? std::filesystem::path(name) : folder / name;
    item.relative_path = relative.string();
    // The real folder is not known at this stage; "show" stands in for it, as the test concerns
    // only where the relative path leads.
    if (!vell::networking::IsInsideFolder("show", relative)) reason = "it leads outside the show folder";
  }
  if (!reason.empty()) item.refused = RefusalText(record, reason);
  return item;
}

}  // namespace

DownloadPlan GetDownloadPlan(const vell::networking::FileInfoList& list) {
  DownloadPlan plan;
  try {
    for (const auto& record : list.files) {
      DownloadPlanItem item = PlanItem(record, list);
      if (item.refused.empty()) {
        plan.items.push_back(std::move(item));
      } else {
        std::cerr << "Left out of the download: " << item.refused << std::endl;
        plan.refused.push_back(std::move(item));
      }
    }
  } catch (const std::exception& error) {
    // Rethrown after the line on standard error, so a caller never gets a plan that covers only
    // part of the list.
    std::cerr << error.what() << std::endl;
    throw;
  }
  return plan;
}

DownloadPlan ValidateDownloadPlan(const DownloadPlan& plan, std::string dir) {
  vell_download::FetchRecord record = vell_download::FetchRecord::Read(dir);
  bool recordedAnew = false;
  DownloadPlan needed;
  needed.refused = plan.refused;
  for (const DownloadPlanItem& item : plan.items) {
    if (!item.refused.empty()) {
      needed.refused.push_back(item);
      continue;
    }
    const std::filesystem::path full = std::filesystem::path(dir) / item.relative_path;
    // Links are not followed here, so a dangling link counts as present. It then fails the
    // regular-file test and is refused, not taken for a missing file.
    const std::filesystem::file_status status = std::filesystem::symlink_status(full);
    if (!std::filesystem::exists(status)) {
      needed.items.push_back(item);
      continue;
    }
    if (!std::filesystem::is_regular_file(full)) {
      // Never replaced: a folder or a FIFO of that name is the operator's, not ours to remove.
      DownloadPlanItem left = item;
      left.refused = "\"" + item.relative_path + "\": something that is not a regular file has its place in the "
                     "show folder; it was left as it is.";
      std::cerr << "Left out of the download: " << left.refused << std::endl;
      needed.refused.push_back(std::move(left));
      continue;
    }
    const std::optional<vell_download::LocalStamp> stamp = vell_download::StampOf(full);
    // A missing stamp also covers a file that vanished since the tests above. With 5120 bytes
    // listed and 4096 here, the file is fetched without a look at the record or the times.
    if (!stamp || stamp->size == 0 || stamp->size != item.size) {
      needed.items.push_back(item);
      continue;
    }
    const vell_download::ListedFile listed = vell_download::ListingOf(item);
    // An entry settles the matter either way, so the times are not consulted after it. A
    // mismatched entry is left unchanged here.
    if (const vell_download::FetchedFile* fetched = record.Find(item.relative_path)) {
      if (fetched->listed != listed || fetched->local != *stamp) needed.items.push_back(item);
      continue;
    }
    // No record of its fetch: the times are all there is to go by, this once.
    if (item.original_file_created > vell::GetFileLastModifiedTime(full.string())) {
      // Only a strictly later time on the service leads here; equal times leave the file in place
      // and record it.
      needed.items.push_back(item);
      continue;
    }
    // This stamp was taken before the times were compared, so a change made to the file in between
    // shows as a mismatch at the next start.
    record.Set(item.relative_path, {listed, *stamp});
    recordedAnew = true;
  }
  if (recordedAnew) {
    try {
      record.Write(dir);
    } catch (const std::exception& failure) {
      // The next start judges these files by their times again, as this one did.
      std::cerr << "The record of fetched files could not be written: " << failure.what() << std::endl;
    }
  }
  return needed;
}
