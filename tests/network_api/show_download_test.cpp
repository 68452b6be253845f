// The parallel show download against the local fake web service.
#include "fake_web_service.h"
#include "network_api_interface.h"
#include "show_download.h"

#include <fstream>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <thread>

using namespace vell::networking;
using vell::testing::CoutCapture;
using vell::testing::FakeWebService;
using vell::testing::ParseRecords;
namespace fs = std::filesystem;

namespace {

// Makes the parent folders first, so "data/00.ogg" can be written into an empty folder. A failed
// assertion leaves this helper only, not the test that called it.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// An unreadable file gives "<missing>", so a comparison with the expected bytes fails with a
// telling value instead of an empty one.
QByteArray ReadAll(const std::string& path) {
  QFile file(QString::fromStdString(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Records what a show download reports. The callbacks point back to this object, so it must live
// until PerformShowDownload has returned. Failures are collected under the mutex because files are
// transferred in parallel.
struct Events {
  std::mutex mutex;
  std::vector<std::string> statuses;
  std::vector<std::string> failures;
  std::vector<long> totals;
  std::function<void(const std::string&)> onProgress;
  std::shared_ptr<DownloadCallbacks> Callbacks() {
    auto callbacks = std::make_shared<DownloadCallbacks>();
    callbacks->statusUpdate = [this](std::string text) { statuses.push_back(text); };
    callbacks->failureMessage = [this](std::string text) {
      std::lock_guard lock(mutex);
      failures.push_back(text);
    };
    callbacks->progressUpdate = [this](std::string name, std::uint64_t, std::uint64_t) {
      // Calling an empty std::function throws, and most tests set no handler. The handler runs
      // without the mutex, so it has to cope with calls from several transfers itself.
      if (onProgress) onProgress(name);
    };
    callbacks->totalSize = [this](long total) { totals.push_back(total); };
    callbacks->errorReport = [](std::string) {};
    return callbacks;
  }
};

class ShowDownloadTest : public ::testing::Test {
 protected:
  // A served show of `songs` songs (file i holds i+1 kilobytes of its own bytes).
  void Serve(int songs) {
    // Together with the artwork this adds two files to the songs, 9 and 4 bytes long, so Serve(3)
    // offers five files.
    WriteFile(served_.filePath("Acme-Hamlet.showdata"), "show data");
    WriteFile(served_.filePath("AlbumArtwork.jpg"), "jpeg");
    for (int i = 0; i < songs; ++i) {
      // The number is padded to two digits: i = 2 gives "data/02.ogg" with 3072 times the letter
      // c. The letters repeat after 26 songs, but the lengths still differ.
      WriteFile(served_.filePath(QString("data/%1.ogg").arg(i, 2, 10, QChar('0'))), QByteArray((i + 1) * 1024, char('a' + i % 26)));
    }
    // The session is created only once the files are in place. Its hash is the same "abcd" that
    // the show's credentials are built from below.
    fake_ = std::make_unique<FakeWebService>(QJsonObject{{"show_folder", served_.path()},
                                                         {"hash", "abcd"},
                                                         {"customer_name", "Acme"},
                                                         {"show_name", "Hamlet"}});
    fake_->Install();
    show_.show_folder = ShowFolder();
    show_.credentials = vell::core::DataVector::FromHex("abcd");
  }

  // The show folder lies inside the folder of one product, arbor_deck, which has to agree with the
  // product type the service states; the last test sets another type to break that.
  std::string ShowFolder() const { return root_.filePath("arbor_deck/HamletFolder").toStdString(); }

  // Leaves out the calls to the web API, so its size is the number of file requests that reached
  // the service.
  std::vector<std::string> FileRequests() const {
    std::vector<std::string> paths;
    for (const auto& record : ParseRecords(fake_->Records()))
      if (record.path.rfind("files/", 0) == 0) paths.push_back(record.path);
    return paths;
  }

  std::string CloudIdOf(const std::string& relative) const {
    for (const QJsonValue& file : fake_->Files()) {
      const QJsonObject entry = file.toObject();
      if ((entry.value("recommended_location").toString() + "/" + entry.value("recommended_filename").toString())
              .endsWith(QString::fromStdString("/" + relative)) ||
          entry.value("recommended_filename").toString().toStdString() == relative)
        return entry.value("cloud_id").toString().toStdString();
    }
    return {};
  }

  // Reverse destruction ends the session in fake_ before the served folder disappears.
  QTemporaryDir served_;
  QTemporaryDir root_;
  std::unique_ptr<FakeWebService> fake_;
  CurrentShow show_;
};

// Passes no cancel flag and no ready plan, so the whole path runs: show information, file list,
// transfers and clean-up.
TEST_F(ShowDownloadTest, aWholeShowArrivesInTheProductFolder) {
  Serve(3);
  Events events;
  CoutCapture out;
  std::vector<std::pair<std::string, std::string>> keptNames;
  const CurrentShow result = vell_download::PerformShowDownload(
      show_, events.Callbacks(), nullptr, root_.path().toStdString(), nullptr, {},
      [&](const std::string& customer, const std::string& show) { keptNames.emplace_back(customer, show); });
  // The callback with the customer and show name has to come exactly once.
  EXPECT_EQ(keptNames, (std::vector<std::pair<std::string, std::string>>{{"Acme", "Hamlet"}}));
  EXPECT_FALSE(fs::exists(ShowFolder() + "/.show-update.json")) << "the update's record goes once it is done";
  EXPECT_EQ(result.show_name, "Hamlet");
  EXPECT_EQ(result.customer_name, "Acme");
  EXPECT_EQ(result.show_folder, ShowFolder());
  EXPECT_EQ(result.credentials, show_.credentials);
  EXPECT_EQ(ReadAll(ShowFolder() + "/Acme-Hamlet.showdata"), "show data");
  EXPECT_EQ(ReadAll(ShowFolder() + "/AlbumArtwork.jpg"), "jpeg");
  EXPECT_EQ(ReadAll(ShowFolder() + "/data/02.ogg"), QByteArray(3 * 1024, 'c'));
  EXPECT_EQ(events.statuses, (std::vector<std::string>{"Getting Show Info...", "Getting Show Data...", "Getting Show Files..."}));
  // The songs are 1, 2 and 3 kilobytes, 6144 bytes together; with 9 for the show data and 4 for
  // the artwork the one reported total is 6157.
  EXPECT_EQ(events.totals, std::vector<long>{9 + 4 + 6 * 1024});
  EXPECT_TRUE(events.failures.empty());
  EXPECT_NE(out.Text().find("Download Complete. The Show 'Hamlet' is now ready.\n"), std::string::npos);
  EXPECT_NE(out.Text().find("Removing Extra Files... \n"), std::string::npos);
  // The show information and file list go out with account type 0.
  for (const auto& record : ParseRecords(fake_->Records()))
    if (record.path.rfind("api/", 0) == 0) EXPECT_NE(record.rawQuery.find("type=0"), std::string::npos);
}

// Works out from the service's own time stamps that no file of a batch starts before the batch
// ahead of it has ended, and that files within a batch overlap.
TEST_F(ShowDownloadTest, filesGoInBatchesOfSixteen) {
  Serve(32);  // 34 files: batches of 16, 16 and 2
  const double interval = 0.02;  // the fake sleeps this long after its last chunk too
  // Slow chunks stretch the transfers so that overlaps can be measured: the largest song, 32
  // kilobytes, takes 16 chunks and so at least 0.3 s.
  fake_->SetFault("files/*", {{"mode", "trickle"}, {"chunk", 2048}, {"interval", interval}});
  Events events;
  vell_download::PerformShowDownload(show_, events.Callbacks(), nullptr, root_.path().toStdString(), nullptr);
  std::vector<std::pair<double, double>> spans;
  // The pause after the last chunk is taken off the end, because the client already has the whole
  // file by then and may rightly have begun the next batch.
  for (const auto& record : ParseRecords(fake_->Records()))
    if (record.path.rfind("files/", 0) == 0) spans.emplace_back(record.receivedAt, record.answeredAt - interval);
  ASSERT_EQ(spans.size(), 34u);
  // Sorted by start time, the first 16 spans form the first batch, the next 16 the second, and the
  // last 2 the third.
  std::sort(spans.begin(), spans.end());
  // Runs for batch 1 and 2 only, since 3 * 16 = 48 is past the 34 spans. Each round compares the
  // first start of a batch with the latest end among the 16 spans before it.
  for (std::size_t batch = 1; batch * 16 < spans.size(); ++batch) {
    double previousEnd = 0;
    for (std::size_t i = (batch - 1) * 16; i < batch * 16; ++i) previousEnd = std::max(previousEnd, spans[i].second);
    // The 5 ms allow for small inaccuracies in the measured times.
    EXPECT_GE(spans[batch * 16].first + 0.005, previousEnd) << "batch " << batch;
  }
  int most = 0;
  for (const auto& span : spans) {
    int running = 0;
    // Counts the transfers open at the moment this one starts, itself included. The number can
    // only rise at a start, so looking at the starts is enough to find the peak.
    for (const auto& other : spans) running += other.first <= span.first && other.second > span.first;
    most = std::max(most, running);
  }
  EXPECT_LE(most, 16);
  // Without a lower bound, a download that fetched one file after another would pass as well.
  EXPECT_GE(most, 4);
}

TEST_F(ShowDownloadTest, everyFileResumesTheTlsSessionOfTheCallsBeforeIt) {
  Serve(20);  // 22 files: a full batch and a second one
  Events events;
  vell_download::PerformShowDownload(show_, events.Callbacks(), nullptr, root_.path().toStdString(), nullptr);
  const auto records = ParseRecords(fake_->Records());
  // One call for the show information, one for the file list, and 20 songs plus 2 other files.
  ASSERT_EQ(records.size(), 2u + 22u);
  // There is no earlier session for the first connection to resume; each file request after it has
  // one.
  EXPECT_FALSE(records.front().tlsSessionReused) << "the first call after the settings were installed";
  for (const auto& record : records)
    if (record.path.rfind("files/", 0) == 0) EXPECT_TRUE(record.tlsSessionReused) << record.path;
  EXPECT_TRUE(events.failures.empty());
}

// A failed file ends nothing but itself: every file of every batch is tried, and the end
// names each failure with its cause. A song failed, so none of the show update is taken
// (the show data and the songs stay as they were); the artwork is taken alone.
TEST_F(ShowDownloadTest, aFailedFileEndsNothingAndEveryFailureIsNamed) {
  Serve(30);  // showdata, artwork, 30 songs
  DownloadPlan plan;
  {
    // The plan is fetched here so that it can be altered before the download gets it. The inner
    // block ends this client before the download starts.
    NetworkApiInterface client;
    client.SetAccountCredentials(show_.credentials, 0);
    const auto files = client.GetAllShowFiles();
    ASSERT_TRUE(files.data);
    plan = GetDownloadPlan(*files.data);
  }
  // The items run show data, artwork, then songs, so song n is item n + 2. This check guards the
  // indexes used below: item 2 is 00.ogg and item 8 is 06.ogg.
  ASSERT_EQ(plan.items[2].relative_path, "data/00.ogg");
  fake_->SetFault("files/" + plan.items[2].cloud_id, {{"status", 500}, {"body", "<html>error</html>"}});
  // This link is refused for its scheme, so it fails without a request, while item 2 fails with an
  // answer from the service. The two causes must both appear in the final message.
  plan.items[8].link = "file:///etc/hostname";
  fs::create_directories(ShowFolder() + "/data");
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before the download begins.
  std::ofstream(ShowFolder() + "/" + plan.items[2].relative_path) << "operator's copy";
  Events events;
  try {
    // Handing over the plan makes the download use the altered link instead of what the service
    // would list.
    vell_download::PerformShowDownload(show_, events.Callbacks(), nullptr, root_.path().toStdString(), &plan);
    FAIL() << "no exception";
  } catch (const vell_download::DownloadException& error) {
    const std::string text = error.what();
    EXPECT_EQ(text.rfind("The show was not updated: its show data, score and songs stay as they were", 0), 0u) << text;
    EXPECT_NE(text.find("\"00.ogg\": The web service answered with status 500."), std::string::npos) << text;
    EXPECT_NE(text.find("\"06.ogg\": its link is not https"), std::string::npos) << text;
    EXPECT_NE(text.find("The next start tries again."), std::string::npos) << text;
  }
  EXPECT_EQ(ReadAll(ShowFolder() + "/" + plan.items[2].relative_path), "operator's copy");
  EXPECT_EQ(ReadAll(ShowFolder() + "/AlbumArtwork.jpg"), "jpeg");
  EXPECT_FALSE(fs::exists(ShowFolder() + "/Acme-Hamlet.showdata"));
  // Starts at 3 because the items before it are checked above: show data absent, artwork stored,
  // 00.ogg still the operator's copy.
  for (std::size_t i = 3; i < plan.items.size(); ++i)
    EXPECT_FALSE(fs::exists(ShowFolder() + "/" + plan.items[i].relative_path)) << i;
  // 32 files less the one with the refused link. Both failures are in the first batch of 16, so
  // this count also proves that the second batch still ran.
  EXPECT_EQ(FileRequests().size(), 31u) << "every file but the refused link, in both batches";
  EXPECT_EQ(events.failures.size(), 2u);
  for (const auto& entry : fs::recursive_directory_iterator(ShowFolder())) EXPECT_NE(entry.path().extension(), ".tmp");
}

TEST_F(ShowDownloadTest, hostileNamesFailBeforeAnyRequestAndNothingLandsOutside) {
  Serve(2);
  // Only the name of one song is changed; the other entries stay valid, so they show that one bad
  // name does not stop the rest.
  fake_->Configure({{"file_patches", QJsonObject{{"data/00.ogg", QJsonObject{{"recommended_filename", "../../escape.ogg"}}}}}});
  Events events;
  try {
    vell_download::PerformShowDownload(show_, events.Callbacks(), nullptr, root_.path().toStdString(), nullptr);
    FAIL() << "no exception";
  } catch (const vell_download::DownloadException& error) {
    EXPECT_NE(std::string(error.what()).find("\"../../escape.ogg\""), std::string::npos) << error.what();
  }
  // These are the two places the name could lead to: two steps up from the data folder is
  // arbor_deck, and two steps up from the show folder is the root.
  EXPECT_FALSE(fs::exists(root_.filePath("arbor_deck/escape.ogg").toStdString()));
  EXPECT_FALSE(fs::exists(root_.filePath("escape.ogg").toStdString()));
  EXPECT_EQ(FileRequests().size(), 3u);  // the other three files of the batch
}

// Builds a small edit log as JSON. The marker becomes the text of its only event, which lets a
// test tell the operator's log from the service's log of the same version.
std::string LogText(int major, int minor, const std::string& marker) {
  return R"({"format": "vell-logdata", "formatVersion": [1, 0], "logVersion": [)" + std::to_string(major) + ", " +
         std::to_string(minor) + R"(], "songs": [{"number": "1", "events": [{"code": "E", "start": 0, "text": ")" +
         marker + R"("}]}]})";
}

// Files our own checks refuse fail alone: every other file is tried, and the end of the
// download names each refused one with its reason. Refused songs hold back the whole
// show update, and the edit logs listed beside it wait with it; the artwork takes its
// place by itself.
TEST_F(ShowDownloadTest, filesOurChecksRefuseAreNamedAtTheEndAndARefusedSongHoldsBackTheShowUpdateAndItsLogs) {
  Serve(3);
  const std::string served20 = LogText(2, 0, "service");
  WriteFile(served_.filePath("Acme-Hamlet-1.0.logdata"), QByteArray::fromStdString(LogText(1, 0, "service")));
  // Only the first 30 bytes of a complete log are served, so the file arrives whole as a transfer
  // but is not valid JSON.
  WriteFile(served_.filePath("Acme-Hamlet-2.0.logdata"), QByteArray::fromStdString(served20.substr(0, 30)));
  // 01.ogg really has 2048 bytes but is listed with 5, so it fails the size check after its
  // request. 02.ogg is renamed to a reserved file name, which is refused before any request.
  fake_->Configure({{"file_patches",
                     QJsonObject{{"data/01.ogg", QJsonObject{{"size", 5}}},
                                 {"data/02.ogg", QJsonObject{{"recommended_filename", "outputpathdevices.json"}}}}}});
  // The operator's own, unshared version 1.0.
  fs::create_directories(ShowFolder());
  const std::string mine = LogText(1, 0, "unshared");
  { std::ofstream(ShowFolder() + "/Acme-Hamlet-1.0.logdata") << mine; }
  Events events;
  try {
    vell_download::PerformShowDownload(show_, events.Callbacks(), nullptr, root_.path().toStdString(), nullptr);
    FAIL() << "no exception";
  } catch (const vell_download::DownloadException& error) {
    const std::string text = error.what();
    EXPECT_NE(text.find("\"01.ogg\": the service sent 2048 bytes where its list gives 5 bytes."), std::string::npos)
        << text;
    EXPECT_NE(text.find("These edit logs came with the update and wait with it, so they were not stored either:"),
              std::string::npos)
        << text;
    // The leading line break in each pattern requires every held-back log to stand at the start of
    // its own line.
    for (const char* log : {"\n\"Acme-Hamlet-1.0.logdata\"", "\n\"Acme-Hamlet-2.0.logdata\""})
      EXPECT_NE(text.find(log), std::string::npos) << log << " in " << text;
    EXPECT_NE(text.find("the name \"outputpathdevices.json\" is one the program keeps for the output-path device file"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("The show was not updated"), std::string::npos) << text;
    EXPECT_NE(text.find("(artwork and the like) were stored."), std::string::npos) << text;
  }
  // A song was refused: none of the show update is taken, nor the logs beside it; the
  // artwork is.
  EXPECT_FALSE(fs::exists(ShowFolder() + "/data/00.ogg"));
  EXPECT_FALSE(fs::exists(ShowFolder() + "/Acme-Hamlet.showdata"));
  EXPECT_EQ(ReadAll(ShowFolder() + "/AlbumArtwork.jpg"), "jpeg");
  // The service's log has the same name and version but another marker, so equal bytes prove that
  // the operator's file was not replaced.
  EXPECT_EQ(ReadAll(ShowFolder() + "/Acme-Hamlet-1.0.logdata"), QByteArray::fromStdString(mine));
  EXPECT_FALSE(fs::exists(ShowFolder() + "/data/01.ogg"));
  EXPECT_FALSE(fs::exists(ShowFolder() + "/Acme-Hamlet-2.0.logdata"));
  EXPECT_FALSE(fs::exists(ShowFolder() + "/outputpathdevices.json"));
  EXPECT_FALSE(fs::exists(ShowFolder() + "/data/outputpathdevices.json"));
  // Nothing was kept aside, and nothing of the download is left.
  for (const auto& entry : fs::recursive_directory_iterator(ShowFolder())) {
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    EXPECT_EQ(entry.path().filename().string().find(".kept-"), std::string::npos) << entry.path();
  }
  // Three songs, show data, artwork and two logs make seven files, less the renamed one.
  EXPECT_EQ(FileRequests().size(), 6u) << "every file but the one refused for its name was asked for";
}

TEST_F(ShowDownloadTest, cancelDuringTheShowInformationEndsAtOnceWithNothingMade) {
  Serve(1);
  // The flag is already set when the download starts, so the result must be empty although the
  // show passed in has a folder and credentials.
  std::atomic<bool> cancel{true};
  Events events;
  const CurrentShow result =
      vell_download::PerformShowDownload(show_, events.Callbacks(), &cancel, root_.path().toStdString(), nullptr);
  EXPECT_TRUE(result.IsEmpty());
  EXPECT_FALSE(fs::exists(root_.filePath("arbor_deck").toStdString()));
  EXPECT_EQ(ParseRecords(fake_->Records()).size(), 0u) << "a flag set before a request sends none";
}

// A cancel ends the running transfers (old files kept, no temporary file left) and
// starts no further batch; it is not a failure.
TEST_F(ShowDownloadTest, cancelDuringTheFilesEndsTheTransfersAndStartsNoFurtherBatch) {
  Serve(40);
  fs::create_directories(ShowFolder() + "/data");
  { std::ofstream(ShowFolder() + "/data/00.ogg") << "old song"; }
  // Even the smallest song, 1024 bytes, needs 16 chunks of 64 and so about 3 s, which keeps the
  // songs of the first batch in transfer when the cancel arrives.
  fake_->SetFault("files/*", {{"mode", "trickle"}, {"chunk", 64}, {"interval", 0.2}});
  std::atomic<bool> cancel{false};
  Events events;
  QElapsedTimer sinceCancel;
  events.onProgress = [&](const std::string&) {
    // exchange returns the earlier value, so only the first progress report starts the clock, even
    // if several arrive at the same time.
    if (!cancel.exchange(true)) sinceCancel.start();
  };
  const CurrentShow result =
      vell_download::PerformShowDownload(show_, events.Callbacks(), &cancel, root_.path().toStdString(), nullptr);
  EXPECT_LT(sinceCancel.elapsed(), 1000);
  EXPECT_TRUE(result.IsEmpty());
  // 42 files are on offer, so more than 16 requests would mean that a second batch had begun.
  EXPECT_LE(FileRequests().size(), 16u);
  EXPECT_TRUE(events.failures.empty());
  EXPECT_EQ(ReadAll(ShowFolder() + "/data/00.ogg"), "old song");
  EXPECT_FALSE(fs::exists(ShowFolder() + "/data/39.ogg"));
  for (const auto& entry : fs::recursive_directory_iterator(ShowFolder()))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

// The flag also ends a request to the web API that hangs: the caller's join returns.
TEST_F(ShowDownloadTest, cancelEndsAHangingShowInformationRequest) {
  Serve(1);
  fake_->SetFault("api/getshowinfo", {{"mode", "hang"}, {"seconds", 20}});
  std::atomic<bool> cancel{false};
  Events events;
  // Starts as the filled-in show, so an empty result afterwards can only come from the worker's
  // assignment.
  CurrentShow result = show_;
  QElapsedTimer sinceCancel;
  std::thread worker([&] {
    result = vell_download::PerformShowDownload(show_, events.Callbacks(), &cancel, root_.path().toStdString(), nullptr);
  });
  // Gives the worker time to send the request and hang in it; a flag set earlier would only repeat
  // the case where nothing is sent.
  QThread::msleep(300);
  // The clock starts before the flag is set, so the whole reaction is measured. The limit of 1 s
  // is far below the 20 s the service would hang.
  sinceCancel.start();
  cancel = true;
  worker.join();
  EXPECT_LT(sinceCancel.elapsed(), 1000);
  EXPECT_TRUE(result.IsEmpty());
  EXPECT_FALSE(fs::exists(root_.filePath("arbor_deck").toStdString()));
}

TEST_F(ShowDownloadTest, extraFilesAndTheProgramsOwnLeftoversAreRemovedButTheOperatorsFilesStay) {
  Serve(1);
  fs::create_directories(ShowFolder() + "/data");
  // Made as a folder, unlike the other names, which are files; it has to survive the clean-up.
  fs::create_directories(ShowFolder() + "/qb_local_info");
  // Mixes names the clean-up must remove with close look-alikes. "b.download-Ab-2Cd.tmp" has the
  // right shape, but its six characters include a hyphen, so it is not one of the program's own.
  for (const char* name : {"ad_local_info", "qb_server_info", "x.ogg.tmp", "data/y.ogg.download-AbCdEf.tmp",
                           "z.download-Ab12Cd.tmp", "keep.TMP", "notes.tmp", "data/take.2.tmp", "a.Ab-2Cd.tmp",
                           "cues.backup.tmp", "lights.cue123.tmp", "data/audio.final1.tmp", "b.download-Ab-2Cd.tmp"})
    std::ofstream(ShowFolder() + "/" + name) << "left";
  // A plan without items transfers nothing, so the total is 0 and no file is requested, yet the
  // show information is still fetched and the clean-up still runs.
  DownloadPlan empty;
  Events events;
  CoutCapture out;
  const CurrentShow result =
      vell_download::PerformShowDownload(show_, events.Callbacks(), nullptr, root_.path().toStdString(), &empty);
  EXPECT_EQ(result.show_name, "Hamlet");
  EXPECT_EQ(events.totals, std::vector<long>{0});
  for (const char* gone : {"ad_local_info", "qb_server_info", "data/y.ogg.download-AbCdEf.tmp", "z.download-Ab12Cd.tmp"})
    EXPECT_FALSE(fs::exists(ShowFolder() + "/" + gone)) << gone;
  EXPECT_TRUE(fs::is_directory(ShowFolder() + "/qb_local_info"));
  // Only the program's own temporaries ("<name>.download-XXXXXX.tmp") go; the operator's
  // files stay, those that end in a dot, six letters or digits and ".tmp" among them.
  for (const char* kept : {"keep.TMP", "notes.tmp", "x.ogg.tmp", "data/take.2.tmp", "a.Ab-2Cd.tmp", "cues.backup.tmp",
                           "lights.cue123.tmp", "data/audio.final1.tmp", "b.download-Ab-2Cd.tmp"})
    EXPECT_TRUE(fs::exists(ShowFolder() + "/" + kept)) << kept;
  EXPECT_NE(out.Text().find("Removing ad_local_info ...  done.\n"), std::string::npos);
  EXPECT_TRUE(FileRequests().empty());
}

// Goes through the failures in the order the download meets them, with one session whose faults
// and settings change between the calls.
TEST_F(ShowDownloadTest, serviceFailuresAreReportedWithTheServersMessage) {
  Serve(1);
  Events events;
  fake_->SetFault("api/getshowinfo", {{"status", 401}, {"json", QJsonObject{{"message", "Who are you?"}}}});
  try {
    vell_download::PerformShowDownload(show_, events.Callbacks(), nullptr, root_.path().toStdString(), nullptr);
    FAIL();
  } catch (const vell_download::DownloadException& error) {
    // The whole text has to match: the service's JSON message follows the fixed beginning.
    EXPECT_STREQ(error.what(), "Unable to Get Show Information. Who are you?");
  }
  EXPECT_FALSE(fs::exists(root_.filePath("arbor_deck").toStdString()));

  fake_->ClearFault("api/getshowinfo");
  // This body is plain text and not JSON, so the text itself becomes the reason in the message.
  fake_->SetFault("api/getallshowfiles", {{"status", 500}, {"body", "down"}});
  try {
    vell_download::PerformShowDownload(show_, events.Callbacks(), nullptr, root_.path().toStdString(), nullptr);
    FAIL();
  } catch (const vell_download::DownloadException& error) {
    EXPECT_STREQ(error.what(), "Getting file list failed: down.");
  }
  // The show folder is there now, though it was absent after the first failure: it is made between
  // the show information and the file list.
  EXPECT_TRUE(fs::is_directory(ShowFolder()));

  fake_->Configure({{"product_type", "7"}});
  EXPECT_THROW(vell_download::PerformShowDownload(show_, events.Callbacks(), nullptr, root_.path().toStdString(), nullptr),
               std::runtime_error);
  // Another product's folder does not hold this show folder: nothing is written anywhere.
  fake_->Configure({{"product_type", "2"}});
  // With the file list working again, the failure below can only come from the product folder not
  // matching.
  fake_->ClearFault("api/getallshowfiles");
  try {
    vell_download::PerformShowDownload(show_, events.Callbacks(), nullptr, root_.path().toStdString(), nullptr);
    FAIL();
  } catch (const vell_download::DownloadException& error) {
    const std::string text = error.what();
    EXPECT_NE(text.find("product type as \"2\""), std::string::npos) << text;
    EXPECT_NE(text.find(root_.filePath("quarry_bloom").toStdString()), std::string::npos) << text;
    // The message must name both the folder of the stated product and the folder of the show, so
    // that the operator can see which two disagree.
    EXPECT_NE(text.find(ShowFolder()), std::string::npos) << text;
  }
  EXPECT_FALSE(fs::exists(root_.filePath("quarry_bloom").toStdString()));
}

}  // namespace
