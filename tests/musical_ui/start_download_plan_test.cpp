// The launcher's start-up against the local fake web service: files that are
// missing or outdated here come through the "Downloading Show" window, which
// reports its phases and failures and can be cancelled or closed; the main window
// follows, with "Files Were Updated" only when every file arrived.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickWindow>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QTest>

#include <atomic>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "start_download_fixture.h"
#include "../support/ogg_cut.h"
#include "../support/ogg_writer.h"
#include "../support/score_archives.h"
#include "../support/stderr_capture.h"

namespace {

using namespace start_download_test;

TEST_F(StartDownload, everyFileCurrentOpensTheMainWindowWithoutADownload) {
  Start();
  EXPECT_EQ(launcher->GetDownloader(), nullptr);
  ASSERT_NE(launcher->GetMainController(), nullptr);
  EXPECT_TRUE(launcher->UpdateNotice().isEmpty());
}

// A start that the service keeps waiting (each call may take up to the API time-out)
// says in the download window what it waits for, instead of showing nothing; the same
// window then takes the download, or goes when nothing is to be fetched.
TEST_F(StartDownload, aStartKeptWaitingByTheServiceSaysWhatItWaitsFor) {
  SetWebSetting("api_timeout_ms", 8000);
  for (const bool scoreToFetch : {false, true}) {
    SCOPED_TRACE(scoreToFetch ? "a score to fetch" : "nothing to fetch");
    if (scoreToFetch) OutdateLocalScore();
    installation->SetFault("api/getavailablelogs", {{"mode", "hang"}, {"seconds", 30}, {"times", 1}});
    QString seen = "<no window>";
    QObject lookout;
    // The start's calls run a local event loop, so the timer fires while it waits.
    QTimer::singleShot(4000, &lookout, [&] {
      if (QWindow* window = VisibleWindowWithTitle("Downloading Show"))
        seen = window->property("downloadStatus").toString();
    });
    launcher.reset();
    Start();
    EXPECT_EQ(seen, "Waiting for the web service's list of edit logs...");
    ASSERT_TRUE(WaitForMainWindow(60000));
    EXPECT_EQ(VisibleWindowWithTitle("Downloading Show"), nullptr);
    if (scoreToFetch) EXPECT_EQ(ReadAll(Local(kScore)), ReadAll(Served(kScore)));
  }
}

struct UpdateCase {
  const char* name;
  bool score;
  bool log37;
  const char* notice;
};
void PrintTo(const UpdateCase& c, std::ostream* out) { *out << c.name; }

class StartDownloadUpdates : public StartDownload, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(StartDownloadUpdates, arriveThroughTheWindowAndAreNamedInTheNotice) {
  const UpdateCase& c = GetParam();
  if (c.score) OutdateLocalScore();
  if (c.log37) ServeLog37();
  // Only the program's own temporaries ("<name>.download-XXXXXX.tmp") are tidied away.
  for (const char* name : {"notes.tmp", "data/take 2.ogg.tmp", "cues.backup.tmp", "lights.cue123.tmp",
                           "data/audio.final1.tmp"})
    PlantOperatorsFile(Local(name));
  WriteAll(Local("data/01-overture.ogg.download-Xy12Ab.tmp"), "left by a download that was killed");
  Start();
  QQuickWindow* window = DownloadWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->title(), "Downloading Show");
  EXPECT_EQ(window->width(), 480);
  EXPECT_EQ(window->property("downloadStatus").toString(), "Starting up...");
  const PropertyHistory status(engine, window, "downloadStatus");
  ASSERT_TRUE(WaitFor([&] { return launcher->GetMainController() != nullptr; }, 60000));
  const QStringList seen = status.Values();
  EXPECT_TRUE(seen.contains("Getting Show Data...")) << "the phase texts show in the window: "
                                                     << seen.join(" | ").toStdString();

  QWindow* notice = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (notice = VisibleWindowWithTitle("Files Were Updated")) != nullptr; }, 20000));
  EXPECT_EQ(notice->property("text").toString(), c.notice);
  if (c.score) EXPECT_EQ(ReadAll(Local(kScore)), ReadAll(Served(kScore)));
  if (c.log37) EXPECT_EQ(ReadAll(Local(kLog37)), ReadAll(Served(kLog37)));
  EXPECT_TRUE(TemporaryFiles().empty());
  for (const QString& file : operatorsFiles) EXPECT_EQ(ReadAll(file), "the operator's notes") << file.toStdString();
  ExpectOneMainWindow();
}

// Files our own checks refuse fail alone: every other file is tried, and the window's
// end message names each refused file and why, and what the next start does (tries again,
// or refuses again what was refused for what the service's list says); the
// copy here stays in use, at this start and the next. The show data, score and songs of
// an update go together: when one of them is refused, none is taken (the score that was
// also to be updated stays as it was). One refused only for its name never opens the
// window by itself.
struct RefusedCase {
  const char* name;
  bool outdatedScore;   // the score is to be updated too
  bool updateWithheld;  // a file of the show update is refused: the score stays as it was
  std::function<void(StartDownload&)> arrange;
  const char* says;     // in the end message; "" : no window at all
  const char* neverRequested = "";  // a served file the service must not be asked for
  // Refused for what the service's list says, before it was fetched: the next start
  // refuses it again, and the end says so instead of a promise to try again.
  bool refusedBeforeFetch = false;
};
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class StartDownloadRefusals : public StartDownload, public ::testing::WithParamInterface<RefusedCase> {
 protected:
  // Starts the program and reads what the operator reads: the end message (closed with
  // OK), or no window at all. The main window then opens on the show.
  void StartAndReadTheEnd(const RefusedCase& c) {
    launcher.reset();
    StderrCapture errors;
    Start();
    if (!*c.says) {
      EXPECT_EQ(DownloadWindow(), nullptr) << "a name alone opens no window";
      ASSERT_NE(launcher->GetMainController(), nullptr);
      QTest::qWait(200);
      EXPECT_EQ(VisibleWindowWithTitle("Error"), nullptr);
      EXPECT_NE(errors.Text().find("Left out of the download: "), std::string::npos) << errors.Text();
    } else {
      ASSERT_NE(DownloadWindow(), nullptr);
      const QString text = EndMessage();
      EXPECT_TRUE(text.contains(c.says)) << text.toStdString();
      EXPECT_TRUE(text.contains(c.updateWithheld ? "The show was not updated: its show data, score and songs stay as "
                                                   "they were"
                                                 : "Every other file was stored."))
          << text.toStdString();
      EXPECT_TRUE(text.endsWith(c.refusedBeforeFetch
                                    ? "The next start refuses these files again for as long as the reason given stays."
                                    : "The next start tries again."))
          << text.toStdString();
      EXPECT_EQ(text.count("The next start"), 1) << "said once: " << text.toStdString();
      EXPECT_LT(text.size(), 2000);
      ASSERT_TRUE(AcknowledgeEndMessage());
    }
    auto* window = qobject_cast<QQuickWindow*>(launcher->GetMainController()->GetQmlObject());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(WaitFor([&] { return window->property("songTitle").toString() == "Overture"; }, 10000))
        << "the show opens on its own show data";
  }
};

TEST_P(StartDownloadRefusals, areNamedAtTheEndAndLeaveTheShowAsItWas) {
  const RefusedCase& c = GetParam();
  c.arrange(*this);
  std::map<QString, QByteArray> kept;
  for (const char* name : {kShowData, kLog, kSong})
    kept[name] = ReadAll(Local(name));
  if (!c.outdatedScore) kept[kScore] = ReadAll(Local(kScore));
  for (const char* start : {"start", "restart"}) {
    SCOPED_TRACE(start);
    if (c.outdatedScore) OutdateLocalScore();
    const QByteArray outdatedScore = ReadAll(Local(kScore));
    StartAndReadTheEnd(c);
    if (HasFatalFailure()) return;
    if (c.outdatedScore && c.updateWithheld) {
      EXPECT_EQ(ReadAll(Local(kScore)), outdatedScore) << "none of the show update was taken";
    } else if (c.outdatedScore) {
      EXPECT_EQ(ReadAll(Local(kScore)), ReadAll(Served(kScore))) << "the other file arrived";
    }
    for (const auto& [name, bytes] : kept) EXPECT_EQ(ReadAll(Local(name.toUtf8().constData())), bytes) << name.toStdString();
    // In any letter case: the score view would take any of them for the show's own.
    QDir folder(installation->ShowFolder());
    folder.setFilter(QDir::Files);
    EXPECT_EQ(folder.entryList({"*.showdata"}), QStringList{kShowData}) << "no second show data beside the show's own";
    EXPECT_EQ(folder.entryList({"*.score"}), QStringList{kScore});
    EXPECT_FALSE(QFileInfo::exists(Local(kLog37)));
    EXPECT_FALSE(QFileInfo::exists(Local("data/77-plain.ogg")));
    EXPECT_FALSE(QFileInfo::exists(installation->DataFolder() + "/escape.ogg"));
    EXPECT_TRUE(TemporaryFiles().empty());
    if (*c.neverRequested) EXPECT_EQ(Requests(c.neverRequested), 0) << c.neverRequested;
    EXPECT_EQ(QFileInfo(QString::fromStdString(launcher->GetMainController()->GetEditModel()->show->GetPlayer()->GetChangelogFilename()))
                  .fileName(),
              kLog)
        << "the log in use stays";
    ExpectOneMainWindow();
  }
  EXPECT_FALSE(installation->SessionState("records")["raw"].toString().contains("\"plain_http\": true"))
      << "no file was asked for over plain http";
}

// The service's song keeps its pages up to `frames` of audio (0: its headers alone),
// then `randomBytes` random bytes; the file list gives its new size.
void CutServedSong(StartDownload& t, long long frames, int randomBytes) {
  QByteArray bytes = ReadAll(t.Served(kSong));
  bytes.truncate(static_cast<qsizetype>(
      vell_test::OggCutAfterFrames(reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()), frames)));
  ASSERT_GT(bytes.size(), 0);
  QByteArray noise(randomBytes, '\0');
  unsigned state = 99;
  for (char& byte : noise) byte = static_cast<char>((state = state * 1103515245u + 12345u) >> 16);
  WriteAll(t.Served(kSong), bytes + noise);
}

void PatchSong(StartDownload& t, const QJsonObject& patch) {
  t.installation->ConfigureSession({{"file_patches", QJsonObject{{kSong, patch}}}});
}

// A served file of another type whose name is the score's in other letters.
void ServeOtherFileNamedLikeTheScore(StartDownload& t) {
  WriteAll(t.Served("notes.txt"), "not a score");
  t.installation->ConfigureSession(
      {{"file_patches", QJsonObject{{"notes.txt", QJsonObject{{"recommended_filename", "AAA.Score"}}}}}});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartDownloadRefusals,
    ::testing::Values(
        RefusedCase{"unsafeNameAlone", false, false,
                    [](StartDownload& t) { PatchSong(t, {{"recommended_filename", "../escape.ogg"}}); }, ""},
        RefusedCase{"unsafeNameBesideAnUpdate", true, true,
                    [](StartDownload& t) { PatchSong(t, {{"recommended_filename", "../escape.ogg"}}); },
                    "the name \"../escape.ogg\" is not a plain file name", "", true},
        RefusedCase{"nameTooLongBesideAnUpdate", true, true,
                    [](StartDownload& t) { PatchSong(t, {{"recommended_filename", QString(5000, 'n') + ".ogg"}}); },
                    "is 5004 bytes long", "", true},
        RefusedCase{"sizeOtherThanListed", true, true,
                    [](StartDownload& t) { PatchSong(t, {{"size", 1000}}); },
                    "\"02-opening_number.ogg\": the service sent"},
        RefusedCase{"aLogThatIsNotALog", true, false,
                    [](StartDownload& t) {
                      const QByteArray whole = ReadAll(t.Local(kLog));
                      WriteAll(t.Served(kLog37), whole.left(whole.size() / 2));
                    },
                    "edit log 3.7 from the service was not stored: it is not an edit log"},
        // Listed larger than any edit log the program reads: refused before a byte is fetched.
        RefusedCase{"aLogListedLargerThanAnyLogThatReads", true, false,
                    [](StartDownload& t) {
                      t.ServeLog37();
                      t.installation->ConfigureSession(
                          {{"file_patches", QJsonObject{{kLog37, QJsonObject{{"size", 300 * 1024 * 1024}}}}}});
                    },
                    "\"Arbor Players-Demo Musical-3.7.logdata\": edit log 3.7 is listed at 314572800 bytes, more "
                    "than the 256 MB of the largest edit log this program reads; the service's log was not stored",
                    kLog37, true},
        RefusedCase{"showDataThatDoesNotRead", true, true,
                    [](StartDownload& t) { WriteAll(t.Served(kShowData), QByteArray(1234, 'x')); },
                    "\"Arbor Players-Demo Musical.showdata\": it does not read as show data: "},
        // A show data file of a newer format, published with a re-recorded song 2: the song
        // would no longer match the bar map in use, so it stays as it was too.
        RefusedCase{"showDataOfANewerFormatBesideANewSong", false, true,
                    [](StartDownload& t) {
                      QByteArray showData = ReadAll(t.Local(kShowData));
                      showData.replace("\"formatVersion\":[1,0]", "\"formatVersion\":[2,0]");
                      ASSERT_TRUE(showData.contains("\"formatVersion\":[2,0]"));
                      WriteAll(t.Served(kShowData), showData);
                      t.DateServedLater(kShowData);
                      WriteAll(t.Served(kSong), ReadAll(t.Local("data/04-scene_change.ogg")));
                    },
                    "\"Arbor Players-Demo Musical.showdata\": it does not read as show data: "},
        // An edit log listed beside an update that is withheld is written for the update's
        // show data: it waits with the update, and the log in use stays.
        RefusedCase{"aLogBesideAWithheldUpdate", true, true,
                    [](StartDownload& t) {
                      t.ServeLog37();
                      WriteAll(t.Served(kSong), QByteArray(1234, 'x'));
                    },
                    "These edit logs came with the update and wait with it, so they were not stored either:"},
        RefusedCase{"scoreWithoutPages", false, true,
                    [](StartDownload& t) { WriteAll(t.Served(kScore), QByteArray(1234, 'x')); },
                    "\"Arbor Players-Demo Musical.score\": it is not a score"},
        // A few kilobytes of bzip2 that a page of 256 MiB of zeros fills.
        RefusedCase{"scorePageBomb", false, true,
                    [](StartDownload& t) {
                      WriteAll(t.Served(kScore),
                               score_test::ZeroPageBomb({{"page-001.png", score_test::Png(Qt::white)}}, "page-002.png",
                                                        256LL << 20));
                    },
                    "\"Arbor Players-Demo Musical.score\": it is not a score: page \"page-002.png\" holds "
                    "268,435,456 bytes, more than the 64 MiB"},
        // A few megabytes of bzip2 that inflate past the 2 GiB a whole score may hold, each
        // entry within the bound of one.
        RefusedCase{"scoreThatInflatesPastTheWholeBound", false, true,
                    [](StartDownload& t) { WriteAll(t.Served(kScore), score_test::ScoreOfLargeScans(33)); },
                    "\"Arbor Players-Demo Musical.score\": it is not a score: it inflates to more than the 2 GiB "
                    "(2,147,483,648 bytes) a whole score may hold; it was not read past \"scan-032.raw\""},
        RefusedCase{"scorePageNotAnImage", false, true,
                    [](StartDownload& t) {
                      WriteAll(t.Served(kScore), score_test::TarOf({{"1.png", QByteArray(1234, 'x')}}));
                    },
                    "\"Arbor Players-Demo Musical.score\": it is not a score: page \"1.png\" is not a PNG image"},
        RefusedCase{"songThatIsNotOggVorbis", true, true,
                    [](StartDownload& t) { WriteAll(t.Served(kSong), QByteArray(1234, 'x')); },
                    "\"02-opening_number.ogg\": it is not a song's audio"},
        // Good headers, and no audio or damaged audio after them: read to the end, refused.
        RefusedCase{"songCutAfterItsHeaders", true, true, [](StartDownload& t) { CutServedSong(t, 0, 0); },
                    "\"02-opening_number.ogg\": it is not a song's audio: it holds no audio after its headers (the "
                    "file ends before the page that ends its stream)"},
        RefusedCase{"songCutAfterItsHeadersThenRandomBytes", true, true, [](StartDownload& t) { CutServedSong(t, 0, 200000); },
                    "\"02-opening_number.ogg\": it is not a song's audio: it holds no audio after its headers (200000 "
                    "bytes there do not read as Ogg pages)"},
        RefusedCase{"songDamagedPartWay", true, true, [](StartDownload& t) { CutServedSong(t, 3 * 48000, 200000); },
                    "\"02-opening_number.ogg\": it is not a song's audio: it is damaged after 0:0"},
        // Whole, and longer than the player holds a song: refused from its last page.
        RefusedCase{"songLongerThanThePlayerHolds", true, true,
                    [](StartDownload& t) {
                      vell_test::WriteSilentOggVorbis(t.Served(kSong).toStdString(), 210LL * 60 * 48000, 2, 48000);
                    },
                    "\"02-opening_number.ogg\": it is not a song's audio: its audio lasts 3:30:00 (2 channels at "
                    "48000 Hz), which takes 2.3 GiB once decoded, more than the 2 GiB a song may take"},
        // The same song whose last page says it lasts a minute: the walk counts what its packets hold.
        RefusedCase{"songWhoseLastPageUnderstatesIt", true, true,
                    [](StartDownload& t) {
                      // Half a second more: the writer repeats whole packets to about that length.
                      vell_test::WriteSilentOggVorbis(t.Served(kSong).toStdString(), 210LL * 60 * 48000 + 24000, 2,
                                                      48000, 60 * 48000);
                    },
                    "\"02-opening_number.ogg\": it is not a song's audio: its audio lasts 3:30:00 (2 channels at "
                    "48000 Hz), which takes 2.3 GiB once decoded, more than the 2 GiB a song may take"},
        // A hostile show name in the file list, made safe, would sort before the show's own.
        RefusedCase{"showDataListedUnderOtherNames", false, true,
                    [](StartDownload& t) {
                      t.installation->ConfigureSession(
                          {{"list_names", QJsonObject{{"customer_name", "../.."}, {"show_name", "/etc/passwd"}}}});
                    },
                    ".showdata\": the service's file list names the show otherwise than its show information does, "
                    "whose show data is \"Arbor Players-Demo Musical.showdata\"", "", true},
        RefusedCase{"plainHttpLink", true, true,
                    [](StartDownload& t) {
                      WriteAll(t.Served("data/77-plain.ogg"), ReadAll(t.Local(kSong)));
                      t.installation->ConfigureSession({{"plain_http_links", QJsonArray{"data/77-plain.ogg"}}});
                    },
                    "\"77-plain.ogg\": its link is not https"},
        // A file of another type under the score's name in other letters, which the score
        // view would open in the score's place.
        RefusedCase{"otherFileNamedLikeTheScoreAlone", false, false, ServeOtherFileNamedLikeTheScore, "", "notes.txt"},
        RefusedCase{"otherFileNamedLikeTheScoreBesideAnUpdate", true, false, ServeOtherFileNamedLikeTheScore,
                    "the name \"AAA.Score\" is one the program keeps for the score", "notes.txt", true}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// The download writes only into the show folder it was started on (the current-show
// record's, which the program locked). When the product folder of the service's product
// type does not hold it, nothing is stored anywhere and the end message says why.
struct ElsewhereCase {
  const char* name;
  const char* productType;
  bool showFolderOutsideTheDataFolder;
  const char* productFolder;  // under the installation's home
};
void PrintTo(const ElsewhereCase& c, std::ostream* out) { *out << c.name; }

class StartDownloadElsewhere : public StartDownload, public ::testing::WithParamInterface<ElsewhereCase> {};

TEST_P(StartDownloadElsewhere, storesNothingAndSaysWhy) {
  const ElsewhereCase& c = GetParam();
  const QString home = QFileInfo(installation->DataFolder()).path();
  QTemporaryDir elsewhere;
  QString showFolder = installation->ShowFolder();
  if (c.showFolderOutsideTheDataFolder) {
    showFolder = elsewhere.path() + "/Demo Show";
    QProcess copy;
    copy.start("cp", {"-a", installation->ShowFolder(), showFolder});
    ASSERT_TRUE(copy.waitForFinished(60000) && copy.exitCode() == 0) << copy.readAllStandardError().toStdString();
    std::optional<CurrentShow> record = vell::ReadCurrentShow();
    ASSERT_TRUE(record);
    record->show_folder = showFolder.toStdString();
    vell::WriteCurrentShow(*record);
  }
  installation->ConfigureSession({{"product_type", c.productType}});
  ServeLog37();
  for (const char* start : {"start", "restart"}) {
    SCOPED_TRACE(start);
    launcher.reset();
    Start();
    ASSERT_NE(DownloadWindow(), nullptr);
    QWindow* dialog = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (dialog = VisibleWindowWithTitle("Error")) != nullptr; }, 60000));
    const QString text = QTextDocumentFragment::fromHtml(dialog->property("text").toString()).toPlainText();
    for (const QString& part : {QString("Nothing was stored"), QString("product type as \"%1\"").arg(c.productType),
                                "\"" + home + "/" + c.productFolder + "\"", "\"" + showFolder + "\""})
      EXPECT_TRUE(text.contains(part)) << part.toStdString() << " in " << text.toStdString();
    Click(qobject_cast<QQuickWindow*>(dialog), Child(dialog, "okButton"));
    ASSERT_TRUE(WaitForMainWindow());
    EXPECT_TRUE(launcher->UpdateNotice().isEmpty());
    for (const QString& folder : {showFolder, installation->ShowFolder(), home + "/quarry_bloom/Demo Show"})
      EXPECT_FALSE(QFileInfo::exists(folder + "/" + kLog37)) << folder.toStdString();
    EXPECT_FALSE(QFileInfo::exists(home + "/quarry_bloom"));
    EXPECT_EQ(QFileInfo(QString::fromStdString(
                  launcher->GetMainController()->GetEditModel()->show->GetPlayer()->GetChangelogFilename())),
              QFileInfo(showFolder + "/" + kLog));
    ExpectOneMainWindow();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartDownloadElsewhere,
    ::testing::Values(ElsewhereCase{"anotherProductsType", "2", false, "quarry_bloom"},
                      ElsewhereCase{"showFolderOutsideTheDataFolder", "1", true, "arbor_deck"}),
    [](const ::testing::TestParamInfo<ElsewhereCase>& info) { return std::string(info.param.name); });

// A file list nested 200,000 deep (400 KB, under the reply cap) once overflowed the
// stack at every start. Now: a short error on standard error at most, and the show opens.
// Standard error of one scope, as text.
class CapturedStandardError {
 public:
  CapturedStandardError() : previous_(std::cerr.rdbuf(text_.rdbuf())) {}
  ~CapturedStandardError() { std::cerr.rdbuf(previous_); }
  std::string Text() const { return text_.str(); }

 private:
  std::ostringstream text_;
  std::streambuf* previous_;
};

TEST(StartWithAHostileReply, aFileListNestedTwoHundredThousandDeepLeavesTheLocalShowOpening) {
  for (int status : {200, 500}) {
    SCOPED_TRACE(status);
    Installation installation;
    if (!installation.HasWebService()) GTEST_SKIP() << "the fake web service is not running (use tools/test)";
    installation.SetFault("api/getallshowfiles", {{"mode", "deep_json"}, {"depth", 200000}, {"status", status}});
    QQmlApplicationEngine engine;
    PrepareEngine(engine);
    std::unique_ptr<vell::qt::Launcher> launcher;
    std::string standardError;
    {
      CapturedStandardError captured;
      launcher = std::make_unique<vell::qt::Launcher>(
          &engine, std::make_unique<vell::qt::ArborDeckPlayerFactory>(), nullptr);
      standardError = captured.Text();
    }
    const size_t failed = standardError.find("Getting file list failed");
    if (status == 500) {
      ASSERT_NE(failed, std::string::npos) << standardError.substr(0, 2000);
      const std::string line = standardError.substr(failed, standardError.find('\n', failed) - failed);
      EXPECT_EQ(line.rfind("Getting file list failed: The web service answered with status 500: [[[", 0), 0u);
      EXPECT_LT(line.size(), 500u);
      EXPECT_NE(line.find("(400000 bytes)"), std::string::npos);
    } else {
      EXPECT_EQ(failed, std::string::npos);
    }
    vell::qt::MusicalMainController* main = launcher->GetMainController();
    ASSERT_NE(main, nullptr);
    auto* window = qobject_cast<QQuickWindow*>(main->GetQmlObject());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(WaitFor([&] { return window->property("songTitle").toString() == "Overture"; }, 10000));
    launcher.reset();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartDownloadUpdates,
    ::testing::Values(
        UpdateCase{"logOnly", false, true, "The event log has been updated to version 3.7."},
        UpdateCase{"logAndScore", true, true,
                   "The event log has been updated to version 3.7 and the show files have been repaired or "
                   "updated to the latest version."},
        UpdateCase{"scoreOnly", true, false, "The show files have been repaired or updated to the latest version."}),
    [](const ::testing::TestParamInfo<UpdateCase>& info) { return std::string(info.param.name); });

// A file that fails in transfer is named in the end message with its cause, the old
// file stays in use, and the next start (the service mended) takes the update. While the
// download waits on a file that runs long, the window names it.
struct FailureCase {
  const char* name;
  std::function<void(StartDownload&, const QString& scorePath)> arrange;  // faults on the score's link
  const char* cause;  // after "\"Arbor Players-Demo Musical.score\": "
  bool byCloseButton = false;  // else OK
  bool namedWhileWaiting = false;
};
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class StartDownloadFailures : public StartDownload, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StartDownloadFailures, areNamedWithTheirCauseAndTheNextStartTriesAgain) {
  const FailureCase& c = GetParam();
  OutdateLocalScore();
  const QByteArray localScore = ReadAll(Local(kScore));
  const QString scorePath = "files/" + CloudId(kScore);
  c.arrange(*this, scorePath);
  Start();
  QQuickWindow* window = DownloadWindow();
  ASSERT_NE(window, nullptr);
  if (c.namedWhileWaiting) {
    EXPECT_TRUE(WaitFor([&] {
      return window->property("downloadStatus").toString() == QString("Waiting for \"%1\"...").arg(kScore);
    }, 20000)) << window->property("downloadStatus").toString().toStdString();
  }
  const QString text = EndMessage();
  EXPECT_TRUE(text.contains(QString("\"%1\": %2").arg(kScore, c.cause))) << text.toStdString();
  EXPECT_TRUE(text.endsWith("The next start tries again.")) << text.toStdString();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(launcher->GetMainController(), nullptr) << "the main window waits for the operator";

  QWindow* dialog = VisibleWindowWithTitle("Error");
  if (c.byCloseButton) {
    dialog->close();
  } else {
    Click(qobject_cast<QQuickWindow*>(dialog), Child(dialog, "okButton"));
  }
  ASSERT_TRUE(WaitForMainWindow());
  EXPECT_TRUE(launcher->UpdateNotice().isEmpty());
  QTest::qWait(200);
  EXPECT_EQ(VisibleWindowWithTitle("Files Were Updated"), nullptr);
  EXPECT_EQ(ReadAll(Local(kScore)), localScore) << "the old file stays";
  EXPECT_TRUE(TemporaryFiles().empty());
  ExpectOneMainWindow();

  // The next start, with the service mended, takes the update.
  installation->ClearFault(scorePath);
  installation->ClearFault("relay/" + CloudId(kScore));
  launcher.reset();
  Start();
  ASSERT_TRUE(WaitForMainWindow(60000));
  EXPECT_TRUE(WaitFor([&] { return VisibleWindowWithTitle("Files Were Updated") != nullptr; }, 20000));
  EXPECT_EQ(ReadAll(Local(kScore)), ReadAll(Served(kScore)));
  EXPECT_TRUE(TemporaryFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartDownloadFailures,
    ::testing::Values(
        FailureCase{"notFoundThenOk",
                    [](StartDownload& t, const QString& path) {
                      t.installation->SetFault(path, {{"status", 404}, {"body", "gone"}});
                    },
                    "The web service answered with status 404."},
        FailureCase{"notFoundThenCloseButton",
                    [](StartDownload& t, const QString& path) {
                      t.installation->SetFault(path, {{"status", 404}, {"body", "gone"}});
                    },
                    "The web service answered with status 404.", true},
        // https, then https again, then plain http.
        FailureCase{"redirectToPlainHttp",
                    [](StartDownload& t, const QString& path) {
                      const QString relay = "relay/" + StartDownload::CloudId(kScore);
                      t.installation->SetFault(path, {{"mode", "redirect"}, {"location", "{session}/" + relay}});
                      t.installation->SetFault(relay, {{"mode", "redirect"}, {"location", "{http_session}/" + path}});
                    },
                    "Refused a redirect from https to http."},
        FailureCase{"redirectLoop",
                    [](StartDownload& t, const QString& path) {
                      t.installation->SetFault(path, {{"mode", "redirect"}, {"location", "{session}/" + path}});
                    },
                    "Refused to follow more than 5 redirects (they lead round in a loop or too far)."},
        FailureCase{"untrustedCertificate",
                    [](StartDownload& t, const QString& path) {
                      t.installation->SetFault(
                          path, {{"mode", "redirect"}, {"location", "{session_untrusted}/" + path}, {"times", 1}});
                    },
                    "The service's certificate was refused: "},
        FailureCase{"expiredCertificate",
                    [](StartDownload& t, const QString& path) {
                      t.installation->SetFault(
                          path, {{"mode", "redirect"}, {"location", "{session_expired}/" + path}, {"times", 1}});
                    },
                    "The service's certificate was refused: The certificate has expired"},
        FailureCase{"connectionLost",
                    [](StartDownload& t, const QString& path) {
                      t.installation->SetFault(path, {{"mode", "reset"}, {"after_bytes", 5000}});
                    },
                    "The connection "},
        // A transfer that stops after its first bytes ends once nothing has come for the
        // idle time-out (5 s here), however long the show's files take.
        FailureCase{"stalled",
                    [](StartDownload& t, const QString& path) {
                      t.SetWebSetting("file_idle_timeout_ms", 5000);
                      t.installation->SetFault(path, {{"mode", "trickle"}, {"chunk", 5000}, {"interval", 120}});
                    },
                    "Timed out: nothing arrived for 5 s.", false, true}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A file that keeps arriving is never cut, though it takes longer than the idle time-out,
// and the window names it while it waits on it.
TEST_F(StartDownload, aSlowTransferThatKeepsReceivingArrivesAndTheWindowNamesIt) {
  SetWebSetting("file_idle_timeout_ms", 1500);
  OutdateLocalScore();
  const int size = static_cast<int>(QFileInfo(Served(kScore)).size());
  // Ten pieces, 0.8 s apart: 8 s in all, each gap within the time-out.
  installation->SetFault("files/" + CloudId(kScore), {{"mode", "trickle"}, {"chunk", size / 10 + 1}, {"interval", 0.8}});
  Start();
  QQuickWindow* window = DownloadWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(WaitFor([&] {
    return window->property("downloadStatus").toString() == QString("Waiting for \"%1\"...").arg(kScore);
  }, 20000)) << window->property("downloadStatus").toString().toStdString();
  ASSERT_TRUE(WaitForMainWindow(60000));
  EXPECT_TRUE(WaitFor([&] { return VisibleWindowWithTitle("Files Were Updated") != nullptr; }, 20000));
  EXPECT_EQ(VisibleWindowWithTitle("Error"), nullptr);
  EXPECT_EQ(ReadAll(Local(kScore)), ReadAll(Served(kScore)));
}

// A file that fails ends nothing: every file of every batch is tried, and the end message
// names the failure with its cause beside a refusal decided before the transfers. The
// artwork comes first in the service's list; twenty files follow it.
TEST_F(StartDownload, aFailedFileEndsNothingAndTheEndNamesEveryFailureAndRefusal) {
  WriteAll(Local("AlbumArtwork.jpg"), ReadAll(Local("AlbumArtwork.jpg")) + "x");
  const QByteArray localArtwork = ReadAll(Local("AlbumArtwork.jpg"));
  for (int i = 0; i < 20; ++i) WriteAll(Served(QString("extra-%1.txt").arg(i, 2, 10, QChar('0')).toUtf8().constData()), QByteArray(1000 + i, 'e'));
  ServeOtherFileNamedLikeTheScore(*this);
  installation->SetFault("files/" + CloudId("AlbumArtwork.jpg"),
                         {{"mode", "redirect"}, {"location", "{session_untrusted}/files/" + CloudId("AlbumArtwork.jpg")}, {"times", 1}});
  Start();
  const QString text = EndMessage();
  EXPECT_TRUE(text.contains("\"AlbumArtwork.jpg\": The service's certificate was refused: ")) << text.toStdString();
  EXPECT_TRUE(text.contains("the name \"AAA.Score\" is one the program keeps for the score")) << text.toStdString();
  EXPECT_TRUE(text.contains("Every other file was stored.")) << text.toStdString();
  for (int i = 0; i < 20; ++i) {
    const QString name = QString("extra-%1.txt").arg(i, 2, 10, QChar('0'));
    EXPECT_EQ(ReadAll(installation->ShowFolder() + "/" + name), QByteArray(1000 + i, 'e')) << name.toStdString();
  }
  EXPECT_EQ(ReadAll(Local("AlbumArtwork.jpg")), localArtwork);
  ASSERT_TRUE(AcknowledgeEndMessage());
  EXPECT_TRUE(TemporaryFiles().empty());

  // The next start takes the artwork; the refused name stays refused.
  launcher.reset();
  Start();
  const QString again = EndMessage();
  EXPECT_TRUE(again.contains("\"AAA.Score\"")) << again.toStdString();
  EXPECT_FALSE(again.contains("AlbumArtwork.jpg")) << again.toStdString();
  ASSERT_TRUE(AcknowledgeEndMessage());
  EXPECT_EQ(ReadAll(Local("AlbumArtwork.jpg")), ReadAll(Served("AlbumArtwork.jpg")));
}

// Cancel and a close request end a download that trickles: the window goes at
// once, the main window follows on the files that are here, with no notice. None of
// the show update is taken, not even the song that had arrived whole before.
TEST_F(StartDownload, cancelOrCloseDuringATrickleOpensOneMainWindowOnTheOldFiles) {
  for (const bool byClose : {false, true}) {
    SCOPED_TRACE(byClose ? "close request" : "Cancel");
    launcher.reset();
    OutdateLocalScore();
    WriteAll(Local(kSong), ReadAll(Local(kSong)) + "x");
    const QByteArray localScore = ReadAll(Local(kScore));
    const QByteArray localSong = ReadAll(Local(kSong));
    installation->SetFault("files/" + CloudId(kScore), {{"mode", "trickle"}, {"chunk", 1024}, {"interval", 0.2}});
    Start();
    QQuickWindow* window = DownloadWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(WaitFor([&] { return window->property("downloadStatus").toString() == QString("Waiting for \"%1\"...").arg(kScore); }, 20000));
    QTest::qWait(300);  // the score is still running; the song has arrived
    if (byClose) {
      window->close();
    } else {
      Click(window, Child(window, "cancelButton"));
      EXPECT_FALSE(window->isVisible()) << "the window hides at once";
    }
    // The running transfers end on the cancel; the rest is the main window's own start.
    ASSERT_TRUE(WaitForMainWindow(20000));
    EXPECT_TRUE(launcher->UpdateNotice().isEmpty());
    EXPECT_EQ(launcher->GetDownloader(), nullptr);
    QTest::qWait(200);
    EXPECT_EQ(VisibleWindowWithTitle("Error"), nullptr);
    EXPECT_EQ(VisibleWindowWithTitle("Files Were Updated"), nullptr);
    EXPECT_EQ(ReadAll(Local(kScore)), localScore);
    EXPECT_EQ(ReadAll(Local(kSong)), localSong);
    EXPECT_TRUE(TemporaryFiles().empty());
    // The other of the two signals may still come: it builds no second main window.
    vell::qt::MusicalMainController* first = launcher->GetMainController();
    launcher->DownloadEnded(CurrentShow());
    launcher->DownloadWindowClosed();
    EXPECT_EQ(launcher->GetMainController(), first);
    ExpectOneMainWindow();
    installation->ClearFault("files/" + CloudId(kScore));
  }
}

// Cancel and a close request during the check of a fetched score of many large entries
// (150 of 64 MiB of zeros, a few megabytes on the wire) end the check within about a
// second; the main window follows on the files that are here, none of the update taken.
TEST_F(StartDownload, cancelOrCloseDuringTheCheckOfALargeScoreEndsItWithinASecondAndTakesNothing) {
  WriteAll(Served(kScore), score_test::ScoreOfLargeScans(150));
  for (const bool byClose : {false, true}) {
    SCOPED_TRACE(byClose ? "close request" : "Cancel");
    launcher.reset();
    const QByteArray localScore = ReadAll(Local(kScore));
    Start();
    QQuickWindow* window = DownloadWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The file is small and arrives at once: waiting for it is waiting for its check.
    ASSERT_TRUE(WaitFor([&] { return window->property("downloadStatus").toString() == QString("Waiting for \"%1\"...").arg(kScore); }, 20000));
    QTest::qWait(500);
    ASSERT_EQ(launcher->GetMainController(), nullptr) << "the check was still running";
    QElapsedTimer took;
    // When the download's worker says it has ended, on its own thread.
    std::atomic<qint64> endedAfter{-1};
    QObject::connect(launcher->GetDownloader(), &vell::qt::ShowDownloaderController::DownloadFinishedSignal,
                     [&](const CurrentShow&) { endedAfter = took.elapsed(); });
    took.start();
    if (byClose)
      window->close();
    else
      Click(window, Child(window, "cancelButton"));
    EXPECT_LT(took.elapsed(), 500) << "the window answers";
    ASSERT_TRUE(WaitForMainWindow(20000));
    EXPECT_GE(endedAfter.load(), 0);
    EXPECT_LT(endedAfter.load(), 1500) << "the check ends within about a second";
    // The rest is the main window's own start, which takes seconds more on a loaded machine.
    EXPECT_LT(took.elapsed(), 10000) << "the main window follows";
    EXPECT_TRUE(launcher->UpdateNotice().isEmpty());
    QTest::qWait(200);
    EXPECT_EQ(VisibleWindowWithTitle("Error"), nullptr);
    EXPECT_EQ(ReadAll(Local(kScore)), localScore);
    EXPECT_TRUE(TemporaryFiles().empty());
    ExpectOneMainWindow();
  }
}

}  // namespace
