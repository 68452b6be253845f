// The launcher's start-up against the local fake web service: files that are
// missing or outdated here come through the "Downloading Show" window, which
// reports its phases and failures and can be cancelled or closed; the main window
// follows, with "Files Were Updated" only when every file arrived.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QQmlComponent>
#include <QProcess>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QTest>

#include <filesystem>
#include <map>
#include <optional>
#include <iostream>
#include <sstream>
#include <memory>
#include <string>

#include "arbor_deck_player_factory.h"
#include "edit_model.h"
#include "launcher.h"
#include "musical_main_controller.h"
#include "qml_window.h"
#include "shell_environment.h"
#include "show_downloader_controller.h"
#include "show_manager.h"
#include "vell/current_show.h"
#include "vell_player/interface.h"
#include "../support/score_archives.h"
#include "../support/stderr_capture.h"

using namespace shell_test;

namespace {

const char* const kShowData = "Arbor Players-Demo Musical.showdata";
const char* const kScore = "Arbor Players-Demo Musical.score";
const char* const kSong = "data/02-opening_number.ogg";
const char* const kLog = "Arbor Players-Demo Musical-1.0.logdata";
const char* const kLog37 = "Arbor Players-Demo Musical-3.7.logdata";
const char* const kNetworkError =
    "There has been a network error. Please check your network connection and try again.";

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

QWindow* VisibleWindowWithTitle(const QString& title) {
  for (QWindow* candidate : QGuiApplication::allWindows())
    if (candidate->property("title").toString() == title && candidate->isVisible()) return candidate;
  return nullptr;
}

// Every text a window's property holds, in order, as the window takes it. A phase
// that begins and ends within one turn of the event loop (the worker's texts wait
// in the queue while the GUI thread is busy, then are set one after the other) is
// never there when a test looks, yet the window did take it.
class PropertyHistory {
 public:
  PropertyHistory(QQmlEngine& engine, QObject* target, const QString& property) {
    QString handler = property;
    handler[0] = handler[0].toUpper();
    QQmlComponent component(&engine);
    component.setData(QString("import QtQml\n"
                              "QtObject {\n"
                              "  id: history\n"
                              "  property var target\n"
                              "  property var values: [String(target.%1)]\n"
                              "  property Connections changes: Connections {\n"
                              "    target: history.target\n"
                              "    function on%2Changed() { history.values.push(String(history.target.%1)) }\n"
                              "  }\n"
                              "}\n")
                          .arg(property, handler)
                          .toUtf8(),
                      QUrl("memory:/PropertyHistory.qml"));
    // The engine may compile it on its loader thread while other documents load.
    WaitFor([&] { return !component.isLoading(); }, 10000);
    if (component.isReady())
      recorder_.reset(component.createWithInitialProperties({{"target", QVariant::fromValue(target)}}));
    if (!recorder_) ADD_FAILURE() << "no history of " << property.toStdString() << ": "
                                  << component.errorString().toStdString();
  }
  QStringList Values() const {
    return recorder_ ? recorder_->property("values").value<QJSValue>().toVariant().toStringList() : QStringList();
  }

 private:
  std::unique_ptr<QObject> recorder_;
};

// The service serves a copy of the demo show, under the demo's names, so that the
// local folder can differ from it.
class StartDownload : public ::testing::Test {
 public:  // the table rows below arrange the service through these
  void SetUp() override {
    installation = std::make_unique<Installation>();
    if (!installation->HasWebService()) GTEST_SKIP() << "the fake web service is not running (use tools/test)";
    // With the files' times: a newer file on the service counts as an update.
    QProcess copy;
    copy.start("cp", {"-a", installation->ShowFolder() + "/.", served.path()});
    ASSERT_TRUE(copy.waitForFinished(60000) && copy.exitCode() == 0) << copy.readAllStandardError().toStdString();
    installation->ConfigureSession(
        {{"show_folder", served.path()}, {"customer_name", "Arbor Players"}, {"show_name", "Demo Musical"}});
    PrepareEngine(engine);
  }

  void TearDown() override {
    launcher.reset();
  }

  QString Local(const char* name) const { return installation->ShowFolder() + "/" + name; }
  QString Served(const char* name) const { return served.path() + "/" + name; }

  // A local score that differs from the served one in size.
  void OutdateLocalScore() { WriteAll(Local(kScore), ReadAll(Local(kScore)) + "x"); }
  // A log of version 3.7 that only the service has.
  void ServeLog37() {
    QString log = QString::fromUtf8(ReadAll(Local(kLog)));
    log.replace(QRegularExpression(R"("logVersion"\s*:\s*\[\s*1\s*,\s*0\s*\])"), R"("logVersion": [3, 7])");
    ASSERT_TRUE(log.contains(R"("logVersion": [3, 7])"));
    WriteAll(Served(kLog37), log.toUtf8());
  }

  void Start() {
    launcher = std::make_unique<vell::qt::Launcher>(&engine, std::make_unique<vell::qt::ArborDeckPlayerFactory>(),
                                                    nullptr);
  }
  QQuickWindow* DownloadWindow() {
    return launcher->GetDownloader() ? qobject_cast<QQuickWindow*>(launcher->GetDownloader()->GetQmlObject())
                                     : nullptr;
  }
  bool WaitForMainWindow(int timeoutMs = 30000) {
    return WaitFor([&] { return launcher->GetMainController() != nullptr; }, timeoutMs);
  }
  std::vector<QString> TemporaryFiles() const {
    std::vector<QString> found;
    QDirIterator it(installation->ShowFolder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      if (path.endsWith(".tmp")) found.push_back(path);
    }
    return found;
  }
  // One main window, and it stays one.
  void ExpectOneMainWindow() {
    vell::qt::MusicalMainController* first = launcher->GetMainController();
    QTest::qWait(300);
    EXPECT_EQ(launcher->GetMainController(), first);
    int windows = 0;
    for (QWindow* window : QGuiApplication::allWindows())
      if (window->property("songTitle").isValid()) ++windows;
    EXPECT_EQ(windows, 1);
  }

  std::unique_ptr<Installation> installation;
  QTemporaryDir served;
  QQmlApplicationEngine engine;
  std::unique_ptr<vell::qt::Launcher> launcher;
};

TEST_F(StartDownload, everyFileCurrentOpensTheMainWindowWithoutADownload) {
  Start();
  EXPECT_EQ(launcher->GetDownloader(), nullptr);
  ASSERT_NE(launcher->GetMainController(), nullptr);
  EXPECT_TRUE(launcher->UpdateNotice().isEmpty());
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
  ExpectOneMainWindow();
}

// Files our own checks refuse fail alone: the others still arrive, and the window's
// end message names each refused file and why; the copy here stays in use, at this start
// and the next. One refused only for its name never opens the window by itself.
struct RefusedCase {
  const char* name;
  bool outdatedScore;  // another file to fetch, which must still arrive
  std::function<void(StartDownload&)> arrange;
  const char* says;    // in the end message; "" : no window at all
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
      QWindow* dialog = nullptr;
      ASSERT_TRUE(WaitFor([&] { return (dialog = VisibleWindowWithTitle("Error")) != nullptr; }, 60000));
      // As the operator reads it: the service's names were escaped into the rich text.
      const QString text = QTextDocumentFragment::fromHtml(dialog->property("text").toString()).toPlainText();
      EXPECT_TRUE(text.contains(c.says)) << text.toStdString();
      EXPECT_TRUE(text.contains("Every other file was stored.")) << text.toStdString();
      EXPECT_LT(text.size(), 2000);
      Click(qobject_cast<QQuickWindow*>(dialog), Child(dialog, "okButton"));
      ASSERT_TRUE(WaitForMainWindow());
    }
    auto* window = qobject_cast<QQuickWindow*>(launcher->GetMainController()->GetQmlObject());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(WaitFor([&] { return window->property("songTitle").toString() == "Overture"; }, 10000))
        << "the show opens on its own show data";
  }
};

TEST_P(StartDownloadRefusals, failAloneAreNamedAtTheEndAndLeaveTheOldFilesInUse) {
  const RefusedCase& c = GetParam();
  c.arrange(*this);
  std::map<QString, QByteArray> kept;
  for (const char* name : {kShowData, kLog, kSong})
    kept[name] = ReadAll(Local(name));
  if (!c.outdatedScore) kept[kScore] = ReadAll(Local(kScore));
  for (const char* start : {"start", "restart"}) {
    SCOPED_TRACE(start);
    if (c.outdatedScore) OutdateLocalScore();
    StartAndReadTheEnd(c);
    if (HasFatalFailure()) return;
    if (c.outdatedScore) {
      EXPECT_EQ(ReadAll(Local(kScore)), ReadAll(Served(kScore))) << "the other file arrived";
    }
    for (const auto& [name, bytes] : kept) EXPECT_EQ(ReadAll(Local(name.toUtf8().constData())), bytes) << name.toStdString();
    EXPECT_EQ(QDir(installation->ShowFolder()).entryList({"*.showdata"}, QDir::Files), QStringList{kShowData})
        << "no second show data beside the show's own";
    EXPECT_EQ(QDir(installation->ShowFolder()).entryList({"*.score"}, QDir::Files), QStringList{kScore});
    EXPECT_FALSE(QFileInfo::exists(Local(kLog37)));
    EXPECT_FALSE(QFileInfo::exists(Local("data/77-plain.ogg")));
    EXPECT_FALSE(QFileInfo::exists(installation->DataFolder() + "/escape.ogg"));
    EXPECT_TRUE(TemporaryFiles().empty());
    EXPECT_EQ(QFileInfo(QString::fromStdString(launcher->GetMainController()->GetEditModel()->show->GetPlayer()->GetChangelogFilename()))
                  .fileName(),
              kLog)
        << "the log in use stays";
    ExpectOneMainWindow();
  }
  EXPECT_FALSE(installation->SessionState("records")["raw"].toString().contains("\"plain_http\": true"))
      << "no file was asked for over plain http";
}

void PatchSong(StartDownload& t, const QJsonObject& patch) {
  t.installation->ConfigureSession({{"file_patches", QJsonObject{{kSong, patch}}}});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartDownloadRefusals,
    ::testing::Values(
        RefusedCase{"unsafeNameAlone", false,
                    [](StartDownload& t) { PatchSong(t, {{"recommended_filename", "../escape.ogg"}}); }, ""},
        RefusedCase{"unsafeNameBesideAnUpdate", true,
                    [](StartDownload& t) { PatchSong(t, {{"recommended_filename", "../escape.ogg"}}); },
                    "the name \"../escape.ogg\" is not a plain file name"},
        RefusedCase{"nameTooLongBesideAnUpdate", true,
                    [](StartDownload& t) { PatchSong(t, {{"recommended_filename", QString(5000, 'n') + ".ogg"}}); },
                    "is 5004 bytes long"},
        RefusedCase{"sizeOtherThanListed", true,
                    [](StartDownload& t) { PatchSong(t, {{"size", 1000}}); },
                    "\"02-opening_number.ogg\": the service sent"},
        RefusedCase{"aLogThatIsNotALog", true,
                    [](StartDownload& t) {
                      const QByteArray whole = ReadAll(t.Local(kLog));
                      WriteAll(t.Served(kLog37), whole.left(whole.size() / 2));
                    },
                    "edit log 3.7 from the service was removed: it is not an edit log"},
        RefusedCase{"showDataThatDoesNotRead", true,
                    [](StartDownload& t) { WriteAll(t.Served(kShowData), QByteArray(1234, 'x')); },
                    "\"Arbor Players-Demo Musical.showdata\": it does not read as show data: "},
        RefusedCase{"scoreWithoutPages", false,
                    [](StartDownload& t) { WriteAll(t.Served(kScore), QByteArray(1234, 'x')); },
                    "\"Arbor Players-Demo Musical.score\": it is not a score"},
        // A few kilobytes of bzip2 that a page of 256 MiB of zeros fills.
        RefusedCase{"scorePageBomb", false,
                    [](StartDownload& t) {
                      WriteAll(t.Served(kScore),
                               score_test::ZeroPageBomb({{"page-001.png", score_test::Png(Qt::white)}}, "page-002.png",
                                                        256LL << 20));
                    },
                    "\"Arbor Players-Demo Musical.score\": it is not a score: page \"page-002.png\" holds "
                    "268,435,456 bytes, more than the 64 MiB"},
        RefusedCase{"scorePageNotAnImage", false,
                    [](StartDownload& t) {
                      WriteAll(t.Served(kScore), score_test::TarOf({{"1.png", QByteArray(1234, 'x')}}));
                    },
                    "\"Arbor Players-Demo Musical.score\": it is not a score: page \"1.png\" is not a PNG image"},
        RefusedCase{"songThatIsNotOggVorbis", true,
                    [](StartDownload& t) { WriteAll(t.Served(kSong), QByteArray(1234, 'x')); },
                    "\"02-opening_number.ogg\": it is not a song's audio"},
        // A hostile show name in the file list, made safe, would sort before the show's own.
        RefusedCase{"showDataListedUnderOtherNames", false,
                    [](StartDownload& t) {
                      t.installation->ConfigureSession(
                          {{"list_names", QJsonObject{{"customer_name", "../.."}, {"show_name", "/etc/passwd"}}}});
                    },
                    ".showdata\": the service's file list names the show otherwise than its show information does, "
                    "whose show data is \"Arbor Players-Demo Musical.showdata\""},
        RefusedCase{"plainHttpLink", true,
                    [](StartDownload& t) {
                      WriteAll(t.Served("data/77-plain.ogg"), ReadAll(t.Local(kSong)));
                      t.installation->ConfigureSession({{"plain_http_links", QJsonArray{"data/77-plain.ogg"}}});
                    },
                    "\"77-plain.ogg\": its link is not https"}),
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

struct FailureCase {
  const char* name;
  bool byCloseButton; // else OK
  const char* text;
};
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class StartDownloadFailures : public StartDownload, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StartDownloadFailures, showTheErrorThenTheMainWindowWithTheOldFiles) {
  const FailureCase& c = GetParam();
  // A failed transfer ends the download; the old files stay.
  OutdateLocalScore();
  const QByteArray localScore = ReadAll(Local(kScore));
  installation->SetFault("files/*", {{"status", 404}, {"body", "gone"}});
  Start();
  QWindow* dialog = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (dialog = VisibleWindowWithTitle("Error")) != nullptr; }, 60000));
  EXPECT_TRUE(dialog->property("text").toString().contains(c.text)) << dialog->property("text").toString().toStdString();
  EXPECT_FALSE(DownloadWindow()->isVisible());
  EXPECT_EQ(launcher->GetMainController(), nullptr) << "the main window waits for the operator";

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
  EXPECT_FALSE(QFileInfo::exists(installation->DataFolder() + "/escape.ogg"));
  EXPECT_FALSE(QFileInfo::exists(installation->ShowFolder() + "/escape.ogg"));
  EXPECT_TRUE(TemporaryFiles().empty());
  ExpectOneMainWindow();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartDownloadFailures,
    ::testing::Values(FailureCase{"notFoundThenOk", false, kNetworkError},
                      FailureCase{"notFoundThenCloseButton", true, kNetworkError}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Cancel and a close request end a download that trickles: the window goes at
// once, the main window follows on the files that are here, with no notice.
TEST_F(StartDownload, cancelOrCloseDuringATrickleOpensOneMainWindowOnTheOldFiles) {
  for (const bool byClose : {false, true}) {
    SCOPED_TRACE(byClose ? "close request" : "Cancel");
    launcher.reset();
    OutdateLocalScore();
    const QByteArray localScore = ReadAll(Local(kScore));
    installation->SetFault("files/*", {{"mode", "trickle"}, {"chunk", 1024}, {"interval", 0.2}});
    Start();
    QQuickWindow* window = DownloadWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(WaitFor([&] { return window->property("downloadStatus").toString() == "Getting Show Data..."; }));
    QTest::qWait(300);  // transfers are running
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
    EXPECT_TRUE(TemporaryFiles().empty());
    // The other of the two signals may still come: it builds no second main window.
    vell::qt::MusicalMainController* first = launcher->GetMainController();
    launcher->DownloadEnded(CurrentShow());
    launcher->DownloadWindowClosed();
    EXPECT_EQ(launcher->GetMainController(), first);
    ExpectOneMainWindow();
    installation->ClearFault("files/*");
  }
}

}  // namespace
