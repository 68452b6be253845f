#pragma once
// The launcher's start-up download against the local fake web service: a fixture whose
// service serves a copy of the installation's demo show under the demo's names, so that
// the local folder can differ from it, and what the tests read of the windows.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlComponent>
#include <QProcess>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QTest>

#include <memory>
#include <set>
#include <string>
#include <vector>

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

namespace start_download_test {

using namespace shell_test;

inline constexpr const char* kShowData = "Arbor Players-Demo Musical.showdata";
inline constexpr const char* kScore = "Arbor Players-Demo Musical.score";
inline constexpr const char* kSong = "data/02-opening_number.ogg";
inline constexpr const char* kLog = "Arbor Players-Demo Musical-1.0.logdata";
inline constexpr const char* kLog37 = "Arbor Players-Demo Musical-3.7.logdata";

inline QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

inline QWindow* VisibleWindowWithTitle(const QString& title) {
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
  // The served file dated an hour after the local copy: a file of the same size counts
  // as newer only by its time, and one written in the same second as the local copy is not.
  void DateServedLater(const char* name) {
    QFile file(Served(name));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QFileInfo(Local(name)).lastModified().addSecs(3600), QFileDevice::FileModificationTime));
  }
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
  // Every "*.tmp" of the show folder but the operator's own files that a test planted.
  std::vector<QString> TemporaryFiles() const {
    std::vector<QString> found;
    QDirIterator it(installation->ShowFolder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      if (path.endsWith(".tmp") && !operatorsFiles.count(path)) found.push_back(path);
    }
    return found;
  }
  // A file of the operator's that only looks like a temporary.
  void PlantOperatorsFile(const QString& path) {
    WriteAll(path, "the operator's notes");
    operatorsFiles.insert(path);
  }
  // The fake service names a file by its path in the show folder.
  static QString CloudId(const QString& relative) {
    return "c" + QString::fromLatin1(QCryptographicHash::hash(relative.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
  }
  // How often the service was asked for the file (by its path in the served folder).
  int Requests(const QString& relative) const {
    const QString raw = installation->SessionState("records")["raw"].toString();
    return raw.count("\"path\": \"files/" + CloudId(relative) + "\"");
  }
  // A value of the [web_service] settings, as the operator writes it.
  void SetWebSetting(const QString& key, const QVariant& value) const {
    QSettings settings(QDir(installation->DataFolder()).filePath("general_settings.vell"), QSettings::IniFormat);
    settings.beginGroup("web_service");
    settings.setValue(key, value);
    settings.endGroup();
    settings.sync();
  }
  // The end message of the download as the operator reads it (the service's names were
  // escaped into its rich text), once it shows; empty when it does not within the time.
  QString EndMessage(int timeoutMs = 60000) {
    QWindow* dialog = nullptr;
    if (!WaitFor([&] { return (dialog = VisibleWindowWithTitle("Error")) != nullptr; }, timeoutMs)) return {};
    return QTextDocumentFragment::fromHtml(dialog->property("text").toString()).toPlainText();
  }
  // Closes the end message with its OK button; the main window follows.
  bool AcknowledgeEndMessage() {
    QWindow* dialog = VisibleWindowWithTitle("Error");
    if (!dialog) return false;
    Click(qobject_cast<QQuickWindow*>(dialog), Child(dialog, "okButton"));
    return WaitForMainWindow();
  }
  // The show the main window opened: its number of songs.
  std::size_t SongsInTheOpenShow() const {
    return launcher->GetMainController()->GetEditModel()->show->SongList().size();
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
  std::set<QString> operatorsFiles;
  QTemporaryDir served;
  QQmlApplicationEngine engine;
  std::unique_ptr<vell::qt::Launcher> launcher;
};

}  // namespace start_download_test
