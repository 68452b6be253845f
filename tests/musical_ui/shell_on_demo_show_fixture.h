#pragma once
// The fixture of the end-to-end tests: the real launcher and main controller on
// the demo show, offscreen, playing into the test's null sink, with OSC on a
// real UDP port and the edit log shared through the local fake web service. A
// test that needs the show changed first overrides BeforeLaunch(); one that needs
// another product overrides MakeFactory(), one that adjusts it PrepareFactory().

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHostAddress>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QWindow>

#include <memory>
#include <string>

#include "arbor_deck_player_factory.h"
#include "edit_model.h"
#include "launcher.h"
#include "musical_main_controller.h"
#include "osc_udp_client.h"
#include "qml_window.h"
#include "shell_environment.h"
#include "show_manager.h"
#include "vell_player/interface.h"

namespace shell_test {

class ShellOnTheDemoShow : public ::testing::Test {
 protected:
  // Derived fixtures adjust the product (its player options among them) here,
  // before the launcher runs.
  virtual void PrepareFactory(vell::qt::ArborDeckPlayerFactory&) {}

  void SetUp() override {
    installation = std::make_unique<Installation>();
    BeforeLaunch();
    if (IsSkipped() || HasFatalFailure()) return;
    engine = std::make_unique<QQmlApplicationEngine>();
    PrepareEngine(*engine);
    auto factory = MakeFactory();
    PrepareFactory(*factory);
    launcher = std::make_unique<vell::qt::Launcher>(engine.get(), std::move(factory), nullptr);
    main = launcher->GetMainController();
    ASSERT_NE(main, nullptr);
    window = qobject_cast<QQuickWindow*>(main->GetQmlObject());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    CloseStartMessages();
    player = main->GetEditModel()->show->GetPlayer();
    ASSERT_TRUE(WaitFor([&] { return !Window("songTitle").toString().isEmpty(); }, 10000));
  }

  // Runs after the installation is made, before the program starts on it.
  virtual void BeforeLaunch() {}
  // The product the program runs as.
  virtual std::unique_ptr<vell::qt::ArborDeckPlayerFactory> MakeFactory() {
    return std::make_unique<vell::qt::ArborDeckPlayerFactory>();
  }

  void TearDown() override {
    launcher.reset();
    // Windows and tools deleted later go while their engine is still there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    engine.reset();
  }

  // The start-up's messages open one at a time, the performance-essentials notice last;
  // each is closed as the operator does, and their headings are kept in startMessages.
  // The notice waits for its acknowledgement box.
  void CloseStartMessages() {
    QWindow* message = nullptr;
    while (!startMessages.contains("Welcome to Arbor|Deck") && WaitFor([&] { return (message = OpenMessage()) != nullptr; })) {
      startMessages << message->property("title").toString();
      QObject* ok = Child(message, "okButton");
      if (startMessages.back() == "Welcome to Arbor|Deck") {
        EXPECT_FALSE(ok->property("enabled").toBool());
        Child(message, "acknowledgeCheckbox")->setProperty("checked", true);
        EXPECT_TRUE(ok->property("enabled").toBool());
      }
      QMetaObject::invokeMethod(ok, "clicked");
      ASSERT_TRUE(WaitFor([&] { return !message->isVisible(); })) << startMessages.join(", ").toStdString();
    }
    ASSERT_TRUE(startMessages.contains("Welcome to Arbor|Deck")) << startMessages.join(", ").toStdString();
  }
  // The message dialog open over the main window, or null. The show's notices, which stay
  // open beside the main window while the operator works in it, are not among them.
  QWindow* OpenMessage() const {
    for (QWindow* candidate : QGuiApplication::allWindows())
      if (candidate != window && candidate->isVisible() && candidate->modality() != Qt::NonModal &&
          candidate->findChild<QObject*>("dialogHeading"))
        return candidate;
    return nullptr;
  }

  // Dialogs open over the main window or, like the unsaved-changes prompt, on their
  // own. Their heading is their "title" property.
  static QObject* FindWindowWithTitle(const QString& title) {
    for (QWindow* candidate : QGuiApplication::allWindows()) {
      if (candidate->property("title").toString() == title && candidate->isVisible()) return candidate;
    }
    return nullptr;
  }
  QObject* WaitForDialog(const QString& title, int timeoutMs = 20000) {
    QObject* found = nullptr;
    WaitFor([&] { return (found = FindWindowWithTitle(title)) != nullptr; }, timeoutMs);
    return found;
  }

  // Clicks a menu's entry by its text, as the menu shows it; false when it does not show.
  static bool ClickMenuText(QObject* menu, const QString& text) {
    QQuickItem* entry = nullptr;
    WaitFor([&] {
      for (auto* candidate : menu->findChildren<QQuickItem*>("menuItemText"))
        if (candidate->property("text").toString() == text && candidate->isVisible()) entry = candidate;
      return entry != nullptr;
    }, 2000);
    if (!entry) return false;
    QTest::mouseClick(entry->window(), Qt::LeftButton, Qt::NoModifier, Centre(entry));
    return true;
  }

  // Watches the window's title: each time it changes, its `seen` list gets the new
  // title and, in ticks, what the timeline then spans, so a test can tell over
  // which song's timeline every title showed.
  std::unique_ptr<QObject> WatchTitles() {
    QQmlComponent component(engine.get());
    component.setData("import QtQuick\n"
                      "QtObject { property var window; property var seen: []\n"
                      "  property Connections watch: Connections { target: window\n"
                      "    function onSongTitleChanged() {\n"
                      "      seen.push([window.songTitle, (window.timelineControl.baseWidth - 200) * 25]) } } }\n",
                      QUrl("qrc:/title_watch.qml"));
    std::unique_ptr<QObject> titles(
        component.createWithInitialProperties({{"window", QVariant::fromValue<QObject*>(window)}}));
    EXPECT_NE(titles, nullptr) << component.errorString().toStdString();
    return titles;
  }

  QVariant Window(const char* property) { return window->property(property); }
  void Emit(const char* signal, QGenericArgument argument = QGenericArgument()) {
    ASSERT_TRUE(QMetaObject::invokeMethod(window, signal, argument));
  }
  bool WaitForWindow(const char* property, const QVariant& value, int timeoutMs = 10000) {
    return WaitFor([&] { return Window(property) == value; }, timeoutMs);
  }
  int Measure() { return Window("measure").toString().toInt(); }
  std::string Song() { return player->GetCurrentSongNumber(); }
  QVariant Transport(const char* property) {
    return Child(window, "playControl")->property(property);
  }
  void SendOsc(const QString& text) {
    vell::osc::OscUdpClient client;
    ASSERT_TRUE(client.Send(text, QHostAddress::LocalHost, main->OscListenPort()));
  }
  void JumpTo(const char* bar) {
    Emit("jumpToBar", Q_ARG(QString, bar));
    ASSERT_TRUE(WaitFor([&] { return Window("measure").toString().toInt() == QString(bar).toInt(); }));
  }

  std::unique_ptr<Installation> installation;
  std::unique_ptr<QQmlApplicationEngine> engine;
  std::unique_ptr<vell::qt::Launcher> launcher;
  vell::qt::MusicalMainController* main = nullptr;
  QQuickWindow* window = nullptr;
  std::shared_ptr<Interface> player;
  // The headings of the start-up's messages, in the order they opened.
  QStringList startMessages;
};

}  // namespace shell_test
