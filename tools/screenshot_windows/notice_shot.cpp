/*
 * Rewrites the demo show's logs on disk with a thousand click edits, then starts the program on
 * that show and photographs the notice it raises. The logs must be saved before the launcher
 * exists, since the start is what brings up the notice. The window is found by polling for its
 * title, and a timeout gives false.
 */
#include "notice_shot.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>
#include <string>

#include "arbor_deck_player_factory.h"
#include "cl/change_log.h"
#include "cl/events.h"
#include "launcher.h"

bool SaveLongNotice(const QDir& folder, const SaveFunction& save) {
  QTemporaryDir home;
  const QString showFolder = InstallDemoShow(home);
  if (showFolder.isEmpty()) return false;
  // Seven clicks in bars of four beats, a beat apart.
  QDirIterator logs(showFolder, {"*.logdata"}, QDir::Files, QDirIterator::Subdirectories);
  while (logs.hasNext()) {
    const std::string path = logs.next().toStdString();
    CL::ChangeLog log(path);
    // Each edit's two ticks start where the previous pair ended: n = 0 gives 960 and 1920, n = 999
    // gives 960000 and 960960.
    for (unsigned int n = 0; n < 1000; ++n)
      log.SongLogFor("1").Append(
          std::make_shared<CL::Click>(960u + 960u * n, 1920u + 960u * n, "click-" + std::to_string(n + 1), 7));
    log.SaveToFile(path);
  }

  QQmlApplicationEngine engine;
  engine.addImportPath("qrc:/qt/qml");
  auto launcher =
      std::make_unique<vell::qt::Launcher>(&engine, std::make_unique<vell::qt::ArborDeckPlayerFactory>(), nullptr);
  QQuickWindow* notice = nullptr;
  // Waits at most about 10 s (200 turns of 50 ms); qWait runs the event loop, without which the
  // notice could not appear.
  for (int i = 0; i < 200 && !notice; ++i) {
    for (QWindow* window : QGuiApplication::allWindows())
      if (window->isVisible() && window->property("title").toString() == "Click Edits Changed")
        notice = qobject_cast<QQuickWindow*>(window);
    if (!notice) QTest::qWait(50);
  }
  bool ok = false;
  if (auto* area = notice ? notice->findChild<QQuickItem*>("dialogMessageArea") : nullptr) {
    // Once the window manager has framed it and its text is laid out to its width.
    if (QTest::qWaitForWindowExposed(notice)) QTest::qWait(500);
    area->setProperty("contentY", area->property("contentHeight").toReal() - area->height());
    ok = save(notice, folder, "long_notice.png");
  } else {
    std::fprintf(stderr, "long_notice.png: the notice did not open\n");
  }
  HideWindows();
  // The windows go while their engine is still there, as when the program closes.
  launcher.reset();
  // deleteLater only posts an event, so it is delivered here, before the local engine is destroyed
  // on return.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return ok;
}
