/*
 * Fetches one version of the edit log into the show folder and words the outcome for the operator.
 * StoredLogName settles the file name first, FetchLogVersion downloads and adopts the log under
 * that name, and FetchReportText tells what was stored, loaded and kept aside. Failures of the
 * first two steps leave as LogFetchFailed with a full sentence. FetchReportText does no work on
 * files: it words only what the report holds.
 */
#include "log_fetch.h"

#include <algorithm>
#include <filesystem>

#include "cmn/version.h"
#include "kit/path.h"
#include "show_file_names.h"
#include "synchronous_downloader.h"

namespace vell::qt {

namespace {

std::string VersionText(const networking::ChangelogFullInfo& link) {
  return std::to_string(link.major) + "." + std::to_string(link.minor);
}

std::string KeptAsideText(const std::vector<CL::KeptAside>& kept) {
  std::string text;
  // Two files read as: "a" as "b", "c" as "d". The separator goes before each entry but the first.
  for (const CL::KeptAside& file : kept)
    text += (text.empty() ? "" : ", ") + ("\"" + file.fileName + "\" as \"" + file.keptAs + "\"");
  return text;
}

}  // namespace

std::string StoredLogName(const networking::ChangelogFullInfo& link) {
  // Tested before major and minor are used: a version too high to store comes as text in this
  // field instead.
  if (!link.unsupportedVersion.empty())
    throw LogFetchFailed("The service gives the log as version " + link.unsupportedVersion +
                         ", beyond the highest version this program can store (255.255)");
  // Only the last component of the service's name counts, then the naming rule.
  const std::string name = kit::path::split(link.recommendedFilename).second;
  if (const std::string refusal = networking::StoredNameRefusal("LOG", name, link.major, link.minor);
      !refusal.empty())
    throw LogFetchFailed("The service's file for log version " + VersionText(link) + " was refused: " + refusal);
  return name;
}

// The name is joined to the folder as given; the naming rule is applied in StoredLogName. The
// callback writes to fetched and refusal by reference, so it has to end before Download returns.
FetchedLog FetchLogVersion(const std::string& showFolder, const networking::ChangelogFullInfo& link,
                           const std::string& fileName) {
  FetchedLog fetched{VersionText(link), fileName, {}};
  const cmn::VELLVersion version(link.major, link.minor);
  const std::string destination = (std::filesystem::path(showFolder) / fileName).string();
  std::string refusal;
  networking::VELLDownloader downloader;
  const bool stored = downloader.Download(
      link.download_link, destination, [&](const std::string& temporary, const std::string&) {
        try {
          fetched.keptAside = CL::AdoptFetchedLog(showFolder, temporary, fileName, version);
        } catch (const std::exception& failure) {
          // The text is saved before the rethrow, so the message below can give the exact reason
          // for the refused adoption; the rethrow tells the downloader that the file was not
          // taken.
          refusal = failure.what();
          throw;
        }
      });
  if (!stored) {
    // The adoption's own reason wins over the downloader's, and a fixed phrase stands in when both
    // are empty.
    const std::string reason = refusal.empty() ? downloader.Failure() : refusal;
    throw LogFetchFailed("Log version " + fetched.versionText + " (\"" + fileName + "\") was not stored: " +
                         (reason.empty() ? std::string("the download failed") : reason));
  }
  return fetched;
}

std::string SavedEditsText(const std::string& savedVersion) {
  // Empty in, empty out: with nothing saved there is no sentence.
  if (savedVersion.empty()) return {};
  return "Your unsaved edits were saved as local version " + savedVersion + ".";
}

std::string FetchReportText(const FetchReport& report) {
  std::string text = "Log version " + report.fetched.versionText + " has been downloaded.";
  text += " The log in use is \"" + report.logInUse + "\".";
  // Files set aside by the fetch and those set aside otherwise are joined first, so the search and
  // the list below cover both.
  std::vector<CL::KeptAside> kept = report.fetched.keptAside;
  kept.insert(kept.end(), report.alsoKeptAside.begin(), report.alsoKeptAside.end());
  if (!report.savedEdits.empty()) {
    text += " " + SavedEditsText(report.savedEdits);
    // The saved edits are recognised by the version in the file name: with savedEdits "3.13", the
    // first kept file whose name yields "3.13" is taken. It gets a sentence of its own and still
    // appears in the general list.
    const auto keptEdits = std::find_if(kept.begin(), kept.end(), [&](const CL::KeptAside& file) {
      return CL::VersionTextOfFileName(file.fileName) == report.savedEdits;
    });
    if (keptEdits != kept.end())
      text += " That version differed from the service's, so it was kept aside as \"" + keptEdits->keptAs + "\".";
  }
  if (!kept.empty())
    text += " Local logs that differed from the service's were kept aside (renamed, not deleted): " +
            KeptAsideText(kept) + ".";
  // A failed removal of an older copy does not undo the fetch, so it is added last, after the good
  // news.
  if (!report.pruningFailure.empty())
    text += " Log version " + report.fetched.versionText + " was loaded; an older copy could not be removed: " +
            report.pruningFailure + ".";
  return text;
}

}  // namespace vell::qt
