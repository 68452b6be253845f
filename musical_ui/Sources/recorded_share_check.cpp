#include "recorded_share_check.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <iostream>
#include <optional>

#include "cl/unshared_logs.h"
#include "log_version_files.h"
#include "network_api_interface.h"
#include "synchronous_downloader.h"

namespace vell::qt {

namespace {

std::optional<QByteArray> ReadWhole(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

// The service's copy of major.0; none, with the reason in `failure`, when it cannot be had.
std::optional<QByteArray> FetchServiceCopy(networking::NetworkApiInterface& api, int major, std::string& failure) {
  const auto link = api.GetChangelogLinkByVersion(static_cast<std::uint8_t>(major), 0);
  if (!link.data) {
    failure = "its link was not received: " + link.GetFailureReason();
    return std::nullopt;
  }
  const QTemporaryDir folder;
  if (!folder.isValid()) {
    failure = "no temporary folder: " + folder.errorString().toStdString();
    return std::nullopt;
  }
  const QString path = QDir(folder.path()).filePath("service-copy.logdata");
  networking::VELLDownloader downloader;
  if (!downloader.Download(link.data->download_link, path.toStdString())) {
    failure = downloader.Failure();
    return std::nullopt;
  }
  std::optional<QByteArray> bytes = ReadWhole(path);
  if (!bytes) failure = "the fetched copy could not be read";
  return bytes;
}

}  // namespace

RecordedShareCheck CheckRecordedShares(const std::string& showFolder, const std::set<int>& serviceMajors,
                                       networking::NetworkApiInterface& api) {
  RecordedShareCheck check{serviceMajors, {}};
  for (int major : CL::ReadUnsharedLogs(showFolder).majorVersions) {
    if (!serviceMajors.count(major)) continue;
    check.sharedMajors.erase(major);
    const std::string version = std::to_string(major) + ".0";
    const std::string localName = LocalLogFileOfVersion(showFolder, version);
    const std::optional<QByteArray> local =
        localName.empty() ? std::nullopt : ReadWhole(QDir(QString::fromStdString(showFolder)).filePath(QString::fromStdString(localName)));
    if (!local) {
      std::cerr << "Edit log version " << version << " is not in the show folder to be held against the service's copy; "
                << "it counts as not shared." << std::endl;
      continue;
    }
    std::string failure;
    const std::optional<QByteArray> served = FetchServiceCopy(api, major, failure);
    if (!served) {
      std::cerr << "The service's copy of edit log version " << version << " could not be fetched (" << failure
                << "); the local " << version << " counts as not shared." << std::endl;
    } else if (*served == *local) {
      check.sharedMajors.insert(major);
    } else {
      check.heldByAnotherStation.push_back(major);
    }
  }
  return check;
}

std::string AnotherStationsVersionsText(const std::vector<int>& majors) {
  if (majors.empty()) return {};
  std::string versions;
  for (std::size_t i = 0; i < majors.size(); ++i)
    versions += (i == 0 ? "" : i + 1 == majors.size() ? " and " : ", ") + std::to_string(majors[i]) + ".0";
  const bool one = majors.size() == 1;
  return "The web service holds edits of another station as edit log version" + std::string(one ? " " : "s ") +
         versions + ". This station's own " + versions + (one ? " was" : " were") +
         " never shared: " + (one ? "its upload" : "their uploads") +
         " failed, and those edits are only on this computer. Share Edits shares the edits in use as a new "
         "version.";
}

}  // namespace vell::qt
