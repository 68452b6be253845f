#include "show_download.h"

#include "cl/log_folder.h"
#include "download_end_message.h"
#include "fetch_record.h"
#include "network_api_interface.h"
#include "show_file_names.h"
#include "show_update_check.h"
#include "synchronous_downloader.h"
#include "vell/file_helpers.h"
#include "vell/paths.h"
#include "vell/show_data.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace vell_download {
namespace {

constexpr std::size_t kBatchSize = 16;

std::string ProductFolderName(const std::string& productType) {
  if (productType == "1") return "arbor_deck";
  if (productType == "2") return "quarry_bloom";
  throw std::runtime_error("The show information returned an unsupported product type: \"" + productType + "\".");
}

// The service's text as a sentence of an end text: it closes with a full stop.
std::string AsSentence(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  if (text.empty()) return "The web service gave no reason.";
  if (text.back() != '.' && text.back() != '!' && text.back() != '?') text += '.';
  return text;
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

// Why an item of the plan is left out before anything is fetched for it; empty when
// it is not:
// - a show data or score file listed under other names than the show information's
//   would be stored beside the show's own under a second name;
// - an edit log listed above the largest one the program reads would be fetched whole
//   only to be refused.
std::string RefusalBeforeFetch(const DownloadPlanItem& item, const vell::networking::ShowInfo& info) {
  const bool showData = item.file_type == "SHOWDATA";
  if (showData || item.file_type == "SCORE") {
    const std::string own = vell::ShowFileBaseName(info.customer_name, info.show_name) +
                            (showData ? ".showdata" : ".score");
    if (item.relative_path != own)
      return "\"" + item.relative_path + "\": the service's file list names the show otherwise than its show "
             "information does, whose " + (showData ? "show data" : "score") + " is \"" + own +
             "\"; it was not fetched, so that it cannot stand in for the show's own.";
  }
  if (item.file_type == "LOG" && item.size > CL::kMaxLogFileBytes)
    return "\"" + fs::path(item.relative_path).filename().string() + "\": edit log " +
           std::to_string(item.major_version) + "." + std::to_string(item.minor_version) + " is listed at " +
           std::to_string(item.size) + " bytes, more than the " + std::to_string(CL::kMaxLogFileBytes >> 20) +
           " MB of the largest edit log this program reads; the service's log was not stored (nothing of it "
           "was fetched).";
  return {};
}

void LeaveOutRefusedItems(DownloadPlan& plan, const vell::networking::ShowInfo& info) {
  std::vector<DownloadPlanItem> kept;
  for (DownloadPlanItem& item : plan.items) {
    if (std::string reason = RefusalBeforeFetch(item, info); !reason.empty()) {
      item.refused = std::move(reason);
      std::cerr << "Left out of the download: " << item.refused << std::endl;
      plan.refused.push_back(std::move(item));
    } else {
      kept.push_back(std::move(item));
    }
  }
  plan.items = std::move(kept);
}

// The files of a show update, whose bar maps, page tables and audio belong together.
bool IsShowUpdateFile(const std::string& fileType) {
  return fileType == "SHOWDATA" || fileType == "SCORE" || fileType == "SONG";
}

// The order they take their places in: the start opens the show by its show data, so
// that goes last.
int AdoptionRank(const std::string& fileType) {
  if (fileType == "SONG") return 0;
  if (fileType == "SCORE") return 1;
  return 2;
}

// Takes a complete download to its place only once `check` has accepted it; a refused
// file is left (its temporary goes) and the old copy stays. A file of the show update
// stays in its temporary, `*staged`, for the update's adoption.
vell::networking::StoreFile CheckedStore(const std::string& fileType, const FetchedFileCheck& check,
                                         std::string* staged) {
  return [fileType, check, staged](const std::string& temporary, const std::string& target) {
    if (check)
      if (const std::string reason = check(fileType, temporary); !reason.empty()) throw std::runtime_error(reason);
    if (staged) {
      *staged = temporary;
    } else if (std::rename(temporary.c_str(), target.c_str()) != 0) {
      throw std::runtime_error(std::string("it could not be stored: ") + std::strerror(errno));
    }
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
  // A show update that could not be finished keeps its temporaries for the next start.
  if (fs::exists(fs::symlink_status(showFolder / vell::networking::kShowUpdateJournalFileName))) return;
  RemoveDownloadTemporaries(showFolder);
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

// A file that waits in its temporary: the show update's, and an edit log beside it.
void RemoveStaged(const std::vector<std::unique_ptr<DownloadThread>>& threads) {
  for (const auto& thread : threads)
    if (!thread->staged.empty()) std::remove(thread->staged.c_str());
}

// The edit logs that waited for the show update: taken now that it was taken, else
// removed and named.
void AdoptWaitingLogs(const std::vector<std::unique_ptr<DownloadThread>>& threads, bool updateTaken, DownloadEnd& end) {
  for (const auto& thread : threads) {
    if (!thread->adoptLater || !thread->ok || thread->staged.empty()) continue;
    const std::string fileName = fs::path(thread->outPath).filename().string();
    if (!updateTaken) {
      std::remove(thread->staged.c_str());
      end.logsWithheld.push_back(fileName);
      continue;
    }
    try {
      thread->adoptLater(thread->staged, thread->outPath);
      end.otherFilesStored = true;
    } catch (const std::exception& refused) {
      thread->ok = false;
      const std::string cause = refused.what();
      thread->error = "\"" + fileName + "\": " + cause + (!cause.empty() && cause.back() == '.' ? "" : ".");
      std::cerr << thread->error << std::endl;
      end.failures.push_back(thread->error);
      end.failuresFetchedAgain = true;
    }
  }
}

// Records what each fetched file is here (fetch_record.h), before the show update moves
// anything: a rename keeps a file's stamp, so a file of the update (and an edit log waiting
// for it) is recorded by its temporary. One that then never reaches its place leaves an
// entry the file there does not match, and is fetched again. `work.items` and `threads`
// run in the same order, one thread per item.
void RecordFetches(const fs::path& showFolder, const DownloadPlan& work,
                   const std::vector<std::unique_ptr<DownloadThread>>& threads, bool updateGoes) {
  FetchRecord record = FetchRecord::Read(showFolder);
  bool recorded = false;
  for (std::size_t i = 0; i < threads.size() && i < work.items.size(); ++i) {
    const DownloadThread& thread = *threads[i];
    if (!thread.ok) continue;
    const bool waits = thread.heldForAdoption || thread.adoptLater;
    if (waits && !updateGoes) continue;
    const std::optional<LocalStamp> stamp = StampOf(waits ? thread.staged : thread.outPath);
    if (!stamp) continue;
    record.Set(work.items[i].relative_path, {ListingOf(work.items[i]), *stamp});
    recorded = true;
  }
  if (!recorded) return;
  try {
    record.Write(showFolder);
  } catch (const std::exception& failure) {
    // The next start then judges these files by their times, or fetches them again.
    std::cerr << "The record of fetched files could not be written: " << failure.what() << std::endl;
  }
}

// A show update that the show folder cannot take whole (a file system that refuses to
// replace a file or to flush one), or whose names give no show data file there, is refused
// before a byte of it is fetched: it would be fetched at every start only to be refused, or
// taken in part. The edit logs listed beside it would wait for it, and go with it.
void RefuseAnUpdateTheFolderCannotTake(DownloadPlan& work, const fs::path& showFolder,
                                       const vell::networking::ShowInfo& info, DownloadEnd& end) {
  std::vector<std::string> targets;
  for (const DownloadPlanItem& item : work.items)
    if (IsShowUpdateFile(item.file_type)) targets.push_back(item.relative_path);
  if (targets.empty()) return;
  const ShowUpdateRefusal refusal = CheckShowUpdate(showFolder, info.customer_name, info.show_name, targets);
  if (refusal.why.empty()) return;
  std::cerr << "The show update was refused: " << refusal.why << std::endl;
  end.updateRefusal = refusal.why;
  end.updateRefusedWhile = refusal.refusedWhile;
  end.showUpdateWithheld = true;
  std::vector<DownloadPlanItem> kept;
  for (DownloadPlanItem& item : work.items) {
    if (item.file_type == "LOG")
      end.logsWithheld.push_back(fs::path(item.relative_path).filename().string());
    else if (!IsShowUpdateFile(item.file_type))
      kept.push_back(std::move(item));
  }
  work.items = std::move(kept);
}

// The held files, in the order they take their places, relative to the show folder.
ShowUpdate UpdateOf(const vell::networking::ShowInfo& info, const fs::path& showFolder,
                    const std::vector<std::unique_ptr<DownloadThread>>& threads) {
  std::vector<std::pair<int, ShowUpdateMove>> moves;
  for (const auto& thread : threads) {
    if (!thread->heldForAdoption) continue;
    moves.push_back({AdoptionRank(thread->fileType),
                     {fs::path(thread->staged).lexically_relative(showFolder).string(),
                      fs::path(thread->outPath).lexically_relative(showFolder).string()}});
  }
  std::stable_sort(moves.begin(), moves.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  ShowUpdate update{info.customer_name, info.show_name, {}};
  for (auto& move : moves) update.moves.push_back(std::move(move.second));
  return update;
}

CurrentShow Download(const CurrentShow& show, const std::shared_ptr<vell::networking::DownloadCallbacks>& callbacks,
                     std::atomic<bool>* cancel, const std::string& dir, DownloadPlan* plan,
                     const FetchedFileCheck& check, const KeepShowNames& keepNames) {
  const auto cancelled = [cancel] { return cancel && cancel->load(); };
  vell::networking::NetworkApiInterface client;
  client.SetAccountCredentials(show.credentials, 0);
  client.SetCancelFlag(cancel);

  callbacks->statusUpdate("Getting Show Info...");
  const auto info = client.GetShowInfo();
  if (cancelled()) return CurrentShow();
  if (info.code != vell::networking::NetworkApiInterface::API_SUCCESS || !info.data) {
    throw DownloadException("Unable to Get Show Information. " + AsSentence(info.GetDisplayMessage()));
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
      throw DownloadException("Getting file list failed: " + AsSentence(files.GetDisplayMessage()));
    }
    work = GetDownloadPlan(*files.data);
  }
  LeaveOutRefusedItems(work, *info.data);
  DownloadEnd end;
  RefuseAnUpdateTheFolderCannotTake(work, showFolder, *info.data, end);

  std::uint64_t total = 0;
  for (const auto& item : work.items) total += item.size;
  callbacks->totalSize(static_cast<long>(total));

  const std::vector<cmn::VELLVersion> fetchedLogs = LogVersionsOf(work);
  // An edit log listed beside a show update is written for the update's show data: it
  // waits for the update, and is taken with it or not at all.
  const auto isUpdateItem = [](const DownloadPlanItem& item) { return IsShowUpdateFile(item.file_type); };
  const bool logsWait = std::any_of(work.items.begin(), work.items.end(), isUpdateItem) ||
                        std::any_of(work.refused.begin(), work.refused.end(), isUpdateItem);
  // One thread per file, in plan order; they stay for their outcomes.
  std::vector<std::unique_ptr<DownloadThread>> threads, batch;
  const auto waitingFor = [&](const std::string& fileName) {
    callbacks->statusUpdate("Waiting for \"" + fileName + "\"...");
  };
  try {
    for (std::size_t first = 0; first < work.items.size() && !cancelled(); first += kBatchSize) {
      for (std::size_t i = first; i < std::min(first + kBatchSize, work.items.size()); ++i) {
        const DownloadPlanItem& item = work.items[i];
        const fs::path target = showFolder / item.relative_path;
        if (item.refused.empty() && !fs::is_directory(target.parent_path())) fs::create_directories(target.parent_path());
        DownloadFile(batch, item, target.string(), callbacks, cancel, fetchedLogs, check, logsWait);
      }
      WaitForAllThreads(batch, waitingFor);
      for (auto& thread : batch) threads.push_back(std::move(thread));
      batch.clear();
    }
  } catch (...) {
    WaitQuietly(batch);
    RemoveStaged(batch);
    RemoveStaged(threads);
    throw;
  }

  // A cancel adopts none of the show update.
  if (cancelled()) {
    RecordFetches(showFolder, work, threads, false);
    RemoveStaged(threads);
    return CurrentShow();
  }
  for (const DownloadPlanItem& item : work.refused) {
    end.failures.push_back(item.refused);
    end.failuresRefusedAgain = true;
    end.showUpdateWithheld = end.showUpdateWithheld || IsShowUpdateFile(item.file_type);
  }
  for (const auto& thread : threads) {
    if (thread->ok) {
      end.otherFilesStored = end.otherFilesStored || (!thread->heldForAdoption && !thread->adoptLater);
    } else {
      end.failures.push_back(thread->error);
      end.failuresFetchedAgain = true;
      end.showUpdateWithheld = end.showUpdateWithheld || thread->heldForAdoption;
    }
  }
  RecordFetches(showFolder, work, threads, !end.showUpdateWithheld);
  if (end.showUpdateWithheld) {
    RemoveStaged(threads);
  } else {
    try {
      AdoptShowUpdate(showFolder, UpdateOf(*info.data, showFolder, threads), keepNames);
    } catch (const std::exception& failure) {
      end.adoptionFailure = failure.what();
      end.adoptionResumes = fs::exists(fs::symlink_status(showFolder / vell::networking::kShowUpdateJournalFileName));
      if (!end.adoptionResumes) RemoveStaged(threads);
    }
  }
  AdoptWaitingLogs(threads, !end.showUpdateWithheld && end.adoptionFailure.empty(), end);
  RemoveExtraFiles(showFolder);
  if (!end.failures.empty() || !end.adoptionFailure.empty() || !end.updateRefusal.empty())
    throw DownloadException(DownloadEndMessage(end));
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
  const std::string fileName = fs::path(outPath).filename().string();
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
      // The cause as the edit-log fetches name it too (the downloader's own text).
      if (!ok && !cancelled) {
        const std::string cause = downloader.Failure().empty() ? "the download failed" : downloader.Failure();
        error = "\"" + fileName + "\": " + cause + (cause.back() == '.' ? "" : ".");
      }
    }
  } catch (const std::exception& failure) {
    ok = false;
    error = "\"" + fileName + "\": it could not be stored: " + failure.what();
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
                  const FetchedFileCheck& check, bool logWaitsForUpdate) {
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
        throw std::runtime_error("edit log " + version.GetAsString() + " from the service was not stored: " +
                                 refused.what());
      }
    };
  }
  auto thread = std::make_unique<DownloadThread>(item.cloud_id, item.link, outPath, std::move(callbacks),
                                                 item.size, item.refused, cancel, std::move(store));
  thread->fileType = item.file_type;
  thread->heldForAdoption = IsShowUpdateFile(item.file_type);
  if (item.file_type == "LOG" && logWaitsForUpdate) {
    thread->adoptLater = std::move(thread->store);
    thread->store = [staged = &thread->staged](const std::string& temporary, const std::string&) { *staged = temporary; };
  }
  if (thread->heldForAdoption || (item.file_type != "LOG" && check))
    thread->store = CheckedStore(item.file_type, check, thread->heldForAdoption ? &thread->staged : nullptr);
  thread->start(QThread::InheritPriority);
  threads.push_back(std::move(thread));
}

void WaitForAllThreads(const std::vector<std::unique_ptr<DownloadThread>>& threads,
                       const std::function<void(const std::string& fileName)>& waitingFor) {
  // A file that ends within this is not worth a status line of its own.
  constexpr int kNamedAfterMs = 250;
  for (const auto& thread : threads) {
    if (thread->wait(QDeadlineTimer(kNamedAfterMs))) continue;
    if (waitingFor) waitingFor(fs::path(thread->outPath).filename().string());
    thread->wait();
  }
}

CurrentShow PerformShowDownload(const CurrentShow& show, std::shared_ptr<vell::networking::DownloadCallbacks> callbacks,
                                std::atomic<bool>* cancel, std::string dir, DownloadPlan* plan,
                                const FetchedFileCheck& check, const KeepShowNames& keepNames) {
  try {
    return Download(show, callbacks, cancel, dir, plan, check, keepNames);
  } catch (const std::exception& error) {
    std::cerr << error.what() << std::endl;
    throw;
  }
}

}  // namespace vell_download
