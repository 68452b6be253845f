/*
 * Finds out by checksum whether edit logs recorded as unshared did reach the web service, and
 * brings edits that a download displaced back into use. The StationEdits snapshot has to be made
 * while the station's files are still in place, because both later steps hold the folder against
 * it. CheckRecordedShares fills the RecordedShareCheck, TakeBackDisplacedEdits reads its
 * sharedMajors and adds its own outcome, and EditsNotSharedText turns the finished result into the
 * operator's message.
 */
#include "recorded_share_check.h"

#include <sys/stat.h>

#include <QDir>
#include <QTemporaryDir>

#include <iostream>

#include "cl/change_log.h"
#include "cl/unshared_logs.h"
#include "network_api_interface.h"
#include "synchronous_downloader.h"
#include "vell/file_helpers.h"

namespace vell::qt {

namespace {

std::string VersionText(int major, int minor) { return std::to_string(major) + "." + std::to_string(minor); }

std::string PathIn(const std::string& folder, const std::string& name) { return folder + "/" + name; }

// The checksum of the service's copy of major.0; empty, with the reason in `failure`, when it
// cannot be had.
std::string ServiceCopyChecksum(networking::NetworkApiInterface& api, int major, const std::atomic<bool>& cancel,
                                const std::function<void(const std::string&)>& status, std::string& failure) {
  const std::string version = VersionText(major, 0);
  status("Asking the web service for its edit log version " + version + ", whose share failed here...");
  const auto link = api.GetChangelogLinkByVersion(static_cast<std::uint8_t>(major), 0);
  // Tested before the link, so that a cancelled request is reported as a cancel and not as a link
  // that was not received.
  if (cancel) {
    failure = "the check was cancelled";
    return {};
  }
  if (!link.data) {
    failure = "its link was not received: " + link.GetFailureReason();
    return {};
  }
  // The folder and the fetched copy in it are removed when this object goes out of scope, so the
  // checksum must be taken before the function returns.
  const QTemporaryDir folder;
  if (!folder.isValid()) {
    failure = "no temporary folder: " + folder.errorString().toStdString();
    return {};
  }
  status("Fetching the web service's edit log version " + version + " to compare it with this station's...");
  const std::string path = QDir(folder.path()).filePath("service-copy.logdata").toStdString();
  networking::VELLDownloader downloader;
  downloader.SetCancelFlag(&cancel);
  if (!downloader.Download(link.data->download_link, path)) {
    failure = downloader.Cancelled() ? std::string("the check was cancelled") : downloader.Failure();
    return {};
  }
  // The caller takes an empty checksum as a failure and prints the reason, so an unreadable copy
  // must set one too.
  std::string checksum = CL::LogFileChecksum(path);
  if (checksum.empty()) failure = "the fetched copy could not be read";
  return checksum;
}

// The kept-aside log of the folder whose bytes have `checksum` and whose own version has
// `major`; the newest such copy, "" when there is none.
std::string KeptAsideCopy(const std::string& folder, int major, const std::string& checksum) {
  std::string found;
  for (const std::string& name : KeptAsideLogFiles(folder)) {
    // The part before the marker is the log's own file name, which carries the version. A name
    // that yields no version is skipped, and the major is compared first so that checksums are
    // computed only for logs that can match.
    const auto version = LogVersionOfFileName(name.substr(0, name.find(vell::kKeptAsideMarker)));
    // A later match replaces an earlier one, so the result is the last in the order
    // KeptAsideLogFiles gives; getting the newest copy depends on that order running from oldest
    // to newest.
    if (version && version->major == major && CL::LogFileChecksum(PathIn(folder, name)) == checksum) found = name;
  }
  return found;
}

// lstat does not follow links, so a symbolic link whose target is gone still counts as an entry
// that occupies the name.
bool Exists(const std::string& path) {
  struct stat entry {};
  return ::lstat(path.c_str(), &entry) == 0;
}

}  // namespace

// Keeps the majors present in both sets: with 3 and 5 recorded and 1, 3 and 4 on the service, only
// 3 is returned. A recorded major the service does not list is not checked and so never enters
// sharedMajors.
std::set<int> RecordedVersionsListed(const std::string& showFolder, const std::set<int>& serviceMajors) {
  std::set<int> listed;
  for (int major : CL::ReadUnsharedLogs(showFolder).majorVersions)
    if (serviceMajors.count(major)) listed.insert(major);
  return listed;
}

StationEdits StationEditsBeforeDownload(const std::string& showFolder, const std::set<int>& toCheck) {
  StationEdits before;
  before.toCheck = toCheck;
  const CL::UnsharedLogs record = CL::ReadUnsharedLogs(showFolder);
  try {
    for (int major : toCheck) {
      if (const auto saved = record.savedChecksums.find(major); saved != record.savedChecksums.end()) {
        before.savedChecksums[major] = saved->second;
      } else if (const std::string local = LocalLogFileOfVersion(showFolder, VersionText(major, 0)); !local.empty()) {
        const std::string checksum = CL::LogFileChecksum(PathIn(showFolder, local));
        // An unreadable log leaves no entry, and CheckRecordedShares then counts the major as not
        // shared without asking the service.
        if (!checksum.empty()) before.savedChecksums[major] = checksum;
      }
    }
    const auto newest = NewestLocalLogVersion(showFolder);
    // This looks in the whole record and not in toCheck, so edits can be taken back even when the
    // service does not list their major. With 4.2 as the newest log and 4 recorded, 4.2 is noted
    // as in use; with 4 not recorded, the fields stay empty and TakeBackDisplacedEdits does
    // nothing.
    if (newest && record.majorVersions.count(newest->major)) {
      before.inUseFile = LocalLogFileOfVersion(showFolder, VersionText(newest->major, newest->minor));
      before.inUseVersion = *newest;
      if (!before.inUseFile.empty()) before.inUseChecksum = CL::LogFileChecksum(PathIn(showFolder, before.inUseFile));
    }
  } catch (const std::exception& e) {
    // What was gathered before the exception is still returned, so one failed read does not
    // discard the checksums already found.
    std::cerr << "The show folder's edit logs could not be read before the download: " << e.what() << std::endl;
  }
  return before;
}

RecordedShareCheck CheckRecordedShares(const std::string& showFolder, const StationEdits& before,
                                       networking::NetworkApiInterface& api, const std::atomic<bool>& cancel,
                                       const std::function<void(const std::string&)>& status) {
  RecordedShareCheck check;
  api.SetCancelFlag(&cancel);
  for (int major : before.toCheck) {
    const std::string version = VersionText(major, 0);
    const auto station = before.savedChecksums.find(major);
    if (station == before.savedChecksums.end()) {
      std::cerr << "This station's edit log version " << version
                << " is not in the show folder to be held against the service's copy; it counts as not shared."
                << std::endl;
      continue;
    }
    // Tested for each version instead of leaving the loop, so that every version not compared
    // still gets its line on standard error.
    if (cancel) {
      std::cerr << "Edit log version " << version << " was not compared with the service's copy (the start was "
                << "cancelled); it counts as not shared." << std::endl;
      continue;
    }
    std::string failure;
    const std::string served = ServiceCopyChecksum(api, major, cancel, status, failure);
    if (served.empty()) {
      std::cerr << "The service's copy of edit log version " << version << " could not be fetched (" << failure
                << "); the local " << version << " counts as not shared." << std::endl;
      continue;
    }
    if (served == station->second) {
      check.sharedMajors.insert(major);
      continue;
    }
    // toCheck is an ordered set, so the majors are added in ascending order, which is also the
    // order in which the operator's message names them.
    check.heldByAnotherStation.push_back(major);
    // The exception is caught inside the loop, so a failed search costs only the name of the
    // kept-aside copy: the major stays listed as held by another station and the remaining
    // versions are still checked.
    try {
      const std::string local = LocalLogFileOfVersion(showFolder, version);
      // A file named N.0 proves nothing by itself, since a download may have put the service's log
      // there. Kept-aside copies are searched when the name is missing or its bytes are not this
      // station's.
      if (local.empty() || CL::LogFileChecksum(PathIn(showFolder, local)) != station->second) {
        const std::string kept = KeptAsideCopy(showFolder, major, station->second);
        if (!kept.empty()) check.keptAsideCopies[major] = kept;
      }
    } catch (const std::exception& e) {
      std::cerr << "This station's edit log version " << version << " could not be looked for: " << e.what()
                << std::endl;
    }
  }
  return check;
}

void TakeBackDisplacedEdits(const std::string& showFolder, const StationEdits& before, RecordedShareCheck& check) {
  // Sharing is judged by major version, so a log 4.2 is left alone once 4.0 was found shared.
  if (before.inUseChecksum.empty() || check.sharedMajors.count(before.inUseVersion.major)) return;
  const std::string inUse = VersionText(before.inUseVersion.major, before.inUseVersion.minor);
  try {
    // Still there under its own name: the download displaced nothing.
    if (CL::LogFileChecksum(PathIn(showFolder, before.inUseFile)) == before.inUseChecksum) return;
    const std::string from = KeptAsideCopy(showFolder, before.inUseVersion.major, before.inUseChecksum);
    if (from.empty()) {
      std::cerr << "The edit log in use before the download (" << before.inUseFile
                << ") is no longer in the show folder under its name, and no kept-aside copy holds it." << std::endl;
      return;
    }
    // Read again after the download, because the newest log may now be the service's and the new
    // version number has to lie above it.
    const auto newest = NewestLocalLogVersion(showFolder);
    const std::string newestFile =
        newest ? LocalLogFileOfVersion(showFolder, VersionText(newest->major, newest->minor)) : std::string();
    // Cutting this suffix off the newest file's name leaves the base name for the new file:
    // "Show-5.3.logdata" with version 5.3 loses "-5.3.logdata" and gives "Show".
    const std::string suffix = newest ? "-" + VersionText(newest->major, newest->minor) + ".logdata" : std::string();
    constexpr int kMaxVersionNumber = 255;
    // With no newest log both strings are empty, so the first test is true and newest is not
    // dereferenced. It also refuses a name with nothing before the suffix. The second test refuses
    // a minor version of 255, while 254 can still become 255.
    if (newestFile.size() <= suffix.size() || newest->minor + 1 > kMaxVersionNumber) {
      check.notTakenBack = "The edits of version " + inUse + " in use here before the start are kept aside as \"" +
                           from + "\"; the newest edit log leaves no version to take them back as.";
      return;
    }
    // The major is kept and the minor goes up by one, so a newest log 5.3 makes the edits 5.4,
    // even if they were 4.2 before the download.
    const cmn::VELLVersion version(static_cast<std::uint16_t>(newest->major),
                                   static_cast<std::uint16_t>(newest->minor + 1));
    const std::string savedAs =
        CL::ChangeLogFileName(newestFile.substr(0, newestFile.size() - suffix.size()), version);
    // Checked before the log is loaded and saved, so that an entry already using the name is not
    // written over.
    if (Exists(PathIn(showFolder, savedAs))) {
      check.notTakenBack = "The edits of version " + inUse + " in use here before the start are kept aside as \"" +
                           from + "\"; \"" + savedAs + "\" is in the way of taking them back.";
      return;
    }
    CL::ChangeLog log(PathIn(showFolder, from));
    log.version = version;
    log.SaveToFile(PathIn(showFolder, savedAs));
    // Set only after the save has returned. If loading or saving throws, takenBack stays empty and
    // notTakenBack gives the reason, so the operator is not told of a version that was not saved.
    check.takenBack = RecordedShareCheck::TakenBack{before.inUseVersion.major, inUse, from,
                                                    VersionText(version.major, version.minor), savedAs};
  } catch (const std::exception& e) {
    check.notTakenBack = "The edits of version " + inUse +
                         " in use here before the start could not be taken back into use: " + e.what() + ".";
  }
}

std::string EditsNotSharedText(const RecordedShareCheck& check) {
  std::string text;
  const std::vector<int>& majors = check.heldByAnotherStation;
  if (!majors.empty()) {
    std::string versions;
    // One version reads "3.0", two read "3.0 and 5.0", and three read "3.0, 5.0 and 7.0".
    for (std::size_t i = 0; i < majors.size(); ++i)
      versions += (i == 0 ? "" : i + 1 == majors.size() ? " and " : ", ") + VersionText(majors[i], 0);
    const bool one = majors.size() == 1;
    text = "The web service holds edits of another station as edit log version" + std::string(one ? " " : "s ") +
           versions + ". This station's own " + versions + (one ? " was" : " were") + " never shared: " +
           (one ? "its upload" : "their uploads") + " failed, and those edits are only on this computer.";
    for (int major : majors) {
      const auto kept = check.keptAsideCopies.find(major);
      // The copy the edits were taken from is named in the takenBack text below, so it is left out
      // here to avoid naming it twice.
      if (kept == check.keptAsideCopies.end() || (check.takenBack && check.takenBack->from == kept->second)) continue;
      text += " This station's " + VersionText(major, 0) + " is kept aside in the show folder as \"" + kept->second +
              "\".";
    }
  }
  if (check.takenBack) {
    const RecordedShareCheck::TakenBack& taken = *check.takenBack;
    // Edits can be taken back without a version held by another station, for example when the
    // service's copy could not be fetched. The text then needs this opening, because the next
    // sentence continues from it.
    if (text.empty())
      text = "This station's edits of edit log version " + VersionText(taken.recordedMajor, 0) +
             " were never shared: its upload failed, and those edits are only on this computer.";
    text += " The start-up download put the web service's edit log in place of this station's version " +
            taken.fromVersion + ", which it kept aside in the show folder as \"" + taken.from +
            "\": its edits are in use again as version " + taken.savedVersion + ", saved as \"" + taken.savedAs + "\".";
  }
  // Added before notTakenBack, so a message made up of notTakenBack alone does not carry the
  // advice to share.
  if (!text.empty()) text += " Share Edits shares the edits in use as a new version.";
  if (!check.notTakenBack.empty()) text += (text.empty() ? "" : " ") + check.notTakenBack;
  return text;
}

}  // namespace vell::qt
