// The messages of a start-up, through the real launcher on the demo show: none replaces
// another. They open one at a time, the errors first in the order raised, then "Files
// Were Updated", then the performance-essentials notice; each stays open until the
// operator clicks its OK, and only then does the next open. Once they are all closed, a
// new message replaces the open one again.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <functional>
#include <memory>

#include "app_settings.h"
#include "arbor_deck_player_factory.h"
#include "launcher.h"
#include "musical_main_controller.h"
#include "osc_settings.h"
#include "qml_window.h"
#include "shell_environment.h"

using namespace shell_test;

namespace {

const char* const kNotice = "Welcome to Arbor|Deck";

std::string Listed(const QStringList& headings) { return headings.join(" / ").toStdString(); }

// A message dialog's heading; empty for every other window.
QString Heading(QWindow* window) {
  for (auto* heading : window->findChildren<QQuickItem*>("dialogHeading"))
    if (heading->window() == window) return heading->property("text").toString();
  return {};
}

QStringList OpenMessages() {
  QStringList open;
  for (QWindow* window : QGuiApplication::allWindows())
    if (window->isVisible() && !Heading(window).isEmpty()) open << Heading(window);
  return open;
}

QWindow* OpenMessage() {
  for (QWindow* window : QGuiApplication::allWindows())
    if (window->isVisible() && !Heading(window).isEmpty()) return window;
  return nullptr;
}

// Every window of the notice, shown or not.
int NoticeWindows() {
  int found = 0;
  for (QWindow* window : QGuiApplication::allWindows()) found += Heading(window) == kNotice;
  return found;
}

void ClickOn(QWindow* window, const char* name) {
  for (auto* item : window->findChildren<QQuickItem*>(name)) {
    if (item->window() != window || !item->isVisible()) continue;
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    return;
  }
  ADD_FAILURE() << "no " << name << " in " << Heading(window).toStdString();
}

void Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(bytes);
}

QByteArray Read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class StartMessages : public ::testing::Test {
 protected:
  void SetUp() override { PrepareEngine(engine); }
  void TearDown() override { Stop(); }

  void Install() { installation = std::make_unique<Installation>(); }
  void Stop() {
    launcher.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    holder.reset();
  }

  QString OscSettingsPath() const { return QDir(installation->DataFolder()).filePath("osc_settings.vell"); }
  quint16 ConfiguredOscPort() const {
    vell::osc::OscSettings settings;
    settings.Read(OscSettingsPath().toStdString());
    return static_cast<quint16>(settings.listenPort);
  }
  // Holds the port as another program would, so that the program cannot bind it.
  void HoldPort(quint16 port) {
    holder = std::make_unique<QUdpSocket>();
    ASSERT_TRUE(holder->bind(QHostAddress::Any, port, QUdpSocket::DontShareAddress))
        << "port " << port << " is taken by another program";
  }
  // The newest edit log, written by a newer minor revision of the format: read-only here.
  void MakeNewestLogReadOnly() {
    const QDir show(installation->ShowFolder());
    const QString log = show.filePath(show.entryList({"*.logdata"}, QDir::Files, QDir::Name).constLast());
    QJsonObject root = QJsonDocument::fromJson(Read(log)).object();
    root["formatVersion"] = QJsonArray{1, 9};
    Write(log, QJsonDocument(root).toJson());
  }
  // The service holds a score that differs from the local one: the start downloads it.
  void ServeANewerScore() {
    if (!installation->HasWebService()) GTEST_SKIP() << "the fake web service is not running (use tools/test)";
    QProcess copy;
    copy.start("cp", {"-a", installation->ShowFolder() + "/.", served.path()});
    ASSERT_TRUE(copy.waitForFinished(60000) && copy.exitCode() == 0);
    installation->ConfigureSession({{"show_folder", served.path()}});
    const QString score = QDir(installation->ShowFolder()).entryList({"*.score"}).value(0);
    ASSERT_FALSE(score.isEmpty());
    Write(QDir(installation->ShowFolder()).filePath(score), Read(QDir(served.path()).filePath(score)) + "x");
  }
  // As its "Do not show again" box stores it.
  void TurnTheNoticeOff() {
    vell::AppSettings(std::make_unique<QSettings>(
                          QDir(installation->DataFolder()).filePath("general_settings.vell"), QSettings::IniFormat))
        .SetShowDialog("ShowRehearsalNotice", false);
  }

  // Starts the program and closes each message as it opens, as the operator does; the
  // headings in the order they opened, and each message's text.
  QStringList StartAndReadEachMessage() {
    launcher = std::make_unique<vell::qt::Launcher>(&engine, std::make_unique<vell::qt::ArborDeckPlayerFactory>(),
                                                    nullptr);
    EXPECT_TRUE(WaitFor([&] { return launcher->GetMainController() != nullptr; }, 60000));
    QStringList opened;
    QWindow* message = nullptr;
    while (WaitFor([&] { return (message = OpenMessage()) != nullptr; }, opened.isEmpty() ? 20000 : 1500)) {
      const QString heading = Heading(message);
      opened << heading;
      texts[heading] = message->property("text").toString();
      // It stays, alone, until it is closed.
      QTest::qWait(300);
      EXPECT_TRUE(message->isVisible()) << heading.toStdString();
      EXPECT_EQ(Listed(OpenMessages()), Listed({heading}));
      if (heading == kNotice) ClickOn(message, "acknowledgeCheckbox");
      ClickOn(message, "okButton");
      if (!WaitFor([&] { return !message->isVisible(); })) {
        ADD_FAILURE() << heading.toStdString() << " did not close";
        break;
      }
    }
    return opened;
  }

  std::unique_ptr<Installation> installation;
  QTemporaryDir served;
  QQmlApplicationEngine engine;
  std::unique_ptr<vell::qt::Launcher> launcher;
  std::unique_ptr<QUdpSocket> holder;
  std::map<QString, QString> texts;
};

TEST_F(StartMessages, openOneAtATimeErrorsFirstThenTheUpdateThenTheNotice) {
  struct Row {
    const char* name;
    std::function<void()> arrange;
    QStringList opened;
  };
  const Row rows[] = {
      {"nothing wrong", [] {}, {kNotice}},
      {"busy OSC port", [this] { HoldPort(ConfiguredOscPort()); },
       {"OSC Server Error", kNotice}},
      {"read-only newest log", [this] { MakeNewestLogReadOnly(); }, {"Upgrade to Edit", kNotice}},
      {"bad OSC settings: the default port, held elsewhere",
       [this] {
         HoldPort(vell::osc::OscSettings::kDefaultListenPort);
         Write(OscSettingsPath(), R"({"version":"1.0","oscEnabled":true,"oscListenPort":70000})");
       },
       {"OSC Settings Error", "OSC Server Error", kNotice}},
      {"every error at once, in the order raised",
       [this] {
         HoldPort(ConfiguredOscPort());
         MakeNewestLogReadOnly();
         Write(OscSettingsPath(),
               R"({"version":"1.0","oscEnabled":"yes","oscListenPort":)" + QByteArray::number(ConfiguredOscPort()) + "}");
       },
       {"OSC Settings Error", "Upgrade to Edit", "OSC Server Error", kNotice}},
      {"notice turned off",
       [this] {
         TurnTheNoticeOff();
         HoldPort(ConfiguredOscPort());
       },
       {"OSC Server Error"}},
      {"start-up download with a busy OSC port",
       [this] {
         ServeANewerScore();
         HoldPort(ConfiguredOscPort());
       },
       {"OSC Server Error", "Files Were Updated", kNotice}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Install();
    row.arrange();
    if (IsSkipped()) return;
    ASSERT_FALSE(HasFatalFailure());
    const QByteArray settingsBefore = Read(OscSettingsPath());
    EXPECT_EQ(Listed(StartAndReadEachMessage()), Listed(row.opened));
    EXPECT_EQ(Read(OscSettingsPath()), settingsBefore) << "the OSC settings file stays as it was";
    if (!row.opened.contains(kNotice)) {
      EXPECT_EQ(NoticeWindows(), 0) << "a notice turned off is not made";
    }
    if (row.opened.contains("OSC Server Error")) {
      EXPECT_TRUE(texts["OSC Server Error"].contains("Unable to bind to OSC server port"))
          << texts["OSC Server Error"].toStdString();
    }
    Stop();
  }
}

TEST_F(StartMessages, theSettingsErrorNamesTheFileTheKeyAndTheValueAndOscListensOnTheDefault) {
  Install();
  QUdpSocket probe;
  ASSERT_TRUE(probe.bind(QHostAddress::Any, vell::osc::OscSettings::kDefaultListenPort, QUdpSocket::DontShareAddress))
      << "the default OSC port is taken by another program";
  probe.close();
  Write(OscSettingsPath(), R"({"version":"1.0","oscEnabled":true,"oscListenPort":70000})");
  EXPECT_EQ(Listed(StartAndReadEachMessage()), Listed({"OSC Settings Error", kNotice}));
  const QString text = texts["OSC Settings Error"];
  EXPECT_TRUE(text.contains(OscSettingsPath())) << text.toStdString();
  EXPECT_TRUE(text.contains("&quot;oscListenPort&quot; is 70000")) << text.toStdString();
  EXPECT_TRUE(text.contains("port 55037")) << text.toStdString();
  EXPECT_EQ(launcher->GetMainController()->OscListenPort(), vell::osc::OscSettings::kDefaultListenPort)
      << "not 4464, the port's low 16 bits";
}

// An explicit "off" is the operator's choice, not a fault.
TEST_F(StartMessages, oscTurnedOffInTheFileStartsWithoutAServerOrAMessage) {
  Install();
  Write(OscSettingsPath(), R"({"version":"1.0","oscEnabled":false,"oscListenPort":9000})");
  EXPECT_EQ(Listed(StartAndReadEachMessage()), Listed({kNotice}));
  EXPECT_EQ(launcher->GetMainController()->OscListenPort(), 0);
}

// Once the start-up's messages are closed, the usual rule holds: the newer replaces the open one.
TEST_F(StartMessages, afterTheStartANewMessageReplacesTheOpenOne) {
  Install();
  EXPECT_EQ(Listed(StartAndReadEachMessage()), Listed({kNotice}));
  vell::qt::MusicalMainController* main = launcher->GetMainController();
  main->onError("first", "First Error");
  ASSERT_TRUE(WaitFor([] { return OpenMessages() == QStringList{"First Error"}; }));
  main->onError("second", "Second Error");
  EXPECT_TRUE(WaitFor([] { return OpenMessages() == QStringList{"Second Error"}; })) << Listed(OpenMessages());
}

}  // namespace
