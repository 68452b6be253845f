#pragma once
// The timeline on a real player over a small generated show (2/4, 480 ticks a
// beat, 960 a bar), in a real engine and an offscreen window, driven by real
// mouse events.

#include <gtest/gtest.h>

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>

#include <memory>
#include <string>
#include <vector>

#include "edit_model.h"
#include "fresh_timeline.h"
#include "player_test_support.h"
#include "qml_window.h"
#include "show_manager.h"
#include "timeline_controller.h"
#include "vell_player/interface.h"

namespace timeline_test {

using shell_test::WaitFor;

class TimelineFixture : public ::testing::Test {
 protected:
  // Songs "1" (8 bars) and "2" (4 bars); the log is written before the player opens.
  virtual std::vector<player_test::SongSpec> Songs() { return {{"1", "One", 8}, {"2", "Two", 4}}; }
  virtual CL::ChangeLog Log() { return CL::ChangeLog(); }
  virtual bool Editable() { return true; }
  virtual bool OscEnabled() { return true; }
  // Runs after the show folder is written, before the player opens it.
  virtual void BeforeOpen() {}

  void SetUp() override {
    session = std::make_unique<player_test::Session>(Songs());
    session->show.WriteLog(Log());
    BeforeOpen();
    session->Open();
    player = session->player;
    show = std::make_shared<vell::ShowManager>(player);
    model = std::make_shared<vell::qt::EditModel>(show, true);

    engine = std::make_unique<QQmlApplicationEngine>();
    shell_test::PrepareEngine(*engine);
    QQmlComponent component(engine.get());
    component.setData(
        "import QtQuick\n"
        "import com.brindlewick.musical_ui\n"
        "Window { width: 1200; height: 260; visible: true\n"
        "  TimeLineEditPanel { objectName: 'panel'; width: parent.width } }\n",
        QUrl("qrc:/timeline_test_window.qml"));
    window.reset(qobject_cast<QQuickWindow*>(component.create()));
    ASSERT_NE(window, nullptr) << component.errorString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    timeline = window->findChild<QObject*>("panel")->property("timelineControl").value<QQuickItem*>();
    ASSERT_NE(timeline, nullptr);

    Permissions permissions;
    permissions.editPermission = Editable();
    controller = std::make_unique<vell::qt::TimelineController>(
        timeline, engine.get(), player, show, model, true, permissions, OscEnabled());
    controller->LoadSong("1");
    Settle();
  }

  void TearDown() override {
    controller.reset();
    window.reset();
    engine.reset();
    model.reset();
    show.reset();
    player.reset();
    session.reset();
  }

  // Lets deferred deletions and bindings run.
  static void Settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }

  QQuickItem* Named(const char* name) { return timeline->findChild<QQuickItem*>(name); }
  QQuickItem* Content() { return Named("timelineContent"); }
  // A row by the window's property of that name ("editsBar", "barsRegion", ...).
  QQuickItem* Row(const char* name) { return timeline->property(name).value<QQuickItem*>(); }
  double Scale() { return timeline->property("viewScale").toDouble(); }
  void SetScale(double scale) {
    timeline->setProperty("viewScale", scale);
    Settle();
  }
  // The row's items that are drawn, in child order.
  std::vector<QQuickItem*> Items(const char* row) {
    std::vector<QQuickItem*> items;
    for (QQuickItem* child : Row(row)->childItems())
      if (child->isVisible()) items.push_back(child);
    return items;
  }
  // A point of the content at a unit, below the rows, where nothing but the
  // timeline itself takes the mouse.
  QPoint EmptyAt(double unit) {
    return Content()->mapToScene(QPointF(unit * Scale(), 195)).toPoint();
  }
  QPoint At(QQuickItem* item, double x, double y) { return item->mapToScene(QPointF(x, y)).toPoint(); }
  // A wheel turn over empty timeline in the middle of the view, wherever it is
  // scrolled: with Ctrl it zooms, without it scrolls.
  void Wheel(int dy, Qt::KeyboardModifiers modifiers) {
    QQuickItem* flick = Named("timelineFlick");
    const QPoint at(qRound(flick->mapToScene(QPointF(flick->width() / 2, 0)).x()), EmptyAt(0).y());
    QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window.get(), &event);
  }
  // A second timeline on the same song builds everything afresh: each row must
  // draw the same items in the same child order, in the same state.
  void ExpectRowsAsAFreshBuildShows() {
    shell_test::ExpectRowsAsAFreshBuildShows(engine.get(), timeline, player, show, model, Editable(),
                                             OscEnabled());
  }
  QPoint CentreOf(QQuickItem* item) { return At(item, item->width() / 2, item->height() / 2); }

  // A press, moves in steps and a release with the left button.
  void Drag(QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(window.get(), button, Qt::NoModifier, from);
    const int steps = 8;
    for (int i = 1; i <= steps; ++i) {
      const QPoint at = from + (to - from) * i / steps;
      QMouseEvent move(QEvent::MouseMove, at, window->mapToGlobal(at), Qt::NoButton, button,
                       Qt::NoModifier);
      QCoreApplication::sendEvent(window.get(), &move);
      QTest::qWait(5);
    }
    QTest::mouseRelease(window.get(), button, Qt::NoModifier, to);
  }

  std::unique_ptr<player_test::Session> session;
  std::shared_ptr<Interface> player;
  std::shared_ptr<vell::ShowManager> show;
  std::shared_ptr<vell::qt::EditModel> model;
  std::unique_ptr<QQmlApplicationEngine> engine;
  std::unique_ptr<QQuickWindow> window;
  QQuickItem* timeline = nullptr;
  std::unique_ptr<vell::qt::TimelineController> controller;
};

}  // namespace timeline_test
