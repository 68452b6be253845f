// A show update from the web service at start, taken whole or not at all: the record of
// the current show follows the names the service gives the show, a program killed while
// it takes the update to its place leaves a show the next start opens whole, and a file
// that does not fit on the disk is named with its cause.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include "kill_at_rename.h"
#include "output_paths_manager_controller.h"
#include "start_download_fixture.h"

namespace {

using namespace start_download_test;

constexpr const char* kRevisedShowData = "Arbor Players-Demo Musical Revised.showdata";
constexpr const char* kRevisedScore = "Arbor Players-Demo Musical Revised.score";
constexpr const char* kSixthSong = "data/06-overture_6.ogg";

// The demo show with a sixth song, made once for every test of this program.
QString SixSongShow() {
  static QTemporaryDir folder;
  static bool made = false;
  if (!made) {
    QProcess maker;
    maker.start(QString::fromLocal8Bit(qgetenv("VELL_BINARY_DIR")) + "/bin/make-demo-show",
                {"--songs", "6", folder.path()});
    made = maker.waitForFinished(180000) && maker.exitCode() == 0;
    if (!made) ADD_FAILURE() << "make-demo-show --songs 6 failed: " << maker.readAllStandardError().toStdString();
  }
  return folder.path();
}

class StartDownloadOfAShowUpdate : public StartDownload {
 public:
  // The service renames the show "Demo Musical Revised" and publishes it with a sixth
  // song and a re-recorded song 2: show data and score under the new names, the old ones
  // gone from its list.
  void ServeRenamedShow() {
    const QDir six(SixSongShow());
    ASSERT_TRUE(QFile::remove(Served(kShowData)) && QFile::remove(Served(kScore)));
    ASSERT_TRUE(QFile::copy(six.filePath(kShowData), Served(kRevisedShowData)));
    ASSERT_TRUE(QFile::copy(six.filePath(kScore), Served(kRevisedScore)));
    ASSERT_TRUE(QFile::copy(six.filePath(kSixthSong), Served(kSixthSong)));
    WriteAll(Served(kSong), ReadAll(Local("data/04-scene_change.ogg")));
    installation->ConfigureSession({{"show_name", "Demo Musical Revised"}});
  }

  std::optional<CurrentShow> Record() const {
    return vell::ReadCurrentShow(QDir(installation->DataFolder()).filePath("current_show.json").toStdString());
  }

  // The update taken whole: every file as served, the record under the new names, the
  // main window on the six songs.
  void ExpectTheUpdateWhole() {
    for (const char* file : {kRevisedShowData, kRevisedScore, kSixthSong, kSong})
      EXPECT_EQ(ReadAll(Local(file)), ReadAll(Served(file))) << file;
    const std::optional<CurrentShow> record = Record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->show_name, "Demo Musical Revised");
    EXPECT_EQ(record->customer_name, "Arbor Players");
    EXPECT_EQ(SongsInTheOpenShow(), 6u);
    ExpectNoLeftovers();
  }

  // The show as it was: the earlier show data, score and songs, five songs open.
  void ExpectTheShowAsItWas(const std::map<QString, QByteArray>& before) {
    for (const auto& [file, bytes] : before) EXPECT_EQ(ReadAll(Local(file.toUtf8().constData())), bytes) << file.toStdString();
    for (const char* file : {kRevisedShowData, kRevisedScore, kSixthSong})
      EXPECT_FALSE(QFileInfo::exists(Local(file))) << file;
    EXPECT_EQ(SongsInTheOpenShow(), 5u);
    ExpectNoLeftovers();
  }

  void ExpectNoLeftovers() {
    EXPECT_TRUE(TemporaryFiles().empty());
    EXPECT_FALSE(QFileInfo::exists(Local(".show-update.json")));
    // Nor the record's own temporary, from a write the kill cut short.
    EXPECT_EQ(QDir(installation->ShowFolder()).entryList({".show-update.json.tmp-*"}, QDir::Files | QDir::Hidden),
              QStringList());
  }

  std::map<QString, QByteArray> ShowFiles() const {
    std::map<QString, QByteArray> files;
    for (const char* file : {kShowData, kScore, kSong, "data/01-overture.ogg"}) files[file] = ReadAll(Local(file));
    return files;
  }
};

// The service renamed the show: the download takes its new show data, the record takes
// its new names, and this start and every later one open the new show data.
TEST_F(StartDownloadOfAShowUpdate, aRenamedShowOpensOnItsNewShowDataNowAndAtEveryLaterStart) {
  ServeRenamedShow();
  if (HasFatalFailure()) return;
  Start();
  ASSERT_NE(DownloadWindow(), nullptr);
  ASSERT_TRUE(WaitForMainWindow(60000));
  EXPECT_TRUE(WaitFor([&] { return VisibleWindowWithTitle("Files Were Updated") != nullptr; }, 20000));
  EXPECT_EQ(VisibleWindowWithTitle("Error"), nullptr);
  ExpectTheUpdateWhole();

  for (const bool serviceReachable : {true, false}) {
    SCOPED_TRACE(serviceReachable ? "restart" : "restart without the service");
    if (!serviceReachable) installation->SetFault("api/getallshowfiles", {{"status", 503}, {"body", "down"}});
    launcher.reset();
    Start();
    EXPECT_EQ(DownloadWindow(), nullptr) << "nothing left to fetch";
    ASSERT_TRUE(WaitForMainWindow());
    ExpectTheUpdateWhole();
  }
}

// ---- a start killed while it takes the update to its place ---------------------------

// The real program starts on the installation, downloads the renamed show and is killed
// just before one of the renames that take the update to its place. The next start (the
// service unreachable) opens the old show whole when the kill came before the update's
// record, else the whole update, and says so; never a mix.
struct KillCase {
  const char* name;
  const char* beforeRenameTo;  // relative to the show folder, or "current_show.json" of the data folder
  bool updateBegun;            // the update's record was written
  const char* lostMeanwhile = "";  // a file whose temporary is removed before the next start
};
void PrintTo(const KillCase& c, std::ostream* out) { *out << c.name; }

class StartKilledWhileTakingAShowUpdate : public StartDownloadOfAShowUpdate,
                                          public ::testing::WithParamInterface<KillCase> {};

TEST_P(StartKilledWhileTakingAShowUpdate, leavesTheOldShowOrTheWholeUpdateAtTheNextStart) {
  if (!vell::testing::kCanKillAtRename) GTEST_SKIP() << "renames are traced on x86_64 only";
  const KillCase& c = GetParam();
  ServeRenamedShow();
  if (HasFatalFailure()) return;
  const std::map<QString, QByteArray> before = ShowFiles();

  std::vector<std::string> environment;
  for (const QString& entry : QProcess::systemEnvironment())
    if (!entry.startsWith("QT_QPA_PLATFORM=")) environment.push_back(entry.toStdString());
  environment.push_back("QT_QPA_PLATFORM=offscreen");
  const std::string target = QString(c.beforeRenameTo) == "current_show.json"
                                 ? QDir(installation->DataFolder()).filePath("current_show.json").toStdString()
                                 : Local(c.beforeRenameTo).toStdString();
  QTemporaryDir outside;
  const std::string output = QDir(outside.path()).filePath("program-output.txt").toStdString();
  const vell::testing::RenameKill kill = vell::testing::RunAndKillAtRename(
      ARBOR_DECK2_PATH, {}, environment, output,
      [&](const std::string&, const std::string& to) { return to == target; }, std::chrono::seconds(120));
  ASSERT_TRUE(kill.killed) << "the program never reached the rename; its output:\n"
                           << ReadAll(QString::fromStdString(output)).toStdString();
  EXPECT_EQ(QFileInfo::exists(Local(".show-update.json")), c.updateBegun);
  if (*c.lostMeanwhile) {
    const QFileInfo lost(Local(c.lostMeanwhile));
    const QStringList temporaries = lost.dir().entryList({lost.fileName() + ".*.tmp"}, QDir::Files);
    ASSERT_EQ(temporaries.size(), 1);
    ASSERT_TRUE(QFile::remove(lost.dir().filePath(temporaries[0])));
  }

  // The operator's files that merely end like a temporary stay, the service out of reach.
  for (const char* name : {"cues.backup.tmp", "lights.cue123.tmp", "data/audio.final1.tmp"})
    PlantOperatorsFile(Local(name));
  installation->SetFault("api/getallshowfiles", {{"status", 503}, {"body", "down for maintenance"}});
  Start();
  ASSERT_TRUE(WaitForMainWindow());
  for (const QString& file : operatorsFiles) EXPECT_EQ(ReadAll(file), "the operator's notes") << file.toStdString();
  if (*c.lostMeanwhile) {
    // Told, never silent: the earlier show data opens beside the update's other files.
    QWindow* message = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (message = VisibleWindowWithTitle("Show Update Incomplete")) != nullptr; }, 20000));
    const QString text = QTextDocumentFragment::fromHtml(message->property("text").toString()).toPlainText();
    EXPECT_TRUE(text.contains(QString("went missing meanwhile: \"%1\"").arg(c.lostMeanwhile))) << text.toStdString();
    EXPECT_EQ(SongsInTheOpenShow(), 5u);
    EXPECT_EQ(ReadAll(Local(kRevisedScore)), ReadAll(Served(kRevisedScore)));
    EXPECT_EQ(Record()->show_name, "Demo Show") << "the record names no show data that is not there";
    ExpectNoLeftovers();
    return;
  }
  if (c.updateBegun) {
    ExpectTheUpdateWhole();
    QWindow* message = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (message = VisibleWindowWithTitle("Show Update Completed")) != nullptr; }, 20000));
    EXPECT_TRUE(message->property("text").toString().contains("The update has now been completed"));
  } else {
    ExpectTheShowAsItWas(before);
    QTest::qWait(300);
    EXPECT_EQ(VisibleWindowWithTitle("Show Update Completed"), nullptr);
  }
  EXPECT_EQ(VisibleWindowWithTitle("Show Update Incomplete"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartKilledWhileTakingAShowUpdate,
    ::testing::Values(KillCase{"beforeTheUpdatesRecord", ".show-update.json", false},
                      KillCase{"beforeTheFirstSong", kSong, true},
                      KillCase{"beforeTheSecondSong", kSixthSong, true},
                      KillCase{"beforeTheScore", kRevisedScore, true},
                      KillCase{"beforeTheShowData", kRevisedShowData, true},
                      KillCase{"beforeTheCurrentShowRecord", "current_show.json", true},
                      KillCase{"beforeTheShowDataWhoseTemporaryThenGoes", kRevisedShowData, true, kRevisedShowData}),
    [](const ::testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });

// A record of an update that cannot be used (damaged here) moves nothing; the start
// names it and opens the show as it is.
TEST_F(StartDownloadOfAShowUpdate, aRecordOfAnUpdateThatCannotBeReadIsNamedAndLeftAsItIs) {
  const std::map<QString, QByteArray> before = ShowFiles();
  WriteAll(Local(".show-update.json"), "{\"format\": \"vell-show-update\", \"formatVersion\": [1, 0], \"mo");
  installation->SetFault("api/getallshowfiles", {{"status", 503}, {"body", "down for maintenance"}});
  Start();
  ASSERT_TRUE(WaitForMainWindow());
  QWindow* message = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (message = VisibleWindowWithTitle("Show Update Incomplete")) != nullptr; }, 20000));
  const QString text = QTextDocumentFragment::fromHtml(message->property("text").toString()).toPlainText();
  EXPECT_TRUE(text.contains(".show-update.json in the show folder) cannot be used: it is not a JSON object"))
      << text.toStdString();
  for (const auto& [file, bytes] : before) EXPECT_EQ(ReadAll(Local(file.toUtf8().constData())), bytes) << file.toStdString();
  EXPECT_TRUE(QFileInfo::exists(Local(".show-update.json"))) << "left as it is";
}

// The service names the show so that its show data's file name would be longer than the
// file system allows, in an update of a song only: refused before anything of it is
// fetched, with its reason and that every start refuses it while the names stay; no record
// is left, so a later start has nothing to complete.
TEST_F(StartDownloadOfAShowUpdate, namesThatGiveNoValidFileNameAreRefusedAndLeaveNoRecord) {
  const std::map<QString, QByteArray> before = ShowFiles();
  const std::string recordedName = Record()->show_name;
  // The service lists the songs alone, so no show data or score of the long names is
  // refused for its name first.
  ASSERT_TRUE(QFile::remove(Served(kShowData)) && QFile::remove(Served(kScore)));
  WriteAll(Served(kSong), ReadAll(Local("data/04-scene_change.ogg")));
  installation->ConfigureSession({{"show_name", QString(250, 'R')}});
  Start();
  ASSERT_NE(DownloadWindow(), nullptr);
  const QString text = EndMessage();
  EXPECT_EQ(text.toStdString(),
            ("The show update was refused, and nothing of it was fetched: the service names the show so that its "
             "show data would be named \"Arbor Players-" + QString(80 - 14, 'R') + "...\", 273 bytes long, more "
             "than the 255 bytes a file name may have in the show folder. The show stays as it was, and every start "
             "refuses the update while the service names the show so.").toStdString());
  EXPECT_EQ(Requests(kSong), 0) << "nothing of the update was fetched";
  ASSERT_TRUE(AcknowledgeEndMessage());
  ExpectTheShowAsItWas(before);
  EXPECT_EQ(Record()->show_name, recordedName);

  installation->SetFault("api/getallshowfiles", {{"status", 503}, {"body", "down for maintenance"}});
  launcher.reset();
  Start();
  ASSERT_TRUE(WaitForMainWindow());
  QTest::qWait(300);
  EXPECT_EQ(VisibleWindowWithTitle("Show Update Incomplete"), nullptr);
  ExpectTheShowAsItWas(before);
}

// ---- a file system that cannot take an update --------------------------------------

// Run only by the test below, in a process of its own whose calls on the show folder fail
// as such a file system makes them fail (tests/support/file_failure_preload.cpp): a
// rename over a taken name, or a flush to disk, is refused (EPERM). The update (a new
// sixth song, and the score, outdated here) is refused before any of it is fetched, the
// end names the folder and why, and promises nothing; no start leaves the show of two
// versions or a record it cannot complete.
TEST_F(StartDownloadOfAShowUpdate, DISABLED_onAFileSystemThatCannotTakeIt) {
  ASSERT_TRUE(QFile::copy(QDir(SixSongShow()).filePath(kSixthSong), Served(kSixthSong)));
  OutdateLocalScore();
  const std::map<QString, QByteArray> before = ShowFiles();
  const QByteArray failing = qgetenv("VELL_FAIL_WHAT");
  const QString why = failing == "rename" ? "its file system refuses to rename a file over another (Operation not permitted)"
                                          : "its file system refuses to flush a file to disk (Operation not permitted)";
  // From here on, as on that file system.
  qputenv("VELL_FAIL_FOLDER", installation->ShowFolder().toLocal8Bit());
  for (const char* start : {"start", "restart"}) {
    SCOPED_TRACE(start);
    launcher.reset();
    Start();
    ASSERT_NE(DownloadWindow(), nullptr);
    const QString text = EndMessage();
    EXPECT_EQ(text.toStdString(),
              ("The show update was refused, and nothing of it was fetched: the folder \"" + installation->ShowFolder() +
               "\" cannot take updates: " + why + ", as some network and FUSE file systems do. The show stays as it "
               "was, and every start refuses the update while the show folder stays on that file system.")
                  .toStdString());
    ASSERT_TRUE(AcknowledgeEndMessage());
    EXPECT_EQ(Requests(kScore), 0) << "nothing of the update was fetched";
    EXPECT_EQ(Requests(kSixthSong), 0);
    for (const auto& [file, bytes] : before)
      EXPECT_EQ(ReadAll(Local(file.toUtf8().constData())), bytes) << file.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Local(kSixthSong))) << "no part of the update went in";
    EXPECT_EQ(SongsInTheOpenShow(), 5u);
    QTest::qWait(300);
    EXPECT_EQ(VisibleWindowWithTitle("Show Update Incomplete"), nullptr);
    ExpectNoLeftovers();
  }
}

TEST(StartDownloadOnAFileSystemThatCannotTakeAnUpdate, refusesTheUpdateWholeBeforeAnythingIsFetchedAndSaysWhy) {
  if (qEnvironmentVariableIsEmpty("VELL_FAKE_WEB_CONTROL"))
    GTEST_SKIP() << "the fake web service is not running (use tools/test)";
  for (const char* failing : {"rename", "flush"}) {
    SCOPED_TRACE(failing);
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_PRELOAD", FILE_FAILURE_PRELOAD_PATH);
    environment.insert(QString("rename") == failing ? "VELL_FAIL_RENAME_OVER_ERRNO" : "VELL_FAIL_FSYNC_ERRNO",
                       QString::number(EPERM));
    environment.insert("VELL_FAIL_WHAT", failing);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests",
                 "--gtest_filter=StartDownloadOfAShowUpdate.DISABLED_onAFileSystemThatCannotTakeIt"});
    ASSERT_TRUE(child.waitForFinished(280000)) << "the run with the failing calls did not end";
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();
  }
}

// ---- a record's temporary left by a kill ----------------------------------------------

// Run only by the test below, in a process of its own that is killed at the rename: writes
// the output paths' device file named by VELL_DEVICE_FILE as an output path's change does.
TEST(OutputPathDeviceFileWriter, DISABLED_writesTheFileNamedByTheEnvironment) {
  const std::string file = qEnvironmentVariable("VELL_DEVICE_FILE").toStdString();
  ASSERT_FALSE(file.empty());
  vell::qt::OutputPathsManagerController::WriteOutputPathDevices(file, {{"pit", CL::OutputPath("pit", "Pit", "sink", "Sink")}});
}

// The real program, on its first start with the service, is killed just before it renames
// its new record of fetched files into place; a write of the output paths' device file is
// killed the same way, and a share leaves the record of unshared logs' temporary. The next
// start removes them, and only them: the operator's files that merely look alike stay.
TEST_F(StartDownload, aRecordsTemporaryLeftByAKillGoesAtTheNextStart) {
  if (!vell::testing::kCanKillAtRename) GTEST_SKIP() << "renames are traced on x86_64 only";
  std::vector<std::string> environment;
  for (const QString& entry : QProcess::systemEnvironment())
    if (!entry.startsWith("QT_QPA_PLATFORM=")) environment.push_back(entry.toStdString());
  environment.push_back("QT_QPA_PLATFORM=offscreen");
  const std::string record = Local(".fetched-files.json").toStdString();
  QTemporaryDir outside;
  const std::string output = QDir(outside.path()).filePath("program-output.txt").toStdString();
  const vell::testing::RenameKill kill = vell::testing::RunAndKillAtRename(
      ARBOR_DECK2_PATH, {}, environment, output,
      [&](const std::string& from, const std::string& to) { return to == record && from.rfind(record + ".tmp-", 0) == 0; },
      std::chrono::seconds(120));
  ASSERT_TRUE(kill.killed) << "the program never reached the rename; its output:\n"
                           << ReadAll(QString::fromStdString(output)).toStdString();
  const QDir folder(installation->ShowFolder());
  ASSERT_EQ(folder.entryList({".fetched-files.json.tmp-*"}, QDir::Files | QDir::Hidden).size(), 1);
  // A change of the output paths after the first: the device file is there to be replaced.
  const std::string deviceFile = Local("outputpathdevices.json").toStdString();
  WriteAll(Local("outputpathdevices.json"), "{\"outputpaths\":[]}");
  std::vector<std::string> writerEnvironment = environment;
  writerEnvironment.push_back("VELL_DEVICE_FILE=" + deviceFile);
  const vell::testing::RenameKill deviceKill = vell::testing::RunAndKillAtRename(
      QCoreApplication::applicationFilePath().toStdString(),
      {"--gtest_filter=OutputPathDeviceFileWriter.DISABLED_writesTheFileNamedByTheEnvironment",
       "--gtest_also_run_disabled_tests"},
      writerEnvironment, output, [&](const std::string&, const std::string& to) { return to == deviceFile; },
      std::chrono::seconds(60));
  ASSERT_TRUE(deviceKill.killed) << "the device file's writer never reached the rename; its output:\n"
                                 << ReadAll(QString::fromStdString(output)).toStdString();
  const QStringList deviceFileTemporaries = folder.entryList({"outputpathdevices.json?*"}, QDir::Files | QDir::Hidden);
  ASSERT_EQ(deviceFileTemporaries.size(), 1) << deviceFileTemporaries.join(", ").toStdString();
  WriteAll(Local(".unshared-logs.json.tmp-Qw3Er5"), "{\"format\": \"vell-unshared-logs\", \"formatVersion\": [1, 0], "
                                                  "\"majorVersions\": [2]}");
  for (const char* name : {"notes.tmp", ".unshared-logs.json.tmp", ".fetched-files.json.tmp-old", "cues.json.tmp-Ab12Cd"})
    PlantOperatorsFile(Local(name));

  Start();
  ASSERT_TRUE(WaitForMainWindow());
  EXPECT_EQ(folder.entryList({".fetched-files.json.tmp-??????", ".unshared-logs.json.tmp-??????"},
                             QDir::Files | QDir::Hidden),
            QStringList());
  EXPECT_FALSE(folder.exists(deviceFileTemporaries.first())) << deviceFileTemporaries.first().toStdString();
  for (const QString& file : operatorsFiles) EXPECT_EQ(ReadAll(file), "the operator's notes") << file.toStdString();
}

// ---- a disk that fills up ----------------------------------------------------------

constexpr const char* kInsideNamespaceTest = "StartDownload.DISABLED_onAFullDiskInItsOwnMountNamespace";

// Run only by the test below, in a mount namespace of its own: the show folder is a small
// file system of its own there, with too little room for the score the start fetches.
TEST_F(StartDownload, DISABLED_onAFullDiskInItsOwnMountNamespace) {
  const QString folder = installation->ShowFolder();
  const QByteArray path = folder.toLocal8Bit();
  QTemporaryDir aside;
  QProcess copy;
  copy.start("cp", {"-a", folder + "/.", aside.path()});
  ASSERT_TRUE(copy.waitForFinished(60000) && copy.exitCode() == 0);
  ASSERT_EQ(::mount("tmpfs", path.constData(), "tmpfs", 0, "size=64m,mode=0755"), 0) << std::strerror(errno);
  copy.start("cp", {"-a", aside.path() + "/.", folder});
  ASSERT_TRUE(copy.waitForFinished(60000) && copy.exitCode() == 0);
  OutdateLocalScore();
  const QByteArray localScore = ReadAll(Local(kScore));
  struct statvfs space {};
  ASSERT_EQ(::statvfs(path.constData(), &space), 0);
  const unsigned long long used = (space.f_blocks - space.f_bfree) * space.f_frsize;
  const std::string tight = "size=" + std::to_string(used + 64 * 1024);
  ASSERT_EQ(::mount("tmpfs", path.constData(), "tmpfs", MS_REMOUNT, tight.c_str()), 0) << std::strerror(errno);

  Start();
  const QString text = EndMessage();
  EXPECT_TRUE(text.contains(QString("\"%1\": Failed to write output file: No space left on device.").arg(kScore)))
      << text.toStdString();
  EXPECT_TRUE(text.endsWith("The next start tries again.")) << text.toStdString();
  ASSERT_TRUE(AcknowledgeEndMessage());
  EXPECT_EQ(ReadAll(Local(kScore)), localScore);
  EXPECT_TRUE(TemporaryFiles().empty());

  // Room made, the next start takes the score.
  ASSERT_EQ(::mount("tmpfs", path.constData(), "tmpfs", MS_REMOUNT, "size=64m"), 0) << std::strerror(errno);
  launcher.reset();
  Start();
  ASSERT_TRUE(WaitForMainWindow(60000));
  EXPECT_TRUE(WaitFor([&] { return VisibleWindowWithTitle("Files Were Updated") != nullptr; }, 20000));
  EXPECT_EQ(ReadAll(Local(kScore)), ReadAll(Served(kScore)));
  launcher.reset();
  ::umount2(path.constData(), MNT_DETACH);
}

TEST(StartDownloadOnAFullDisk, aFileThatDoesNotFitIsNamedWithItsCauseAndTheNextStartTakesIt) {
  if (qEnvironmentVariableIsEmpty("VELL_FAKE_WEB_CONTROL"))
    GTEST_SKIP() << "the fake web service is not running (use tools/test)";
  QProcess child;
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start("unshare", {"--user", "--map-root-user", "--mount", QCoreApplication::applicationFilePath(),
                          "--gtest_also_run_disabled_tests", QString("--gtest_filter=") + kInsideNamespaceTest});
  ASSERT_TRUE(child.waitForFinished(280000)) << "the run in its own namespace did not end";
  const QString output = QString::fromLocal8Bit(child.readAll());
  if (output.startsWith("unshare: ")) GTEST_SKIP() << "no user and mount namespace here: " << output.toStdString();
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();
}

}  // namespace
