// The Audio Manager and the Output Paths window in the real program on the demo
// show: devices and volume heard on null sinks of the test's own, kept across a
// restart; output paths routed per machine, saved into the edit log when
// changed, refused on a read-only log.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cl/editor.h"
#include "output_paths_manager_controller.h"
#include "quick_item_helpers.h"
#include "support/recording.h"
#include "shell_on_demo_show_fixture.h"
#include "vell_player/device_control.h"

using namespace shell_test;

namespace {

// A null sink of this test alone, with the description the device lists show.
class DescribedSink {
 public:
  // Loads the module through pactl and keeps the module index it prints, which the destructor
  // needs for unloading. The process id and a counter keep sink names apart between processes and
  // within one. The description goes into the shell command unquoted, so it must hold no spaces or
  // shell characters.
  explicit DescribedSink(const std::string& description) {
    static int counter = 0;
    name_ = "vell_outputs_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    const std::string command = "pactl load-module module-null-sink sink_name=" + name_ +
                                " rate=48000 channels=2 sink_properties=device.description=" + description;
    FILE* pipe = popen(command.c_str(), "r");
    char line[64] = {};
    if (pipe && std::fgets(line, sizeof line, pipe)) module_ = std::atoi(line);
    // Succeeds only if pactl started, printed an index and exited with 0. If nothing was read,
    // module_ is still -1, so silent output also ends in the exception rather than in a sink that
    // cannot be unloaded.
    if (!pipe || pclose(pipe) != 0 || module_ < 0) throw std::runtime_error("cannot make the sink " + name_);
  }
  ~DescribedSink() {
    // The module outlives the pactl process that loaded it, so it has to be unloaded by its index.
    if (module_ >= 0) std::system(("pactl unload-module " + std::to_string(module_) + " >/dev/null 2>&1").c_str());
  }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  int module_ = -1;
};

class AudioOutputsOnTheDemoShow : public ShellOnTheDemoShow {
 protected:
  // Makes both sinks and writes B into the settings file before the program starts, so that the
  // player comes up on B and a test can tell a change to A from the starting state.
  void BeforeLaunch() override {
    // GTEST_SKIP returns from this function only. The sinks stay null then, and an override that
    // calls this one has to check IsSkipped() before it uses them.
    if (!player_test::SinkRecorder::Available()) GTEST_SKIP() << "no PulseAudio test server";
    // Tests that run at the same time share the server: each names its sinks apart.
    nameA = "A-" + QString::number(getpid());
    nameB = "B-" + QString::number(getpid());
    // A is loaded before B; the device list test expects their rows in that order.
    sinkA = std::make_unique<DescribedSink>(nameA.toStdString());
    sinkB = std::make_unique<DescribedSink>(nameB.toStdString());
    QSettings settings(SettingsFile(), QSettings::IniFormat);
    // The setting holds the sink's name, not the description that the window lists. The tests
    // compare the player and the settings with name(), and the rows with nameA and nameB.
    settings.setValue("defaultOutputDeviceString", QString::fromStdString(sinkB->name()));
    settings.sync();
  }
  void TearDown() override {
    // The base goes first, so that the sinks are still there while it takes the program down.
    // Resetting a sink that was never made, as after a skip, does nothing.
    ShellOnTheDemoShow::TearDown();
    sinkA.reset();
    sinkB.reset();
  }

  QString SettingsFile() const { return QDir(installation->DataFolder()).filePath("general_settings.vell"); }
  // Builds a QSettings for each call. A key that was never written gives an invalid QVariant,
  // which is how the cancel test tells "not written" from an empty or zero value.
  QVariant Setting(const char* key) const { return QSettings(SettingsFile(), QSettings::IniFormat).value(key); }

  // Tools > Audio Manager through its shortcut, as the operator opens it.
  QQuickWindow* OpenAudioManager() {
    QTest::keyClick(window, Qt::Key_G, Qt::ShiftModifier | Qt::ControlModifier);
    QQuickWindow* manager = nullptr;
    // The condition also stores the window it finds, so the result of WaitFor can be dropped:
    // after a timeout manager is still null, and the callers assert on that.
    WaitFor([&] { return (manager = qobject_cast<QQuickWindow*>(FindWindowWithTitle("Audio Manager"))) != nullptr; });
    if (manager && !QTest::qWaitForWindowExposed(manager)) return nullptr;
    return manager;
  }
  static QString Chosen(QQuickWindow* manager) {
    // value() gives an empty string for an index outside the list, such as -1, so a missing choice
    // fails the comparison in the test instead of stopping the program.
    return manager->property("outputDeviceModel").toStringList().value(manager->property("outputDeviceIndex").toInt());
  }
  static int RowOf(QQuickWindow* manager, const QString& name) {
    // Gives -1 for a name that is not listed.
    return manager->property("outputDeviceModel").toStringList().indexOf(name);
  }
  // Clicks the named button and waits until the window is hidden; the cancel test passes
  // "cancelButton". A failed ASSERT leaves only this helper, and the calling test carries on.
  void Confirm(QQuickWindow* manager, const char* button = "okButton") {
    vell_test::Click(vell_test::Child(manager, button));
    ASSERT_TRUE(WaitFor([&] { return !manager->isVisible(); }));
  }

  // Plays from the song's start for a while, recording the given sinks' monitors.
  std::vector<std::vector<short>> PlayAndRecord(const std::vector<std::string>& sinks, int ms = 1500) {
    // Stopping and waiting first makes each recording begin from the same state, so that levels
    // from two calls can be compared.
    Emit("stop");
    WaitFor([&] { return !player->GetIsPlaying(); });
    std::vector<std::unique_ptr<player_test::SinkRecorder>> recorders;
    // The recorders start before playback, so the beginning of the song is captured too. The
    // results come back in the order of the given names: heard[0] belongs to the first sink.
    for (const auto& sink : sinks) recorders.push_back(std::make_unique<player_test::SinkRecorder>(sink));
    Emit("play");
    WaitFor([&] { return player->GetIsPlaying(); });
    QTest::qWait(ms);
    Emit("stop");
    std::vector<std::vector<short>> recorded;
    for (auto& recorder : recorders) recorded.push_back(recorder->Stop());
    return recorded;
  }

  void Relaunch() {
    // The launcher was given a bare pointer to the engine, so it has to go before the engine does.
    // From here until they are set again below, main, window and player still point at objects of
    // the old run.
    launcher.reset();
    engine.reset();
    engine = std::make_unique<QQmlApplicationEngine>();
    PrepareEngine(*engine);
    auto factory = MakeFactory();
    PrepareFactory(*factory);
    launcher = std::make_unique<vell::qt::Launcher>(engine.get(), std::move(factory), nullptr);
    main = launcher->GetMainController();
    ASSERT_NE(main, nullptr);
    window = qobject_cast<QQuickWindow*>(main->GetQmlObject());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The notice may or may not come up in the new run, so its absence after 3000 ms is no
    // failure. The box is checked before OK is signalled.
    if (QObject* notice = WaitForDialog("Welcome to Arbor|Deck", 3000)) {
      Child(notice, "acknowledgeCheckbox")->setProperty("checked", true);
      QMetaObject::invokeMethod(Child(notice, "okButton"), "clicked");
    }
    // The new controller has its own edit model and show, so the player must be fetched again
    // before a test uses it.
    player = main->GetEditModel()->show->GetPlayer();
  }

  QString nameA, nameB;
  std::unique_ptr<DescribedSink> sinkA;
  std::unique_ptr<DescribedSink> sinkB;
};

// Follows one choice through the window, the player, the settings file and the recorded sound,
// then starts the program again to see that it came from the file. The level recorded at full
// volume is the reference for both later measurements.
TEST_F(AudioOutputsOnTheDemoShow, theChosenDeviceAndVolumeAreHeardAndKeptAcrossARestart) {
  QObject* menu = Window("menu").value<QObject*>();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->property("showAudioManager").toBool());
  ASSERT_EQ(player->GetOutputDeviceUid(), sinkB->name());

  // Other tests add and remove sinks on the same server meanwhile: the window's
  // list is the server's as it stood just before or just after it was read.
  auto serverList = [] {
    // Row 0 is the entry for the default device; the server's devices follow under their display
    // names. A row number is therefore one more than the device's index in GetOutputDevices().
    QStringList names{"(default)"};
    for (const auto& device : vell::audio::DeviceControl().GetOutputDevices())
      names << QString::fromStdString(device.GetDisplayName());
    return names;
  };
  const QStringList before = serverList();
  QQuickWindow* manager = OpenAudioManager();
  ASSERT_NE(manager, nullptr);
  const QStringList listed = manager->property("outputDeviceModel").toStringList();
  const QStringList after = serverList();
  EXPECT_TRUE(listed == before || listed == after)
      << "listed: " << listed.join(", ").toStdString() << "\nbefore: " << before.join(", ").toStdString()
      << "\nafter: " << after.join(", ").toStdString();
  const int rowA = RowOf(manager, nameA), rowB = RowOf(manager, nameB);
  // Row 0 is "(default)" and row 1 at the earliest another sink of the server, so A is at row 2 or
  // later. A missing A gives -1 and stops the test here, before the row is used.
  ASSERT_GT(rowA, 1) << "the test sink comes first, then A";
  EXPECT_GT(rowB, rowA);
  EXPECT_EQ(Chosen(manager), nameB) << "the player's device is chosen";
  EXPECT_EQ(listed.indexOf("(default)"), 0);

  // During playback, A and OK: playback stops, the player and the settings take A.
  Emit("play");
  ASSERT_TRUE(WaitFor([&] { return player->GetIsPlaying(); }));
  // Setting the row alone is not the change under test; the player and the settings are checked
  // after OK.
  manager->setProperty("outputDeviceIndex", rowA);
  Confirm(manager);
  EXPECT_TRUE(WaitFor([&] { return !player->GetIsPlaying(); }));
  EXPECT_EQ(player->GetOutputDeviceUid(), sinkA->name());
  EXPECT_EQ(Setting("defaultOutputDeviceString").toString().toStdString(), sinkA->name());

  // Both sinks are recorded in the same run, so sound that still went to the old device would show
  // up in heard[1].
  auto heard = PlayAndRecord({sinkA->name(), sinkB->name()});
  const double fullLevel = player_test::ToneLevel(heard[0]);
  EXPECT_GT(fullLevel, 1000) << "A plays";
  EXPECT_EQ(player_test::ToneLevel(heard[1]), 0) << "B is silent";

  // The hidden slider at -20 dB: the level drops 20 dB and the settings keep 0.1.
  manager = OpenAudioManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(Chosen(manager), nameA);
  // The slider position p stands for 25 * ln(p) dB. For -20 dB that is exp(-0.8), about 0.449, and
  // the volume becomes 10^(-20/20) = 0.1, the value expected from the player and the settings.
  manager->setProperty("outputVolume", std::exp(-20.0 / 25.0));
  Confirm(manager);
  EXPECT_NEAR(player->GetVolume(), 0.1, 1e-6);
  EXPECT_NEAR(Setting("defaultVolume").toDouble(), 0.1, 1e-6);
  heard = PlayAndRecord({sinkA->name()});
  // Compares the two recordings as a ratio, so the absolute level of the tone does not matter: a
  // tenth of the full level gives 20 * log10(0.1) = -20, with half a decibel allowed.
  EXPECT_NEAR(20 * std::log10(player_test::ToneLevel(heard[0]) / fullLevel), -20.0, 0.5);

  // A new main controller on the same data folder plays on A at that level.
  Relaunch();
  // Nothing in this run has chosen a device or a volume, so both values must have been read from
  // the settings file.
  EXPECT_EQ(player->GetOutputDeviceUid(), sinkA->name());
  EXPECT_NEAR(player->GetVolume(), 0.1, 1e-6);
  heard = PlayAndRecord({sinkA->name()});
  EXPECT_NEAR(20 * std::log10(player_test::ToneLevel(heard[0]) / fullLevel), -20.0, 0.5);
}

TEST_F(AudioOutputsOnTheDemoShow, defaultPlaysOnTheDefaultSinkAndCancelChangesNothing) {
  QQuickWindow* manager = OpenAudioManager();
  ASSERT_NE(manager, nullptr);
  manager->setProperty("outputDeviceIndex", RowOf(manager, nameA));
  Confirm(manager, "cancelButton");
  EXPECT_EQ(player->GetOutputDeviceUid(), sinkB->name());
  EXPECT_EQ(Setting("defaultOutputDeviceString").toString().toStdString(), sinkB->name());
  // BeforeLaunch wrote only the device key, so a valid volume here would mean that Cancel had
  // saved.
  EXPECT_FALSE(Setting("defaultVolume").isValid()) << "nothing was written";

  manager = OpenAudioManager();
  ASSERT_NE(manager, nullptr);
  // The row picked before Cancel must not survive in the reopened window; it shows the player's
  // device again.
  EXPECT_EQ(Chosen(manager), nameB);
  manager->setProperty("outputDeviceIndex", 0);
  Confirm(manager);
  // Row 0 is kept as an empty device id, in the player and in the settings alike, rather than as
  // the name of the sink that is the default at the moment.
  EXPECT_EQ(player->GetOutputDeviceUid(), "");
  EXPECT_EQ(Setting("defaultOutputDeviceString").toString(), "");
  // VELL_TEST_SINK must be set in the environment, because a std::string cannot be built from the
  // null pointer getenv gives otherwise.
  const auto heard = PlayAndRecord({std::getenv("VELL_TEST_SINK"), sinkB->name()});
  EXPECT_GT(player_test::ToneLevel(heard[0]), 1000) << "the default sink plays";
  EXPECT_EQ(player_test::ToneLevel(heard[1]), 0);
}

// Opening and confirming gives the player's volume back as far as the slider's
// range (-80 dB to 0 dB) holds it.
TEST_F(AudioOutputsOnTheDemoShow, confirmingUntouchedGivesThePlayersVolumeWithinTheSlidersRange) {
  // A volume of 0.5 is about -6 dB and comes back unchanged. 1.5 lies above 0 dB and ends at 1.0.
  // 0.00005 is about -86 dB and ends at the -80 dB limit, 10^(-80/20) = 0.0001, as does 0.0, which
  // has no finite dB value.
  const struct {
    double set;
    double confirmed;
  } cases[] = {{1.0, 1.0}, {0.5, 0.5}, {1.5, 1.0}, {0.00005, 0.0001}, {0.0, 0.0001}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    player->SetVolume(c.set, 1);
    QQuickWindow* manager = OpenAudioManager();
    ASSERT_NE(manager, nullptr);
    Confirm(manager);
    EXPECT_NEAR(player->GetVolume(), c.confirmed, 1e-6);
    EXPECT_NEAR(Setting("defaultVolume").toDouble(), c.confirmed, 1e-6);
  }
}

// A show whose edit log holds two output paths ("Balcony" under id path-a,
// "Stage Left" under path-b) and whose device file routes path-a to sink A.
class OutputPathsOnTheDemoShow : public AudioOutputsOnTheDemoShow {
 protected:
  // Edits the files on disk before the program reads them: the log gets the paths without devices,
  // and the device file alone gets the routing. That split lets the tests see which of the two a
  // value came from.
  void BeforeLaunch() override {
    AudioOutputsOnTheDemoShow::BeforeLaunch();
    // After a skip in the base sinkA is null, and the routing below would dereference it.
    if (IsSkipped()) return;
    QDirIterator logs(installation->ShowFolder(), {"*.logdata"}, QDir::Files, QDirIterator::Subdirectories);
    int edited = 0;
    while (logs.hasNext()) {
      QFile file(logs.next());
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
      file.close();
      // Replaces whatever paths the log had. path-b stands first on purpose of the check on the
      // rows: the window is expected to show path-a, "Balcony", first, so the rows do not simply
      // follow the log.
      root["outputPaths"] = QJsonArray{
          QJsonObject{{"id", "path-b"}, {"name", "Stage Left"}, {"deviceId", ""}, {"deviceName", ""}},
          QJsonObject{{"id", "path-a"}, {"name", "Balcony"}, {"deviceId", ""}, {"deviceName", ""}}};
      // This entry is all that sets the read-only fixture's log apart from the normal one.
      if (ReadOnlyLog()) root["formatVersion"] = QJsonArray{1, 99};
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(QJsonDocument(root).toJson());
      ++edited;
    }
    // Without this a folder with no matching log would let the tests run on a show without the two
    // paths.
    ASSERT_GT(edited, 0);
    ASSERT_TRUE(vell::qt::OutputPathsManagerController::WriteOutputPathDevices(
        DeviceFile().toStdString(), {{"path-a", CL::OutputPath("path-a", "", sinkA->name())}}));
  }
  // Asked while the logs are being rewritten, before launch, so an override must not rely on the
  // running program.
  virtual bool ReadOnlyLog() const { return false; }

  QString DeviceFile() const { return QDir(installation->ShowFolder()).filePath("outputpathdevices.json"); }
  std::string DeviceFileBytes() const {
    QFile file(DeviceFile());
    // The marker keeps a file that cannot be opened apart from an empty one when two states are
    // compared.
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "<none>";
  }

  QQuickWindow* OpenOutputPaths() {
    Emit("outputPathsOpened");
    QQuickWindow* paths = nullptr;
    WaitFor([&] { return (paths = qobject_cast<QQuickWindow*>(FindWindowWithTitle("Output Paths"))) != nullptr; });
    if (paths && !QTest::qWaitForWindowExposed(paths)) return nullptr;
    return paths;
  }
  // Reads each row through the list's model as "name -> device". A path without a device ends
  // after the arrow and its space, as in "Stage Left -> ".
  static std::vector<std::string> ShownRows(QQuickWindow* paths) {
    std::vector<std::string> rows;
    auto* list = vell_test::Child(paths, "outputPathList");
    QObject* model = list->property("model").value<QObject*>();
    const int count = list->property("count").toInt();
    for (int row = 0; row < count; ++row) {
      QString name, device;
      QMetaObject::invokeMethod(model, "PathName", Q_RETURN_ARG(QString, name), Q_ARG(int, row));
      QMetaObject::invokeMethod(model, "PathDeviceName", Q_RETURN_ARG(QString, device), Q_ARG(int, row));
      rows.push_back(name.toStdString() + " -> " + device.toStdString());
    }
    return rows;
  }
  // New Path, the name typed, the device picked, OK: as the operator does it.
  void CreatePath(QQuickWindow* paths, const QString& name, const QString& device) {
    vell_test::Click(vell_test::Child(paths, "newPathButton"));
    auto* tool = qobject_cast<QQuickWindow*>(paths->findChild<QObject*>("outputPathTool"));
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(WaitFor([&] { return tool->isExposed(); }));
    // The tool has to be active before the typing starts, since key input depends on focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(tool));
    vell_test::Click(vell_test::Child(tool, "pathNameInput"));  // into the name field, as the operator does
    vell_test::TypeText(tool, name);
    // Makes sure the whole name arrived before OK is clicked; otherwise a lost key would look like
    // a fault in the path list.
    ASSERT_EQ(tool->property("pathName").toString(), name);
    QObject* devices = vell_test::Child(tool, "pathDeviceInput");
    // The device is picked by its display name, so callers pass nameA or nameB and not the sink's
    // name.
    devices->setProperty("currentIndex", devices->property("model").toStringList().indexOf(device));
    vell_test::Click(vell_test::Child(tool, "okButton"));
    ASSERT_TRUE(WaitFor([&] { return !tool->isVisible(); }));
  }
  // Returns the map by value, so a result kept by a test stays as it was while the player changes.
  std::map<std::string, CL::OutputPath> PlayerPaths() { return player->GetOutputPathMap(); }
};

TEST_F(OutputPathsOnTheDemoShow, routingStaysThisMachinesAndNewPathsReachThePlayerTheFileAndTheLog) {
  const auto loadedPaths = PlayerPaths();
  ASSERT_EQ(loadedPaths.size(), 2u);
  QQuickWindow* paths = OpenOutputPaths();
  ASSERT_NE(paths, nullptr);
  // The device file holds the sink's name, while the row shows its description.
  EXPECT_EQ(ShownRows(paths), (std::vector<std::string>{"Balcony -> " + nameA.toStdString(), "Stage Left -> "}));
  EXPECT_EQ(paths->property("currentIndex").toInt(), 0);
  EXPECT_EQ(PlayerPaths(), loadedPaths) << "the routing read at load stays out of the player";
  EXPECT_FALSE(main->EditLogNeedsSave());
  const std::string routing = DeviceFileBytes();

  CreatePath(paths, "Pit", nameB);
  // The same name a second time is accepted, and the new path is listed as "Pit 2".
  CreatePath(paths, "Pit", nameB);
  EXPECT_EQ(ShownRows(paths),
            (std::vector<std::string>{"Balcony -> " + nameA.toStdString(), "Stage Left -> ", "Pit -> " + nameB.toStdString(), "Pit 2 -> " + nameB.toStdString()}));
  const auto changed = PlayerPaths();
  ASSERT_EQ(changed.size(), 4u);
  // The file is rewritten for all paths, not only the new ones: path-a keeps its routing, and
  // path-b, which had no entry before, now has one with an empty device.
  std::map<std::string, CL::OutputPath> expectedFile{{"path-a", CL::OutputPath("path-a", "", sinkA->name())},
                                                     {"path-b", CL::OutputPath("path-b", "", "")}};
  std::string pitId;
  for (const auto& [id, path] : changed) {
    // Skips the two seeded paths, whose ids begin with "path-"; what remains are the new ones,
    // under ids the test cannot know beforehand. They are taken from the player as they are.
    if (id.rfind("path-", 0) == 0) continue;
    EXPECT_EQ(path.GetDeviceId(), sinkB->name()) << path.GetName();
    expectedFile[id] = path;
    if (path.GetName() == "Pit") pitId = id;
  }
  // The expected text comes from the controller's own function, so this checks which paths and
  // devices were written, not the format itself.
  EXPECT_EQ(DeviceFileBytes(), vell::qt::OutputPathsManagerController::OutputPathDevicesText(expectedFile));
  EXPECT_NE(DeviceFileBytes(), routing);
  EXPECT_TRUE(main->EditLogNeedsSave());
  EXPECT_TRUE(main->GetEditModel()->needsUpload);

  // Save writes the paths into the log.
  main->onSaveButton();
  QObject* savedNotice = WaitForDialog("Save Complete");
  ASSERT_NE(savedNotice, nullptr);
  vell_test::Click(vell_test::Child(savedNotice, "okButton"));
  // The notice has to be gone before the test goes on to the Output Paths window again.
  ASSERT_TRUE(WaitFor([&] { return FindWindowWithTitle("Save Complete") == nullptr; }));
  EXPECT_FALSE(main->EditLogNeedsSave());
  QFile saved(QString::fromStdString(player->GetChangelogFilename()));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QJsonArray savedPaths = QJsonDocument::fromJson(saved.readAll()).object()["outputPaths"].toArray();
  // Two seeded paths and the two new ones.
  EXPECT_EQ(savedPaths.size(), 4);
  bool pitSaved = false;
  for (const auto& entry : savedPaths) pitSaved |= entry.toObject()["id"].toString().toStdString() == pitId;
  EXPECT_TRUE(pitSaved);

  // Delete tells the player and leaves the file.
  const std::string fileBefore = DeviceFileBytes();
  // Row 3 is the last one, "Pit 2".
  paths->setProperty("currentIndex", 3);
  vell_test::Click(vell_test::Child(paths, "deletePathButton"));
  EXPECT_EQ(PlayerPaths().size(), 3u);
  EXPECT_EQ(ShownRows(paths).size(), 3u);
  // The deleted path's routing stays in the device file; only the player, the rows and the edit
  // log's state change.
  EXPECT_EQ(DeviceFileBytes(), fileBefore);
  EXPECT_TRUE(main->EditLogNeedsSave());
}

TEST_F(OutputPathsOnTheDemoShow, aDeviceFileThatCannotBeWrittenIsReportedAndTheProgramGoesOn) {
  ASSERT_TRUE(QFile::remove(DeviceFile()));
  // A directory under the file's name cannot be opened for writing as a file, so saving the
  // routing is bound to fail. This is done after launch, when the original file has already been
  // read.
  ASSERT_TRUE(QDir().mkpath(DeviceFile()));
  QQuickWindow* paths = OpenOutputPaths();
  ASSERT_NE(paths, nullptr);
  CreatePath(paths, "Pit", nameB);
  QObject* failed = WaitForDialog("Error Saving Output Paths", 5000);
  ASSERT_NE(failed, nullptr);
  EXPECT_TRUE(QFileInfo(DeviceFile()).isDir());
  // Two loaded paths and the new one: the failed write does not take back the edit.
  EXPECT_EQ(PlayerPaths().size(), 3u) << "the player has the path all the same";
  Emit("play");
  EXPECT_TRUE(WaitFor([&] { return player->GetIsPlaying(); })) << "the program is still up";
}

class OutputPathsOnAReadOnlyLog : public OutputPathsOnTheDemoShow {
 protected:
  bool ReadOnlyLog() const override { return true; }
};

TEST_F(OutputPathsOnAReadOnlyLog, aRefusedChangeIsShownAndLeavesRowsPlayerAndFile) {
  const auto loadedPaths = PlayerPaths();
  ASSERT_EQ(loadedPaths.size(), 2u);
  const std::string routing = DeviceFileBytes();
  QQuickWindow* paths = OpenOutputPaths();
  ASSERT_NE(paths, nullptr);
  // The rows are compared with this state later, so the test does not depend on what the window
  // shows at first, only on its staying the same.
  const auto rows = ShownRows(paths);

  // The tool still closes on OK; the refusal is seen afterwards, in the dialog.
  CreatePath(paths, "Pit", nameB);
  ASSERT_NE(WaitForDialog("Edit Failed", 5000), nullptr);
  EXPECT_EQ(ShownRows(paths), rows);
  EXPECT_EQ(PlayerPaths(), loadedPaths);
  EXPECT_EQ(DeviceFileBytes(), routing);
  EXPECT_FALSE(main->EditLogNeedsSave());

  // Row 1 is "Stage Left", a path that came with the log, so deleting is refused for existing
  // paths just as adding is.
  paths->setProperty("currentIndex", 1);
  vell_test::Click(vell_test::Child(paths, "deletePathButton"));
  EXPECT_EQ(ShownRows(paths), rows);
  EXPECT_EQ(PlayerPaths(), loadedPaths);
}

// The mixer is part of the program but this product neither shows it nor asks
// for its controller; a product with the mixer on gets one per song load, the
// new one made before the old one goes.
struct MixerLog {
  std::vector<std::string> events;
  int made = 0;
};

class RecordedMixer : public vell::qt::QmlController {
 public:
  // The number is taken from the shared count by pre-increment, so the first controller is 1. The
  // parameter has been moved from by the time the body runs, which is why the body uses log_.
  RecordedMixer(QObject* view, QQmlEngine* engine, std::shared_ptr<MixerLog> log)
      : QmlController(view, engine), log_(std::move(log)), number_(++log_->made) {
    log_->events.push_back("made " + std::to_string(number_));
  }
  ~RecordedMixer() override { log_->events.push_back("gone " + std::to_string(number_)); }

 private:
  // Must stay declared before number_, because members are initialised in declaration order and
  // number_ reads the log. Sharing ownership keeps the log alive for the destructor's entry.
  std::shared_ptr<MixerLog> log_;
  int number_;
};

class MixerProduct : public vell::qt::ArborDeckPlayerFactory {
 public:
  MixerProduct(bool mixer, std::shared_ptr<MixerLog> log) : log_(std::move(log)) { mixerEnabled = mixer; }
  std::unique_ptr<vell::qt::QmlController> CreateMixerController(QObject* view, QQmlApplicationEngine* engine,
                                                                  std::shared_ptr<Interface>,
                                                                  std::shared_ptr<vell::AppSettings>) override {
    // Counted before the view is looked at, so a count of 0 means that nobody asked, not that the
    // view was refused.
    ++asked;
    if (!view || !view->inherits("QQuickItem")) return nullptr;
    lastView = view;
    return std::make_unique<RecordedMixer>(view, engine, log_);
  }
  int asked = 0;
  // Becomes null by itself when the view is destroyed, so a test never compares against a dangling
  // pointer.
  QPointer<QObject> lastView;

 private:
  std::shared_ptr<MixerLog> log_;
};

class MixerSwitch : public ShellOnTheDemoShow {
 protected:
  std::unique_ptr<vell::qt::ArborDeckPlayerFactory> MakeFactory() override {
    auto made = std::make_unique<MixerProduct>(mixerOn, log);
    // Ownership goes to the caller with the return value; this bare pointer is for looking at the
    // counts and is usable only as long as the factory lives.
    product = made.get();
    return made;
  }
  // Read when the factory is made, so a fixture has to set it in BeforeLaunch; a later change has
  // no effect on that factory.
  bool mixerOn = false;
  std::shared_ptr<MixerLog> log = std::make_shared<MixerLog>();
  MixerProduct* product = nullptr;
};

TEST_F(MixerSwitch, thisProductHidesTheMixerAndAsksForNoController) {
  // Changing the song forces another load, the moment at which a product with the mixer on would
  // ask for a controller.
  Emit("nextSong");
  ASSERT_TRUE(WaitFor([&] { return Song() == "2"; }, 20000));
  EXPECT_EQ(product->asked, 0);
  EXPECT_FALSE(Window("showMixer").toBool());
  QObject* tab = window->findChild<QObject*>("mixerTab");
  ASSERT_NE(tab, nullptr);
  EXPECT_FALSE(tab->property("visible").toBool());
  EXPECT_EQ(window->findChild<QObject*>("middleTabs")->property("currentIndex").toInt(), 0);
  EXPECT_NE(window->findChild<QObject*>("mixerView"), nullptr) << "the page exists, hidden";
}

class MixerOn : public MixerSwitch {
 protected:
  void BeforeLaunch() override { mixerOn = true; }
};

TEST_F(MixerOn, eachSongLoadMakesANewMixerControllerBeforeTheOldOneGoes) {
  ASSERT_TRUE(WaitFor([&] { return log->made >= 1; }, 10000));
  const int before = log->made;
  Emit("nextSong");
  // Exactly one more: a second controller for the same load would carry the count past this value.
  ASSERT_TRUE(WaitFor([&] { return log->made == before + 1; }, 20000));
  const std::string made = "made " + std::to_string(before + 1), gone = "gone " + std::to_string(before);
  // Gives the event's position, or the number of events if it is missing. The two ASSERT_LT checks
  // rule that out first, so that a missing entry cannot pass for a late one. With before = 1,
  // "made 2" must stand ahead of "gone 1".
  const auto at = [&](const std::string& event) {
    return std::find(log->events.begin(), log->events.end(), event) - log->events.begin();
  };
  ASSERT_LT(at(made), static_cast<long>(log->events.size()));
  ASSERT_LT(at(gone), static_cast<long>(log->events.size()));
  EXPECT_LT(at(made), at(gone));
  EXPECT_TRUE(Window("showMixer").toBool());
  EXPECT_TRUE(window->findChild<QObject*>("mixerTab")->property("visible").toBool());
}

// The page the controller drives is the mixer page the Mixer tab shows, and it
// stays that page while the operator looks at the markers and comes back.
TEST_F(MixerOn, theControllerDrivesThePageTheMixerTabShows) {
  ASSERT_TRUE(WaitFor([&] { return product->lastView != nullptr; }, 10000));
  const QPointer<QObject> page = product->lastView;
  // Held in a QPointer so that the waits below notice if the page is destroyed and rebuilt instead
  // of hidden and shown again.
  const QPointer<QQuickItem> clickVolume = vell_test::Child(page, "clickVolumeInput");
  ASSERT_FALSE(clickVolume.isNull());
  // indexOfProperty gives -1 for an unknown property, so this fails if the controller was handed
  // some wrapper around the page.
  EXPECT_GE(page->metaObject()->indexOfProperty("mixerModel"), 0) << "the controller is given the mixer page itself";
  EXPECT_TRUE(clickVolume->isVisible());
  QQuickItem* markerTab = nullptr;
  // The marker tab is looked up by its type and label rather than by an object name.
  for (auto* item : window->findChildren<QQuickItem*>())
    if (item->inherits("QQuickTabButton") && item->property("text").toString() == "Marker List") markerTab = item;
  vell_test::Click(markerTab);
  EXPECT_TRUE(WaitFor([&] { return !clickVolume.isNull() && !clickVolume->isVisible(); }, 2000));
  vell_test::Click(vell_test::Child(window, "mixerTab"));
  EXPECT_TRUE(WaitFor([&] { return !clickVolume.isNull() && clickVolume->isVisible(); }, 2000));
  // A controller made for another page in the meantime would have changed lastView.
  EXPECT_EQ(product->lastView, page);
}

}  // namespace
