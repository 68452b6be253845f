// The show's edit log against a hostile web service, on every path that fetches or
// shares it: the menu's "Download Latest Log" and "Share Edits", the event-log
// manager and the start-up download. Each case checks the files: the show data and
// every local log stay byte-identical unless the fetch was meant to replace them, a
// local log that differed is kept aside holding its edits, and after a restart the
// player opens the log expected.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QEventLoop>
#include <QTimer>
#include <QTemporaryDir>
#include <QTextDocumentFragment>

#include <atomic>
#include <chrono>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "changelog_manager_controller.h"
#include "cl/editor.h"
#include "cl/events.h"
#include "cl/unshared_logs.h"
#include "kill_at_rename.h"
#include "read_only_folder.h"
#include "responsive_menu_controller.h"
#include "shell_on_demo_show_fixture.h"
#include "show_downloader_controller.h"
#include "show_file_names.h"

using namespace shell_test;
namespace fs = std::filesystem;

namespace {

const char* const kDemoLog = "Arbor Players-Demo Musical-1.0.logdata";
const char* const kShowData = "Arbor Players-Demo Musical.showdata";
// The test reads no file this large: the show folder may hold a sparse 100 GB one.
constexpr std::uintmax_t kLargerThanAnyLog = std::uintmax_t(1) << 30;
QString LogName(const char* version) { return QString("Arbor Players-Demo Musical-%1.logdata").arg(version); }

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(bytes);
}

class EditLogSync : public ShellOnTheDemoShow {
 public:  // the table rows below arrange the service and the show through these
  using ShellOnTheDemoShow::installation;

  QString Local(const QString& name) const { return QDir(installation->ShowFolder()).filePath(name); }

  // The regular files at the top of the show folder with their bytes; other entries
  // (a FIFO among them) are named, never opened. The record of what the start-up download
  // fetched is left out: every start that reads the service's list may note files in it.
  std::map<QString, QByteArray> Snapshot() const {
    std::map<QString, QByteArray> files;
    for (const auto& entry : fs::directory_iterator(installation->ShowFolder().toStdString())) {
      const QString name = QString::fromStdString(entry.path().filename().string());
      if (name == vell::networking::kFetchRecordFileName) continue;
      std::error_code error;
      if (!entry.is_regular_file())
        files[name] = "<not a regular file>";
      else if (const auto size = fs::file_size(entry.path(), error); size > kLargerThanAnyLog)
        files[name] = "<" + QByteArray::number(qulonglong(size)) + " bytes, not read>";
      else
        files[name] = ReadAll(Local(name));
    }
    return files;
  }
  // The kept-aside copies of a log, by their names.
  QStringList KeptAside(const QString& logName) const {
    return QDir(installation->ShowFolder()).entryList({logName + ".kept-*"}, QDir::Files, QDir::Name);
  }

  // The demo's log as another version, with a marker whose text tells it apart; in
  // another revision of the file format when `format` is given.
  QByteArray LogAs(int major, int minor, const QString& marker, const QJsonArray& format = {}) const {
    QJsonObject root = QJsonDocument::fromJson(ReadAll(Local(kDemoLog))).object();
    root["logVersion"] = QJsonArray{major, minor};
    if (!format.isEmpty()) root["formatVersion"] = format;
    QJsonArray songs = root["songs"].toArray();
    QJsonObject song = songs[0].toObject();
    QJsonArray events = song["events"].toArray();
    events.append(QJsonObject{{"code", "E"}, {"id", "sync-" + marker}, {"start", 0}, {"text", marker}});
    song["events"] = events;
    songs[0] = song;
    root["songs"] = songs;
    return QJsonDocument(root).toJson();
  }
  // The logs the service keeps from now on, and the names it gives them.
  void Serve(const std::map<QString, QByteArray>& logs, const QJsonObject& names = {}) {
    for (const auto& [name, bytes] : logs) WriteAll(QDir(serverLogs.path()).filePath(name), bytes);
    installation->ConfigureSession({{"log_folder", serverLogs.path()}, {"log_names", names}});
  }
  // The service's show files: a copy of the local folder, changed by `change`.
  void ServeShowFolderCopy(const std::function<void(const QString& served)>& change) {
    QProcess copy;
    copy.start("cp", {"-a", installation->ShowFolder() + "/.", servedShow.path()});
    ASSERT_TRUE(copy.waitForFinished(60000) && copy.exitCode() == 0);
    change(servedShow.path());
    installation->ConfigureSession({{"show_folder", servedShow.path()}});
  }

  // A menu entry, chosen as the operator chooses it.
  void Choose(const QString& text) {
    QObject* entry = nullptr;
    for (QObject* candidate : window->findChildren<QObject*>())
      if (QByteArray(candidate->metaObject()->className()).contains("Action") &&
          candidate->property("text").toString() == text)
        entry = candidate;
    ASSERT_NE(entry, nullptr) << text.toStdString();
    ASSERT_TRUE(entry->property("enabled").toBool()) << text.toStdString();
    QMetaObject::invokeMethod(entry, "trigger");
  }

  // An edit the director made and has not saved, with a marker text to find it by.
  void MakeUnsavedEdit(const QString& text) {
    CL::Editor* editor = main->GetEditModel()->show->PauseAndGetEditor();
    editor->SelectSongLogForEditing("1");
    editor->AddEvent(CL::Marker(960, text.toStdString(), "edit-" + text.toStdString()));
    player->LoadNewChangeLog();
    // As the edit controller marks an edit: to be saved and to be shared.
    main->GetEditModel()->SetNeedsSave(true);
    main->GetEditModel()->SetNeedsUpload(true);
    ASSERT_TRUE(WaitFor([&] { return main->GetMenu()->GetQmlObject()->property("canShare").toBool(); }));
  }
  // A share whose upload the service refuses: the edits stay only in the local 2.0.
  void ShareThatFails() {
    installation->SetFault("api/sendchangelogbyversion", {{"status", 500}, {"body", "busy"}});
    Choose("Share Edits");
    ASSERT_NE(WaitForDialog("Save and Share Failed"), nullptr);
    installation->ClearFault("api/sendchangelogbyversion");
    ASSERT_TRUE(ReadAll(Local(LogName("2.0"))).contains("UNSHARED"));
  }

  // Share is on in the editor bar and in the menu.
  bool ShareOffered() const {
    return main->GetMenu()->GetQmlObject()->property("canShare").toBool() &&
           Child(window, "edit_share")->property("enabled").toBool();
  }

  QQuickWindow* OpenManager() {
    Choose("View Past Logs...");
    if (!WaitFor([&] { return main->GetChangelogManager() != nullptr; })) return nullptr;
    auto* managerWindow = qobject_cast<QQuickWindow*>(main->GetChangelogManager()->GetQmlObject());
    if (!managerWindow || !QTest::qWaitForWindowExposed(managerWindow)) return nullptr;
    return managerWindow;
  }
  void LoadServerVersion(QQuickWindow* managerWindow, const QString& version) {
    auto* list = qobject_cast<QQuickItem*>(Child(managerWindow, "serverLogList"));
    std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* item) -> QQuickItem* {
      if (item->objectName() == "logRow_" + version) return item;
      for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = find(child)) return found;
      return nullptr;
    };
    QQuickItem* row = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (row = find(list)) != nullptr; })) << version.toStdString();
    Click(managerWindow, row);
    Click(managerWindow, Child(managerWindow, "loadSelectedButton"));
  }
  std::vector<std::string> ServerVersions() const {
    std::vector<std::string> versions;
    auto* list = main->GetChangelogManager()->ServerList();
    for (int row = 0; row < list->rowCount(); ++row) versions.push_back(list->VersionText(row).toStdString());
    return versions;
  }

  // Ends the program and starts it again on the same installation, as the operator
  // would; a download window that opens is waited for, its error acknowledged.
  void Restart() {
    launcher.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    launcher = std::make_unique<vell::qt::Launcher>(engine.get(), MakeFactory(), nullptr);
    if (launcher->GetDownloader()) {
      ASSERT_TRUE(WaitFor([&] {
        if (QObject* error = FindWindowWithTitle("Error")) {
          downloadError = error->property("text").toString();
          QMetaObject::invokeMethod(Child(error, "okButton"), "clicked");
        }
        return launcher->GetMainController() != nullptr;
      }, 60000));
    }
    main = launcher->GetMainController();
    ASSERT_NE(main, nullptr);
    window = qobject_cast<QQuickWindow*>(main->GetQmlObject());
    player = main->GetEditModel()->show->GetPlayer();
  }
  QString LoadedLog() const { return QFileInfo(QString::fromStdString(player->GetChangelogFilename())).fileName(); }
  // The text of a dialog with that title, once it shows; "" when none came.
  // As the operator reads it: a rich text's markup and escapes resolved.
  QString DialogText(const QString& title, int timeoutMs = 20000) {
    QObject* dialog = WaitForDialog(title, timeoutMs);
    return dialog ? QTextDocumentFragment::fromHtml(dialog->property("text").toString()).toPlainText() : QString();
  }

  QTemporaryDir serverLogs;
  QTemporaryDir servedShow;
  QTemporaryDir outside;  // beside the show folder, for what a link in it points to
  QString downloadError;
};


// ---- the table of hostile services ---------------------------------------------

enum class Path { LatestLog, ServerRow, StartUp, Share };

struct Hostile {
  const char* name;
  std::function<void(EditLogSync&)> arrange;  // the service (and the show) before the action
  Path path;
  const char* title;                          // the action's one message
  std::vector<const char*> says;              // parts of its text
  // Files expected to differ from before the action (the rest stay byte-identical),
  // and for each the marker its bytes must hold ("" : gone).
  std::map<QString, QString> changed;
  // The local logs kept aside, each with the marker its kept copy must hold.
  std::vector<std::pair<QString, const char*>> keptAside;
  const char* openedAfterRestart;             // the log the player opens at the next start
};
void PrintTo(const Hostile& c, std::ostream* out) { *out << c.name; }

class HostileService : public EditLogSync, public ::testing::WithParamInterface<Hostile> {};

TEST_P(HostileService, neverCostsALocalEditAndTheNextStartOpensTheLogExpected) {
  const Hostile& c = GetParam();
  if (!installation->HasWebService()) GTEST_SKIP() << "the fake web service is not running (use tools/test)";
  c.arrange(*this);
  if (HasFatalFailure()) return;
  const std::map<QString, QByteArray> before = Snapshot();

  QString text;
  switch (c.path) {
    case Path::LatestLog:
      Choose("Download Latest Log");
      text = DialogText(c.title);
      break;
    case Path::ServerRow: {
      QQuickWindow* managerWindow = OpenManager();
      ASSERT_NE(managerWindow, nullptr);
      if (QString(c.title) == "Server Logs Left Out") {
        text = DialogText(c.title);
        EXPECT_EQ(ServerVersions(), std::vector<std::string>{"1.0"}) << "256.0 is left out, not read as 0.0";
        break;
      }
      LoadServerVersion(managerWindow, "2.0");
      text = DialogText(c.title);
      if (QString(c.title) != "Download successful") {
        EXPECT_TRUE(main->GetChangelogManager() && managerWindow->isVisible()) << "the window stays open";
      }
      break;
    }
    case Path::StartUp:
      Restart();
      if (HasFatalFailure()) return;
      text = QString(c.title) == "Error" ? downloadError : DialogText(c.title);
      break;
    case Path::Share:
      Choose("Share Edits");
      text = DialogText(c.title);
      break;
  }
  ASSERT_FALSE(text.isEmpty()) << "no \"" << c.title << "\" message";
  for (const char* part : c.says) EXPECT_TRUE(text.contains(part)) << part << "\nin: " << text.toStdString();
  if (QString(c.title) != "Download successful") {
    EXPECT_EQ(FindWindowWithTitle("Download successful"), nullptr) << "no success beside the failure";
  }
  EXPECT_EQ(FindWindowWithTitle("Edits Saved"), nullptr) << "one message per action";

  // The files.
  std::map<QString, QByteArray> after = Snapshot();
  std::map<QString, QByteArray> expected = before;
  for (const auto& [name, marker] : c.changed) {
    if (marker.isEmpty()) {
      EXPECT_EQ(after.count(name), 0u) << name.toStdString();
      expected.erase(name);
    } else {
      ASSERT_TRUE(after.count(name)) << name.toStdString();
      EXPECT_TRUE(after[name].contains(marker.toUtf8())) << name.toStdString() << " holds " << marker.toStdString();
      expected[name] = after[name];
    }
  }
  for (const auto& [logName, marker] : c.keptAside) {
    const QStringList kept = KeptAside(logName);
    ASSERT_EQ(kept.size(), 1) << "kept aside: " << logName.toStdString();
    EXPECT_TRUE(after[kept[0]].contains(marker)) << "the kept-aside copy holds the unshared edit";
    EXPECT_TRUE(text.contains(kept[0])) << "the message names " << kept[0].toStdString();
    expected[kept[0]] = after[kept[0]];
  }
  for (const auto& [name, bytes] : expected) {
    ASSERT_TRUE(after.count(name)) << name.toStdString() << " is gone";
    EXPECT_EQ(after[name], bytes) << name.toStdString() << " changed";
  }
  EXPECT_EQ(after.size(), expected.size()) << "no other file appeared";

  Restart();
  if (HasFatalFailure()) return;
  EXPECT_EQ(LoadedLog(), c.openedAfterRestart);
}

// The operator's own 2.0, never shared: what no fetch may cost.
void LocalUnsharedTwo(EditLogSync& t) { WriteAll(t.Local(LogName("2.0")), t.LogAs(2, 0, "UNSHARED")); }
// A 2.0 in the next major revision of the file format: only a newer program opens it.
QByteArray LogOfANewerProgram(EditLogSync& t) { return t.LogAs(2, 0, "NEWER PROGRAM", {2, 0}); }
// A file of 100 GB that takes no room on disk: a log larger than the memory.
void Sparse100GB(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(qint64(100) << 30)) << path.toStdString();
}

void ServeLog20(EditLogSync& t, const QJsonObject& names = {}) {
  t.Serve({{LogName("2.0"), t.LogAs(2, 0, "SERVICE")}}, names);
}
// The operator's unshared 2.0 (a share whose upload failed), then another station's
// share of its own 2.0.
void UnsharedTwoAndAnotherStationsTwo(EditLogSync& t) {
  t.MakeUnsavedEdit("UNSHARED");
  t.ShareThatFails();
  t.Serve({{LogName("2.0"), t.LogAs(2, 0, "OTHER STATION")}});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileService,
    ::testing::Values(
        // A name the program owns, or one that does not carry the version.
        Hostile{"latestNamedAsTheShowData", [](EditLogSync& t) { ServeLog20(t, {{"2.0", kShowData}}); },
                Path::LatestLog, "Download Error", {"Log failed to download.", "program keeps for the show data"},
                {}, {}, kDemoLog},
        Hostile{"latestNamedAsALocalLog", [](EditLogSync& t) { ServeLog20(t, {{"2.0", kDemoLog}}); },
                Path::LatestLog, "Download Error", {"carries version 1.0, but the service gave it as version 2.0"},
                {}, {}, kDemoLog},
        Hostile{"latestNamedAsTheDeviceFile",
                [](EditLogSync& t) { ServeLog20(t, {{"2.0", "outputpathdevices.json"}}); }, Path::LatestLog,
                "Download Error", {"output-path device file"}, {}, {}, kDemoLog},
        Hostile{"latestNamedNotALog", [](EditLogSync& t) { ServeLog20(t, {{"2.0", "notalog"}}); }, Path::LatestLog,
                "Download Error", {"\"notalog\""}, {}, {}, kDemoLog},
        Hostile{"startUpLogItemNamedAsTheDeviceFile",
                [](EditLogSync& t) {
                  t.ServeShowFolderCopy([](const QString& served) {
                    QFile::rename(QDir(served).filePath(kDemoLog), QDir(served).filePath("x.logdata"));
                  });
                  t.installation->ConfigureSession(
                      {{"file_patches",
                        QJsonObject{{"x.logdata", QJsonObject{{"recommended_filename", "outputpathdevices.json"},
                                                              {"file_type", "LOG"}}}}}});
                },
                Path::StartUp, "Welcome to Arbor|Deck", {}, {}, {}, kDemoLog},
        // A body that is not an edit log.
        Hostile{"latestIsThreeMillionNestedArrays",
                [](EditLogSync& t) {
                  ServeLog20(t);
                  t.installation->SetFault("logs/*", {{"mode", "deep_json"}, {"depth", 3000000}});
                },
                Path::LatestLog, "Download Error", {"not an edit log"}, {}, {}, kDemoLog},
        Hostile{"serverRowTruncated",
                [](EditLogSync& t) {
                  ServeLog20(t);
                  t.installation->SetFault("logs/*", {{"mode", "truncate"}, {"fraction", 0.5}});
                },
                Path::ServerRow, "Loading Log Failed", {"2.0", "not an edit log"}, {}, {}, kDemoLog},
        Hostile{"startUpListNamesATruncatedLog",
                [](EditLogSync& t) {
                  t.ServeShowFolderCopy([&t](const QString& served) {
                    const QByteArray whole = t.LogAs(2, 0, "SERVICE");
                    WriteAll(QDir(served).filePath(LogName("2.0")), whole.left(whole.size() / 2));
                  });
                },
                Path::StartUp, "Error", {"Arbor Players-Demo Musical-2.0.logdata", "not an edit log"}, {}, {},
                kDemoLog},
        // The operator's unshared version and the service's own of the same number. The
        // failed share saved the edits as 2.0: the fetch has no unsaved edits to save as 2.1.
        Hostile{"latestOverAnUnsharedLocalVersion", UnsharedTwoAndAnotherStationsTwo, Path::LatestLog,
                "Download successful", {"Log version 2.0 has been downloaded.", "kept aside"},
                {{LogName("2.0"), "OTHER STATION"}},
                {{LogName("2.0"), "UNSHARED"}}, "Arbor Players-Demo Musical-2.0.logdata"},
        Hostile{"serverRowOverAnUnsharedLocalVersion", UnsharedTwoAndAnotherStationsTwo, Path::ServerRow,
                "Download successful", {"Log version 2.0 has been downloaded.", "kept aside"},
                {{LogName("2.0"), "OTHER STATION"}},
                {{LogName("2.0"), "UNSHARED"}}, "Arbor Players-Demo Musical-2.0.logdata"},
        Hostile{"startUpOverAnUnsharedLocalVersion",
                [](EditLogSync& t) {
                  UnsharedTwoAndAnotherStationsTwo(t);
                  t.ServeShowFolderCopy([&t](const QString& served) {
                    WriteAll(QDir(served).filePath(LogName("2.0")), t.LogAs(2, 0, "OTHER STATION"));
                  });
                },
                // The service's 2.0 is another station's: this station's, kept aside, is still
                // not shared, and its edits are taken back into use as 2.1.
                Path::StartUp, "Edits Not Shared", {"another station", "kept aside", "2.1.logdata"},
                {{LogName("2.0"), "OTHER STATION"}, {LogName("2.1"), "UNSHARED"}},
                {{LogName("2.0"), "UNSHARED"}}, "Arbor Players-Demo Musical-2.1.logdata"},
        // Unsaved edits and a fetch: saved first, under the log they were made on.
        Hostile{"latestWithUnsavedEdits",
                [](EditLogSync& t) {
                  ServeLog20(t);
                  t.MakeUnsavedEdit("UNSAVED");
                },
                Path::LatestLog, "Download successful", {"saved as local version 1.1", "Log version 2.0"},
                {{LogName("1.1"), "UNSAVED"}, {LogName("2.0"), "SERVICE"}}, {},
                "Arbor Players-Demo Musical-2.0.logdata"},
        Hostile{"serverRowWithUnsavedEdits",
                [](EditLogSync& t) {
                  ServeLog20(t);
                  t.MakeUnsavedEdit("UNSAVED");
                },
                Path::ServerRow, "Download successful", {"saved as local version 1.1", "Log version 2.0"},
                {{LogName("1.1"), "UNSAVED"}, {LogName("2.0"), "SERVICE"}}, {},
                "Arbor Players-Demo Musical-2.0.logdata"},
        // Versions past 8 bits are refused, not wrapped.
        Hostile{"serverListWithVersion256",
                [](EditLogSync& t) {
                  t.Serve({{"S-1.0.logdata", t.LogAs(1, 0, "ONE")}, {"S-256.0.logdata", t.LogAs(256, 0, "BIG")}});
                },
                Path::ServerRow, "Server Logs Left Out", {"256.0"}, {}, {}, kDemoLog},
        Hostile{"latestIsVersion256",
                [](EditLogSync& t) { t.Serve({{"S-256.0.logdata", t.LogAs(256, 0, "BIG")}}); }, Path::LatestLog,
                "Download Error", {"256.0"}, {}, {}, kDemoLog},
        Hostile{"shareOverVersion256",
                [](EditLogSync& t) {
                  t.Serve({{"S-256.0.logdata", t.LogAs(256, 0, "BIG")}});
                  t.MakeUnsavedEdit("UNSHARED");
                },
                Path::Share, "Save Failed", {"256.0"}, {}, {}, kDemoLog},
        // The start-up list's versions past 8 bits are left out as well, before anything
        // is stored or moved: read as 16 bits, 65538 was 2, and the operator's 2.0 was
        // kept aside for it.
        Hostile{"startUpListNamesVersion256",
                [](EditLogSync& t) {
                  t.ServeShowFolderCopy([&t](const QString& served) {
                    WriteAll(QDir(served).filePath(LogName("256.0")), t.LogAs(256, 0, "BIG"));
                  });
                },
                Path::StartUp, "Welcome to Arbor|Deck", {}, {}, {}, kDemoLog},
        Hostile{"startUpListNamesVersion65538BesideAnUnsharedTwo",
                [](EditLogSync& t) {
                  LocalUnsharedTwo(t);
                  t.ServeShowFolderCopy([&t](const QString& served) {
                    WriteAll(QDir(served).filePath(LogName("65538.0")), t.LogAs(2, 0, "WRAPPED"));
                  });
                },
                Path::StartUp, "Welcome to Arbor|Deck", {}, {}, {}, "Arbor Players-Demo Musical-2.0.logdata"},
        // A log only a newer program can open is refused before a local log moves; every
        // later start would end in "Loading Edits Failed" on it.
        Hostile{"latestNeedsANewerProgram",
                [](EditLogSync& t) {
                  LocalUnsharedTwo(t);
                  t.Serve({{LogName("2.0"), LogOfANewerProgram(t)}});
                },
                Path::LatestLog, "Download Error", {"the service's log needs a newer version of this program"}, {},
                {}, "Arbor Players-Demo Musical-2.0.logdata"},
        Hostile{"serverRowNeedsANewerProgram",
                [](EditLogSync& t) {
                  LocalUnsharedTwo(t);
                  t.Serve({{LogName("2.0"), LogOfANewerProgram(t)}});
                },
                Path::ServerRow, "Loading Log Failed", {"the service's log needs a newer version of this program"},
                {}, {}, "Arbor Players-Demo Musical-2.0.logdata"},
        Hostile{"startUpLogNeedsANewerProgram",
                [](EditLogSync& t) {
                  LocalUnsharedTwo(t);
                  t.ServeShowFolderCopy([&t](const QString& served) {
                    WriteAll(QDir(served).filePath(LogName("2.0")), LogOfANewerProgram(t));
                  });
                },
                Path::StartUp, "Error",
                {"Arbor Players-Demo Musical-2.0.logdata", "the service's log needs a newer version of this program"},
                {}, {}, "Arbor Players-Demo Musical-2.0.logdata"},
        // A log larger than 256 MB (a sparse 100 GB file, or a link to one) is never read:
        // passed over at the start, kept aside unread by a fetch of its version.
        Hostile{"startUpBesideASparse100GBNewestLog", [](EditLogSync& t) { Sparse100GB(t.Local(LogName("3.0"))); },
                Path::StartUp, "Edit Log Skipped", {"Arbor Players-Demo Musical-3.0.logdata", "larger than 256 MB"},
                {}, {}, kDemoLog},
        Hostile{"startUpBesideALinkToASparse100GBLog",
                [](EditLogSync& t) {
                  const QString huge = QDir(t.outside.path()).filePath("huge.logdata");
                  Sparse100GB(huge);
                  ASSERT_TRUE(QFile::link(huge, t.Local(LogName("3.0"))));
                },
                Path::StartUp, "Edit Log Skipped", {"Arbor Players-Demo Musical-3.0.logdata", "larger than 256 MB"},
                {}, {}, kDemoLog},
        Hostile{"serverRowOverASparse100GBLocalTwo",
                [](EditLogSync& t) {
                  ServeLog20(t);
                  Sparse100GB(t.Local(LogName("2.0")));
                },
                Path::ServerRow, "Download successful", {"Log version 2.0 has been downloaded.", "kept aside"},
                {{LogName("2.0"), "SERVICE"}}, {{LogName("2.0"), ""}}, "Arbor Players-Demo Musical-2.0.logdata"},
        // The fetched log is stored and loaded; the pruning after it fails on an older copy
        // of another version, whose kept-aside name would be too long: a note, not a failure.
        Hostile{"serverRowWhosePruningFailsAfterTheLoad",
                [](EditLogSync& t) {
                  ServeLog20(t);
                  const QString older = t.Local(QString(230, 'x') + "-1.5.logdata");
                  WriteAll(older, t.LogAs(1, 5, "OLDER COPY"));
                  fs::last_write_time(older.toStdString(), fs::file_time_type::clock::now() - std::chrono::hours(1));
                  WriteAll(t.Local("Other-1.5.logdata"), t.LogAs(1, 5, "NEWER COPY"));
                },
                Path::ServerRow, "Download successful",
                {"Log version 2.0 has been downloaded.",
                 "Log version 2.0 was loaded; an older copy could not be removed", "File name too long"},
                {{LogName("2.0"), "SERVICE"}}, {}, "Arbor Players-Demo Musical-2.0.logdata"},
        // A FIFO of a log's name is never opened (the manager's list would hang on it),
        // replaced or deleted; the next start passes over it.
        Hostile{"aFifoNamedAsTheNewestLog",
                [](EditLogSync& t) {
                  ServeLog20(t);
                  ASSERT_EQ(::mkfifo(t.Local(LogName("3.0")).toLocal8Bit().constData(), 0644), 0);
                },
                Path::ServerRow, "Download successful", {"Log version 2.0 has been downloaded."},
                {{LogName("2.0"), "SERVICE"}}, {}, "Arbor Players-Demo Musical-2.0.logdata"}),
    [](const ::testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

// ---- Share after a failed share -------------------------------------------------

TEST_F(EditLogSync, aShareAfterAFailedShareSharesTheNextMajorVersionAndKeepsTheFirst) {
  if (!installation->HasWebService()) GTEST_SKIP() << "the fake web service is not running (use tools/test)";
  MakeUnsavedEdit("UNSHARED");
  ShareThatFails();
  const QByteArray unshared = ReadAll(Local(LogName("2.0")));
  Choose("Share Edits");
  const QString text = DialogText("Share Complete", 10000);
  EXPECT_FALSE(text.isEmpty()) << DialogText("Save and Share Failed", 100).toStdString()
                               << DialogText("Save Failed", 100).toStdString();
  EXPECT_EQ(ReadAll(Local(LogName("2.0"))), unshared) << "the first attempt's file is not rewritten";
  EXPECT_TRUE(ReadAll(Local(LogName("3.0"))).contains("UNSHARED"));
  std::vector<std::string> shared;
  for (const QJsonValue& log : installation->SessionState("logs")["raw"].toString().isEmpty()
                                   ? QJsonArray()
                                   : QJsonDocument::fromJson(installation->SessionState("logs")["raw"].toString().toUtf8()).array())
    shared.push_back(QString("%1.%2").arg(log["major"].toInt()).arg(log["minor"].toInt()).toStdString());
  EXPECT_EQ(shared, (std::vector<std::string>{"1.0", "3.0"})) << "the service skips 2.0";
  Restart();
  EXPECT_EQ(LoadedLog(), LogName("3.0"));
}

// ---- a share whose upload failed, across a restart ----------------------------------

// Share saves the next major version before it uploads it. A version whose upload failed
// stays to be shared at the next start: with the service's list of logs (it does not hold
// the version), or without the service (the show folder's record names it; one that cannot
// be read counts it as not shared, and never holds up the start), and when another
// station shared its own edits under the same number meanwhile (the start says so), also
// when the service lists that 2.0 among the show's files, so that the start-up download
// puts it in place of this station's 2.0 and keeps this station's aside: the edits are
// judged by this station's own copy, and taken back into use as 2.1. The Share button and
// File > Share Edits are on, and the next Share uploads the edits.
struct RestartAfterAFailedShare {
  const char* name;
  std::function<void(EditLogSync&)> beforeRestart;
  bool anotherStationsTwo = false;  // the service holds another station's 2.0
  const char* inUseAfterRestart = "2.0";  // the version that holds this station's edits then
};
void PrintTo(const RestartAfterAFailedShare& c, std::ostream* out) { *out << c.name; }

class FailedShareThenRestart : public EditLogSync, public ::testing::WithParamInterface<RestartAfterAFailedShare> {
 public:
  static void Offline(EditLogSync& t) {
    t.installation->SetFault("api/getallshowfiles", {{"status", 503}, {"body", "down for maintenance"}});
  }
  QString Record() const { return Local(".unshared-logs.json"); }
  // The start's messages are closed before the operator reaches the main window.
  void RestartAndReadTheMessages() {
    Restart();
    if (HasFatalFailure()) return;
    startMessages.clear();
    CloseStartMessages();
  }
  // The service's logs by version, with their bytes.
  std::map<QString, QByteArray> ServiceLogs() const {
    std::map<QString, QByteArray> logs;
    const QJsonArray list = QJsonDocument::fromJson(installation->SessionState("logs")["raw"].toString().toUtf8()).array();
    for (const QJsonValue& log : list)
      logs[QString("%1.%2").arg(log["major"].toInt()).arg(log["minor"].toInt())] =
          QByteArray::fromBase64(log["data_b64"].toString().toLatin1());
    return logs;
  }
};

TEST_P(FailedShareThenRestart, theVersionStaysToBeSharedAndTheNextShareUploadsIt) {
  if (!installation->HasWebService()) GTEST_SKIP() << "the fake web service is not running (use tools/test)";
  MakeUnsavedEdit("UNSHARED");
  ShareThatFails();
  if (HasFatalFailure()) return;
  EXPECT_TRUE(ShareOffered()) << "after the failure";
  ASSERT_EQ(ServiceLogs().count("2.0"), 0u);

  GetParam().beforeRestart(*this);
  if (HasFatalFailure()) return;
  const bool recordIsAFifo = QFileInfo(Record()).exists() && !QFileInfo(Record()).isFile();
  Restart();
  if (HasFatalFailure()) return;
  const bool overtaken = GetParam().anotherStationsTwo;
  const QString notice = overtaken ? DialogText("Edits Not Shared") : QString();
  startMessages.clear();
  CloseStartMessages();
  if (HasFatalFailure()) return;
  EXPECT_EQ(startMessages.contains("Edits Not Shared"), overtaken) << startMessages.join(", ").toStdString();
  if (overtaken) {
    EXPECT_TRUE(notice.contains("another station") && notice.contains("version 2.0") &&
                notice.contains("only on this computer"))
        << notice.toStdString();
  }
  const QString inUse = LogName(GetParam().inUseAfterRestart);
  EXPECT_EQ(LoadedLog(), inUse);
  EXPECT_TRUE(ReadAll(Local(inUse)).contains("UNSHARED"));
  if (inUse != LogName("2.0")) {
    // The download kept this station's 2.0 aside; the notice names it and the version in use.
    const QStringList kept = KeptAside(LogName("2.0"));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(ReadAll(Local(kept.front())).contains("UNSHARED"));
    EXPECT_TRUE(notice.contains(kept.front()) && notice.contains(inUse)) << notice.toStdString();
  }
  EXPECT_TRUE(ShareOffered()) << "after the restart";

  installation->ClearFault("api/getallshowfiles");
  Click(window, Child(window, "edit_share"));
  const QString text = DialogText("Share Complete");
  EXPECT_FALSE(text.isEmpty()) << DialogText("Save and Share Failed", 100).toStdString();
  const std::map<QString, QByteArray> shared = ServiceLogs();
  ASSERT_EQ(shared.count("3.0"), 1u) << "the share takes the next number";
  EXPECT_TRUE(shared.at("3.0").contains("UNSHARED"));
  if (overtaken) {
    EXPECT_TRUE(shared.count("2.0") && shared.at("2.0").contains("OTHER STATION")) << "the other station's share stays";
  }
  EXPECT_FALSE(ShareOffered()) << "after the share";

  RestartAndReadTheMessages();
  if (HasFatalFailure()) return;
  EXPECT_FALSE(startMessages.contains("Edits Not Shared")) << "the edits are shared now";
  EXPECT_EQ(LoadedLog(), LogName("3.0"));
  EXPECT_FALSE(ShareOffered()) << "the service holds 3.0";
  if (recordIsAFifo) EXPECT_FALSE(QFileInfo(Record()).isFile()) << "the FIFO is never replaced";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedShareThenRestart,
    ::testing::Values(
        RestartAfterAFailedShare{"withTheServicesListOfLogs",
                                 [](EditLogSync& t) {
                                   // The list alone tells: the show folder's own record is gone.
                                   QFile::remove(t.Local(".unshared-logs.json"));
                                 }},
        RestartAfterAFailedShare{"anotherStationSharedTheSameNumber",
                                 [](EditLogSync& t) { t.Serve({{LogName("2.0"), t.LogAs(2, 0, "OTHER STATION")}}); },
                                 true},
        RestartAfterAFailedShare{"anotherStationSharedTheSameNumberListedAmongTheShowsFiles",
                                 [](EditLogSync& t) {
                                   const QByteArray other = t.LogAs(2, 0, "OTHER STATION");
                                   t.Serve({{LogName("2.0"), other}});
                                   // As a service lists its logs to the start-up download.
                                   t.ServeShowFolderCopy([&](const QString& served) {
                                     WriteAll(QDir(served).filePath(LogName("2.0")), other);
                                   });
                                 },
                                 true, "2.1"},
        RestartAfterAFailedShare{"withoutTheService", FailedShareThenRestart::Offline},
        RestartAfterAFailedShare{"withoutTheServiceTheRecordAFifo",
                                 [](EditLogSync& t) {
                                   FailedShareThenRestart::Offline(t);
                                   const QString record = t.Local(".unshared-logs.json");
                                   ASSERT_TRUE(QFile::remove(record));
                                   ASSERT_EQ(::mkfifo(record.toLocal8Bit().constData(), 0644), 0);
                                 }},
        RestartAfterAFailedShare{"withoutTheServiceTheRecordGarbage",
                                 [](EditLogSync& t) {
                                   FailedShareThenRestart::Offline(t);
                                   WriteAll(t.Local(".unshared-logs.json"), "{\"format\": \"vell-unshared-logs\", [");
                                 }}),
    [](const ::testing::TestParamInfo<RestartAfterAFailedShare>& info) { return std::string(info.param.name); });

// ---- the start's check of a failed share, against a service that holds its calls ------

// A start after a failed share asks the service for its copy of the version and compares
// it with this station's. That check runs in the start-up window, with its phase, beside the
// window's thread: a service that holds the call leaves the window up saying what the start
// waits for, and Cancel (or a close of the window, which is the same) ends the check at once.
// The main window follows; nothing was found shared, so the version stays to be shared.
struct HeldCall {
  const char* name;
  const char* path;   // the call the service holds
  const char* phase;  // what the window says meanwhile
  bool byClose;       // else Cancel
};
void PrintTo(const HeldCall& c, std::ostream* out) { *out << c.name; }

class HeldShareCheck : public EditLogSync, public ::testing::WithParamInterface<HeldCall> {};

TEST_P(HeldShareCheck, saysItsPhaseInTheStartWindowAndEndsAtOnceOnCancel) {
  if (!installation->HasWebService()) GTEST_SKIP() << "the fake web service is not running (use tools/test)";
  const HeldCall& c = GetParam();
  MakeUnsavedEdit("UNSHARED");
  ShareThatFails();
  if (HasFatalFailure()) return;
  Serve({{LogName("2.0"), LogAs(2, 0, "OTHER STATION")}});
  installation->SetFault(c.path, {{"mode", "hang"}, {"seconds", 60}});

  launcher.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QElapsedTimer started;
  started.start();
  launcher = std::make_unique<vell::qt::Launcher>(engine.get(), MakeFactory(), nullptr);
  const qint64 startReturnedAfter = started.elapsed();
  ASSERT_NE(launcher->GetDownloader(), nullptr)
      << "no start-up window; the start returned after " << startReturnedAfter << " ms";
  auto* shown = qobject_cast<QQuickWindow*>(launcher->GetDownloader()->GetQmlObject());
  ASSERT_NE(shown, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
  ASSERT_TRUE(WaitFor([&] { return shown->property("downloadStatus").toString().startsWith(c.phase); }, 20000))
      << shown->property("downloadStatus").toString().toStdString();
  QTest::qWait(500);
  ASSERT_EQ(launcher->GetMainController(), nullptr) << "the service holds the call";

  std::atomic<qint64> endedAfter{-1};
  QElapsedTimer took;
  QObject::connect(launcher->GetDownloader(), &vell::qt::ShowDownloaderController::DownloadFinishedSignal,
                   [&](const CurrentShow&) { endedAfter = took.elapsed(); });
  took.start();
  if (c.byClose)
    shown->close();
  else
    Click(shown, Child(shown, "cancelButton"));
  EXPECT_FALSE(shown->isVisible()) << "the window hides at once";
  ASSERT_TRUE(WaitFor([&] { return launcher->GetMainController() != nullptr; }, 20000));
  const qint64 mainWindowAfter = took.elapsed();
  installation->ClearFault(c.path);
  EXPECT_GE(endedAfter.load(), 0);
  EXPECT_LT(endedAfter.load(), 1000) << "the check ends at once";
  // The rest is the main window's own start, which takes seconds more on a loaded machine.
  EXPECT_LT(mainWindowAfter, 10000) << "the main window follows";
  std::cerr << "[ measured ] the check ended " << endedAfter.load() << " ms after the "
            << (c.byClose ? "close" : "Cancel") << ", the main window " << mainWindowAfter << " ms after it"
            << std::endl;

  main = launcher->GetMainController();
  window = qobject_cast<QQuickWindow*>(main->GetQmlObject());
  player = main->GetEditModel()->show->GetPlayer();
  startMessages.clear();
  CloseStartMessages();
  if (HasFatalFailure()) return;
  EXPECT_EQ(LoadedLog(), LogName("2.0"));
  EXPECT_TRUE(ReadAll(Local(LogName("2.0"))).contains("UNSHARED"));
  EXPECT_TRUE(ShareOffered()) << "nothing was found shared";
  EXPECT_EQ(CL::ReadUnsharedLogs(installation->ShowFolder().toStdString()).majorVersions, std::set<int>{2});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeldShareCheck,
    ::testing::Values(HeldCall{"theLinkHeldThenCancel", "api/getchangeloglinkbyversion",
                               "Asking the web service for its edit log version 2.0", false},
                      HeldCall{"theCopyHeldThenTheWindowClosed", "logs/2.0",
                               "Fetching the web service's edit log version 2.0", true}),
    [](const ::testing::TestParamInfo<HeldCall>& info) { return std::string(info.param.name); });

// ---- a share whose upload failed, before any restart ---------------------------------

// The share saved the edits as 2.0 before its upload failed: they are saved (the version
// label reads 2.0, Save is off, closing asks nothing and writes no 2.1) and not shared
// (Share stays on). Each cause of the failure, as the service gives it.
struct UploadFailure {
  const char* name;
  QJsonObject fault;
};
void PrintTo(const UploadFailure& c, std::ostream* out) { *out << c.name; }

class FailedUpload : public EditLogSync, public ::testing::WithParamInterface<UploadFailure> {
 protected:
  // Runs an event loop until the program ends it (0) or the time is up (7).
  static int RunUntilTheProgramEnds(const std::function<void()>& action, int timeoutMs) {
    QEventLoop loop;
    QTimer::singleShot(0, action);
    QTimer::singleShot(timeoutMs, &loop, [&loop] { loop.exit(7); });
    return loop.exec();
  }
};

TEST_P(FailedUpload, leavesTheEditsSavedAsTheNewVersionAndToBeShared) {
  if (!installation->HasWebService()) GTEST_SKIP() << "the fake web service is not running (use tools/test)";
  MakeUnsavedEdit("UNSHARED");
  installation->SetFault("api/sendchangelogbyversion", GetParam().fault);
  Choose("Share Edits");
  auto* failure = qobject_cast<QQuickWindow*>(WaitForDialog("Save and Share Failed"));
  ASSERT_NE(failure, nullptr);
  Click(failure, Child(failure, "okButton"));
  ASSERT_TRUE(WaitFor([&] { return !failure->isVisible(); }));
  ASSERT_TRUE(ReadAll(Local(LogName("2.0"))).contains("UNSHARED"));

  EXPECT_EQ(Child(window, "logVersionLabel")->property("text").toString().toStdString(), "Log v2.0");
  EXPECT_FALSE(Child(window, "edit_save")->property("enabled").toBool()) << "Save would write 2.1";
  EXPECT_FALSE(main->GetMenu()->GetQmlObject()->property("canSave").toBool());
  EXPECT_TRUE(ShareOffered());

  QString prompt;
  const int ended = RunUntilTheProgramEnds([&] {
    window->close();
    WaitFor([&] {
      if (QObject* asked = FindWindowWithTitle("Unsaved Changes")) prompt = asked->property("text").toString();
      return !prompt.isEmpty();
    }, 3000);
  }, 10000);
  EXPECT_TRUE(prompt.isEmpty()) << "closing asked: " << prompt.toStdString();
  EXPECT_EQ(ended, 0) << "the close did not end the program";
  EXPECT_FALSE(QFileInfo::exists(Local(LogName("2.1"))));
}

INSTANTIATE_TEST_SUITE_P(
    Causes, FailedUpload,
    ::testing::Values(UploadFailure{"refusedByTheService", {{"status", 500}, {"body", "busy"}}},
                      UploadFailure{"editorCodeRefused", {{"status", 401}, {"json", QJsonObject{{"message", "Invalid editor code."}}}}},
                      UploadFailure{"connectionReset", {{"mode", "reset"}, {"after_bytes", 0}}}),
    [](const ::testing::TestParamInfo<UploadFailure>& info) { return std::string(info.param.name); });

// ---- a start killed in the middle of adopting a fetched log -------------------------

// The real program, started on the installation, fetches the service's 2.0 over the
// operator's unshared one at its start and is killed just before one of the two renames
// that adopt it: the one that keeps the operator's 2.0 aside, or the one that puts the
// service's 2.0 in its place. The next start (the service unreachable) removes the
// fetch's temporary and opens a log that holds the edits or names the copy that does.
struct KilledRename {
  const char* name;
  bool atTheAdopt;  // else at the keep-aside
};
void PrintTo(const KilledRename& c, std::ostream* out) { *out << c.name; }

class StartKilledWhileAdoptingALog : public EditLogSync, public ::testing::WithParamInterface<KilledRename> {};

TEST_P(StartKilledWhileAdoptingALog, losesNoEditAndTheNextStartSaysWhereTheEditsAre) {
  if (!installation->HasWebService()) GTEST_SKIP() << "the fake web service is not running (use tools/test)";
  if (!vell::testing::kCanKillAtRename) GTEST_SKIP() << "renames are traced on x86_64 only";
  const KilledRename& c = GetParam();
  const QString two = LogName("2.0");
  LocalUnsharedTwo(*this);
  ServeShowFolderCopy([this, &two](const QString& served) {
    WriteAll(QDir(served).filePath(two), LogAs(2, 0, "OTHER STATION"));
  });
  if (HasFatalFailure()) return;
  // The show folder is the killed program's now.
  launcher.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  std::vector<std::string> environment;
  for (const QString& entry : QProcess::systemEnvironment())
    if (!entry.startsWith("QT_QPA_PLATFORM=")) environment.push_back(entry.toStdString());
  environment.push_back("QT_QPA_PLATFORM=offscreen");
  const std::string twoPath = Local(two).toStdString();
  const std::string output = QDir(outside.path()).filePath("program-output.txt").toStdString();
  const vell::testing::RenameKill kill = vell::testing::RunAndKillAtRename(
      ARBOR_DECK2_PATH, {}, environment, output,
      [&](const std::string& from, const std::string& to) {
        if (c.atTheAdopt) return to == twoPath && from.rfind(twoPath + ".", 0) == 0 && from.ends_with(".tmp");
        return from == twoPath && to.rfind(twoPath + ".kept-", 0) == 0;
      },
      std::chrono::seconds(120));
  ASSERT_TRUE(kill.killed) << "the program never reached the rename; its output:\n"
                           << ReadAll(QString::fromStdString(output)).toStdString();

  const QDir folder(installation->ShowFolder());
  const QStringList temporaries = folder.entryList({two + ".*.tmp"}, QDir::Files);
  ASSERT_EQ(temporaries.size(), 1) << "the service's 2.0 waits as the fetch's temporary";
  EXPECT_TRUE(ReadAll(folder.filePath(temporaries[0])).contains("OTHER STATION"));
  const QStringList kept = KeptAside(two);
  if (c.atTheAdopt) {
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(ReadAll(folder.filePath(kept[0])).contains("UNSHARED"));
    EXPECT_FALSE(folder.exists(two));
  } else {
    EXPECT_TRUE(kept.isEmpty());
    EXPECT_TRUE(ReadAll(Local(two)).contains("UNSHARED"));
  }
  const std::map<QString, QByteArray> afterKill = Snapshot();

  installation->SetFault("api/getallshowfiles", {{"status", 503}, {"body", "down for maintenance"}});
  Restart();
  if (HasFatalFailure()) return;
  EXPECT_TRUE(folder.entryList({"*.tmp"}, QDir::Files).isEmpty()) << "the fetch's temporary is removed";
  std::map<QString, QByteArray> expected = afterKill;
  expected.erase(temporaries[0]);
  EXPECT_EQ(Snapshot(), expected) << "nothing else changed";
  const QString message = DialogText("Edit Log Kept Aside", c.atTheAdopt ? 20000 : 3000);
  if (c.atTheAdopt) {
    EXPECT_EQ(LoadedLog(), kDemoLog) << "the newest log in place";
    EXPECT_TRUE(message.contains(kept[0])) << message.toStdString();
    EXPECT_TRUE(message.contains(kDemoLog)) << message.toStdString();
  } else {
    EXPECT_EQ(LoadedLog(), two) << "the operator's 2.0, never moved";
    EXPECT_TRUE(message.isEmpty()) << message.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, StartKilledWhileAdoptingALog,
                         ::testing::Values(KilledRename{"atTheKeepAsideRename", false},
                                           KilledRename{"atTheAdoptRename", true}),
                         [](const ::testing::TestParamInfo<KilledRename>& info) { return std::string(info.param.name); });

// ---- a show folder that cannot be written ---------------------------------------

TEST_F(EditLogSync, aFetchIntoAFolderThatCannotBeWrittenReplacesNothingAndSaysWhy) {
  if (!installation->HasWebService()) GTEST_SKIP() << "the fake web service is not running (use tools/test)";
  WriteAll(Local(LogName("2.0")), LogAs(2, 0, "UNSHARED"));
  ServeLog20(*this);
  const std::map<QString, QByteArray> before = Snapshot();
  const QString loaded = LoadedLog();
  QString text;
  {
    vell::testing::ReadOnlyFolder readOnly(installation->ShowFolder().toStdString());
    ASSERT_TRUE(readOnly.Holds());
    Choose("Download Latest Log");
    text = DialogText("Download Error");
  }
  EXPECT_TRUE(text.contains("Failed to open output file")) << text.toStdString();
  EXPECT_TRUE(text.contains("Permission denied")) << text.toStdString();
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(LoadedLog(), loaded);
}

}  // namespace
