#include "show_download.h"

#include "cl/log_folder.h"
#include "network_api_interface.h"
#include "show_file_names.h"
#include "synchronous_downloader.h"
#include "vell/file_helpers.h"
#include "vell/paths.h"
#include "vell/show_data.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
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

// The show folder the caller checked and locked (the current-show record's) is the one
// written. The product folder that the service's product type leads to must be the
// folder that holds it: a show the service gives to another product, or a record that
// points outside the product folder, gets nothing written anywhere.
fs::path ShowFolderToWrite(const std::string& showFolder, const fs::path& productFolder,
                           const std::string& productType) {
  fs::path folder = fs::path(showFolder).lexically_normal();
  if (!folder.has_filename()) folder = folder.parent_path();
  std::error_code holderError, productError;
  const fs::path holder = fs::weakly_canonical(folder.parent_path(), holderError);
  const fs::path product = fs::weakly_canonical(productFolder, productError);
  const std::string name = folder.filename().string();
  if (name.empty() || name == "." || name == ".." || holderError || productError || holder != product) {
    throw DownloadException("Nothing was stored: the service gives the show's product type as \"" + productType +
                            "\", whose folder is \"" + productFolder.string() + "\", but the show folder \"" +
                            showFolder + "\" lies in \"" + folder.parent_path().string() + "\".");
  }
  return folder;
}

// A show data or score file listed under other names than the show information's
// would be stored beside the show's own under a second name: it is refused.
void RefuseOtherShowsFiles(DownloadPlan& plan, const vell::networking::ShowInfo& info) {
  const std::string base = vell::ShowFileBaseName(info.customer_name, info.show_name);
  std::vector<DownloadPlanItem> kept;
  for (DownloadPlanItem& item : plan.items) {
    const bool showData = item.file_type == "SHOWDATA";
    const std::string own = base + (showData ? ".showdata" : ".score");
    if ((showData || item.file_type == "SCORE") && item.relative_path != own) {
      item.refused = "\"" + item.relative_path + "\": the service's file list names the show otherwise than its "
                     "show information does, whose " + (showData ? "show data" : "score") + " is \"" + own +
                     "\"; it was not fetched, so that it cannot stand in for the show's own.";
      std::cerr << "Left out of the download: " << item.refused << std::endl;
      plan.refused.push_back(std::move(item));
    } else {
      kept.push_back(std::move(item));
    }
  }
  plan.items = std::move(kept);
}

// Takes a complete download to its place only once `check` has accepted it; a refused
// file is left (its temporary goes) and the old copy stays.
vell::networking::StoreFile CheckedStore(const std::string& fileType, const FetchedFileCheck& check) {
  return [fileType, check](const std::string& temporary, const std::string& target) {
    if (const std::string reason = check(fileType, temporary); !reason.empty()) throw std::runtime_error(reason);
    if (std::rename(temporary.c_str(), target.c_str()) != 0)
      throw std::runtime_error(std::string("it could not be stored: ") + std::strerror(errno));
  };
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
  std::string text = "These files of the show were refused and not stored (a copy already here stays in use):";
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
                     std::atomic<bool>* cancel, const std::string& dir, DownloadPlan* plan,
                     const FetchedFileCheck& check) {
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
  const std::string productType = info.data->product_type;
  const fs::path root = dir.empty() ? fs::path(vell::paths::UserDataBasePath().toStdString()) : fs::path(dir);
  const fs::path productFolder = root / ProductFolderName(productType);
  const fs::path showFolder = ShowFolderToWrite(show.show_folder, productFolder, productType);
  std::cout << productFolder.string() << std::endl;
  vell::MakeDirectoryIfNeeded(productFolder.string());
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
  RefuseOtherShowsFiles(work, *info.data);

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
      DownloadFile(threads, item, target.string(), callbacks, cancel, fetchedLogs, check);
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
                  const std::atomic<bool>* cancel, const std::vector<cmn::VELLVersion>& fetchedLogs,
                  const FetchedFileCheck& check) {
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
  } else if (check) {
    store = CheckedStore(item.file_type, check);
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
                                std::atomic<bool>* cancel, std::string dir, DownloadPlan* plan,
                                const FetchedFileCheck& check) {
  try {
    return Download(show, callbacks, cancel, dir, plan, check);
  } catch (const std::exception& error) {
    std::cerr << error.what() << std::endl;
    throw;
  }
}

}  // namespace vell_download
