// The messages of a start-up, through the real launcher on the demo show: none replaces
// another. They open one at a time, the errors first in the order raised, then "Files
// Were Updated", then the performance-essentials notice; each stays open until the
// operator clicks its OK, and only then does the next open. A repeat of a message waiting
// or open is counted on it, not queued again, and at most twenty different ones wait.
// Once they are all closed, a new message replaces the open one again.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <atomic>
#include <cmath>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../support/stderr_capture.h"
#include "app_settings.h"
#include "arbor_deck_player_factory.h"
#include "launcher.h"
#include "musical_main_controller.h"
#include "osc_settings.h"
#include "osc_udp_client.h"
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
  // Sees that another program holds the port: this test's holder, or one already
  // there (another test's program on the default port, on a shared machine).
  void HoldPortHereOrElsewhere(quint16 port) {
    holder = std::make_unique<QUdpSocket>();
    if (holder->bind(QHostAddress::Any, port, QUdpSocket::DontShareAddress)) return;
    ASSERT_EQ(holder->error(), QAbstractSocket::AddressInUseError) << holder->errorString().toStdString();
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

  void Launch() {
    launcher = std::make_unique<vell::qt::Launcher>(&engine, std::make_unique<vell::qt::ArborDeckPlayerFactory>(),
                                                    nullptr);
    ASSERT_TRUE(WaitFor([&] { return launcher->GetMainController() != nullptr; }, 60000));
  }
  // The message open now, once it is (or null).
  static QWindow* WaitForMessage(int timeoutMs) {
    QWindow* message = nullptr;
    WaitFor([&] { return (message = OpenMessage()) != nullptr; }, timeoutMs);
    return message;
  }
  // Closes each message as it opens with Return, as the operator does from the keyboard;
  // the headings in the order they opened, and each message's text.
  QStringList CloseEachWithReturn() {
    QStringList opened;
    while (QWindow* shown = WaitForMessage(opened.isEmpty() ? 20000 : 1500)) {
      // Deleted once the next one opens.
      const QPointer<QWindow> message = shown;
      const QString heading = Heading(shown);
      opened << heading;
      texts[heading] = shown->property("text").toString();
      shown->requestActivate();
      if (!QTest::qWaitForWindowActive(shown)) {
        ADD_FAILURE() << heading.toStdString() << " does not take the keys";
        break;
      }
      QTest::keyClick(shown, Qt::Key_Return);
      if (!WaitFor([&] { return !message || !message->isVisible(); })) {
        auto* focus = qobject_cast<QQuickWindow*>(shown)->activeFocusItem();
        ADD_FAILURE() << heading.toStdString() << " did not close; focus on "
                      << (focus ? focus->objectName().toStdString() + " " + focus->metaObject()->className() : "nothing");
        break;
      }
    }
    return opened;
  }

  // Starts the program and closes each message as it opens, as the operator does; the
  // headings in the order they opened, and each message's text.
  QStringList StartAndReadEachMessage() {
    Launch();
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
         HoldPortHereOrElsewhere(vell::osc::OscSettings::kDefaultListenPort);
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
  // Another test's program may hold the default port for a while on a shared machine.
  const auto defaultPortFree = [] {
    QUdpSocket probe;
    return probe.bind(QHostAddress::Any, vell::osc::OscSettings::kDefaultListenPort, QUdpSocket::DontShareAddress);
  };
  ASSERT_TRUE(QTest::qWaitFor(defaultPortFree, 60000)) << "the default OSC port is taken by another program";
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

// Whether something opens a FIFO for reading while it watches: such an open blocks until a
// writer comes, so the watch opens it for writing at once (which lets the reader go on with
// an empty file) and counts it.
class FifoReaderWatch {
 public:
  explicit FifoReaderWatch(QString path) : path_(std::move(path)) {
    thread_ = std::thread([this] {
      while (!stop_) {
        const int fd = ::open(path_.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
          ++opened_;
          ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  ~FifoReaderWatch() {
    stop_ = true;
    thread_.join();
  }
  int Opened() const { return opened_; }

 private:
  QString path_;
  std::atomic<bool> stop_{false};
  std::atomic<int> opened_{0};
  std::thread thread_;
};

// A FIFO in a settings file's place once blocked the start, before any window, until
// something wrote to it. It is named, never opened, and the defaults apply; it stays as it
// is, and the next start says so again.
TEST_F(StartMessages, aSettingsEntryThatIsNotARegularFileIsNamedNotOpenedAndTheDefaultsApply) {
  for (const char* name : {"osc_settings.vell", "midi_commands.vell", "midi_input.vell", "general_settings.vell"}) {
    SCOPED_TRACE(name);
    Install();
    const QString path = QDir(installation->DataFolder()).filePath(name);
    QFile::remove(path);
    ASSERT_EQ(::mkfifo(path.toLocal8Bit().constData(), 0644), 0);
    FifoReaderWatch watch(path);
    for (int start = 0; start < 2; ++start) {
      texts.clear();
      // Without its settings file OSC listens on the default port, which another program may hold.
      QUdpSocket probe;
      const bool defaultPortTaken =
          QString(name) == "osc_settings.vell" &&
          !probe.bind(QHostAddress::Any, vell::osc::OscSettings::kDefaultListenPort, QUdpSocket::DontShareAddress);
      probe.close();
      const QStringList expected = defaultPortTaken ? QStringList{"Settings Not Read", "OSC Server Error", kNotice}
                                                    : QStringList{"Settings Not Read", kNotice};
      EXPECT_EQ(Listed(StartAndReadEachMessage()), Listed(expected));
      EXPECT_TRUE(texts["Settings Not Read"].contains(QString("&quot;") + name + "&quot;"))
          << texts["Settings Not Read"].toStdString();
      if (QString(name) == "osc_settings.vell" && !defaultPortTaken) {
        EXPECT_EQ(launcher->GetMainController()->OscListenPort(), vell::osc::OscSettings::kDefaultListenPort);
      }
      Stop();
    }
    EXPECT_EQ(watch.Opened(), 0) << "the FIFO was opened";
    EXPECT_TRUE(QFileInfo(path).exists() && !QFileInfo(path).isFile()) << "the FIFO stays as it is";
  }
}

// Over a general settings entry that is not a regular file, the settings the operator
// changes are not kept, and the start's message says so; they once stayed unsaved even
// after the entry was removed. Now the first change after its removal is written.
TEST_F(StartMessages, generalSettingsAreKeptOnlyOnceTheEntryInTheirPlaceIsRemoved) {
  Install();
  const QString path = QDir(installation->DataFolder()).filePath("general_settings.vell");
  QFile::remove(path);
  ASSERT_EQ(::mkfifo(path.toLocal8Bit().constData(), 0644), 0);
  // The Audio Manager (Shift+Ctrl+G), its volume at -20 dB, then its OK, as the operator does.
  const auto confirmVolume = [this] {
    auto* main = qobject_cast<QQuickWindow*>(launcher->GetMainController()->GetQmlObject());
    main->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    QTest::keyClick(main, Qt::Key_G, Qt::ShiftModifier | Qt::ControlModifier);
    QQuickWindow* manager = nullptr;
    ASSERT_TRUE(WaitFor([&] {
      for (QWindow* window : QGuiApplication::allWindows())
        if (window->isVisible() && window->property("title").toString() == "Audio Manager")
          manager = qobject_cast<QQuickWindow*>(window);
      return manager != nullptr;
    }));
    manager->setProperty("outputVolume", std::exp(-20.0 / 25.0));  // -20 dB: a volume of 0.1
    ClickOn(manager, "okButton");
    ASSERT_TRUE(WaitFor([&] { return !manager->isVisible(); }));
  };
  {
    FifoReaderWatch watch(path);
    EXPECT_EQ(Listed(StartAndReadEachMessage()), Listed({"Settings Not Read", kNotice}));
    EXPECT_TRUE(texts["Settings Not Read"].contains("Until &quot;general_settings.vell&quot; is removed, changes to "
                                                    "its settings"))
        << texts["Settings Not Read"].toStdString();
    confirmVolume();
    QWindow* refused = WaitForMessage(10000);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(Heading(refused), "Error Updating Audio Settings");
    const QString text = refused->property("text").toString();
    EXPECT_TRUE(text.contains(path.toHtmlEscaped()) && text.contains("not kept until it is removed")) << text.toStdString();
    ClickOn(refused, "okButton");
    ASSERT_TRUE(WaitFor([&] { return !refused->isVisible(); }));
    EXPECT_EQ(watch.Opened(), 0) << "the FIFO was opened";
    EXPECT_FALSE(QFileInfo(path).isFile()) << "the FIFO stays as it is";
  }

  ASSERT_TRUE(QFile::remove(path));
  confirmVolume();
  QWindow* after = OpenMessage();
  EXPECT_EQ(after, nullptr) << (after ? Heading(after).toStdString() : "");
  ASSERT_TRUE(QFileInfo(path).isFile()) << "the settings were not written";
  EXPECT_NEAR(QSettings(path, QSettings::IniFormat).value("defaultVolume").toDouble(), 0.1, 1e-6);
}

// A lock file the program cannot use once left the show open unlocked, with one line on
// standard error, and two programs on the folder saved the same next version. Now the
// show does not open, and the message names the entry and says to remove it; once it is
// removed, the show opens.
TEST_F(StartMessages, aLockFileThatCannotBeUsedKeepsTheShowShutUntilItIsRemoved) {
  struct Row {
    const char* name;
    std::function<bool(const QString& lock, const QString& spare)> make;  // false: not possible here
    const char* says;
  };
  const auto immutable = [](const QString& path, bool on) {
    // Without waiting for a writer when it is a FIFO.
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int flags = 0;
    const bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                      (flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL,
                       ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (fd >= 0) ::close(fd);
    return done;
  };
  const Row rows[] = {
      {"a folder", [](const QString& lock, const QString&) { return QDir().mkdir(lock); }, "it is a folder"},
      {"a link to a file",
       [](const QString& lock, const QString& spare) {
         Write(spare, "");
         return QFile::link(spare, lock);
       },
       "it is a symbolic link"},
      {"a dangling link", [](const QString& lock, const QString& spare) { return QFile::link(spare + ".gone", lock); },
       "it is a symbolic link"},
      {"a FIFO", [](const QString& lock, const QString&) { return ::mkfifo(lock.toLocal8Bit().constData(), 0644) == 0; },
       "it is a FIFO"},
      {"an immutable file",
       [&](const QString& lock, const QString&) {
         Write(lock, "");
         return immutable(lock, true);
       },
       "Operation not permitted"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Install();
    const QString lock = QDir(installation->ShowFolder()).filePath(".show-folder.lock");
    QTemporaryDir spare;
    QFile::remove(lock);
    const bool made = row.make(lock, spare.filePath("target"));
    // However the case ends: an immutable file would outlive its temporary folder.
    const std::unique_ptr<const QString, std::function<void(const QString*)>> unlock(
        &lock, [&](const QString* path) { immutable(*path, false); });
    if (!made) {
      std::cout << "[ note ] " << row.name << " cannot be made here; case left out" << std::endl;
      continue;
    }
    launcher = std::make_unique<vell::qt::Launcher>(&engine, std::make_unique<vell::qt::ArborDeckPlayerFactory>(),
                                                    nullptr);
    EXPECT_EQ(launcher->GetMainController(), nullptr) << "the show is not opened";
    EXPECT_EQ(launcher->ExitStatus(), 1);
    QWindow* message = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (message = OpenMessage()) != nullptr; }));
    EXPECT_EQ(Heading(message), "Show Folder Cannot Be Locked");
    const QString text = message->property("text").toString();
    EXPECT_TRUE(text.contains(lock.toHtmlEscaped())) << text.toStdString();
    EXPECT_TRUE(text.contains(row.says)) << text.toStdString();
    EXPECT_TRUE(text.contains("Remove .show-folder.lock")) << text.toStdString();
    Stop();

    immutable(lock, false);
    if (QFileInfo(lock).isDir()) QDir().rmdir(lock);
    QFile::remove(lock);
    EXPECT_EQ(Listed(StartAndReadEachMessage()), Listed({kNotice})) << "the show opens once it is removed";
    EXPECT_TRUE(QFileInfo(lock).isFile()) << "the program made its lock file anew";
    Stop();
  }
}

// A desk repeats a command that fails (song 3's audio is missing) while the start notice
// is open: the failure waits once, its heading counts the repeats, one Return closes it.
TEST_F(StartMessages, aFailureRepeatedWhileTheNoticeIsOpenWaitsOnceAndCountsTheRepeats) {
  Install();
  ASSERT_TRUE(QFile::remove(QDir(installation->ShowFolder()).filePath("data/03-ballad.ogg")));
  Launch();
  ASSERT_FALSE(HasFatalFailure());
  QWindow* notice = WaitForMessage(20000);
  ASSERT_NE(notice, nullptr);
  ASSERT_EQ(Heading(notice), kNotice);

  vell::osc::OscUdpClient desk;
  for (int sent = 0; sent < 20; ++sent)
    ASSERT_TRUE(desk.Send("/vell/song/3/play", QHostAddress::LocalHost, ConfiguredOscPort()));
  auto* mainWindow = qobject_cast<QQuickWindow*>(launcher->GetMainController()->GetQmlObject());
  ASSERT_TRUE(WaitFor([&] { return mainWindow->property("songTitle").toString() == "Ballad"; }, 10000))
      << "the desk's first command has not arrived";
  // The window takes the desk's commands a batch per turn of its event loop: the last
  // repeats come a few turns after the first, and an operator's Return never comes sooner.
  QTest::qWait(500);
  EXPECT_TRUE(notice->isVisible()) << "the notice stays until the operator closes it";

  EXPECT_EQ(Listed(CloseEachWithReturn()), Listed({kNotice, "Playback Error (20 times)"}));
  EXPECT_TRUE(texts["Playback Error (20 times)"].contains("data/03-ballad.ogg"))
      << texts["Playback Error (20 times)"].toStdString();
}

// More than twenty different messages at once: twenty wait, the last of them says how many
// more there were, and standard error lists those.
TEST_F(StartMessages, beyondTwentyDifferentMessagesTheLastShownSaysHowManyWereNotShown) {
  Install();
  Launch();
  ASSERT_FALSE(HasFatalFailure());
  QWindow* notice = WaitForMessage(20000);
  ASSERT_NE(notice, nullptr);
  ASSERT_EQ(Heading(notice), kNotice);
  vell::qt::MusicalMainController* main = launcher->GetMainController();
  StderrCapture capture;
  for (int raised = 1; raised <= 24; ++raised) {
    main->onError("Cue " + std::to_string(raised) + " failed.", "Cue Error");
    main->onError("Cue 1 failed.", "Cue Error");
  }
  const std::string listed = capture.Text();

  const QStringList opened = CloseEachWithReturn();
  ASSERT_EQ(opened.size(), 21) << Listed(opened);
  EXPECT_EQ(opened.value(1), "Cue Error (25 times)");
  EXPECT_EQ(opened.value(20), "Cue Error");
  const QString last = texts["Cue Error"];
  EXPECT_TRUE(last.startsWith("<qt>Cue 20 failed.")) << last.toStdString();
  EXPECT_TRUE(last.contains("4 more messages were not shown")) << last.toStdString();
  for (int notShown = 21; notShown <= 24; ++notShown)
    EXPECT_NE(listed.find("Cue Error: Cue " + std::to_string(notShown) + " failed."), std::string::npos) << listed;
  EXPECT_EQ(listed.find("Cue 20 failed."), std::string::npos) << listed;
}

// Once the start-up's messages are closed, the usual rule holds: the newer replaces the open
// one; a repeat of the open one is counted on it, in the same window.
TEST_F(StartMessages, afterTheStartANewMessageReplacesTheOpenOneAndARepeatIsCountedOnIt) {
  Install();
  EXPECT_EQ(Listed(StartAndReadEachMessage()), Listed({kNotice}));
  vell::qt::MusicalMainController* main = launcher->GetMainController();
  main->onError("first", "First Error");
  ASSERT_TRUE(WaitFor([] { return OpenMessages() == QStringList{"First Error"}; }));
  main->onError("second", "Second Error");
  ASSERT_TRUE(WaitFor([] { return OpenMessages() == QStringList{"Second Error"}; })) << Listed(OpenMessages());

  const QPointer<QWindow> second = OpenMessage();
  main->onError("second", "Second Error");
  main->onError("second", "Second Error");
  EXPECT_TRUE(WaitFor([] { return OpenMessages() == QStringList{"Second Error (3 times)"}; }))
      << Listed(OpenMessages());
  EXPECT_TRUE(second && second->isVisible() && OpenMessage() == second) << "the repeat rebuilt the window";

  main->onError("first", "First Error");
  EXPECT_TRUE(WaitFor([] { return OpenMessages() == QStringList{"First Error"}; })) << Listed(OpenMessages());
}

}  // namespace
