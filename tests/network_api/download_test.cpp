// Single-file downloads against the local fake web service: every outcome keeps an
// existing file intact unless the new one arrived whole.
#include "fake_web_service.h"
#include "synchronous_downloader.h"
#include "url_text.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <mutex>

using namespace vell::networking;
using vell::testing::CoutCapture;
using vell::testing::FakeWebService;

namespace {

// A file that cannot be opened reads as "<missing>", which keeps it apart from an empty one: the
// empty-body step below expects "" and would fail if the file had vanished.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Creates the parent folders first, so a path such as "data/song.ogg" works in a fresh temporary
// folder. ASSERT_TRUE returns from this helper only, so after a failed open the calling test still
// runs on. The bytes reach the disk when the QFile goes out of scope.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Collects what a download reports through its callbacks. The lambdas hold a pointer to this
// object, so a Recorder must outlive each sink it was handed to; the tests declare it before the
// download and read the vectors once the call has returned.
struct Recorder {
  std::mutex mutex;
  std::vector<std::string> failures;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  std::shared_ptr<DownloadCallbacks> Callbacks() {
    auto callbacks = std::make_shared<DownloadCallbacks>();
    // The callbacks set to empty bodies here and below are ones whose content these tests do not
    // check.
    callbacks->statusUpdate = [](std::string) {};
    callbacks->failureMessage = [this](std::string text) {
      std::lock_guard lock(mutex);
      failures.push_back(text);
    };
    callbacks->progressUpdate = [this](std::string, std::uint64_t received, std::uint64_t total) {
      std::lock_guard lock(mutex);
      progress.emplace_back(received, total);
    };
    callbacks->totalSize = [](long) {};
    callbacks->errorReport = [](std::string) {};
    return callbacks;
  }
};

class DownloadTest : public ::testing::Test {
 protected:
  // The order matters: the song is written before the session is given its folder, the settings
  // are installed before a test downloads anything, and the link comes from the service's own file
  // list. The destination starts with other bytes, so a test can tell a kept file from a replaced
  // one.
  void SetUp() override {
    // 300 * 1024 is 307200 bytes, the number the size messages below spell out.
    content_ = QByteArray(300 * 1024, 'n');
    // Every seventh byte is overwritten with its index modulo 251, so the content is not uniform
    // and a copy with blocks lost, repeated or shifted is unlikely to compare equal. Index 7 holds
    // 7, and index 252 holds 1.
    for (int i = 0; i < content_.size(); i += 7) content_[i] = char(i % 251);
    WriteFile(served_.filePath("data/song.ogg"), content_);
    fake_ = std::make_unique<FakeWebService>(QJsonObject{{"show_folder", served_.path()}});
    fake_->Install();
    // The served folder holds one file, so the first entry of the list is the song.
    link_ = fake_->Files().at(0).toObject().value("link").toString().toStdString();
    destination_ = local_.filePath("song.ogg");
    WriteFile(destination_, "old content");
  }

  // Runs one download to destination_ with a new sink and a new downloader, so calls share nothing
  // but the Recorder passed in. An empty link stands for the song's own link, and leaving out
  // expected means no size is planned. The sink is named after the destination path, which is why
  // console lines carry that path in brackets.
  bool Fetch(Recorder& recorder, std::optional<std::uint64_t> expected = std::nullopt, std::string link = {}) {
    auto sink = std::make_unique<ProgressCallback>(destination_.toStdString());
    sink->SetGuiCallback(recorder.Callbacks());
    SynchronousDownloader downloader;
    return downloader.Download(link.empty() ? link_ : link, destination_.toStdString(), std::move(sink), expected);
  }

  // Looks only in the folder of the destination, where a temporary file beside song.ogg would show
  // up.
  QStringList Leftovers() const { return QDir(local_.path()).entryList({"*.tmp"}, QDir::Files); }

  // Members are destroyed in reverse order, so the session in fake_ ends before the folder it
  // serves is deleted.
  QTemporaryDir served_;
  QTemporaryDir local_;
  std::unique_ptr<FakeWebService> fake_;
  QByteArray content_;
  std::string link_;
  QString destination_;
};

TEST_F(DownloadTest, aWholeReplyReplacesTheFileAndReportsProgress) {
  Recorder recorder;
  CoutCapture out;
  EXPECT_TRUE(Fetch(recorder, content_.size()));
  EXPECT_EQ(ReadAll(destination_), content_);
  EXPECT_TRUE(recorder.failures.empty());
  ASSERT_FALSE(recorder.progress.empty());
  const std::pair<std::uint64_t, std::uint64_t> whole(content_.size(), content_.size());
  // Reports on the way may be partial, but the last one has to be 307200 of 307200.
  EXPECT_EQ(recorder.progress.back(), whole);
  EXPECT_TRUE(Leftovers().isEmpty());
  const std::string path = destination_.toStdString();
  EXPECT_NE(out.Text().find("Downloading file \"" + path + "\" now.\n"), std::string::npos);
  EXPECT_NE(out.Text().find("\tDownload of file \"" + path + "\" is complete.\n"), std::string::npos);
  EXPECT_NE(out.Text().find("[" + path + "] Download Complete: callbacks: "), std::string::npos);
}

// All cases use one destination that is not rewritten between them, so "old content" has to
// survive the nine failures in a row.
TEST_F(DownloadTest, failedTransfersKeepTheOldFileAndLeaveNoTemporaryFile) {
  struct Case {
    const char* what;
    QJsonObject fault;
    std::string failure;  // the start of the failure text
    // Left empty where the transfer fails for a reason other than its size.
    std::optional<std::uint64_t> expected;
  };
  // The codes are QNetworkReply::NetworkError values: status 404 gives 203, status 500 gives 401,
  // and a connection closed by the other side gives 2. Code 0 means Qt saw no error and the
  // downloader itself turned the reply down, as with 400 * 1024 = 409600 bytes where 307200 were
  // planned.
  const std::vector<Case> cases = {
      {"not found", {{"status", 404}, {"body", "<html>Not here</html>"}}, "Download failed with code 203: ", {}},
      {"server error page", {{"status", 500}, {"body", "<html>Oops</html>"}}, "Download failed with code 401: ", {}},
      {"reset", {{"mode", "reset"}, {"after_bytes", 1000}}, "Download failed with code 2: ", {}},
      {"larger than planned", {{"mode", "oversize"}, {"size", 400 * 1024}},
       "Download failed with code 0: the service sent 409600 bytes where its list gives 307200 bytes", 300 * 1024},
      {"shorter than planned", {{"status", 200}, {"body", "short"}},
       "Download failed with code 0: the service sent 5 bytes where its list gives 307200 bytes", 300 * 1024},
      {"redirect to http", {{"mode", "redirect"}, {"location", "{http}/ping"}}, "Download failed with code 0: Refused", {}},
      {"redirect to a local file", {{"mode", "redirect"}, {"location", "file:///etc/hostname"}},
       "Download failed with code 0: Refused", {}},
      {"moved without a location", {{"status", 301}, {"body", "moved"}}, "Download failed with code 0: Refused", {}},
      {"too many redirects", {{"mode", "redirect"}, {"location", "{session}/hop/5/files/x"}}, "Download failed with code 0: Refused", {}},
  };
  // Faults are set by path below the session root, so the last part of the link is put behind
  // "files/".
  const std::string path = "files/" + QString::fromStdString(link_).section('/', -1).toStdString();
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    fake_->SetFault(path, test.fault);
    Recorder recorder;
    EXPECT_FALSE(Fetch(recorder, test.expected));
    EXPECT_EQ(ReadAll(destination_), "old content");
    // The size is asserted because the next check reads element 0; exactly one message per failed
    // download is expected, not one per layer.
    ASSERT_EQ(recorder.failures.size(), 1u);
    // rfind with start position 0 can match only at the very beginning, so this is a prefix test;
    // the rest of the text may vary with the Qt error string.
    EXPECT_EQ(recorder.failures[0].rfind(test.failure, 0), 0u) << recorder.failures[0];
    EXPECT_TRUE(Leftovers().isEmpty());
  }
}

// The steps run one after another on the same destination, and most share one Recorder, whose
// failures are checked once at the end.
TEST_F(DownloadTest, anyTwoHundredStatusIsSuccessAndHttpsRedirectsAreFollowed) {
  const std::string path = "files/" + QString::fromStdString(link_).section('/', -1).toStdString();
  fake_->SetFault(path, {{"status", 203}, {"body", "non-authoritative body"}});
  Recorder recorder;
  EXPECT_TRUE(Fetch(recorder));
  EXPECT_EQ(ReadAll(destination_), "non-authoritative body");

  // The hops lead back to the faulted path itself, so the fault is limited to one use; otherwise
  // the last hop would be redirected again and the song would not arrive. Three hops are followed
  // here, while the five in the failure cases are refused.
  fake_->SetFault(path, {{"mode", "redirect"}, {"location", "{session}/hop/3/" + QString::fromStdString(path)}, {"times", 1}});
  EXPECT_TRUE(Fetch(recorder, content_.size()));
  EXPECT_EQ(ReadAll(destination_), content_);

  // Without a declared total nothing is reported while the body arrives; Qt's last
  // report, once the size is known, says the file is whole.
  fake_->SetFault(path, {{"mode", "no_content_length"}});
  // The step before left the full song here, so without this reset the content check would pass
  // even if nothing had been stored.
  WriteFile(destination_, "old content");
  // A fresh Recorder is needed because the earlier one already holds partial reports, which would
  // break the check that each report equals the whole size.
  Recorder unsized;
  EXPECT_TRUE(Fetch(unsized, content_.size()));
  EXPECT_EQ(ReadAll(destination_), content_);
  const std::pair<std::uint64_t, std::uint64_t> whole(content_.size(), content_.size());
  for (const auto& report : unsized.progress) EXPECT_EQ(report, whole);

  // An empty body with status 200 counts as success when no size is planned: the song is replaced
  // by an empty file.
  fake_->SetFault(path, {{"status", 200}, {"body", ""}});
  EXPECT_TRUE(Fetch(recorder));
  EXPECT_EQ(ReadAll(destination_), "");
  EXPECT_TRUE(recorder.failures.empty());
  EXPECT_TRUE(unsized.failures.empty());
}

// A transfer ends as timed out only when nothing has arrived for the idle time: one
// that keeps receiving is never cut, however long it takes.
TEST_F(DownloadTest, aTransferTimesOutOnlyWhenNothingArrivesForTheIdleTime) {
  // Starts from the session's own settings so that the addresses and the certificate stay valid,
  // and changes only the idle time. SetUp of the next test installs its settings again.
  WebServiceSettings settings = fake_->Settings();
  settings.fileIdleTimeout = std::chrono::milliseconds(1000);
  InstallWebServiceSettings(settings);
  struct Case {
    const char* what;
    QJsonObject fault;
    bool arrives;
  };
  // In the first case 307200 bytes in chunks of 40000 make 8 chunks, so the 7 pauses of 0.4 s
  // between them last 2.8 s in total, while no single pause comes near the 1 s limit. The other
  // two go silent for 60 s, one after its first 5000 bytes and one before any.
  const std::vector<Case> cases = {
      {"keeps receiving for three times the idle time", {{"mode", "trickle"}, {"chunk", 40000}, {"interval", 0.4}}, true},
      {"stalls after its first bytes", {{"mode", "trickle"}, {"chunk", 5000}, {"interval", 60}}, false},
      {"never answers", {{"mode", "hang"}, {"seconds", 60}}, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    // The case that succeeds replaces the file, so each case needs the old content put back.
    WriteFile(destination_, "old content");
    fake_->SetFault("files/*", test.fault);
    Recorder recorder;
    CoutCapture out;
    // Spelled out instead of calling Fetch, because the downloader has to stay alive for its
    // Failure() text to be read afterwards.
    auto sink = std::make_unique<ProgressCallback>(destination_.toStdString());
    sink->SetGuiCallback(recorder.Callbacks());
    SynchronousDownloader downloader;
    const auto start = std::chrono::steady_clock::now();
    const bool stored = downloader.Download(link_, destination_.toStdString(), std::move(sink), content_.size());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(stored, test.arrives);
    if (test.arrives) {
      // The bound of 2.5 s lies below the 2.8 s of pauses and well above the idle time, so a limit
      // on the total time would be noticed.
      EXPECT_GT(took, std::chrono::milliseconds(2500)) << "longer than the idle time, and not cut";
      EXPECT_EQ(ReadAll(destination_), content_);
      EXPECT_TRUE(recorder.failures.empty());
      EXPECT_EQ(downloader.Failure(), "");
    } else {
      // Nothing for the idle time means that long, never a little less.
      EXPECT_GE(took, std::chrono::milliseconds(1000));
      // Far below the 60 s of the fault, so it was the idle limit and not the service that ended
      // the transfer.
      EXPECT_LT(took, std::chrono::seconds(4));
      EXPECT_EQ(recorder.failures, std::vector<std::string>{"Download failed with code 0: Timeout Error"});
      // The idle time of 1000 ms appears in the text as 1 s.
      EXPECT_EQ(downloader.Failure(), "Timed out: nothing arrived for 1 s");
      EXPECT_NE(out.Text().find("\tDownload timed out.\n"), std::string::npos);
      EXPECT_EQ(ReadAll(destination_), "old content");
    }
    EXPECT_TRUE(Leftovers().isEmpty());
  }
}

TEST_F(DownloadTest, linksThatAreNotHttpsAreRefusedBeforeAnyRequest) {
  // Keeps everything from "://" on and swaps only the scheme, so this link differs from the
  // working one in nothing but https.
  const std::string plain = "http" + link_.substr(link_.find("://"));
  // c_str() gives the list one element type, const char*; plain stays alive for the whole loop, so
  // the pointer remains valid.
  for (const std::string link : {"file:///etc/hostname", "qrc:/x", "data:text/plain,hello", "ftp://127.0.0.1/x",
                                 plain.c_str()}) {
    SCOPED_TRACE(link);
    Recorder recorder;
    EXPECT_FALSE(Fetch(recorder, std::nullopt, link));
    ASSERT_EQ(recorder.failures.size(), 1u);
    EXPECT_NE(recorder.failures[0].find("its link is not https"), std::string::npos) << recorder.failures[0];
  }
  EXPECT_EQ(ReadAll(destination_), "old content");
  // The request for the file list in SetUp went to the control address and is not among the
  // records, so zero means no link was tried.
  EXPECT_EQ(fake_->Records().size(), 0);
}

// The folder "missing/folder" is not created here, so the output file cannot be opened. The absent
// "Downloading file" line and the empty records show that this is found out before anything is
// sent.
TEST_F(DownloadTest, anUnwritableDestinationFailsBeforeTheTransfer) {
  Recorder recorder;
  CoutCapture out;
  auto sink = std::make_unique<ProgressCallback>("x");
  sink->SetGuiCallback(recorder.Callbacks());
  SynchronousDownloader downloader;
  EXPECT_FALSE(downloader.Download(link_, local_.filePath("missing/folder/song.ogg").toStdString(), std::move(sink)));
  EXPECT_EQ(recorder.failures, std::vector<std::string>{"Download failed with code 0: Failed to open output file"});
  EXPECT_EQ(out.Text().find("Downloading file"), std::string::npos);
  EXPECT_EQ(fake_->Records().size(), 0);
}

// Qt puts the full address of a request into its error string, so a 404 is enough to bring the
// query into the message. Both the failure callback and the console output are searched for it.
TEST_F(DownloadTest, errorTextsNeverCarryTheLinksQueryString) {
  fake_->SetFault("files/*", {{"status", 404}, {"body", "no"}});
  Recorder recorder;
  CoutCapture out;
  EXPECT_FALSE(Fetch(recorder, std::nullopt, link_ + "?signature=s3cr3t&user=bob"));
  ASSERT_EQ(recorder.failures.size(), 1u);
  EXPECT_EQ(recorder.failures[0].find("s3cr3t"), std::string::npos) << recorder.failures[0];
  EXPECT_EQ(out.Text().find("s3cr3t"), std::string::npos);
  // User name, password and query are cut out of the address, while the host, the path and the
  // words around it stay readable.
  EXPECT_EQ(RedactUrls("Error transferring https://u:p@h.example/a/b?hash=1 - server replied: Not Found"),
            "Error transferring https://h.example/a/b - server replied: Not Found");
}

// One downloader serves all three calls, so a failed fetch must not spoil the next one. The last
// call also shows that a limit installed after the downloader was made still applies to it.
TEST_F(DownloadTest, eventLogDownloadKeepsTheOperatorsLogWhenTheFetchFails) {
  fake_->SetFault("files/*", {{"status", 404}, {"body", "gone"}});
  VELLDownloader downloader;
  EXPECT_FALSE(downloader.Download(link_, destination_.toStdString()));
  EXPECT_EQ(ReadAll(destination_), "old content");
  fake_->ClearFault("files/*");
  EXPECT_TRUE(downloader.Download(link_, destination_.toStdString()));
  EXPECT_EQ(ReadAll(destination_), content_);

  WebServiceSettings settings = fake_->Settings();
  // The song has 307200 bytes, far over this limit, so the fetch has to fail although the service
  // answers normally.
  settings.eventLogMaxBytes = 1000;
  InstallWebServiceSettings(settings);
  WriteFile(destination_, "old content");
  EXPECT_FALSE(downloader.Download(link_, destination_.toStdString()));
  EXPECT_EQ(ReadAll(destination_), "old content");
  EXPECT_TRUE(Leftovers().isEmpty());
}

TEST(ProgressSink, sizesPastFourGibibytesTravelWhole) {
  Recorder recorder;
  ProgressCallback sink("big");
  sink.SetGuiCallback(recorder.Callbacks());
  // 5 GiB is 5368709120, more than the 4294967295 that 32 bits can hold; a narrowed value would
  // come out as 1073741824. The constant needs a 64-bit long.
  const long total = 5L * 1024 * 1024 * 1024;
  // The first argument is the total and the second the bytes received, while the callback passes
  // them on in the opposite order, as the checks below show.
  sink(total, total - 1, 0, 0);
  ASSERT_EQ(recorder.progress.size(), 1u);
  EXPECT_EQ(recorder.progress[0].first, static_cast<std::uint64_t>(total - 1));
  EXPECT_EQ(recorder.progress[0].second, static_cast<std::uint64_t>(total));
  EXPECT_EQ(sink.GetMetrics().bytesReceived, total - 1);
  EXPECT_EQ(sink.GetMetrics().callbacks, 1u);
}

TEST(ProgressSink, completionLineGroupsThousandsWithoutChangingStandardOutput) {
  ProgressCallback sink("done");
  // 1234 calls are enough to need a thousands separator; they run before the capture starts, so
  // only the completion line and the number after it are captured.
  for (int i = 0; i < 1234; ++i) sink(10, 5, 0, 0);
  CoutCapture out;
  sink.DownloadComplete();
  // A number printed after the completion line must come out as 55037 and not 55,037, which proves
  // that the grouping was not left switched on in std::cout.
  std::cout << 55037 << "\n";
  EXPECT_NE(out.Text().find("[done] Download Complete: callbacks: 1,234 totalDownload: 0 time: "), std::string::npos)
      << out.Text();
  EXPECT_NE(out.Text().find("\n55037\n"), std::string::npos) << out.Text();
  EXPECT_GT(sink.GetMetrics().endTime, 0.0);
}

}  // namespace
