#include "show_download.h"

#include "cl/log_folder.h"
#include "network_api_interface.h"
#include "show_file_names.h"
#include "synchronous_downloader.h"
#include "url_text.h"
#include "vell/file_helpers.h"
#include "vell/paths.h"

#include <QUrl>

#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace vell_download {
namespace {

constexpr std::size_t kBatchSize = 16;
const char* const kNetworkError =
    "There has been a network error. Please check your network connection and try again.";

std::string ProductFolderName(const std::string& productType) {
  if (productType == "1") return "arbor_deck";
  if (productType == "2") return "quarry_bloom";
  throw std::runtime_error("The show information returned an unsupported product type: \"" + productType + "\".");
}

// The last component of the show folder, which names the show's folder locally.
std::string ShowFolderName(const std::string& showFolder) {
  fs::path path = fs::path(showFolder).lexically_normal();
  if (!path.has_filename()) path = path.parent_path();
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") {
    throw DownloadException("The show folder \"" + showFolder + "\" does not name a folder.");
  }
  return name;
}

void RemoveExtraFiles(const fs::path& showFolder) {
  std::cout << "Removing Extra Files... " << std::endl;
  for (const char* name : {"qb_local_info", "qb_server_info", "ad_local_info", "ad_server_info"}) {
    const fs::path path = showFolder.string() + "/" + name;
    if (fs::is_regular_file(fs::symlink_status(path))) {
      std::cout << "Removing " << name << " ... ";
      fs::remove(path);
      std::cout << " done." << std::endl;
    }
  }
  // Leftover partial downloads; folders are never removed.
  std::vector<fs::path> leftovers;
  for (const auto& entry : fs::recursive_directory_iterator(showFolder)) {
    if (entry.path().extension() == ".tmp" && !entry.is_directory()) leftovers.push_back(entry.path());
  }
  for (const fs::path& path : leftovers) fs::remove(path);
}

// The refused files, one per line, as the end of the download names them.
std::string RefusedFilesText(const std::vector<std::string>& refusals) {
  std::string text = "These files of the show were refused and not stored:";
  for (const std::string& refusal : refusals) text += "\n\n" + refusal;
  return text + "\n\nEvery other file was stored.";
}

std::vector<cmn::VELLVersion> LogVersionsOf(const DownloadPlan& plan) {
  std::vector<cmn::VELLVersion> versions;
  for (const DownloadPlanItem& item : plan.items)
    if (item.file_type == "LOG" && vell::networking::LogVersionRefusal(item.major_version, item.minor_version).empty())
      versions.emplace_back(static_cast<std::uint16_t>(item.major_version), static_cast<std::uint16_t>(item.minor_version));
  return versions;
}

// Waits for running threads when an error leaves the batch loop early.
void WaitQuietly(std::vector<std::unique_ptr<DownloadThread>>& threads) {
  for (auto& thread : threads) thread->wait();
}

CurrentShow Download(const CurrentShow& show, const std::shared_ptr<vell::networking::DownloadCallbacks>& callbacks,
                     std::atomic<bool>* cancel, const std::string& dir, DownloadPlan* plan) {
  const auto cancelled = [cancel] { return cancel && cancel->load(); };
  vell::networking::NetworkApiInterface client;
  client.SetAccountCredentials(show.credentials, 0);
  client.SetCancelFlag(cancel);

  callbacks->statusUpdate("Getting Show Info...");
  const auto info = client.GetShowInfo();
  if (cancelled()) return CurrentShow();
  if (info.code != vell::networking::NetworkApiInterface::API_SUCCESS || !info.data) {
    throw DownloadException("Unable to Get Show Information." + info.GetDisplayMessage());
  }

  callbacks->statusUpdate("Getting Show Data...");
  const std::string productFolderName = ProductFolderName(info.data->product_type);
  const std::string showFolderName = ShowFolderName(show.show_folder);
  const fs::path root = dir.empty() ? fs::path(vell::paths::UserDataBasePath().toStdString()) : fs::path(dir);
  const fs::path productFolder = root / productFolderName;
  std::cout << productFolder.string() << std::endl;
  vell::MakeDirectoryIfNeeded(productFolder.string());
  const fs::path showFolder = productFolder / showFolderName;
  vell::MakeDirectoryIfNeeded(showFolder.string());

  DownloadPlan work;
  if (plan) {
    work = *plan;
  } else {
    callbacks->statusUpdate("Getting Show Files...");
    const auto files = client.GetAllShowFiles();
    if (cancelled()) return CurrentShow();
    if (files.code != vell::networking::NetworkApiInterface::API_SUCCESS || !files.data) {
      throw DownloadException("Getting file list failed: " + files.GetDisplayMessage());
    }
    work = GetDownloadPlan(*files.data);
  }

  std::uint64_t total = 0;
  for (const auto& item : work.items) total += item.size;
  callbacks->totalSize(static_cast<long>(total));

  std::vector<std::string> refusals;
  for (const DownloadPlanItem& item : work.refused) refusals.push_back(item.refused);
  const std::vector<cmn::VELLVersion> fetchedLogs = LogVersionsOf(work);
  std::vector<std::unique_ptr<DownloadThread>> threads;
  try {
    std::size_t count = 0;
    for (const auto& item : work.items) {
      if (count % kBatchSize == 0 && cancelled()) break;  // no further batch
      const fs::path target = showFolder / item.relative_path;
      if (item.refused.empty() && !fs::is_directory(target.parent_path())) {
        fs::create_directories(target.parent_path());
      }
      DownloadFile(threads, item, target.string(), callbacks, cancel, fetchedLogs);
      if (++count % kBatchSize == 0) WaitForAllThreads(threads, &refusals);
    }
    WaitForAllThreads(threads, &refusals);
  } catch (...) {
    WaitQuietly(threads);
    throw;
  }

  // A cancelled download leaves no temporary file behind (each transfer removes its
  // own), and skips the tidy-up so that the caller gets control back at once.
  if (cancelled()) return CurrentShow();
  RemoveExtraFiles(showFolder);
  if (cancelled()) return CurrentShow();
  // Every file that could arrive has: now the operator hears of the ones that did not.
  if (!refusals.empty()) throw DownloadException(RefusedFilesText(refusals));
  std::cout << "Download Complete. The Show '" << info.data->show_name << "' is now ready." << std::endl;
  CurrentShow result = show;
  result.show_name = info.data->show_name;
  result.customer_name = info.data->customer_name;
  result.show_folder = showFolder.string();
  return result;
}

}  // namespace

DownloadThread::DownloadThread(std::string name, std::string url, std::string outPath,
                               std::shared_ptr<vell::networking::DownloadCallbacks> callbacks,
                               std::optional<std::uint64_t> expectedSize, std::string refused,
                               const std::atomic<bool>* cancel, vell::networking::StoreFile store)
    : name(std::move(name)),
      url(std::move(url)),
      outPath(std::move(outPath)),
      callbacks(std::move(callbacks)),
      expectedSize(expectedSize),
      refused(std::move(refused)),
      cancel(cancel),
      store(std::move(store)) {}

void DownloadThread::run() {
  try {
    auto sink = std::make_unique<vell::networking::ProgressCallback>(outPath);
    sink->SetGuiCallback(callbacks);
    const QUrl link(QString::fromStdString(url), QUrl::TolerantMode);
    if (refused.empty() && !vell::networking::IsDownloadableUrl(link)) {
      refused = "Refused the link of \"" + outPath + "\": only http and https links are downloaded.";
    }
    if (!refused.empty()) {
      sink->DownloadFailed(0, refused);
      error = refused;
    } else {
      vell::networking::SynchronousDownloader downloader;
      ok = downloader.Download(url, outPath, std::move(sink), expectedSize, cancel, store);
      cancelled = !ok && downloader.Cancelled();
      refusedByCheck = !ok && !downloader.Refusal().empty();
      if (refusedByCheck) {
        error = "\"" + fs::path(outPath).filename().string() + "\": " + downloader.Refusal() + ".";
      } else if (!ok && !cancelled) {
        error = kNetworkError;
      }
    }
  } catch (const std::exception& failure) {
    ok = false;
    error = "Storing \"" + outPath + "\" failed: " + failure.what();
  }
  if (!ok && !cancelled) std::cerr << error << std::endl;
}

void DownloadFile(std::vector<std::unique_ptr<DownloadThread>>& threads, const char* name, const char* url,
                  const char* outPath, std::shared_ptr<vell::networking::DownloadCallbacks> callbacks) {
  auto thread = std::make_unique<DownloadThread>(name, url, outPath, std::move(callbacks));
  thread->start(QThread::InheritPriority);
  threads.push_back(std::move(thread));
}

void DownloadFile(std::vector<std::unique_ptr<DownloadThread>>& threads, const DownloadPlanItem& item,
                  const std::string& outPath, std::shared_ptr<vell::networking::DownloadCallbacks> callbacks,
                  const std::atomic<bool>* cancel, const std::vector<cmn::VELLVersion>& fetchedLogs) {
  vell::networking::StoreFile store;
  if (item.file_type == "LOG") {
    // The plan's name carries the item's version, which fits 8 bits (the naming rule), so
    // it is the log's version.
    const cmn::VELLVersion version(static_cast<std::uint16_t>(item.major_version),
                                   static_cast<std::uint16_t>(item.minor_version));
    store = [version, fetchedLogs](const std::string& temporary, const std::string& target) {
      const fs::path path(target);
      try {
        for (const CL::KeptAside& kept : CL::AdoptFetchedLog(path.parent_path().string(), temporary,
                                                             path.filename().string(), version, fetchedLogs))
          std::cerr << "Kept aside the local edit log \"" << kept.fileName << "\" as \"" << kept.keptAs
                    << "\": the service's version " << version.GetAsString() << " replaces it." << std::endl;
      } catch (const CL::FetchedLogRefused& refused) {
        throw std::runtime_error("edit log " + version.GetAsString() + " from the service was removed: " +
                                 refused.what());
      }
    };
  }
  auto thread = std::make_unique<DownloadThread>(item.cloud_id, item.link, outPath, std::move(callbacks),
                                                 item.size, item.refused, cancel, std::move(store));
  thread->start(QThread::InheritPriority);
  threads.push_back(std::move(thread));
}

void WaitForAllThreads(std::vector<std::unique_ptr<DownloadThread>>& threads, std::vector<std::string>* refusals) {
  for (auto& thread : threads) thread->wait();
  for (auto& thread : threads) {
    if (!thread->ok && !thread->cancelled && !thread->refusedByCheck) throw DownloadException(thread->error);
  }
  if (refusals)
    for (auto& thread : threads)
      if (thread->refusedByCheck) refusals->push_back(thread->error);
  threads.clear();
}

CurrentShow PerformShowDownload(const CurrentShow& show, std::shared_ptr<vell::networking::DownloadCallbacks> callbacks,
                                std::atomic<bool>* cancel, std::string dir, DownloadPlan* plan) {
  try {
    return Download(show, callbacks, cancel, dir, plan);
  } catch (const std::exception& error) {
    std::cerr << error.what() << std::endl;
    throw;
  }
}

}  // namespace vell_download
